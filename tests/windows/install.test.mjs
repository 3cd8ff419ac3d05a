// The Windows executable, as a mill owner receives it, under Wine: started
// without arguments it installs itself into the data folder and starts the
// installed copy, which serves the client and keeps the state document. The
// Wine user's profile folder holds Bengali letters, a space and a single
// quote, so every path on the way must stay wide.
//
// Run through scripts/isolated.sh: the host's port 28741 is fixed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertHostPortFree } from '../e2e/harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WINE = process.env.SAWMILL_WINE || '/usr/lib/wine/wine64';
const WINESERVER = fs.existsSync(path.join(path.dirname(WINE), 'wineserver'))
  ? path.join(path.dirname(WINE), 'wineserver')
  : 'wineserver';
const EXE = process.env.SAWMILL_EXE || path.join(repo, 'build/windows/TOVIN-SAWMILL.exe');
const SITE = path.join(path.dirname(EXE), 'site');
const PORT = 28741;
const URL_ROOT = `http://127.0.0.1:${PORT}/`;

// The Wine user name becomes the profile folder's name (C:\users\<name>),
// and with it USERPROFILE and LOCALAPPDATA.
const USER_NAME = "রহিম ও'নীল";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A plain HTTP exchange with no Origin or Sec-Fetch headers, like a tool or
// the client's own same-origin request.
function request(method, urlPath, body, extraHeaders = {}) {
  return new Promise((resolve, reject) => {
    const headers = body ? { 'Content-Type': 'application/json', 'Content-Length': body.length } : {};
    const req = http.request(
      { host: '127.0.0.1', port: PORT, method, path: urlPath, agent: false, headers: { ...headers, ...extraHeaders } },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

async function waitFor(what, probe, ms) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(250);
  }
}

// Resolves with the exit code, or rejects when the process outlives `ms`.
function exitWithin(child, ms, what) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`${what} still running after ${ms} ms`)), ms);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
}

