'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

test('Erster Start wie ein neuer Nutzer: Assistent mit zwei Häusern und Beispieldaten, dann die Startseite', async () => {
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00' }, { neu: true });
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/');
    assert.strictEqual(new URL(seite.url()).pathname, '/einrichtung');
    assert.match(await seite.textContent('h1'), /Willkommen bei Tavelund/);
    // the placeholder landlord of a new installation is not offered as the user's own
    assert.strictEqual(await seite.locator('#f_vermieter_name').inputValue(), '');
    assert.strictEqual(await seite.locator('#f_strasse').inputValue(), '');
    assert.strictEqual(await seite.locator('#f_gast_passwort').inputValue(), '');

    await seite.locator('#f_vermieter_name').fill('Ada Beispiel');
    await seite.getByLabel('Anzahl der Häuser').selectOption('2');
    assert.ok(await seite.locator('#haus1').isVisible());
    assert.ok(!(await seite.locator('#haus2').isVisible()));
    await seite.locator('#f_neu0_name').fill('Seeblick');
    await seite.locator('#f_neu1_name').fill('Düne');
    await seite.locator('#f_neu1_preis_nacht').fill('85');
    // a colour of the palette for the second house
    await seite.locator('#haus1 button.farbwahl[data-farbe="#0f766e"]').click();
    await seite.getByLabel('Beispielgäste und -buchungen auf den Häusern anlegen').check();
    await Promise.all([
      seite.waitForNavigation(),
      seite.getByRole('button', { name: 'Einrichtung abschließen' }).click(),
    ]);

    assert.strictEqual(new URL(seite.url()).pathname, '/');
    const haupt = await seite.textContent('main');
    assert.match(haupt, /Fertig eingerichtet – willkommen, Ada Beispiel! Alle Werte können Sie jederzeit unter „Einstellungen“ ändern\./);
    assert.doesNotMatch(haupt, /Beispieldaten konnten nicht angelegt werden/);
    // the sample stays lie on the two houses just saved
    const aufenthalte = seite.locator('#naechste tr.aufenthalt');
    assert.ok((await aufenthalte.count()) > 0, 'keine Beispielaufenthalte');
    const haeuser = new Set(await seite.locator('#naechste .haus-marke').allTextContents());
    for (const h of haeuser) assert.ok(['Seeblick', 'Düne'].includes(h.trim()), h);

    // the assistant stays reachable and shows what was stored
    await seite.goto(programm.url + '/einrichtung');
    assert.strictEqual(await seite.locator('#f_vermieter_name').inputValue(), 'Ada Beispiel');
    assert.strictEqual(await seite.locator('#f_neu1_name').inputValue(), 'Düne');
    assert.strictEqual(await seite.locator('#f_neu1_farbe').inputValue(), '#0f766e');
    assert.strictEqual(await seite.getByLabel('Anzahl der Häuser').inputValue(), '2');
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
