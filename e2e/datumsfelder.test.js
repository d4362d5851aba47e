'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

// Every visible date field against the width the browser itself gives the same field when
// nothing limits it: narrower means part of the date is cut off.
function zuSchmal() {
  const out = [];
  for (const feld of document.querySelectorAll('input[type=date]')) {
    if (!feld.offsetParent) continue;  // hidden, e.g. in a closed section
    const frei = feld.cloneNode();
    frei.removeAttribute('id');
    frei.style.cssText = 'position:absolute; visibility:hidden; width:auto; min-width:0; max-width:none';
    feld.parentNode.append(frei);
    const noetig = frei.getBoundingClientRect().width;
    frei.remove();
    const ist = feld.getBoundingClientRect().width;
    if (ist + 0.5 < noetig) out.push(`${feld.name || feld.id}: ${ist} < ${noetig}`);
  }
  return out;
}

test('Datumsfelder zeigen ihren ganzen Wert in Deutsch, Englisch und Niederländisch bei 1366 px', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' }, { neu: true });
  const browser = await browserStarten();  // 1366 × 768
  try {
    const form = new URLSearchParams({ vermieter_name: 'Ada Beispiel', beispieldaten: '1' });
    const r = await fetch(`${programm.url}/einrichtung`, { method: 'POST', body: form, redirect: 'manual' });
    assert.strictEqual(r.status, 302);
    const seiten = ['/buchung/1', '/buchung/neu', '/buchung/1/bearbeiten', '/zahlungen?alle=1',
      '/kasse', '/housekeeping', '/housekeeping/mail'];
    const seite = await browser.newPage();
    const fehler = [];
    let geprueft = 0;
    for (const l of ['de', 'en', 'nl']) {
      await seite.goto(`${programm.url}/ui-sprache/${l}`);
      for (const pfad of seiten) {
        const antwort = await seite.goto(programm.url + pfad);
        assert.strictEqual(antwort.status(), 200, `${l} ${pfad}`);
        geprueft += await seite.locator('input[type=date]:visible').count();
        for (const f of await seite.evaluate(zuSchmal)) fehler.push(`${l} ${pfad} ${f}`);
      }
    }
    assert.ok(geprueft >= 3 * 8, `nur ${geprueft} Datumsfelder gesehen`);
    assert.deepStrictEqual(fehler, []);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
