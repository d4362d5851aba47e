'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

function hausAnlegen(daten) {
  execFileSync('/usr/bin/python3', ['-c', `
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("INSERT OR REPLACE INTO settings(key, value) VALUES('einrichtung_fertig', '2025-06-01')")
c.execute("INSERT OR IGNORE INTO houses(id, name, preis_nacht) VALUES(1, 'Düne', 80)")
c.commit()
`, path.join(daten, 'buchungen.db')]);
}

test('Hauspreis und Saison ändern, speichern und wiedersehen', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    hausAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Einstellungen' }).click()]);
    assert.strictEqual(new URL(seite.url()).pathname, '/einstellungen');

    const haus = seite.locator('#haus1');
    await haus.getByLabel('Preis je Nacht (€)', { exact: true }).fill('95,50');
    const zeile = haus.locator('table.saisons tbody tr').first();
    await zeile.getByLabel('Saison', { exact: true }).fill('Hochsommer');
    await zeile.getByLabel('von', { exact: true }).fill('1.7.');
    await zeile.getByLabel('bis', { exact: true }).fill('31.8.');
    await zeile.getByLabel('Preis je Nacht', { exact: true }).fill('120');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern', exact: true }).first().click()]);

    assert.strictEqual(new URL(seite.url()).pathname, '/einstellungen');
    assert.match(await seite.textContent('main'), /Einstellungen gespeichert\./);
    const neu = seite.locator('#haus1');
    assert.strictEqual(await neu.getByLabel('Preis je Nacht (€)', { exact: true }).inputValue(), '95,5');
    const gespeichert = neu.locator('table.saisons tbody tr').first();
    assert.strictEqual(await gespeichert.getByLabel('Saison', { exact: true }).inputValue(), 'Hochsommer');
    assert.strictEqual(await gespeichert.getByLabel('von', { exact: true }).inputValue(), '01.07.');
    assert.strictEqual(await gespeichert.getByLabel('bis', { exact: true }).inputValue(), '31.08.');
    assert.strictEqual(await gespeichert.getByLabel('Preis je Nacht', { exact: true }).inputValue(), '120');

    // saved once more unchanged, the season stays as it is
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern', exact: true }).last().click()]);
    assert.doesNotMatch(await seite.textContent('main'), /nicht übernommen/);
    assert.strictEqual(await seite.locator('#haus1 table.saisons tbody tr').first().getByLabel('von', { exact: true }).inputValue(), '01.07.');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});

test('Ein Testknopf speichert zuerst, was getippt wurde', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    hausAnlegen(programm.daten);
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/einstellungen');
    await seite.locator('#vermieter').getByLabel('Name', { exact: true }).fill('Anna Getippt');
    const gastmail = seite.locator('#gastmail');
    await gastmail.getByLabel('SMTP-Server', { exact: true }).fill('127.0.0.1');
    // nobody listens on port 1: the test fails at once, but nothing typed is lost
    await gastmail.getByLabel('SMTP-Port', { exact: true }).fill('1');
    await Promise.all([seite.waitForNavigation(), gastmail.getByRole('button', { name: 'Verbindung testen' }).click()]);

    assert.strictEqual(new URL(seite.url()).hash, '#gastmail');
    const text = await seite.textContent('main');
    assert.match(text, /Einstellungen gespeichert\./);
    assert.match(text, /✗ Postausgang \(SMTP\) 127\.0\.0\.1:1/);
    assert.strictEqual(await seite.locator('#vermieter').getByLabel('Name', { exact: true }).inputValue(), 'Anna Getippt');
    assert.strictEqual(await seite.locator('#gastmail').getByLabel('SMTP-Port', { exact: true }).inputValue(), '1');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
