// Starts the real program on free ports with a fresh data folder, and a headless
// Chromium from Debian for the browser tests.
'use strict';
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

function freierPort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A throw-away program folder: the checkout's templates, static files and dictionaries
// linked, the executable beside them. The log, the default data folder and the pointer
// folder then lie there, never in the checkout or the user's own folders.
function programmordner(bin) {
  const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelund-e2e-'));
  const quelle = path.resolve(__dirname, '..');
  for (const teil of ['templates', 'static', 'sprachen'])
    fs.symlinkSync(path.join(quelle, teil), path.join(ordner, teil));
  try {
    fs.linkSync(bin, path.join(ordner, 'tavelund'));
  } catch (_) {
    fs.copyFileSync(bin, path.join(ordner, 'tavelund'));
    fs.chmodSync(path.join(ordner, 'tavelund'), 0o755);
  }
  fs.mkdirSync(path.join(ordner, 'lokal'));
  return ordner;
}

// A fresh data folder leads to the setup assistant first: saved as a new user would, with a
// name and the ticks the page shows. The house the assistant creates is removed again, so the
// tests' own rows start at id 1.
async function einrichten(url, daten) {
  const seite = await (await fetch(`${url}/einrichtung`)).text();
  const form = new URLSearchParams({ vermieter_name: 'Ada Beispiel' });
  for (const m of seite.matchAll(/<input type="checkbox" name="(\w+)" value="1" checked>/g))
    form.append(m[1], '1');
  const r = await fetch(`${url}/einrichtung`, { method: 'POST', body: form, redirect: 'manual' });
  if (r.status !== 302) throw new Error(`Einrichtung: Antwort ${r.status}`);
  execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n' +
    'c.executescript("DELETE FROM houses; DELETE FROM sqlite_sequence WHERE name=\'houses\'")\nc.commit()',
    path.join(daten, 'buchungen.db')]);
}

// The program; resolves once "/__lebt" answers, with setup finished unless `neu` is set.
// `ende` resolves with the exit code.
async function programmStarten(zusatzUmgebung = {}, { neu = false } = {}) {
  const bin = process.env.TAVELUND_BIN;
  if (!bin) throw new Error('TAVELUND_BIN ist nicht gesetzt');
  const ordner = programmordner(bin);
  const daten = path.join(ordner, 'eigene-daten');
  fs.mkdirSync(daten);
  const port = await freierPort();
  const icalPort = await freierPort();
  const kind = spawn(path.join(ordner, 'tavelund'), [], {
    cwd: ordner,
    env: {
      ...process.env,
      HOME: path.join(ordner, 'lokal'),
      LOCALAPPDATA: path.join(ordner, 'lokal'),
      TAVELUND_DB: path.join(daten, 'buchungen.db'),
      TAVELUND_PORT: String(port),
      TAVELUND_ICAL_PORT: String(icalPort),
      TAVELUND_KEIN_FENSTER: '1',
      ...zusatzUmgebung,
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const ende = new Promise((resolve) => kind.on('exit', (code) => resolve(code)));
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 600; i++) {
    try {
      const r = await fetch(`${url}/__lebt`);
      if ((await r.text()) === 'tavelund') break;
    } catch (_) {
      // not up yet
    }
    if (kind.exitCode !== null || kind.signalCode !== null) {
      sanitizerLogSichern(ordner);
      fs.rmSync(ordner, { recursive: true, force: true });
      throw new Error(`Programm endete mit ${kind.exitCode ?? kind.signalCode}`);
    }
    await pause(50);
  }
  if (!neu) await einrichten(url, daten);
  return {
    url,
    port,
    daten,
    ende,
    async stoppen() {
      if (kind.exitCode === null && kind.signalCode === null) {
        kind.kill('SIGKILL');
        await ende;
      }
      sanitizerLogSichern(ordner);
      fs.rmSync(ordner, { recursive: true, force: true });
    },
  };
}

// The program's standard error goes into its log, so its sanitizer reports land there, in a
// folder removed above. Under the sanitized suite such a log is kept in the report folder,
// which fails the run even when the test passed.
function sanitizerLogSichern(ordner) {
  const ziel = process.env.TAVELUND_SANITIZER_BERICHTE;
  if (!ziel) return;
  const muster =
    /: runtime error: |ERROR: (Address|Leak)Sanitizer|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer/;
  for (const name of ['tavelund.log', 'tavelund.log.alt']) {
    const datei = path.join(ordner, name);
    if (!fs.existsSync(datei) || !muster.test(fs.readFileSync(datei, 'utf8'))) continue;
    fs.copyFileSync(datei, path.join(ziel, `programm-log.${path.basename(ordner)}.${name}`));
  }
}

// A persistent context on a fresh profile folder (Chromium's --user-data-dir). Chromium also
// writes below its home (settings, caches): that is the profile folder too.
async function browserStarten() {
  const profil = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelund-chromium-'));
  const kontext = await chromium.launchPersistentContext(profil, {
    executablePath: '/usr/bin/chromium',
    env: {
      ...process.env,
      HOME: profil,
      XDG_CONFIG_HOME: path.join(profil, '.config'),
      XDG_CACHE_HOME: path.join(profil, '.cache'),
    },
    headless: true,
    viewport: { width: 1366, height: 768 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const schliessen = kontext.close.bind(kontext);
  kontext.close = async () => {
    await schliessen();
    fs.rmSync(profil, { recursive: true, force: true });
  };
  return kontext;
}

module.exports = { programmStarten, browserStarten, freierPort };
