// The state document in desktop mode, in Chromium against the real host:
// start-up, state.json after a change, ordered writes, the refusal after a
// failed start-up, backup download and restore.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser } from './harness.mjs';
import { makeBooks } from '../../bench/books.mjs';
import { answerDialogs, closeContext, openApp, signIn, waitToast, toast } from './client-helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withApp(fn, { files, env, signedIn = true } = {}) {
  const host = await startHost({ files, env });
  const context = await browser.newContext({ acceptDownloads: true });
  try {
    const page = await openApp(context, host.url);
    if (signedIn) await signIn(page);
    await fn(page, host);
  } finally {
    await closeContext(context);
    await host.stop();
  }
}

const STORED = JSON.stringify({
  version: 2,
  settings: { businessName: 'নদীর ধারের স মিল', tagline: 'কাঠ' },
  products: [{ id: 'w1', name: 'সেগুন কাঠ', cft: 100, pieces: 10, image: '' }],
  sales: [],
  custom: { kept: true },
});

// The page's own local date, as the backup's name carries it.
const pageToday = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });

test('start-up shows the stored document, writes nothing, and a change lands in state.json as compact JSON', async () => {
  await withApp(
    async (page, host) => {
      assert.equal(await page.textContent('#brandName'), 'নদীর ধারের স মিল');
      assert.match(await page.textContent('#footerState'), /^PC LOCAL DATABASE/);
      assert.equal(host.read('state.json'), STORED, 'start-up wrote nothing');
      await page.evaluate(() => commitChange(() => state.products.unshift({ id: 'W-1', name: 'শাল ৩×৩', cft: 22.5 })));
      const text = host.read('state.json');
      const saved = JSON.parse(text);
      assert.equal(text, JSON.stringify(saved));
      assert.deepEqual(saved.products.map((p) => p.name), ['শাল ৩×৩', 'সেগুন কাঠ']);
      assert.deepEqual(saved.custom, { kept: true });
      assert.ok(text.includes('শাল ৩×৩'), 'Bengali text is stored as itself');
    },
    { files: { 'state.json': STORED } },
  );
});

test('a sale saved on a year of books sends only the change, and the fold writes state.json as the page holds the books', async () => {
  const today = new Date().toLocaleDateString('en-CA');
  await withApp(
    async (page, host) => {
      const writes = [];
      page.on('request', (r) => {
        if (new URL(r.url()).pathname === '/api/state' && r.method() !== 'GET') {
          writes.push({ method: r.method(), type: r.headers()['content-type'], length: Buffer.byteLength(r.postData() || '') });
        }
      });
      await page.evaluate(() => openPage('sales'));
      await page.click('#addSale');
      await page.fill('#modal [name="cft"]', '2.5');
      const before = await page.evaluate(() => state.sales.length);
      await page.click('#modalForm button[type="submit"]');
      assert.equal((await waitToast(page, /./)).text, 'সংরক্ষণ হয়েছে');
      assert.equal(await page.evaluate(() => state.sales.length), before + 1);
      assert.equal(writes.length, 1, JSON.stringify(writes));
      assert.equal(writes[0].method, 'PATCH');
      assert.equal(writes[0].type, 'application/json-patch+json');
      assert.ok(writes[0].length > 0 && writes[0].length < 16 * 1024, `a body of ${writes[0].length} bytes`);

      // The file itself, once the host has folded its journal into it.
      const inPage = JSON.parse(await page.evaluate(() => JSON.stringify(state)));
      const file = path.join(host.dataDir, 'state.json');
      let onDisk = null;
      for (const end = Date.now() + 15000; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
        onDisk = JSON.parse(fs.readFileSync(file, 'utf8'));
        if (onDisk.sales.length === inPage.sales.length) break;
      }
      assert.deepEqual(onDisk, inPage);
    },
    { files: { 'state.json': JSON.stringify(makeBooks('year', today)) }, env: { SAWMILL_FOLD_IDLE_MS: '200' } },
  );
});

