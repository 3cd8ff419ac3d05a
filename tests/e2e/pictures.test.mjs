// Pictures kept beside the books, in Chromium against the real host: old
// books full of data-URL photos shrink at their next save, a backup carries
// the pictures inside and a restore into an empty data folder brings them
// back as files, and a failed upload changes nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser, grainyPhoto } from './harness.mjs';
import { answerDialogs, withSignedInApp, waitToast } from './client-helpers.mjs';

let browser;
let photo; // a 960 x 720 JPEG made by Chromium's canvas, as fileToDataURL makes them
before(async () => {
  browser = await launchBrowser();
  photo = await grainyPhoto(browser);
});
after(async () => {
  await browser?.close();
});

const dataURL = (bytes) => 'data:image/jpeg;base64,' + bytes.toString('base64');
const nameOf = (bytes) => `pictures/${createHash('sha256').update(bytes).digest('hex')}.jpg`;

// Distinct pictures of the same size: a few bytes of the coded data
// differ, which leaves the stream a whole JPEG.
function variant(i) {
  const b = Buffer.from(photo);
  const at = b.length - 600 - 7 * (i % 64);
  for (const [k, v] of [[0, i & 0x7f], [2, (i >> 7) & 0x7f]]) b[at + k] = v;
  return b;
}

function books(logs, extra = {}) {
  return {
    version: 2,
    settings: { businessName: 'নদীর ধারের স মিল' },
    products: [],
    logs,
    sales: [],
    ...extra,
  };
}

const withApp = (fn, { files } = {}) =>
  withSignedInApp(browser, { files, context: { acceptDownloads: true } }, ({ page, host }) => fn(page, host));

const pictureFiles = (host) => {
  const dir = path.join(host.dataDir, 'pictures');
  return fs.existsSync(dir) ? fs.readdirSync(dir).sort() : [];
};

test('books of 400 data-URL photos open, and the next save leaves names and 400 files', { timeout: 900_000 }, async () => {
  const pictures = Array.from({ length: 400 }, (_, i) => variant(i));
  const logs = pictures.map((bytes, i) => ({ id: `L${i}`, invoice: `LOG-2025-${101 + i}`, wood: 'সেগুন', cft: 10, image: dataURL(bytes) }));
  const old = JSON.stringify(books(logs));
  assert.ok(old.length > 64 * 1024 * 1024, `the old books are ${old.length} bytes`);
  await withApp(
    async (page, host) => {
      assert.equal(await page.evaluate(() => state.logs.length), 400);
      await page.evaluate(() => commitChange(() => (state.settings.owner = 'করিম')));
      const text = host.read('state.json');
      assert.ok(text.length < 1024 * 1024, `state.json is ${text.length} bytes`);
      const saved = JSON.parse(text);
      assert.equal(saved.settings.owner, 'করিম');
      assert.deepEqual(saved.logs.map((l) => l.image), pictures.map(nameOf));
      assert.equal(pictureFiles(host).length, 400);
      for (const i of [0, 199, 399]) {
        assert.ok(fs.readFileSync(path.join(host.dataDir, nameOf(pictures[i]))).equals(pictures[i]), `picture ${i}`);
      }
    },
    { files: { 'state.json': old } },
  );
});

test('a backup holds the pictures inside; restored into an empty data folder they are files again', async () => {
  const logs = [0, 1].map((i) => ({ id: `L${i}`, wood: 'শাল', image: dataURL(variant(i)) }));
  let backup;
  await withApp(
    async (page, host) => {
      await page.evaluate(() => commitChange(() => (state.settings.logo = state.logs[1].image)));
      const saved = JSON.parse(host.read('state.json'));
      assert.deepEqual([saved.logs[0].image, saved.settings.logo], [nameOf(variant(0)), nameOf(variant(1))]);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#backupBtn')]);
      backup = fs.readFileSync(await download.path(), 'utf8');
      await waitToast(page, 'ব্যাকআপ ডাউনলোড হয়েছে');
    },
    { files: { 'state.json': JSON.stringify(books(logs)) } },
  );
  const doc = JSON.parse(backup);
  assert.deepEqual([doc.logs[0].image, doc.logs[1].image, doc.settings.logo], [0, 1, 1].map((i) => dataURL(variant(i))));

  await withApp(async (page, host) => {
    assert.deepEqual(pictureFiles(host), []);
    answerDialogs(page, true, { once: true });
    await page.setInputFiles('#restoreInput', { name: 'backup.json', mimeType: 'application/json', buffer: Buffer.from(backup) });
    await waitToast(page, 'রিস্টোর সম্পন্ন');
    const saved = JSON.parse(host.read('state.json'));
    assert.deepEqual([saved.logs[0].image, saved.logs[1].image, saved.settings.logo], [0, 1, 1].map((i) => nameOf(variant(i))));
    for (const i of [0, 1]) assert.ok(fs.readFileSync(path.join(host.dataDir, nameOf(variant(i)))).equals(variant(i)));
    // The shell shows the logo from its file.
    await page.waitForFunction(() => document.querySelector('#brandLogo').complete);
    assert.equal(await page.evaluate(() => document.querySelector('#brandLogo').naturalWidth), 960);
    assert.ok((await page.getAttribute('#brandLogo', 'src')).endsWith(nameOf(variant(1))));
  });
});

