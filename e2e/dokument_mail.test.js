'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programmStarten, browserStarten } = require('./helfer');

function sql(programm, befehle) {
  execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.commit()',
    path.join(programm.daten, 'buchungen.db'), befehle]);
}

// The tests' SMTP server (aiosmtpd, STARTTLS) with a certificate of an authority made here.
async function mailserverStarten() {
  const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelund-smtp-'));
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const openssl = (args) => execFileSync('openssl', args, { cwd: ordner, stdio: 'ignore' });
  fs.writeFileSync(path.join(ordner, 'ext.cnf'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  openssl(['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Tavelund Test CA']);
  openssl(['req', ...ec, '-keyout', 'key.pem', '-out', 'srv.csr', '-subj', '/CN=127.0.0.1']);
  openssl(['x509', '-req', '-in', 'srv.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'cert.pem', '-days', '2', '-extfile', 'ext.cnf']);
  const kind = spawn('/usr/bin/python3', [path.resolve(__dirname, '../tests/hilfe/smtp_server.py'), ordner,
    'starttls', JSON.stringify({ user: 'gaeste@example.org', password: 'geheim' })], { stdio: 'ignore' });
  const portDatei = path.join(ordner, 'port');
  for (let i = 0; i < 600 && !fs.existsSync(portDatei); i++) await new Promise((r) => setTimeout(r, 50));
  return {
    ca: path.join(ordner, 'ca.pem'),
    port: Number(fs.readFileSync(portDatei, 'utf8')),
    nachrichten() {
      const p = path.join(ordner, 'protokoll.jsonl');
      if (!fs.existsSync(p)) return [];
      return fs.readFileSync(p, 'utf8').split('\n').filter((z) => z).map((z) => JSON.parse(z))
        .filter((e) => e.data);
    },
    stoppen() {
      kind.kill('SIGTERM');
      fs.rmSync(ordner, { recursive: true, force: true });
    },
  };
}

test('Buchungsbestätigung per E-Mail aus der Buchung: Vorschlag in der Sprache des Gasts, senden, Versand vermerkt', async () => {
  const smtp = await mailserverStarten();
  const programm = await programmStarten({ TAVELUND_JETZT: '2026-06-15T12:00:00', TAVELUND_CA_DATEI: smtp.ca });
  const browser = await browserStarten();
  try {
    sql(programm, "INSERT OR REPLACE INTO settings(key, value) VALUES('einrichtung_fertig', '1');" +
      "INSERT OR REPLACE INTO settings(key, value) VALUES('gast_absender', 'gaeste@example.org');" +
      "INSERT OR REPLACE INTO settings(key, value) VALUES('gast_benutzer', 'gaeste@example.org');" +
      "INSERT OR REPLACE INTO settings(key, value) VALUES('gast_passwort', 'geheim');" +
      "INSERT OR REPLACE INTO settings(key, value) VALUES('gast_smtp_server', '127.0.0.1');" +
      `INSERT OR REPLACE INTO settings(key, value) VALUES('gast_smtp_port', '${smtp.port}');` +
      "INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES('Seeblick', 95, 60, 0);" +
      "INSERT INTO guests(name, email, sprache) VALUES('Greta Zwanenburg', 'greta@example.org', 'nl');" +
      "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, erwachsene, preis_nacht, endreinigung) " +
      "SELECT h.id, g.id, '2026-08-01', '2026-08-08', 'bestaetigt', 2, 95, 60 FROM houses h, guests g " +
      "WHERE h.name='Seeblick' AND g.name='Greta Zwanenburg';");
    const seite = await browser.newPage();
    await seite.goto(programm.url + '/buchung/1');
    // the confirmation's row of the document forms, in the guest's language
    const formular = seite.locator('form.dokument-neu').filter({ hasText: 'Buchungsbestätigung erstellen' });
    assert.strictEqual(await formular.getByLabel('Sprache').inputValue(), 'nl');
    await Promise.all([seite.waitForNavigation(),
      formular.getByRole('button', { name: 'Per E-Mail senden' }).click()]);
    assert.match(await seite.textContent('h1'), /Buchungsbestätigung R-2026-001 per E-Mail senden/);
    assert.strictEqual(await seite.getByLabel(/^Empfänger/).inputValue(), 'greta@example.org');
    assert.match(await seite.getByLabel('Betreff').inputValue(), /^Uw boekingsbevestiging R-2026-001 – Seeblick, 01-08-2026/);
    assert.match(await seite.getByLabel('Text').inputValue(), /^Beste Greta Zwanenburg,/);

    await Promise.all([seite.waitForNavigation(), seite.getByRole('button', { name: 'E-Mail senden' }).click()]);
    assert.ok(new URL(seite.url()).pathname.endsWith('/buchung/1'));
    assert.match(await seite.textContent('main'),
      /Buchungsbestätigung R-2026-001 an greta@example\.org gesendet\. \(Kopie im Gesendet-Ordner konnte nicht abgelegt werden\.\)/);
    assert.match(await seite.locator('tr.dokument').first().textContent(), /15\.06\.2026 12:00 an greta@example\.org/);
    const nachrichten = smtp.nachrichten();
    assert.strictEqual(nachrichten.length, 1);
    assert.deepStrictEqual(nachrichten[0].rcpt_tos, ['greta@example.org']);
  } finally {
    await browser.close();
    await programm.stoppen();
    smtp.stoppen();
  }
});
