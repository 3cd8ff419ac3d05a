// A page of another site against the real host in Chromium: an image, a
// no-cors fetch and a frame aimed at every route. None of them reads the
// books or a folder, none opens anything, nothing in the data folder
// changes, and the app itself never shows inside the other site's frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { APP_URL, launchBrowser, startHost, startStaticServer, tempDir } from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const BOOKS = JSON.stringify({ version: 2, settings: { businessName: 'নদীর ধারের স মিল' }, products: [], sales: [] });

function snapshot(dir) {
  const out = {};
  for (const name of fs.readdirSync(dir).sort()) {
    const file = path.join(dir, name);
    out[name] = fs.statSync(file).isFile() ? fs.readFileSync(file, 'base64') : 'folder';
  }
  return out;
}

test('another site\'s image, no-cors fetch and frame reach nothing of the host', async () => {
  const host = await startHost({ files: { 'state.json': BOOKS } });
  const siteDir = tempDir('sawmill-hostile-');
  const listed = tempDir('sawmill-listed-');
  fs.writeFileSync(path.join(listed, 'Sawmill-backup-2026-01-01.json'), BOOKS);
  const folder = encodeURIComponent(listed);
  const routes = [
    'api/state', 'api/state?packed=deflate-raw', 'api/account', 'api/history', 'api/backup',
    'api/backup/places', `api/backup/files?folder=${folder}`, `%61pi/backup/files?folder=${folder}`,
    'api/backup/files?folder=%5C%5Cattacker%5Cshare', 'api/backup/check', 'api/backup/now',
    'api/backup/restore', 'api/backup/open-data-folder', 'api/pictures', 'pictures/0123456789abcdef.jpg',
    '', 'app.html',
  ];
  fs.writeFileSync(
    path.join(siteDir, 'hostile.html'),
    `<!doctype html><meta charset="utf-8"><body><script>
      const routes = ${JSON.stringify(routes)};
      const host = ${JSON.stringify(APP_URL)};
      window.done = Promise.all(routes.map((r) => {
        const img = new Image();
        const seen = new Promise((resolve) => { img.onload = img.onerror = resolve; });
        img.src = host + r;
        const frame = document.createElement('iframe');
        frame.src = host + r;
        const framed = new Promise((resolve) => { frame.onload = resolve; setTimeout(resolve, 3000); });
        document.body.append(frame);
        const fetched = fetch(host + r, { mode: 'no-cors', credentials: 'include' }).catch(() => {});
        const posted = fetch(host + r, { mode: 'no-cors', method: 'POST', body: '{"folder":"/tmp"}', headers: { 'Content-Type': 'text/plain' } }).catch(() => {});
        return Promise.all([seen, framed, fetched, posted]);
      }));
    </script>`,
  );
  const site = await startStaticServer({ dir: siteDir });
  const before = snapshot(host.dataDir);
  const context = await browser.newContext();
  const answers = [];
  try {
    const page = await context.newPage();
    page.on('response', (r) => {
      if (r.url().startsWith(APP_URL)) answers.push({ url: r.url(), method: r.request().method(), status: r.status(), type: r.request().resourceType() });
    });
    await page.goto(site.url + 'hostile.html');
    await page.evaluate(() => window.done);
    // Every request reached the host (each answered), and every one that
    // reads the data folder or a folder it names was refused.
    const paths = new Set(answers.map((a) => new URL(a.url).pathname + new URL(a.url).search));
    for (const r of routes) assert.ok(paths.has('/' + r), `a request for /${r} was answered`);
    for (const a of answers) {
      const route = new URL(a.url).pathname;
      const site = route === '/' || route === '/app.html';
      if (site && a.method === 'GET') continue;
      assert.equal(a.status, 403, `${a.method} ${a.url} (${a.type}) answered ${a.status}`);
    }
    // The app's own page never shows inside the other site's frame.
    for (const frame of page.frames()) {
      if (frame === page.mainFrame()) continue;
      const shown = await frame.evaluate(() => document.querySelector('#brandName') !== null).catch(() => false);
      assert.equal(shown, false, `the app shows framed at ${frame.url()}`);
    }
    assert.deepEqual(snapshot(host.dataDir), before, 'the data folder is as it was');
    assert.deepEqual(fs.readdirSync(listed), ['Sawmill-backup-2026-01-01.json']);
  } finally {
    await context.close();
    await site.stop();
    await host.stop();
    fs.rmSync(siteDir, { recursive: true, force: true });
    fs.rmSync(listed, { recursive: true, force: true });
  }
});
