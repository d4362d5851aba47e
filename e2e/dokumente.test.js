'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

function sql(programm, befehle) {
  execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.commit()',
    path.join(programm.daten, 'buchungen.db'), befehle]);
}

function pdfText(bytes) {
  const datei = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tavelund-pdf-')), 'd.pdf');
  fs.writeFileSync(datei, bytes);
  try {
    return execFileSync('pdftotext', ['-layout', datei, '-']).toString();
  } finally {
    fs.rmSync(path.dirname(datei), { recursive: true, force: true });
  }
}

test('Buchungsbestätigung wie ein neuer Nutzer: erstellen, Position ergänzen, im PDF sehen', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    sql(programm, "INSERT OR REPLACE INTO settings(key, value) VALUES('einrichtung_fertig', '1');" +
      "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES('Seeblick', 95, 60, 0);" +
      "INSERT INTO guests(name, email) VALUES('Greta Zwanenburg', 'greta@example.org');" +
      "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, erwachsene, preis_nacht, endreinigung) " +
      "VALUES(1, 1, '2026-08-01', '2026-08-08', 'bestaetigt', 2, 95, 60);");
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/buchung/1');
    await Promise.all([seite.waitForNavigation(),
      seite.getByRole('button', { name: 'Buchungsbestätigung erstellen' }).click()]);
    assert.match(await seite.textContent('h1'), /Buchungsbestätigung R-2026-001/);
    // 7 nights at 95, cleaning 60, the default 7 % tourist tax on 665
    assert.match(await seite.locator('#brutto').textContent(), /771,55/);

    await seite.getByLabel('Text').fill('Flughafentransfer');
    await seite.getByLabel('Betrag').fill('45');
    await Promise.all([seite.waitForNavigation(),
      seite.getByRole('button', { name: 'Position hinzufügen' }).click()]);
    assert.match(await seite.textContent('main'), /Position hinzugefügt\./);
    assert.match(await seite.textContent('h1'), /R-2026-001/);
    assert.match(await seite.locator('#brutto').textContent(), /816,55/);

    const href = await seite.getByRole('link', { name: 'PDF ansehen' }).getAttribute('href');
    const antwort = await seite.request.get(programm.url + href);
    assert.strictEqual(antwort.status(), 200);
    assert.strictEqual(antwort.headers()['content-type'], 'application/pdf');
    const text = pdfText(await antwort.body());
    assert.match(text, /R-2026-001/);
    assert.match(text, /Flughafentransfer/);
    assert.match(text, /816,55/);

    // back on the booking page the document is listed with its number
    await seite.getByRole('link', { name: /Zur Buchung/ }).click();
    await seite.waitForURL(/\/buchung\/1/);
    assert.match(await seite.locator('#dokumente').textContent(), /R-2026-001/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
