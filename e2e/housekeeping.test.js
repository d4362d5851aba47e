'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

// Two stays in July 2025 in house "Möwe"; the second arrives on the day the first departs.
function aufenthalteAnlegen(daten) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("INSERT OR IGNORE INTO houses(id, name) VALUES(1, 'Möwe')")
c.execute("INSERT OR IGNORE INTO guests(id, name) VALUES(1, 'Greta Zwanenburg')")
c.execute("INSERT OR IGNORE INTO guests(id, name) VALUES(2, 'Piet Jansen')")
c.execute("""INSERT INTO bookings(id, house_id, guest_id, anreise, abreise, status)
             VALUES(1, 1, 1, '2025-07-01', '2025-07-05', 'bestaetigt')""")
c.execute("""INSERT INTO bookings(id, house_id, guest_id, anreise, abreise, status)
             VALUES(2, 1, 2, '2025-07-05', '2025-07-09', 'bestaetigt')""")
c.commit()
`, path.join(daten, 'buchungen.db')]);
}

const pdfText = (bytes) => execFileSync('pdftotext', ['-q', '-', '-'], { input: bytes }).toString();

test('Ein eingetragener Flug steht in der Housekeeping-Liste', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    aufenthalteAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/');
    await seite.getByRole('link', { name: 'Housekeeping' }).click();
    await seite.getByLabel('Von').fill('2025-07-01');
    await seite.getByLabel('Bis').fill('2025-07-31');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Anzeigen' }).click()]);

    const zeile = seite.locator('tr[data-buchung="2"]');
    await zeile.getByLabel('Flug an').fill('kl  1234');
    await zeile.getByLabel('Zeit an').fill('9:30');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Flugdaten speichern' }).click()]);
    assert.match(await seite.textContent('main'), /Flugdaten gespeichert \(1 Buchung geändert\)\./);
    // back on the same period
    assert.strictEqual(new URL(seite.url()).searchParams.get('von'), '2025-07-01');
    assert.strictEqual(await zeile.getByLabel('Flug an').inputValue(), 'KL 1234');

    const href = await seite.getByRole('link', { name: 'PDF ansehen' }).getAttribute('href');
    const antwort = await seite.request.get(programm.url + href);
    assert.strictEqual(antwort.headers()['content-type'], 'application/pdf');
    const text = pdfText(await antwort.body());
    assert.match(text, /KL 1234/);
    assert.match(text, /Piet Jansen/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});

test('Ein abgewählter Aufenthalt fehlt in der Vorschau der Mail-Liste', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    aufenthalteAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/housekeeping?von=2025-07-01&bis=2025-07-31&sprache=de');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Per E-Mail senden' }).click()]);
    assert.strictEqual(new URL(seite.url()).pathname, '/housekeeping/mail');

    const greta = seite.locator('tr[data-buchung="1"]');
    await greta.getByLabel('Auf der Liste').uncheck();
    await seite.locator('tr[data-buchung="2"]').getByLabel('Notiz zum Aufenthalt').fill('Babybett aufbauen');
    await seite.getByLabel('Notiz auf der Liste').fill('Schlüssel liegt im Kasten');

    // the preview button posts the form into a new tab; its request sent as the browser builds it
    const bytes = await seite.evaluate(async () => {
      const knopf = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Vorschau');
      const formular = knopf.form;
      const antwort = await fetch(knopf.formAction, { method: 'POST', body: new FormData(formular) });
      return Array.from(new Uint8Array(await antwort.arrayBuffer()));
    });
    const text = pdfText(Buffer.from(bytes));
    assert.match(text, /Schlüssel liegt im Kasten/);
    assert.match(text, /Babybett aufbauen/);
    assert.match(text, /Piet Jansen/);
    assert.doesNotMatch(text, /Greta Zwanenburg/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
