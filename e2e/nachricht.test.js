'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

// Rows a landlord would have entered on other pages, written straight into the database.
function sql(programm, befehle) {
  execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.commit()',
    path.join(programm.daten, 'buchungen.db'), befehle]);
}

test('Nachricht aus der Buchung: Vorlage und Sprache wechseln, Sprache des Gasts speichern und in ihr zurückkommen', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    sql(programm, "INSERT INTO houses(name, preis_nacht, endreinigung) VALUES('Seeblick', 95, 60);" +
      "INSERT INTO guests(name, email, telefon, sprache) VALUES('Greta Zwanenburg', 'greta@example.org', '+31 6 1234 5678', 'de');" +
      "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, preis_nacht, endreinigung, anzahlung) " +
      "SELECT h.id, g.id, '2026-08-01', '2026-08-08', 'bestaetigt', 95, 60, 200 FROM houses h, guests g " +
      "WHERE h.name='Seeblick' AND g.name='Greta Zwanenburg';");
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/buchung/1');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Antwort auf Anfrage' }).click()]);
    assert.match(await seite.textContent('h1'), /Antwort auf Anfrage/);
    assert.match(await seite.getByLabel('Betreff').inputValue(), /Seeblick/);

    // another template, then another language for this message only
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Zahlungserinnerung' }).click()]);
    assert.match(await seite.getByLabel('Betreff').inputValue(), /^Zahlungserinnerung/);
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: /Nederlands/ }).click()]);
    assert.match(await seite.getByLabel('Betreff').inputValue(), /^Betalingsherinnering/);
    assert.strictEqual(await seite.getByRole('link', { name: 'Per WhatsApp senden' }).getAttribute('href')
      .then((h) => h.split('?')[0]), 'https://wa.me/31612345678');

    // the guest's language stored from here; the page comes back in it
    await seite.getByLabel('Sprache des Gasts').selectOption('en');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern' }).click()]);
    assert.match(await seite.textContent('main'), /Sprache auf .* English \(US\) umgestellt\./);
    assert.match(await seite.textContent('h1'), /Zahlungserinnerung/);
    assert.match(await seite.getByLabel('Betreff').inputValue(), /^Payment reminder/);
    assert.ok(new URL(seite.url()).pathname.endsWith('/buchung/1/nachricht/zahlung'));

    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: /zur Buchung #1/ }).click()]);
    assert.match(await seite.textContent('h1'), /Buchung #1/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
