'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

function sql(programm, befehle) {
  execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.commit()',
    path.join(programm.daten, 'buchungen.db'), befehle]);
}

test('Buchung für einen von vielen Gästen: der Gast wird durch Tippen gefunden', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    sql(programm, "INSERT INTO houses(name, preis_nacht, endreinigung) VALUES('Seeblick', 95, 60);" +
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) " +
      "INSERT INTO guests(name, email) SELECT 'Gast ' || i, 'gast' || i || '@example.org' FROM n;" +
      "INSERT INTO guests(name, email) VALUES('Greta Zwanenburg', 'greta@example.org');");
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/buchung/neu');
    const wahl = seite.getByLabel('Gast', { exact: true });
    assert.strictEqual(await wahl.locator('option').count(), 1, 'only the placeholder before typing');
    await seite.getByLabel('Haus', { exact: true }).selectOption({ label: 'Seeblick' });
    await seite.getByLabel('Gäste filtern').pressSequentially('zwanen', { delay: 30 });
    await seite.waitForFunction(() => document.getElementById('guest_id').value !== '');
    assert.strictEqual(await wahl.locator('option:checked').textContent(), 'Greta Zwanenburg (greta@example.org)');

    // Many matches: the first thirty by name and a hint to type more.
    await seite.getByLabel('Gäste filtern').fill('gast 1');
    await seite.waitForFunction(() => !document.getElementById('gast-mehr').hidden);
    assert.strictEqual(await wahl.locator('option').count(), 31);
    assert.strictEqual(await wahl.locator('option:checked').textContent(), 'Gast 1 (gast1@example.org)');
    await seite.getByLabel('Gäste filtern').fill('greta');
    await seite.waitForFunction(() => document.getElementById('gast-mehr').hidden);
    assert.strictEqual(await wahl.locator('option:checked').textContent(), 'Greta Zwanenburg (greta@example.org)');

    await seite.getByLabel('Anreise', { exact: true }).fill('2026-08-01');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern' }).click()]);
    assert.match(await seite.textContent('main'), /Buchung gespeichert\./);
    assert.match(await seite.textContent('main'), /Greta Zwanenburg/);

    // Editing shows the booking's guest chosen.
    await seite.goto(programm.url + '/buchung/1/bearbeiten');
    assert.strictEqual(await seite.getByLabel('Gast', { exact: true }).locator('option:checked').textContent(),
      'Greta Zwanenburg (greta@example.org)');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