// Processes of this prefix whose Windows command line ends with `tail`.
// Wine shows a process's Windows command line as its /proc cmdline.
function processesOf(prefix, tail) {
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (!env.includes(`WINEPREFIX=${prefix}`)) continue;
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ');
      if (cmd.endsWith(tail)) found.push({ pid: Number(pid), cmd });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

const wineMissing = !fs.existsSync(WINE) && `wine64 is not installed (${WINE}); scripts/setup.sh installs it`;

describe('Windows executable under Wine', { skip: wineMissing, timeout: 300_000 }, () => {
  let prefix; // the throwaway WINEPREFIX, one for all cases of this file
  let env;
  let profile; // Unix path of C:\users\<name>
  let dataDir; // Unix path of the data folder inside the prefix
  let winDataDir;
  let browserLog; // one line per URL handed to the fake xdg-open
  let wineLog;
  const started = [];

  function wine(args, cwd) {
    const out = fs.openSync(wineLog, 'a');
    const child = spawn(WINE, args, { cwd, env, stdio: ['ignore', out, out] });
    fs.closeSync(out);
    started.push(child);
    return child;
  }

  const browserOpens = () =>
    fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8').split('\n').filter(Boolean) : [];

  before(async () => {
    await assertHostPortFree();
    assert.ok(fs.existsSync(EXE), `the Windows build is missing: ${EXE} (cmake --preset windows && cmake --build --preset windows)`);
    prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'sawmill-wine-'));
    const fakeBin = path.join(prefix, 'fake-bin');
    fs.mkdirSync(fakeBin);
    browserLog = path.join(prefix, 'browser-opens.log');
    wineLog = path.join(prefix, 'wine-output.log');
    // With no Edge or Chrome in the prefix the host falls back to rundll32
    // url.dll,FileProtocolHandler, which Wine hands to xdg-open on the Unix
    // side. This stand-in records the URL instead of opening a real browser.
    fs.writeFileSync(path.join(fakeBin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${browserLog}'\n`, { mode: 0o755 });
    const home = path.join(prefix, 'home'); // Wine links the profile's Desktop and such into it
    fs.mkdirSync(home);
    env = {
      PATH: `${fakeBin}:/usr/bin:/bin`,
      HOME: home,
      USER: USER_NAME,
      LOGNAME: USER_NAME,
      LANG: 'C.UTF-8',
      WINEPREFIX: prefix,
      WINEDEBUG: '-all',
      // No Mono or Gecko installer prompts while the prefix is made.
      WINEDLLOVERRIDES: 'mscoree,mshtml=',
    };
    const boot = wine(['wineboot', '--init'], prefix);
    await exitWithin(boot, 180_000, 'wineboot --init');
    // Drive E: (a USB drive to the backups), there before the first program
    // starts: Wine's mount manager learns the drives as it starts, so the
    // prefix's first wineserver is let go first.
    const usb = path.join(prefix, 'usb-drive');
    fs.mkdirSync(usb, { recursive: true });
    fs.symlinkSync(usb, path.join(prefix, 'dosdevices', 'e:'));
    await exitWithin(spawn(WINESERVER, ['-w'], { env, stdio: 'ignore' }), 60_000, 'wineserver -w');
    profile = path.join(prefix, 'drive_c', 'users', USER_NAME);
    assert.ok(fs.existsSync(profile), `Wine made no profile folder named ${USER_NAME}: ${fs.readdirSync(path.join(prefix, 'drive_c', 'users'))}`);
    dataDir = path.join(profile, 'AppData', 'Local', 'Quillvane', 'VadIdev');
    winDataDir = `C:\\users\\${USER_NAME}\\AppData\\Local\\Quillvane\\VadIdev`;
  });

  after(async () => {
    if (!prefix) return;
    // Ends every process of this prefix only: its wineserver and its programs.
    const kill = spawn(WINESERVER, ['-k'], { env, stdio: 'ignore' });
    await exitWithin(kill, 30_000, 'wineserver -k').catch(() => {});
    // ...and waits until that wineserver itself has gone.
    const gone = spawn(WINESERVER, ['-w'], { env, stdio: 'ignore' });
    await exitWithin(gone, 30_000, 'wineserver -w').catch(() => gone.kill('SIGKILL'));
    for (const c of started) if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
    await sleep(500);
    if (process.env.SAWMILL_KEEP_WINEPREFIX) console.log(`kept ${prefix}`);
    else fs.rmSync(prefix, { recursive: true, force: true });
  });

  it('installs itself from a download folder, starts the copy and serves the client', { timeout: 180_000 }, async () => {
    const downloads = path.join(profile, 'Downloads');
    fs.mkdirSync(downloads, { recursive: true });
    fs.copyFileSync(EXE, path.join(downloads, 'TOVIN-SAWMILL.exe'));
    assert.ok(!fs.existsSync(dataDir), 'the data folder exists before the first start');

    const installer = wine([`C:\\users\\${USER_NAME}\\Downloads\\TOVIN-SAWMILL.exe`], downloads);
    assert.equal(await exitWithin(installer, 120_000, 'install mode'), 0, 'install mode ends with status 0');

    const installed = path.join(dataDir, 'TOVIN-SAWMILL.exe');
    assert.ok(fs.existsSync(installed), `no installed copy at ${installed}`);
    assert.ok(fs.readFileSync(installed).equals(fs.readFileSync(EXE)), 'the installed copy differs from the executable');

    const home = await waitFor('the installed copy to serve /', () => request('GET', '/'), 60_000);
    assert.equal(home.status, 200);
    assert.equal(home.headers['content-type'], 'text/html; charset=utf-8');
    assert.ok(home.body.equals(fs.readFileSync(path.join(SITE, 'app.html'))), '"/" is not app.html');

    // The server that answers is the installed copy in run mode.
    await waitFor('the installed copy in run mode', () => processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`).length === 1, 10_000);

    // The client window: no browser in the prefix, so the default-browser
    // fallback gets the client URL.
    await waitFor('the client URL handed to the default browser', () => browserOpens().includes(URL_ROOT), 30_000);
  });

  it('round-trips a state document with Bengali text into the data folder', { timeout: 60_000 }, async () => {
    const doc = Buffer.from(
      JSON.stringify({
        version: 2,
        settings: { businessName: "তোভিন স'মিল", address: 'কাঠপট্টি, খুলনা', currency: '৳' },
        logs: [{ id: 'log_1', supplier: 'করিম ট্রেডার্স', cft: 42.5, note: 'গাছের গুঁড়ি "সেগুন"\n' }],
      }),
      'utf8',
    );
    assert.deepEqual(JSON.parse((await request('GET', '/api/state')).body), null, 'a fresh install has no state document');

    const post = await request('POST', '/api/state', doc);
    assert.equal(post.status, 200, post.body.toString());
    assert.equal(post.body.toString(), '{"ok":true}');

    const get = await request('GET', '/api/state');
    assert.equal(get.status, 200);
    assert.equal(get.headers['content-type'], 'application/json');
    assert.ok(get.body.equals(doc), `GET gave back other bytes: ${get.body.toString()}`);
    assert.ok(fs.readFileSync(path.join(dataDir, 'state.json')).equals(doc), 'state.json does not hold the posted bytes');
  });

  it('a save waits for another program to let go of state.json, and is refused only if it never does', { timeout: 90_000 }, async () => {
    const HOLDER = path.join(path.dirname(EXE), 'hold-file.exe');
    assert.ok(fs.existsSync(HOLDER), `the helper is missing: ${HOLDER}`);
    const stateFile = path.join(dataDir, 'state.json');
    // Holds state.json open without delete sharing, as a virus scanner does,
    // and resolves once the file is held.
    const hold = (ms) => {
      const child = spawn(WINE, [HOLDER, `${winDataDir}\\state.json`, String(ms)], { cwd: dataDir, env, stdio: ['ignore', 'pipe', 'ignore'] });
      started.push(child);
      const ended = new Promise((resolve) => child.once('exit', resolve));
      const held = new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (d) => {
          out += d;
          if (out.includes('held')) resolve();
        });
        child.once('exit', (code) => reject(new Error(`hold-file ended with ${code} before holding the file`)));
      });
      return { held, ended };
    };

    const before = fs.readFileSync(stateFile);
    const briefly = hold(500);
    await briefly.held;
    const saved = Buffer.from('{"version":2,"saved":"while held"}');
    const post = await request('POST', '/api/state', saved);
    assert.equal(post.status, 200, post.body.toString());
    assert.ok(fs.readFileSync(stateFile).equals(saved), 'state.json does not hold the save made while it was held');
    await briefly.ended;

    const long = hold(6000);
    await long.held;
    const refused = await request('POST', '/api/state', Buffer.from('{"version":2,"saved":"never"}'));
    assert.equal(refused.status, 500, refused.body.toString());
    assert.match(refused.body.toString(), /state\.json/);
    assert.ok(fs.readFileSync(stateFile).equals(saved), 'a refused save changed state.json');
    await long.ended;
    assert.deepEqual(fs.readdirSync(dataDir).filter((n) => n.includes('.tmp-')), [], 'a temporary file was left behind');

    // Put the earlier document back for the cases after this one.
    assert.equal((await request('POST', '/api/state', before)).status, 200);
  });

  it('keeps the replaced document in history, as a second name of the same file, and honours If-Match', { timeout: 60_000 }, async () => {
    const stateFile = path.join(dataDir, 'state.json');
    const before = fs.readFileSync(stateFile);
    const inode = fs.statSync(stateFile).ino;
    // Earlier cases saved too; this one adds exactly one version.
    const keptBefore = JSON.parse((await request('GET', '/api/history')).body).length;
    const { headers } = await request('GET', '/api/state');
    assert.match(headers.etag ?? '', /^".+"$/);

    const next = Buffer.from(JSON.stringify({ version: 2, settings: { businessName: 'দ্বিতীয়' } }), 'utf8');
    const saved = await request('POST', '/api/state', next, { 'If-Match': headers.etag });
    assert.equal(saved.status, 200, saved.body.toString());
    assert.notEqual(saved.headers.etag, headers.etag);
    const stale = await request('POST', '/api/state', Buffer.from('{}'), { 'If-Match': headers.etag });
    assert.equal(stale.status, 412);
    assert.ok(fs.readFileSync(stateFile).equals(next), 'a stale write replaced the document');

    const list = await request('GET', '/api/history');
    assert.equal(list.status, 200);
    const versions = JSON.parse(list.body);
    assert.equal(versions.length, keptBefore + 1, list.body.toString());
    assert.equal(versions[0].size, before.length);
    assert.match(versions[0].time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    const kept = path.join(dataDir, 'history', `${versions[0].id}.json`);
    assert.equal(fs.statSync(kept).ino, inode, 'the version was copied, not linked');
    const one = await request('GET', `/api/history/${versions[0].id}`);
    assert.equal(one.status, 200);
    assert.ok(one.body.equals(before), 'the kept version differs from the replaced document');
    assert.equal((await request('GET', '/api/history/..%5Cstate.json')).status, 404);
  });

  it('stores a posted picture beside the books and serves it', { timeout: 60_000 }, async () => {
    const jpeg = fs.readFileSync(path.join(repo, 'tests/host/fixtures/plank.jpg'));
    const hex = crypto.createHash('sha256').update(jpeg).digest('hex');
    for (let i = 0; i < 2; i++) {
      const post = await request('POST', '/api/pictures', jpeg);
      assert.equal(post.status, 200, post.body.toString());
      assert.deepEqual(JSON.parse(post.body), { name: `pictures/${hex}.jpg` });
    }
    assert.deepEqual(fs.readdirSync(path.join(dataDir, 'pictures')), [`${hex}.jpg`]);
    assert.ok(fs.readFileSync(path.join(dataDir, 'pictures', `${hex}.jpg`)).equals(jpeg), 'the stored file differs');

    const get = await request('GET', `/pictures/${hex}.jpg`);
    assert.equal(get.status, 200);
    assert.equal(get.headers['content-type'], 'image/jpeg');
    assert.ok(get.body.equals(jpeg), 'the served picture differs');
    assert.equal((await request('POST', '/api/pictures', Buffer.from('not a picture'))).status, 400);
    assert.equal((await request('GET', `/pictures/${hex.toUpperCase()}.jpg`)).status, 404);
  });

  it('a second start ends at once and the first instance keeps serving', { timeout: 120_000 }, async () => {
    const before = await request('GET', '/api/state');
    const opens = browserOpens().length;

    // The shortcut's way: the installed copy with "--run" finds the port
    // taken, opens a window on the running server and ends.
    const second = wine([`${winDataDir}\\TOVIN-SAWMILL.exe`, '--run'], dataDir);
    assert.equal(await exitWithin(second, 30_000, 'the second run-mode start'), 0);
    await waitFor('the second start to open a window on the first server', () => browserOpens().length > opens, 30_000);
    assert.deepEqual(browserOpens().slice(opens), [URL_ROOT]);

    // Opening the installer again while the copy runs: Windows refuses to
    // overwrite a running program, so install mode ends and starts nothing.
    const again = wine([`C:\\users\\${USER_NAME}\\Downloads\\TOVIN-SAWMILL.exe`], path.join(profile, 'Downloads'));
    assert.equal(await exitWithin(again, 120_000, 'the second install-mode start'), 0);
    await sleep(3000); // long enough for a started copy to have opened a window
    assert.equal(browserOpens().length, opens + 1, 'the second install opened a window');

    // Whatever the second install started has found the port taken and ended.
    await waitFor('one instance in run mode', () => processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`).length === 1, 30_000);
    const home = await request('GET', '/');
    assert.equal(home.status, 200);
    assert.ok(home.body.equals(fs.readFileSync(path.join(SITE, 'app.html'))));
    const after = await request('GET', '/api/state');
    assert.ok(after.body.equals(before.body), 'the state document changed');
  });
  it('a change to the books applies, survives a restart, and is folded into state.json', { timeout: 120_000 }, async () => {
    const stateFile = path.join(dataDir, 'state.json');
    const journal = path.join(dataDir, 'state.journal');
    const before = await request('GET', '/api/state');
    const stored = fs.readFileSync(stateFile);
    const patch = Buffer.from(JSON.stringify([{ op: 'add', path: '/settings/owner', value: 'রহিম' }]));
    const changed = await request('PATCH', '/api/state', patch, {
      'Content-Type': 'application/json-patch+json',
      'If-Match': before.headers.etag,
    });
    assert.equal(changed.status, 200, changed.body.toString());
    assert.notEqual(changed.headers.etag, before.headers.etag);
    const expected = JSON.parse(before.body);
    expected.settings.owner = 'রহিম';
    assert.ok(fs.existsSync(journal), 'the change was not written to the journal');

    // Killed at once, before any fold: the journal alone carries the change.
    for (const p of processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`)) process.kill(p.pid, 'SIGKILL');
    await waitFor('the host to stop', () => processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`).length === 0, 30_000);
    assert.ok(fs.readFileSync(stateFile).equals(stored), 'state.json was rewritten on the change\'s path');
    wine([`${winDataDir}\\TOVIN-SAWMILL.exe`, '--run'], dataDir);
    const after = await waitFor('the restarted host to serve the books', () => request('GET', '/api/state').catch(() => null), 60_000);
    assert.equal(after.status, 200, after.body.toString());
    assert.deepEqual(JSON.parse(after.body), expected);
    assert.equal(after.headers.etag, changed.headers.etag, 'the revision changed over the restart');

    // A few quiet seconds later the fold has replaced state.json.
    await waitFor('the fold into state.json', () => {
      const text = fs.readFileSync(stateFile, 'utf8');
      return text.includes('রহিম') && JSON.stringify(JSON.parse(text)) === JSON.stringify(expected);
    }, 30_000);
    assert.equal(fs.readFileSync(journal, 'utf8').split('\n').filter(Boolean).length, 1, 'the journal still holds changes after the fold');
    const folded = await request('GET', '/api/state');
    assert.equal(folded.headers.etag, changed.headers.etag, 'the fold changed the revision');
    assert.deepEqual(JSON.parse(folded.body), expected);
  });

  // On Windows a share of another machine is an absolute path: a page of
  // another site that made the host open one would offer the user's
  // credentials to that machine. Every such request is refused from its
  // header, before any path is looked at.
  it('another site cannot make the host open a UNC path, whatever the method', { timeout: 60_000 }, async () => {
    const unc = '\\\\attacker.invalid\\share';
    const foreign = [
      { 'Sec-Fetch-Site': 'cross-site', 'Sec-Fetch-Mode': 'no-cors' },
      { Origin: 'http://evil.example', 'Sec-Fetch-Site': 'cross-site' },
      { 'Sec-Fetch-Site': 'cross-site', 'Sec-Fetch-Mode': 'navigate', 'Sec-Fetch-Dest': 'iframe' },
    ];
    const before = await request('GET', '/api/backup');
    const asks = [
      ['GET', `/api/backup/files?folder=${encodeURIComponent(unc)}`, null],
      ['HEAD', `/api/backup/files?folder=${encodeURIComponent(unc)}`, null],
      ['POST', '/api/backup/check', Buffer.from(JSON.stringify({ folder: unc }))],
      ['POST', '/api/backup/settings', Buffer.from(JSON.stringify({ folder: unc }))],
      ['POST', '/api/backup/restore', Buffer.from(JSON.stringify({ path: `${unc}\\books.json`, check: true }))],
    ];
    for (const headers of foreign) {
      for (const [method, target, body] of asks) {
        const answer = await request(method, target, body, headers);
        assert.equal(answer.status, 403, `${method} ${target} with ${JSON.stringify(headers)}`);
        assert.equal(answer.headers['x-frame-options'], 'DENY');
      }
    }
    const after = await request('GET', '/api/backup');
    assert.deepEqual(JSON.parse(after.body).folder, JSON.parse(before.body).folder, 'the backup folder changed');
  });

  // A USB drive as Wine sees one: drive E: of the prefix, a folder outside
  // drive C.
  const driveE = () => path.join(prefix, 'usb-drive');

  // Local date of a moment as a backup's name spells it.
  const stamp = (d) =>
    `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}-100000`;

  it('backs up to a folder on another drive letter and keeps 30 days and one a month', { timeout: 120_000 }, async () => {
    const usb = driveE();
    const folder = path.join(usb, 'হিসাব ব্যাকআপ');
    fs.mkdirSync(folder, { recursive: true });
    const chosen = await request('POST', '/api/backup/settings', Buffer.from(JSON.stringify({ folder: 'E:\\হিসাব ব্যাকআপ' })));
    assert.equal(chosen.status, 200, chosen.body.toString());
    const places = JSON.parse((await request('GET', '/api/backup/places')).body).places;
    assert.ok(places.some((p) => p.path === 'E:\\'), `drive E: is not offered: ${JSON.stringify(places)}`);
    assert.ok(!places.some((p) => p.path.toUpperCase() === 'C:\\'), 'the system drive is offered');

    // The first backup names the business as the host spells it in names.
    const first = await request('POST', '/api/backup/now', Buffer.alloc(0));
    assert.equal(first.status, 200, first.body.toString());
    const slug = JSON.parse(first.body).file.replace(/^sawmill-backup-/, '').replace(/-\d{4}-\d{2}-\d{2}-\d{6}\.json$/, '');
    // Sixty earlier days of backups, as if the host had written one a day.
    const seeded = [];
    for (let days = 1; days <= 60; days++) {
      const d = new Date(Date.now() - days * 86_400_000);
      const name = `sawmill-backup-${slug}-${stamp(d)}.json`;
      fs.writeFileSync(path.join(folder, name), '{}');
      seeded.push({ name, d, days });
    }
    // Files of other programs, one named much like the host's own.
    const others = ['sawmill-backup-2020-01-01.json', `sawmill-backup-${slug}-2020-01-01-100000.json.bak`, 'notes.txt'];
    for (const name of others) fs.writeFileSync(path.join(folder, name), 'not the host\'s');

    const now = await request('POST', '/api/backup/now', Buffer.alloc(0));
    assert.equal(now.status, 200, now.body.toString());
    const reply = JSON.parse(now.body);
    const file = path.join(folder, reply.file);
    const books = JSON.parse((await request('GET', '/api/state')).body);
    assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), books);
    assert.ok(fs.existsSync(path.join(folder, JSON.parse(first.body).file)), 'today\'s first backup went');

    const left = new Set(fs.readdirSync(folder));
    for (const name of others) assert.ok(left.has(name), `${name} was removed`);
    for (const s of seeded) {
      const month = (d) => d.getFullYear() * 12 + d.getMonth();
      const newestOfMonth = !seeded.some((o) => o.days < s.days && month(o.d) === month(s.d)) && month(s.d) !== month(new Date());
      const kept = s.days < 30 || newestOfMonth;
      assert.equal(left.has(s.name), kept, `${s.name} (${s.days} days old)`);
    }
    const status = JSON.parse((await request('GET', '/api/backup')).body);
    assert.equal(status.last.file, reply.file);
    assert.equal(status.last.place.path, 'E:\\');
    assert.deepEqual(status.warnings, []);

    // A backup sent back, as the page's file chooser sends it, is checked
    // from a scratch file in the data folder that goes afterwards. (These
    // books are a test's, with no list of stock items; a backup has one.)
    const backup = { ...JSON.parse(fs.readFileSync(file, 'utf8')), products: [] };
    const sent = await request('POST', '/api/backup/restore-upload?check=1', Buffer.from(JSON.stringify(backup)));
    assert.equal(sent.status, 200, sent.body.toString());
    assert.equal(JSON.parse(sent.body).restored, false);
    assert.deepEqual(fs.readdirSync(dataDir).filter((n) => n.startsWith('backup-upload')), [], 'the scratch file was left behind');
  });

  it('a newer program installing itself keeps the books first and says so at the next start', { timeout: 180_000 }, async () => {
    const folder = path.join(driveE(), 'হিসাব ব্যাকআপ');
    const backupsBefore = fs.readdirSync(folder).length;
    const versionsBefore = JSON.parse((await request('GET', '/api/history')).body).length;
    const books = await request('GET', '/api/state');
    for (const p of processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`)) process.kill(p.pid, 'SIGKILL');
    await waitFor('the host to stop', () => processesOf(prefix, `${winDataDir}\\TOVIN-SAWMILL.exe --run`).length === 0, 30_000);

    // The same program with bytes after its end: another build to the installer.
    const downloads = path.join(profile, 'Downloads');
    const newer = Buffer.concat([fs.readFileSync(EXE), Buffer.from('\0a newer build')]);
    fs.writeFileSync(path.join(downloads, 'TOVIN-SAWMILL.exe'), newer);
    const installer = wine([`C:\\users\\${USER_NAME}\\Downloads\\TOVIN-SAWMILL.exe`], downloads);
    assert.equal(await exitWithin(installer, 120_000, 'install mode'), 0);
    assert.ok(fs.readFileSync(path.join(dataDir, 'TOVIN-SAWMILL.exe')).equals(newer), 'the newer program is not installed');

    const status = await waitFor('the new program to serve', () => request('GET', '/api/backup').then((r) => r.status === 200 && JSON.parse(r.body)), 60_000);
    assert.ok(status.update, 'no word of the update');
    assert.ok(status.update.version, 'no version was kept before the update');
    assert.ok(status.update.file, `no backup before the update: ${JSON.stringify(status.update)}`);
    assert.ok(fs.existsSync(path.join(folder, status.update.file)));
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(folder, status.update.file), 'utf8')), JSON.parse(books.body));
    const versions = JSON.parse((await request('GET', '/api/history')).body);
    assert.equal(versions.length, versionsBefore + 1);
    assert.equal(versions[0].id, status.update.version);
    assert.ok(fs.readdirSync(folder).length > backupsBefore);
    // Seen once, then no more.
    assert.equal((await request('POST', '/api/backup/update-seen', Buffer.alloc(0))).status, 204);
    assert.equal(JSON.parse((await request('GET', '/api/backup')).body).update, null);
    assert.deepEqual(JSON.parse((await request('GET', '/api/state')).body), JSON.parse(books.body));
  });
});
