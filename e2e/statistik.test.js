'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

// Two houses with metered stays departing in 2023 and 2024.
function abrechnungenAnlegen(daten) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("DELETE FROM bookings")
c.execute("DELETE FROM houses")
c.execute("INSERT INTO houses(id, name, farbe) VALUES(1, 'Möwe', '#2563a8')")
c.execute("INSERT INTO houses(id, name, farbe) VALUES(2, 'Düne & Meer', '#b45309')")
c.execute("INSERT OR REPLACE INTO guests(id, name) VALUES(1, 'Greta Zwanenburg')")
for hid, an, ab in [(1, '2023-07-01', '2023-07-08'), (2, '2023-08-01', '2023-08-05'),
                    (1, '2024-03-01', '2024-03-05'), (2, '2024-05-10', '2024-05-20')]:
    c.execute("""INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, anzahlung,
                 strom_start, strom_ende, strom_preis, wasser_start, wasser_ende, wasser_preis)
                 VALUES(?, 1, ?, ?, 'bestaetigt', 100, 1000, 1080, 0.4, 10, 12.5, 5)""", (hid, an, ab))
c.commit()
`, path.join(daten, 'buchungen.db')]);
}

test('Die Statistik zeigt Diagramme, wählt ein Jahr und öffnet das PDF', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    abrechnungenAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Statistik' }).click()]);
    assert.strictEqual(new URL(seite.url()).pathname, '/statistik/nebenkosten');

    // both charts drawn, twelve months each, a bar per house and month
    const diagramme = seite.locator('figure.diagramm svg');
    assert.strictEqual(await diagramme.count(), 2);
    assert.strictEqual(await seite.locator('figure.diagramm g.monat').count(), 24);
    assert.strictEqual(await seite.locator('figure.diagramm g.monat rect').count(), 48);
    const box = await diagramme.first().boundingBox();
    assert.ok(box.width > 400 && box.height > 80, JSON.stringify(box));
    assert.match(await seite.locator('figure.diagramm').first().textContent(), /Düne & Meer/);

    const liste = seite.locator('section:has(h2:text("Alle Abrechnungen")) tbody tr');
    assert.strictEqual(await liste.count(), 4);
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: '2024', exact: true }).click()]);
    assert.strictEqual(new URL(seite.url()).searchParams.get('jahr'), '2024');
    assert.strictEqual(await liste.count(), 2);
    assert.match(await seite.locator('h1').textContent(), /2024/);

    const link = seite.getByRole('link', { name: 'Als PDF öffnen' });
    const href = await link.getAttribute('href');
    const antwort = await seite.request.get(new URL(href, programm.url).href);
    assert.strictEqual(antwort.status(), 200);
    assert.strictEqual(antwort.headers()['content-type'], 'application/pdf');
    assert.match(antwort.headers()['content-disposition'], /Nebenkosten-Statistik_2024\.pdf/);
    assert.strictEqual((await antwort.body()).subarray(0, 4).toString(), '%PDF');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