test('a window opened again shows the dashboard kept for the stored books before reading them, the same as after', async () => {
  const today = new Date().toLocaleDateString('en-CA');
  await withApp(
    async (page, host) => {
      await page.evaluate(() => openPage('sales'));
      await page.click('#addSale');
      await page.fill('#modal [name="cft"]', '2.5');
      await page.click('#modalForm button[type="submit"]');
      assert.equal((await waitToast(page, /./)).text, 'সংরক্ষণ হয়েছে');
      await page.waitForFunction(() => JSON.parse(localStorage.getItem('tovin_sawmill_dashboard_v1') || '{}').revision === stateRevision);
      // The host folds the change into state.json meanwhile; the books keep their revision.
      await new Promise((r) => setTimeout(r, 1000));
      await page.close();

      const context = page.context();
      await context.addInitScript(() => {
        // The dashboard's text less the backup line, which follows the
        // host's word on the backups, not the books.
        window.dashboardText = () => {
          const copy = document.querySelector('#content').cloneNode(true);
          for (const el of copy.querySelectorAll('#backupStatus')) el.remove();
          return copy.textContent;
        };
        new MutationObserver((_, seen) => {
          const cards = document.querySelector('#content .grid.g4');
          if (!cards) return;
          seen.disconnect();
          window.firstDashboard = {
            text: window.dashboardText(),
            panel: document.querySelector('#rightSummary').textContent,
            sales: state.sales.length,
            inert: document.querySelector('.window').inert,
          };
        }).observe(document, { childList: true, subtree: true });
      });
      const again = await openApp(context, host.url);
      const first = await again.evaluate(() => window.firstDashboard);
      assert.equal(first.sales, 0, 'drawn before the books were taken');
      assert.equal(first.inert, true);
      const after = await again.evaluate(() => ({
        text: window.dashboardText(),
        panel: document.querySelector('#rightSummary').textContent,
        sales: state.sales.length,
        inert: document.querySelector('.window').inert,
      }));
      assert.ok(after.sales > 0);
      assert.equal(after.inert, false);
      assert.deepEqual({ text: first.text, panel: first.panel }, { text: after.text, panel: after.panel });
    },
    { files: { 'state.json': JSON.stringify(makeBooks('month', today)) }, env: { SAWMILL_FOLD_IDLE_MS: '200' } },
  );
});

test('without state.json the demo shows and nothing is written until a change', async () => {
  await withApp(async (page, host) => {
    assert.equal(await page.evaluate(() => state.products.map((p) => p.id).join()), 'w1,w2,w3');
    assert.equal(host.read('state.json'), null);
  });
});

test('many quick writes: the last change is the one stored', async () => {
  await withApp(async (page, host) => {
    await page.evaluate(async () => {
      const writes = [];
      for (let i = 1; i <= 25; i++) {
        state.settings.owner = 'মালিক ' + i;
        writes.push(persist());
      }
      await Promise.all(writes);
    });
    assert.equal(JSON.parse(host.read('state.json')).settings.owner, 'মালিক 25');
  });
});

test('when start-up cannot read state.json, no save may replace it', async () => {
  const broken = '{"version":2,"settings":{"businessName":"আসল হিসাব"';
  await withApp(
    async (page, host) => {
      const t = await waitToast(page, /^অ্যাপ চালু করতে সমস্যা: /);
      assert.equal(t.error, true);
      await signIn(page);
      await page.evaluate(() => modal('পরীক্ষা', field('নাম', 'name', 'x'), () => {
        state.settings.owner = 'x';
      }));
      await page.click('#modalForm button[type="submit"]');
      const refused = await waitToast(page, /সংরক্ষিত ডেটা পড়া যায়নি/);
      assert.equal(refused.error, true);
      assert.equal(await page.isVisible('#modal'), true);
      await page.click('#modalCancel');
      answerDialogs(page, true, { once: true });
      await page.setInputFiles('#restoreInput', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(STORED) });
      await waitToast(page, /সংরক্ষিত ডেটা পড়া যায়নি/);
      assert.equal(host.read('state.json'), broken);
    },
    { files: { 'state.json': broken }, signedIn: false },
  );
});

