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

async function speichern(seite) {
  await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern' }).click()]);
}

test('Neue Buchung wie ein neuer Nutzer: Vorschau gleich Buchungsseite, Überschneidung nur mit Bestätigung', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    sql(programm, "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES('Seeblick', 95, 60, 1.5);" +
      "INSERT INTO guests(name, email) VALUES('Greta Zwanenburg', 'greta@example.org');" +
      "INSERT INTO guests(name) VALUES('Anton Adler');");
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/buchung/neu');
    await seite.getByLabel('Haus', { exact: true }).selectOption({ label: 'Seeblick' });
    assert.strictEqual(await seite.getByLabel('Preis pro Nacht (€)').inputValue(), '95.0');
    await seite.getByLabel('Gäste filtern').fill('greta');
    await seite.getByLabel('Anreise', { exact: true }).fill('2026-08-01');
    assert.strictEqual(await seite.getByLabel('Abreise', { exact: true }).inputValue(), '2026-08-08');
    await seite.getByLabel('Erwachsene').fill('3');
    await seite.getByRole('button', { name: 'Frühbucherrabatt' }).click();
    await seite.locator('input[name=pos_preis]').last().fill('40');
    const vorschau = (await seite.locator('#vorschau-gesamt').textContent()).trim();
    assert.match(vorschau, /^\d[\d.]*,\d\d\u00a0€$/);
    assert.match(await seite.locator('#vorschau').textContent(), /Frühbucherrabatt/);
    await speichern(seite);

    assert.match(await seite.textContent('main'), /Buchung gespeichert\./);
    assert.match(await seite.textContent('h1'), /Buchung #1/);
    assert.strictEqual((await seite.locator('#gesamtbetrag').textContent()).trim(), vorschau);
    assert.match(await seite.textContent('main'), /Greta Zwanenburg/);

    // An overlapping second stay is refused until it is confirmed.
    await seite.goto(programm.url + '/buchung/neu');
    await seite.getByLabel('Haus', { exact: true }).selectOption({ label: 'Seeblick' });
    await seite.getByLabel('Gast', { exact: true }).selectOption({ label: 'Anton Adler' });
    await seite.getByLabel('Anreise', { exact: true }).fill('2026-08-05');
    await speichern(seite);
    assert.match(await seite.textContent('main'), /Zeitraum überschneidet sich: Buchung #1 \(Greta Zwanenburg, 01\.08\.2026–08\.08\.2026\)/);
    assert.strictEqual(await seite.getByLabel('Anreise', { exact: true }).inputValue(), '2026-08-05');
    await seite.getByLabel('Trotzdem speichern').check();
    await speichern(seite);
    assert.match(await seite.textContent('main'), /Buchung gespeichert\./);
    assert.match(await seite.textContent('h1'), /Buchung #2/);

    // Deleting asks on the page first and ends on the list.
    await seite.getByLabel('Diese Buchung mit Dokumenten, Teilzahlungen und Positionen löschen').check();
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Buchung löschen' }).click()]);
    assert.match(await seite.textContent('main'), /Buchung gelöscht\./);
    assert.match(await seite.textContent('main'), /Aktuell \(1\)/);
    assert.match(await seite.textContent('table'), /Greta Zwanenburg/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
