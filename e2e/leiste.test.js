'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

// Widths and pixels of texts drawn in the page's own font.
function zeichenMessen() {
  const breite = (t) => {
    const s = document.createElement('span');
    s.style.fontSize = '40px';
    s.style.whiteSpace = 'nowrap';
    s.textContent = t;
    document.body.append(s);
    const w = s.getBoundingClientRect().width;
    s.remove();
    return w;
  };
  const pixel = (t) => {
    const c = document.createElement('canvas');
    c.width = 80;
    c.height = 60;
    const g = c.getContext('2d');
    g.font = '40px ' + getComputedStyle(document.body).fontFamily;
    g.fillText(t, 5, 45);
    return c.toDataURL();
  };
  const kasten = '\u{10FFFD}';  // no font has it: the replacement box
  return {
    kasten: breite(kasten),
    flagge: breite('🇳🇱'),
    buchstabe: breite('🇳'),
    ausAehnlichKasten: pixel('⏻') === pixel(kasten),
    aus: breite('⏻'),
  };
}

test('Kopfleiste passt in jeder Sprache in eine Zeile, Flaggen und ⏻ werden gezeichnet', async () => {
  const programm = await programmStarten();
  const browser = await browserStarten();  // 1366 × 768
  try {
    const seite = await browser.newPage();
    for (const l of ['de', 'en', 'nl']) {
      await seite.goto(`${programm.url}/ui-sprache/${l}`);
      assert.strictEqual(await seite.getAttribute('html', 'lang'), l);
      const m = await seite.evaluate(() => {
        const oben = (e) => e.getBoundingClientRect().top;
        const links = [...document.querySelectorAll('.bereiche a')];
        const leiste = document.querySelector('.leiste').getBoundingClientRect();
        return {
          anzahl: links.length,
          zeilen: new Set(links.map((a) => Math.round(oben(a)))).size,
          leiste: leiste.height,
          link: links[0].getBoundingClientRect().height,
          breite: document.documentElement.scrollWidth,
        };
      });
      assert.ok(m.anzahl >= 9, `${l}: ${m.anzahl} Bereiche`);
      assert.strictEqual(m.zeilen, 1, `${l}: Bereiche auf ${m.zeilen} Zeilen`);
      assert.ok(m.leiste < 2 * m.link, `${l}: Leiste ${m.leiste}px hoch`);
      assert.ok(m.breite <= 1366, `${l}: Seite ist ${m.breite}px breit`);
    }
    await seite.goto(`${programm.url}/ui-sprache/de`);

    const z = await seite.evaluate(zeichenMessen);
    // one flag glyph, not two letters or boxes side by side
    assert.ok(Math.abs(z.flagge - z.kasten) > 2, `Flagge ${z.flagge}px, Kasten ${z.kasten}px`);
    assert.ok(z.flagge < 1.5 * z.buchstabe, `Flagge ${z.flagge}px, ein Buchstabe ${z.buchstabe}px`);
    assert.ok(!z.ausAehnlichKasten, '⏻ erscheint als Ersatzkasten');
    assert.ok(Math.abs(z.aus - z.kasten) > 1, `⏻ ${z.aus}px, Kasten ${z.kasten}px`);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
