'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

// One July stay of 450 € whose rent falls due on 30.06.2025 (today is 15.06.2025).
function buchungAnlegen(daten) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("UPDATE settings SET value='0' WHERE key='steuer_prozent'")
c.execute("INSERT OR IGNORE INTO houses(id, name) VALUES(1, 'Möwe')")
c.execute("INSERT OR IGNORE INTO guests(id, name) VALUES(1, 'Greta Zwanenburg')")
c.execute("""INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, preis_nacht,
             endreinigung, anzahlung, rest_frist) VALUES(1, 1, '2025-07-01', '2025-07-05',
             'bestaetigt', 100, 50, 0, '2025-06-30')""")
c.commit()
`, path.join(daten, 'buchungen.db')]);
}

const gruppe = (seite, key) => seite.locator(`#gruppe-${key} tbody.zahlungszeile`);

test('Eine Teilzahlung, die den Posten deckt, schiebt die Zeile zu „Vollständig bezahlt“ und zurück', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    buchungAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/zahlungen');
    assert.strictEqual(await gruppe(seite, 'offen').count(), 1);
    assert.strictEqual(await gruppe(seite, 'bezahlt').count(), 0);

    const zeile = gruppe(seite, 'offen').first();
    await zeile.getByLabel('Betrag').fill('450,00');
    await Promise.all([seite.waitForNavigation(), zeile.getByRole('button', { name: 'Zahlung erfassen' }).click()]);
    assert.match(await seite.textContent('main'), /vollständig bezahlt ✓/);
    assert.strictEqual(new URL(seite.url()).pathname, '/zahlungen');
    assert.strictEqual(await gruppe(seite, 'offen').count(), 0);
    assert.strictEqual(await gruppe(seite, 'bezahlt').count(), 1);

    await Promise.all([
      seite.waitForNavigation(),
      gruppe(seite, 'bezahlt').first().getByRole('button', { name: 'Teilzahlung löschen' }).click(),
    ]);
    assert.match(await seite.textContent('main'), /gelöscht – Zahlung ist wieder offen\./);
    assert.strictEqual(await gruppe(seite, 'offen').count(), 1);
    assert.strictEqual(await gruppe(seite, 'bezahlt').count(), 0);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
