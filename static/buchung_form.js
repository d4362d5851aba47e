// Booking form: live price preview, departure from the default length, house prices,
// due-date hints, position rows and the guest filter.
(function () {
  'use strict';
  const form = document.getElementById('buchungsformular');
  if (!form) return;
  const daten = JSON.parse(document.getElementById('formulardaten').textContent);
  const T = {};
  document.querySelectorAll('#vorschautexte [data-k]').forEach(function (e) { T[e.dataset.k] = e.textContent; });
  const $ = function (id) { return document.getElementById(id); };
  const neu = form.dataset.neu === '1';

  function zahl(v) {
    const x = parseFloat(String(v == null ? '' : v).trim().replace(',', '.'));
    return isFinite(x) ? x : 0;
  }
  function r2(x) { return Math.round((x + (x >= 0 ? 1e-9 : -1e-9)) * 100) / 100; }
  function eur(x) {
    const teile = Math.abs(x).toFixed(2).split('.');
    return (x < -0.004 ? '-' : '') + teile[0].replace(/\B(?=(\d{3})+(?!\d))/g, '.') + ',' + teile[1] + '\u00a0€';
  }
  function datum(s) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s || '');
    return m ? new Date(Date.UTC(+m[1], +m[2] - 1, +m[3])) : null;
  }
  function iso(d) { return d.toISOString().slice(0, 10); }
  function plusTage(d, n) { return new Date(d.getTime() + n * 86400000); }
  function de(d) { return iso(d).split('-').reverse().join('.'); }
  function imJahr(mmtt, von, bis) { return von <= bis ? (von <= mmtt && mmtt <= bis) : (mmtt >= von || mmtt <= bis); }
  function hatPerson(t) { return String(t || '').toLowerCase().indexOf('person') >= 0; }

  // The nights from arrival to departure at the base price or the first matching season.
  function abschnitte(an, n, basis, saisons) {
    const out = [];
    for (let i = 0; i < n; i++) {
      const d = plusTage(an, i);
      const mmtt = iso(d).slice(5);
      let preis = basis, name = '';
      for (const s of saisons) {
        if (imJahr(mmtt, s[0], s[1])) { preis = s[2]; name = s[3] || ''; break; }
      }
      const letzter = out[out.length - 1];
      if (letzter && letzter.preis === preis && letzter.name === name) { letzter.n++; letzter.bis = plusTage(d, 1); }
      else out.push({ von: d, bis: plusTage(d, 1), n: 1, preis: preis, name: name });
    }
    return out;
  }

  function positionen() {
    return Array.from(document.querySelectorAll('#positionen-tabelle tbody tr')).map(function (tr) {
      const preisText = tr.querySelector('[name=pos_preis]').value.trim();
      const text = tr.querySelector('[name=pos_text]').value.trim();
      let typ = tr.querySelector('[name=pos_typ]').value;
      const preis = zahl(preisText);
      if (typ === 'zuschlag' && preis < 0) typ = 'rabatt';
      const mengeText = tr.querySelector('[name=pos_menge]').value.trim();
      return {
        leer: preisText === '' && text === '',
        typ: typ, text: text, preis: Math.abs(preis),
        menge: typ === 'rabatt_prozent' ? 1 : (mengeText === '' ? 1 : zahl(mengeText))
      };
    }).filter(function (p) { return !p.leer; });
  }

  function zeilen() {
    const an = datum($('anreise').value), ab = datum($('abreise').value);
    if (!an || !ab || ab <= an) return null;
    const n = Math.round((ab - an) / 86400000);
    const art = (form.querySelector('input[name=preisart]:checked') || {}).value;
    const erw = zahl($('erwachsene').value), kin = zahl($('kinder').value);
    const pauschal = art === 'pauschale' ? zahl($('pauschale').value) : 0;
    const tagessatz = art === 'langzeit' ? zahl($('tagespauschale').value) : 0;
    const lines = [];
    const zeile = function (text, menge, preis, kat) { lines.push({ text: text, menge: menge, preis: preis, kat: kat }); };
    if (!pauschal && tagessatz) zeile(T.langzeit + ' (' + n + ' ' + T.tage + ')', n, tagessatz, 'uebernachtung');
    else if (pauschal) zeile(T.pauschale, 1, pauschal, 'uebernachtung');
    else {
      const saisons = daten.preismodell ? (daten.saisons[$('house_id').value] || []) : [];
      for (const a of abschnitte(an, n, zahl($('preis_nacht').value), saisons)) {
        zeile(T.uebernachtung + ' ' + de(a.von) + '–' + de(a.bis) + (a.name ? ' (' + a.name + ')' : '') +
              ' (' + a.n + ' ' + (a.n === 1 ? T.nacht : T.naechte) + ')', a.n, a.preis, 'uebernachtung');
      }
    }
    let summe = 0;
    lines.forEach(function (l) { summe += l.menge * l.preis; });
    const ueb = r2(summe);

    const inkl = Math.trunc(daten.pers_inkl);
    const moeglich = !pauschal && n > 0 && ueb > 0;
    let zusatz = 0;
    const weitere = inkl ? Math.max(0, erw - inkl) : 0;
    if (weitere && daten.zuschlag_tag && moeglich) {
      zeile(T.zusatzperson + ' (' + weitere + ' × ' + n + ')', weitere * n, daten.zuschlag_tag, 'zusatzperson');
      zusatz = r2(weitere * n * daten.zuschlag_tag);
    }
    const kindPreis = daten.preismodell ? daten.kind_tag : 0;
    if (inkl && kindPreis && moeglich) {
      const frei = Math.max(0, inkl - erw), kinder = Math.max(0, kin - frei);
      if (kinder) {
        zeile(T.zusatzkind + ' (' + kinder + ' × ' + n + ')', kinder * n, kindPreis, 'zusatzperson');
        zusatz = r2(zusatz + kinder * n * kindPreis);
      }
    }
    const reinigung = zahl($('endreinigung').value), kurtaxe = zahl($('kurtaxe').value);
    if (reinigung) zeile(T.reinigung, 1, reinigung, 'reinigung');
    if (kurtaxe) zeile(T.kurtaxe, erw * n, kurtaxe, 'kurtaxe');

    const pos = positionen();
    let persSumme = 0;
    pos.forEach(function (p) { if (p.typ === 'zuschlag' && hatPerson(p.text)) persSumme += p.menge * p.preis; });
    const rabattBasis = ueb + zusatz + r2(persSumme);
    pos.forEach(function (p) {
      if (p.typ === 'rabatt_prozent') {
        lines.push({ text: (p.text || T.rabatt) + ' (' + p.preis + ' %)', menge: 1, preis: -r2(rabattBasis * p.preis / 100),
                     kat: 'rabatt', prozent: p.preis });
      } else {
        const betrag = p.typ === 'rabatt' ? -p.preis : p.preis;
        zeile(p.text || (p.typ === 'rabatt' ? T.rabatt : T.zuschlag), p.menge, betrag, betrag < 0 ? 'rabatt' : 'zuschlag');
      }
    });

    if (daten.steuer_p > 0 && n > 0) {
      let basis = ueb + (daten.steuer_zus ? zusatz : 0), rabattP = 0, rabattFest = 0;
      lines.forEach(function (l) {
        if (l.kat === 'zuschlag' && hatPerson(l.text)) basis += r2(l.menge * l.preis);
        else if (l.kat === 'rabatt') {
          if (l.prozent !== undefined) rabattP += l.prozent; else rabattFest += r2(l.menge * l.preis);
        }
      });
      basis = Math.max(0, r2(basis * (1 - rabattP / 100) + rabattFest));
      const jeNacht = r2(basis * daten.steuer_p / 100) / n;
      if (jeNacht) zeile(T.steuer + ' (' + daten.steuer_p + ' %)', n, jeNacht, 'steuer');
    }
    lines.forEach(function (l) { l.summe = r2(l.menge * l.preis); });
    return lines;
  }

  function vorschau() {
    const body = document.querySelector('#vorschau tbody');
    body.textContent = '';
    const lines = zeilen();
    let gesamt = 0;
    (lines || []).forEach(function (l) {
      const tr = document.createElement('tr');
      const a = document.createElement('td'), b = document.createElement('td');
      a.textContent = l.text;
      b.textContent = eur(l.summe);
      b.className = 'zahl-spalte';
      tr.append(a, b);
      body.append(tr);
      gesamt += l.summe;
    });
    $('vorschau-gesamt').textContent = lines ? eur(r2(gesamt)) : '–';
    hinweise();
  }

  function hinweise() {
    const an = datum($('anreise').value), ab = datum($('abreise').value);
    const n = an && ab && ab > an ? Math.round((ab - an) / 86400000) : 0;
    $('naechte').textContent = n ? n + ' ' + (n === 1 ? T.nacht : T.naechte) : '';
    // Hints only: a filled field would be stored as a fixed date.
    const basis = datum(daten.erstellt.slice(0, 10)) || datum(daten.heute);
    $('anzahlung-frist-hinweis').textContent = basis && !$('anzahlung_frist').value
      ? T.faellig + ' ' + de(plusTage(basis, daten.frist_anz_tage)) : '';
    $('rest-frist-hinweis').textContent = an && !$('rest_frist').value
      ? T.faellig + ' ' + de(plusTage(an, -daten.frist_rest_tage)) : '';
    const opt = $('house_id').selectedOptions[0];
    const lz = opt ? zahl(opt.dataset.langzeit) : 0;
    $('langzeit-hinweis').textContent = lz && daten.langzeit_ab > 0 && n >= daten.langzeit_ab
      ? T.langzeit_hinweis + ' ' + eur(lz) : '';
  }

  // The departure follows the arrival until it is typed.
  let folgt = $('abreise').dataset.folgt === '1' || !$('abreise').value;
  $('abreise').addEventListener('input', function () { folgt = false; });
  $('anreise').addEventListener('change', function () {
    const an = datum($('anreise').value);
    if (an && folgt) $('abreise').value = iso(plusTage(an, daten.standard_dauer));
  });

  // A new booking takes the prices of the house chosen.
  $('house_id').addEventListener('change', function () {
    if (!neu) return;
    const o = $('house_id').selectedOptions[0];
    if (!o) return;
    $('preis_nacht').value = o.dataset.preis;
    $('endreinigung').value = o.dataset.reinigung;
    $('kurtaxe').value = o.dataset.kurtaxe;
  });

  const tbody = document.querySelector('#positionen-tabelle tbody');
  function zeileNeu(text) {
    const tr = $('positionsvorlage').content.firstElementChild.cloneNode(true);
    if (text) {
      tr.querySelector('[name=pos_text]').value = text;
      if (/rabatt/i.test(text)) tr.querySelector('[name=pos_typ]').value = 'rabatt';
    }
    tbody.append(tr);
    tr.querySelector(text ? '[name=pos_preis]' : '[name=pos_text]').focus();
    vorschau();
  }
  $('position-neu').addEventListener('click', function () { zeileNeu(''); });
  document.querySelectorAll('.vorschlag').forEach(function (b) {
    b.addEventListener('click', function () { zeileNeu(b.dataset.text); });
  });
  tbody.addEventListener('click', function (e) {
    const knopf = e.target.closest('.entfernen');
    if (knopf) { knopf.closest('tr').remove(); vorschau(); }
  });

  // Guest choice. While the guests are few the list holds them all and typing hides the
  // others; with many it holds the chosen one, and typing asks for the matching guests.
  const gastwahl = $('guest_id');
  const gastsuche = $('gastfilter').dataset.suche;
  if (!gastsuche) {
    $('gastfilter').addEventListener('input', function () {
      const t = this.value.trim().toLowerCase();
      let erster = null;
      for (const o of gastwahl.options) {
        if (!o.value) continue;
        const passt = !t || o.textContent.toLowerCase().indexOf(t) >= 0;
        o.hidden = !passt;
        if (passt && !erster) erster = o;
      }
      const gewaehlt = gastwahl.selectedOptions[0];
      if (t && erster && (!gewaehlt || gewaehlt.hidden || !gewaehlt.value)) gastwahl.value = erster.value;
    });
  } else {
    let anfrage = 0, zeitgeber = null;
    const zeigen = function (antwort) {
      const gewaehlt = gastwahl.value;
      const ids = antwort.gaeste.map(function (g) { return String(g.id); });
      // the chosen guest stays while nothing else matches
      const bleibt = gewaehlt && (ids.indexOf(gewaehlt) >= 0 || !ids.length);
      for (const o of Array.from(gastwahl.options))
        if (o.value && !(bleibt && o.value === gewaehlt)) o.remove();
      for (const g of antwort.gaeste)
        if (!(bleibt && String(g.id) === gewaehlt)) gastwahl.add(new Option(g.text, g.id));
      if (ids.length && ids.indexOf(gewaehlt) < 0) gastwahl.value = ids[0];
      $('gast-mehr').hidden = !antwort.mehr;
      gastwahl.dispatchEvent(new Event('change', { bubbles: true }));
    };
    $('gastfilter').addEventListener('input', function () {
      const t = this.value.trim();
      clearTimeout(zeitgeber);
      if (!t) return;
      zeitgeber = setTimeout(function () {
        const nr = ++anfrage;
        fetch(gastsuche + '?q=' + encodeURIComponent(t), { headers: { Accept: 'application/json' } })
          .then(function (r) { return r.ok ? r.json() : null; })
          .then(function (antwort) { if (antwort && nr === anfrage) zeigen(antwort); })
          .catch(function () {});
      }, 150);
    });
  }

  form.addEventListener('input', vorschau);
  form.addEventListener('change', vorschau);
  vorschau();
})();
