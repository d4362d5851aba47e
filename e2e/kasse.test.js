'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

const PDF = Buffer.from('%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n');
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64');

const zeile = (seite, text) => seite.locator('#ausgaben tbody tr', { hasText: text });

test('Ausgabe mit Beleg, Beleg per Seitenskript anhängen, .docx wird abgelehnt, Beleg öffnet sich', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-03-15T12:00:00' });
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/kasse');
    assert.strictEqual((await seite.textContent('h1')).trim(), 'Kassenbuch März 2025');

    // an expense with its receipt through the new-entry form
    const neu = seite.locator('#neu');
    await neu.getByLabel('Betrag (€)').fill('12,50');
    await neu.getByLabel('Kategorie').fill('Strom');
    await neu.getByLabel('Beschreibung').fill('Abschlag März');
    await neu.getByLabel('Beleg (PDF oder Foto)').setInputFiles({ name: 'Rechnung März.pdf', mimeType: 'application/pdf', buffer: PDF });
    await Promise.all([seite.waitForNavigation(), neu.getByRole('button', { name: 'Eintragen' }).click()]);
    assert.match(await seite.textContent('main'), /Ausgabe gespeichert \(mit Beleg\)\./);
    assert.strictEqual((await seite.textContent('#summe-aus')).replace(/\s/g, ' '), '12,50 €');
    const mitBeleg = zeile(seite, 'Abschlag März');
    assert.strictEqual(await mitBeleg.getByRole('link', { name: 'Beleg', exact: true }).count(), 1);

    // a second expense without receipt; its row takes one through the page script
    await neu.getByLabel('Betrag (€)').fill('30');
    await neu.getByLabel('Kategorie').fill('Wasser');
    await neu.getByLabel('Beschreibung').fill('Wasser Q1');
    await Promise.all([seite.waitForNavigation(), neu.getByRole('button', { name: 'Eintragen' }).click()]);
    const ohne = zeile(seite, 'Wasser Q1');
    await ohne.locator('input.beleg-hochladen').setInputFiles({ name: 'Brief.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK') });
    await ohne.locator('.beleg-fehler').filter({ hasText: 'Bitte eine PDF-Datei oder ein Foto verwenden.' }).waitFor();
    await Promise.all([
      seite.waitForNavigation(),
      ohne.locator('input.beleg-hochladen').setInputFiles({ name: 'foto.PNG', mimeType: 'image/png', buffer: PNG }),
    ]);
    assert.match(await seite.textContent('main'), /Beleg an „Wasser“ vom 15\.03\.2025 angehängt\./);
    const link = zeile(seite, 'Wasser Q1').getByRole('link', { name: 'Beleg', exact: true });
    assert.strictEqual(await link.count(), 1);

    // the receipt opens in a tab of its own, shown rather than saved
    const [antwort] = await Promise.all([
      browser.waitForEvent('response', (r) => /^\/kasse\/\d+\/beleg$/.test(new URL(r.url()).pathname)),
      link.click(),
    ]);
    assert.strictEqual(antwort.status(), 200);
    assert.strictEqual(antwort.headers()['content-type'], 'image/png');
    assert.match(antwort.headers()['content-disposition'], /^inline;/);
    assert.deepStrictEqual(await antwort.body(), PNG);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