test('a photo chosen in the timber stock dialog is kept beside the books and shown on its card', async () => {
  await withApp(async (page, host) => {
    await page.evaluate(() => openPage('products'));
    await page.click('#addProduct');
    await page.fill('#modalForm [name=name]', 'সেগুন ২×৪ কাঠ');
    await page.setInputFiles('#modalForm [name=imageFile]', { name: 'timber.jpg', mimeType: 'image/jpeg', buffer: photo });
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');

    const item = JSON.parse(host.read('state.json')).products[0];
    assert.equal(item.name, 'সেগুন ২×৪ কাঠ');
    assert.match(item.image, /^pictures\/[0-9a-f]{64}\.jpg$/);
    const file = fs.readFileSync(path.join(host.dataDir, item.image));
    assert.equal(nameOf(file), item.image, 'the file is named by its bytes');
    assert.equal(pictureFiles(host).length, 1);

    const card = '#content .stock-card:first-child img.product-thumb';
    await page.waitForFunction((sel) => document.querySelector(sel).complete, card);
    assert.equal(await page.getAttribute(card, 'src'), item.image);
    assert.deepEqual(await page.$eval(card, (img) => [img.naturalWidth, img.naturalHeight]), [960, 720]);
  });
});

test('a picture whose upload fails stops the log purchase and changes nothing', async () => {
  await withApp(async (page, host) => {
    // A first purchase, so there is a stored document to compare with.
    await page.evaluate(() => commitChange(() => (state.settings.owner = 'করিম')));
    const before = host.read('state.json');
    // A file where the pictures folder belongs: the host cannot store any.
    fs.writeFileSync(path.join(host.dataDir, 'pictures'), 'in the way');
    await page.evaluate(() => openPage('logs'));
    await page.click('#addLog');
    await page.fill('#modalForm [name=cft]', '100');
    await page.fill('#modalForm [name=rate]', '2000');
    await page.setInputFiles('#modalForm [name=imageFile]', { name: 'logs.jpg', mimeType: 'image/jpeg', buffer: variant(3) });
    await page.click('#modalForm button[type="submit"]');
    const t = await waitToast(page, /^ছবি সংরক্ষণ করা যায়নি: /);
    assert.equal(t.error, true);
    assert.equal(await page.isVisible('#modal'), true, 'the dialog stays open');
    assert.equal(host.read('state.json'), before);
    assert.equal(await page.evaluate(() => JSON.stringify(state)), before, 'the supplier\'s totals included');

    // Once the way is clear the same save goes through.
    fs.rmSync(path.join(host.dataDir, 'pictures'));
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const saved = JSON.parse(host.read('state.json')).logs[0];
    assert.equal(saved.total, 200000);
    assert.match(saved.image, /^pictures\/[0-9a-f]{64}\.jpg$/);
  });
});

test('a logo chosen on the settings page is kept beside the books and shown in the brand bar', async () => {
  await withApp(async (page, host) => {
    await page.evaluate(() => openPage('settings'));
    await page.setInputFiles('#settingsForm [name=logoFile]', { name: 'logo.jpg', mimeType: 'image/jpeg', buffer: photo });
    await page.click('#saveSettings');
    await waitToast(page, 'সেটিংস সংরক্ষণ হয়েছে');
    const logo = JSON.parse(host.read('state.json')).settings.logo;
    assert.match(logo, /^pictures\/[0-9a-f]{64}\.jpg$/);
    assert.equal(nameOf(fs.readFileSync(path.join(host.dataDir, logo))), logo);
    await page.waitForFunction(() => document.querySelector('#brandLogo').complete);
    assert.ok((await page.getAttribute('#brandLogo', 'src')).endsWith(logo));
    // The logo is scaled to 720 pixels on its long side, as before.
    assert.deepEqual(await page.$eval('#brandLogo', (img) => [img.naturalWidth, img.naturalHeight]), [720, 540]);
  });
});

test('a photo goes from the data folder when the last earlier version naming it is pruned, not before', async () => {
  const host = await startHost();
  try {
    const api = async (method, target, body, type = 'application/json') => {
      const r = await fetch(new URL(target, host.url), { method, body, headers: body ? { 'Content-Type': type } : {} });
      return { status: r.status, json: r.headers.get('content-type')?.includes('json') ? await r.json() : null };
    };
    const [dropped, kept, unnamed] = [variant(1), variant(2), variant(3)];
    for (const bytes of [dropped, kept, unnamed]) {
      assert.equal((await api('POST', '/api/pictures', bytes, 'image/jpeg')).json.name, nameOf(bytes));
    }
    // Posted two days ago: a picture's grace after its upload is over.
    const twoDaysAgo = new Date(Date.now() - 2 * 86_400_000);
    for (const bytes of [dropped, kept, unnamed]) {
      fs.utimesSync(path.join(host.dataDir, nameOf(bytes)), twoDaysAgo, twoDaysAgo);
    }
    const save = async (doc) => assert.equal((await api('POST', '/api/state', JSON.stringify(doc))).status, 200);
    const log = (id, bytes) => ({ id, date: '2026-12-15', image: nameOf(bytes) });

    // The first books name both; the twenty saves after them only `kept`.
    // The 20 most recent versions are kept, so the first books are the 21st
    // version after the 21st save, and the first pruned on a day of saves.
    await save(books([log('a', dropped), log('b', kept)]));
    for (let i = 0; i < 20; i++) await save(books([log('b', kept)], { n: i }));
    assert.equal((await api('GET', '/api/history')).json.length, 20);
    assert.equal(pictureFiles(host).length, 3, 'nothing is pruned yet, so no picture goes');

    await save(books([log('b', kept)], { n: 20 }));
    const end = Date.now() + 10_000;
    while (pictureFiles(host).length > 1 && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(pictureFiles(host), [nameOf(kept).slice('pictures/'.length)]);
    assert.equal((await fetch(new URL(nameOf(dropped), host.url))).status, 404);
    assert.equal((await fetch(new URL(nameOf(kept), host.url))).status, 200);
  } finally {
    await host.stop();
  }
});
