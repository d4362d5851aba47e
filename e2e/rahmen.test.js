'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programmStarten, browserStarten } = require('./helfer');

test('Seite meldet Lebenszeichen, Beenden beendet das Programm', async () => {
  const programm = await programmStarten();
  const browser = await browserStarten();
  try {
    const seite = await browser.newPage();
    const lebt = seite.waitForResponse((r) => r.url().endsWith('/__lebt') && r.status() === 200);
    await seite.goto(programm.url + '/');
    const antwort = await lebt;  // sent by the page's own script
    assert.strictEqual(antwort.request().resourceType(), 'fetch');

    // the layout fits a laptop screen without horizontal scrolling
    const breite = await seite.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(breite <= 1366, `Seite ist ${breite}px breit`);

    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: '⏻ Beenden' }).click()]);
    assert.match(await seite.textContent('h1'), /Das Programm wurde beendet\./);
    assert.strictEqual(await programm.ende, 0);
  } finally {
    await browser.close();
    await programm.stoppen();
  }
});
