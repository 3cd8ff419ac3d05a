// Backups off the PC with the real host binary over HTTP: the daily backup
// comes by itself at the first quiet moment after a change, again at once
// when the folder comes back, and a fresh data folder (a new PC) restores
// from the file with its pictures.
//
// Run through scripts/isolated.sh: the host's port 28741 is fixed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startHost, tempDir } from '../e2e/harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function request(method, urlPath, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    const req = http.request(
      {
        host: '127.0.0.1',
        port: 28741,
        method,
        path: urlPath,
        agent: false,
        headers: data ? { 'Content-Type': 'application/json', 'Content-Length': data.length, ...headers } : headers,
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks);
          let json = null;
          try {
            json = JSON.parse(text.toString('utf8'));
          } catch {}
          resolve({ status: res.statusCode, headers: res.headers, body: text, json });
        });
      },
    );
    req.on('error', reject);
    req.end(data);
  });
}

async function waitFor(what, probe, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A whole JPEG stream the host takes: image start, a comment, a scan, the end.
function jpeg(size, fill) {
  const head = Buffer.from([0xff, 0xd8, 0xff, 0xfe, 0x00, 0x05, 0x61, 0x62, 0x63, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00]);
  return Buffer.concat([head, Buffer.alloc(size - head.length - 2, fill), Buffer.from([0xff, 0xd9])]);
}

const own = (folder) => fs.readdirSync(folder).filter((n) => /^sawmill-backup-.*\.json$/.test(n)).sort();

test('backups come by themselves and a new PC starts from one with its pictures', { timeout: 120_000 }, async () => {
  const usbRoot = tempDir('sawmill-usb-');
  const usb = path.join(usbRoot, 'ব্যাকআপ');
  fs.mkdirSync(usb);
  const books = {
    version: 2,
    settings: { businessName: 'রহিম স মিল', logo: '' },
    products: [{ id: 'w1', name: 'সেগুন', image: '' }],
    logs: [],
    customers: [{ id: 'c1', name: 'করিম' }],
    sales: [{ id: 's1', date: '2026-12-01' }],
  };
  const host = await startHost({
    files: { 'state.json': JSON.stringify(books) },
    env: { SAWMILL_BACKUP_POLL_MS: '200', SAWMILL_BACKUP_QUIET_MS: '600', SAWMILL_BACKUP_RETRY_MS: '200' },
  });
  let second;
  try {
    // Chosen by its path; another site's page may not.
    assert.equal((await request('POST', '/api/backup/settings', { folder: usb }, { Origin: 'http://example.com' })).status, 403);
    const chosen = await request('POST', '/api/backup/settings', { folder: usb });
    assert.equal(chosen.status, 200, chosen.body.toString());
    assert.deepEqual(chosen.json.warnings, ['stale']);

    // A picture and a sale: the first quiet moment after them brings a backup.
    const picture = jpeg(6000, 0x41);
    const posted = await request('POST', '/api/pictures', picture, { 'Content-Type': 'image/jpeg' });
    assert.equal(posted.status, 200);
    const state = await request('GET', '/api/state');
    const changed = await request(
      'PATCH',
      '/api/state',
      Buffer.from(JSON.stringify([
        { op: 'replace', path: '/products/0/image', value: posted.json.name },
        { op: 'add', path: '/sales/-', value: { id: 's2', date: '2026-12-15' } },
      ])),
      { 'Content-Type': 'application/json-patch+json', 'If-Match': state.headers.etag },
    );
    assert.equal(changed.status, 200);
    const first = await waitFor('the daily backup', async () => {
      const s = (await request('GET', '/api/backup')).json;
      return s.last && s.last.revision === changed.headers.etag && s;
    });
    assert.deepEqual(first.warnings, []);
    assert.deepEqual(own(usb), [first.last.file]);
    const file = JSON.parse(fs.readFileSync(path.join(usb, first.last.file), 'utf8'));
    assert.equal(file.products[0].image, `data:image/jpeg;base64,${picture.toString('base64')}`);
    assert.equal(file.sales.length, 2);

    // Once a day: a further change today brings none...
    const later = await request('PATCH', '/api/state', Buffer.from(JSON.stringify([{ op: 'replace', path: '/settings/logo', value: '' }])), {
      'Content-Type': 'application/json-patch+json',
      'If-Match': changed.headers.etag,
    });
    assert.equal(later.status, 200);
    await sleep(1500);
    assert.equal(own(usb).length, 1);
    // ...but the USB drive pulled out and plugged in again does.
    const away = path.join(usbRoot, 'away');
    fs.renameSync(usb, away);
    const missing = await waitFor('the warning', async () => {
      const s = (await request('GET', '/api/backup')).json;
      return s.folderState === 'missing' && s;
    });
    assert.deepEqual(missing.warnings, ['missing']);
    await sleep(500);
    fs.renameSync(away, usb);
    const back = await waitFor('the backup when the drive is back', async () => {
      const s = (await request('GET', '/api/backup')).json;
      return s.last && s.last.revision === later.headers.etag && s;
    });
    assert.equal(own(usb).length, 2);
    assert.deepEqual(back.warnings, []);
    await host.stop();

    // A new PC: no books, the backups found on the drive, checked, restored.
    second = await startHost({});
    const found = (await request('GET', `/api/backup/files?folder=${encodeURIComponent(usb)}`)).json.files;
    assert.equal(found.length, 2);
    assert.equal(found[0].name, back.last.file);
    const checked = await request('POST', '/api/backup/restore', { path: found[0].path, check: true });
    assert.equal(checked.status, 200, checked.body.toString());
    assert.equal((await request('GET', '/api/state')).body.toString(), 'null');
    const restored = await request('POST', '/api/backup/restore', { path: found[0].path });
    assert.equal(restored.status, 200, restored.body.toString());
    assert.deepEqual(restored.json.summary, { business: 'রহিম স মিল', lastSale: '2026-12-15', sales: 2, customers: 1, pictures: 1 });
    const now = JSON.parse((await request('GET', '/api/state')).body);
    assert.equal(now.products[0].image, posted.json.name);
    const served = await request('GET', `/${posted.json.name}`);
    assert.equal(served.status, 200);
    assert.ok(served.body.equals(picture));
    // A file cut short is refused whole and replaces nothing.
    const cut = path.join(usbRoot, 'cut.json');
    fs.writeFileSync(cut, fs.readFileSync(found[1].path).subarray(0, 200));
    const refused = await request('POST', '/api/backup/restore', { path: cut });
    assert.equal(refused.status, 422);
    assert.equal(refused.json.error, 'not-a-backup');
    assert.deepEqual(JSON.parse((await request('GET', '/api/state')).body), now);
  } finally {
    await host.stop().catch(() => {});
    if (second) await second.stop();
    fs.rmSync(usbRoot, { recursive: true, force: true });
  }
});
