'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

test('Neuer Gast über das Formular, gefunden über die anders getippte Telefonnummer', async () => {
  const programm = await programmStarten();
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/gast/neu');
    await seite.getByLabel('Name *').fill('Greta Zwanenburg');
    await seite.getByLabel('Telefon').fill('+49 171 2345678');
    await seite.getByLabel('Geburtstag').fill('12.3.');
    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'Speichern' }).click()]);
    assert.match(await seite.textContent('main'), /Gast gespeichert\./);
    assert.match(await seite.textContent('table'), /Greta Zwanenburg/);

    // the search field of the top bar, with the number typed the German way
    const suche = seite.getByRole('searchbox', { name: 'Suchen' });
    await suche.fill('0171-2345678');
    await Promise.all([seite.waitForNavigation(), suche.press('Enter')]);
    assert.match(await seite.textContent('main'), /Gäste \(1\)/);
    await Promise.all([seite.waitForNavigation(), seite.getByRole('link', { name: 'Greta Zwanenburg' }).click()]);
    assert.strictEqual(await seite.getByLabel('Telefon').inputValue(), '+49 171 2345678');
    assert.strictEqual(await seite.getByLabel('Geburtstag').inputValue(), '12.03.');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
