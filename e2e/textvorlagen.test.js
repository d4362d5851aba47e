'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

const speichern = (seite, gruppe) =>
  Promise.all([seite.waitForNavigation(), gruppe.locator('button.haupt').click()]);

test('Einen niederländischen Text ändern und wieder auf den Standard setzen', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/einstellungen/vorlagen');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: /Nederlands/ }).click()]);
    assert.strictEqual(new URL(seite.url()).searchParams.get('sprache'), 'nl');

    const mails = seite.locator('details#mails');
    await mails.locator('summary').first().click();
    const feld = mails.getByLabel('Grußformel / Signatur');
    const standard = await feld.inputValue();
    await feld.fill('Hartelijke groeten,\nAnna');
    await speichern(seite, mails);
    assert.match(await seite.textContent('main'), /1 Text gespeichert \(Nederlands\)\./);
    // back in the same group, open, with the new text marked as the landlord's own
    assert.strictEqual(new URL(seite.url()).hash, '#mails');
    assert.ok(await seite.locator('details#mails').evaluate((d) => d.open));
    assert.strictEqual(await feld.inputValue(), 'Hartelijke groeten,\nAnna');
    assert.match(await mails.textContent(), /eigener Text/);

    await mails.locator('details summary', { hasText: 'Standardtext' }).first().click();
    await Promise.all([
      seite.waitForNavigation(),
      mails.getByRole('button', { name: 'Auf Standard zurücksetzen' }).click(),
    ]);
    assert.match(await seite.textContent('main'), /1 Text gespeichert \(Nederlands\)\./);
    assert.strictEqual(await seite.locator('details#mails').getByLabel('Grußformel / Signatur').inputValue(), standard);
    assert.doesNotMatch(await seite.locator('details#mails').textContent(), /eigener Text/);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});

test('In der englischen Oberfläche bleiben die Texte in den Feldern deutsch', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2025-06-15T12:00:00' });
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    await seite.goto(`${programm.url}/ui-sprache/en`);
    await seite.goto(programm.url + '/einstellungen/vorlagen?sprache=de');
    assert.match(await seite.textContent('h1'), /Text templates/);
    const dokumente = seite.locator('details#dokumente');
    await dokumente.locator('summary').first().click();
    assert.strictEqual(await dokumente.locator('textarea[name="t__angebot"]').inputValue(), 'Angebot');
    await speichern(seite, dokumente);
    assert.match(await seite.textContent('main'), /No changes\./);
    assert.strictEqual(await seite.locator('textarea[name="t__angebot"]').inputValue(), 'Angebot');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