test('backup downloads the whole document, indented by two spaces, named by today', async () => {
  await withApp(
    async (page) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#backupBtn')]);
      assert.equal(download.suggestedFilename(), `sawmill-backup-${await pageToday(page)}.json`);
      const text = fs.readFileSync(await download.path(), 'utf8');
      assert.equal(text, await page.evaluate(() => JSON.stringify(state, null, 2)));
      assert.match(text, /^\{\n {2}"version": 2,\n {2}"settings": \{\n {4}"/);
      const doc = JSON.parse(text);
      assert.deepEqual(doc.custom, { kept: true });
      assert.equal(doc.account, undefined);
      assert.deepEqual((await toast(page)).text, 'ব্যাকআপ ডাউনলোড হয়েছে');
    },
    { files: { 'state.json': STORED } },
  );
});

test('restore: a good file, each bad kind, the same file twice, and a refused write', async () => {
  await withApp(
    async (page, host) => {
      // Yes to the question before each restore.
      answerDialogs(page, true);
      let posts = 0;
      page.on('request', (r) => {
        if (r.method() !== 'GET' && r.url().endsWith('/api/state')) posts++;
      });
      const good = JSON.stringify({ products: [{ id: 'w5', name: 'আকাশমনি কাঠ', cft: 5 }], settings: { businessName: 'ফেরত আনা মিল' } }, null, 2);
      const choose = (text, name = 'sawmill-backup.json') =>
        page.setInputFiles('#restoreInput', { name, mimeType: 'application/json', buffer: Buffer.from(text) });

      await choose(good);
      await waitToast(page, 'রিস্টোর সম্পন্ন');
      assert.equal(await page.textContent('#brandName'), 'ফেরত আনা মিল');
      const saved = JSON.parse(host.read('state.json'));
      assert.equal(saved.version, 2, 'an old backup is migrated before it is written');
      assert.equal(saved.products[0].name, 'আকাশমনি কাঠ');
      assert.equal(await page.inputValue('#restoreInput'), '', 'the input is cleared');
      assert.equal(posts, 1);

      await page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
      await choose(good);
      await waitToast(page, 'রিস্টোর সম্পন্ন');
      assert.equal(posts, 2, 'the same file chosen again restores again');

      for (const bad of ['not json at all', 'null', '[]', '7', '{"products":"x"}', '{"settings":{}}']) {
        await page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
        await choose(bad);
        const t = await waitToast(page, 'ব্যাকআপ ফাইল সঠিক নয়');
        assert.equal(t.error, true, bad);
        assert.equal(await page.inputValue('#restoreInput'), '', bad);
      }
      assert.equal(posts, 2);
      assert.equal(await page.textContent('#brandName'), 'ফেরত আনা মিল');

      // The host refuses the write: the old document stays in memory and on show.
      await page.route('**/api/state', (route) =>
        route.request().method() !== 'GET'
          ? route.fulfill({ status: 500, contentType: 'text/plain; charset=utf-8', body: 'open state.json: Access is denied.\n' })
          : route.continue(),
      );
      await choose(STORED);
      const t = await waitToast(page, /Access is denied/);
      assert.equal(t.error, true);
      assert.equal(await page.evaluate(() => state.settings.businessName), 'ফেরত আনা মিল');
      assert.equal(await page.textContent('#brandName'), 'ফেরত আনা মিল');
      assert.equal(JSON.parse(host.read('state.json')).settings.businessName, 'ফেরত আনা মিল');
    },
    { files: { 'state.json': STORED } },
  );
});
