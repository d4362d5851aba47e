'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

// Two confirmed stays of one house that overlap in the week of 02.03.2026, and one stay of
// another house.
function doppelbuchung(daten) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("DELETE FROM houses")
c.execute("INSERT INTO houses(id, name) VALUES(1, 'Möwe'), (2, 'Düne')")
c.execute("INSERT INTO guests(id, name) VALUES(1, 'Anna Berg'), (2, 'Jan de Vries')")
c.execute("""INSERT INTO bookings(house_id, guest_id, anreise, abreise, status)
             VALUES(1, 1, '2026-03-03', '2026-03-06', 'bestaetigt'),
                   (1, 2, '2026-03-04', '2026-03-08', 'bestaetigt'),
                   (2, 2, '2026-03-02', '2026-03-04', 'bestaetigt')""")
c.commit()
`, path.join(daten, 'buchungen.db')]);
}

function ueberdecken(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

test('Eine Doppelbuchung zeigt in Woche und Monat zwei Balken, die sich nicht verdecken', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-03-04T12:00:00' });
  const browser = await browserStarten();
  try {
    doppelbuchung(programm.daten);
    const seite = await browser.newPage();
    for (const ansicht of ['woche', 'monat']) {
      await seite.goto(`${programm.url}/kalender?ansicht=${ansicht}&datum=2026-03-04`);
      const woche = seite.locator('.woche[data-start="2026-03-02"]');
      const balken = woche.locator('.spur[data-haus="1"] .balken');
      assert.strictEqual(await balken.count(), 2, ansicht);
      const a = await balken.nth(0).boundingBox();
      const b = await balken.nth(1).boundingBox();
      assert.ok(a.width > 0 && b.width > 0, ansicht);
      assert.ok(!ueberdecken(a, b), `${ansicht}: ${JSON.stringify([a, b])}`);
      // the two bars share the nights of 4 and 5 March: one lies below the other
      assert.ok(b.x < a.x + a.width, ansicht);
      // the house lane grew for the second bar; the other house keeps one row
      const hoch = (await woche.locator('.spur[data-haus="1"] .raster').boundingBox()).height;
      const flach = (await woche.locator('.spur[data-haus="2"] .raster').boundingBox()).height;
      assert.ok(hoch > flach, ansicht);
    }
    // the bar leads to the booking page
    await seite.goto(`${programm.url}/kalender?ansicht=woche&datum=2026-03-04`);
    await Promise.all([seite.waitForNavigation(), seite.locator('.spur[data-haus="1"] .balken').first().click()]);
    assert.match(new URL(seite.url()).pathname, /^\/buchung\/\d+$/);

    // the start page warns from both sides
    await seite.goto(programm.url + '/');
    assert.strictEqual(await seite.locator('#konflikte li').count(), 2);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
