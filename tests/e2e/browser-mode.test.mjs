// Browser mode in Chromium: the built site served from another loopback
// origin keeps the document in IndexedDB with a localStorage mirror, and the
// account in localStorage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { startStaticServer, launchBrowser } from './harness.mjs';
import { openApp, waitStarted, register, login, messageOf, sha256 } from './client-helpers.mjs';

const DB_KEY = 'tovin_sawmill_local_v1';
const ACCOUNT_KEY = 'dkhsr_kgmstoc_xtimhxo_e9';

let browser, server;
before(async () => {
  browser = await launchBrowser();
  server = await startStaticServer();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function withPage(fn) {
  const context = await browser.newContext();
  try {
    await fn(await openApp(context, server.url));
  } finally {
    await context.close();
  }
}

// Reads and writes the IndexedDB record and the mirror behind the app's back.
const idbRecord = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('TovinSawMillDB', 1);
        req.onsuccess = () => {
          const get = req.result.transaction('app').objectStore('app').get('state');
          get.onsuccess = () => {
            resolve(get.result === undefined ? null : get.result);
            req.result.close();
          };
          get.onerror = () => reject(get.error);
        };
        req.onerror = () => reject(req.error);
      }),
  );
const setIdbRecord = (page, doc) =>
  page.evaluate(
    (doc) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('TovinSawMillDB', 1);
        req.onsuccess = () => {
          const tx = req.result.transaction('app', 'readwrite');
          if (doc === null) tx.objectStore('app').delete('state');
          else tx.objectStore('app').put(doc, 'state');
          tx.oncomplete = () => {
            req.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      }),
    doc,
  );
const mirror = (page) => page.evaluate((k) => localStorage.getItem(k), DB_KEY);
const setMirror = (page, doc) => page.evaluate(([k, text]) => localStorage.setItem(k, text), [DB_KEY, JSON.stringify(doc)]);
const doc = (name) => ({ version: 2, settings: { businessName: name }, products: [] });
async function reload(page) {
  await page.reload();
  await waitStarted(page);
  return page.evaluate(() => state.settings.businessName);
}

test('a write goes to IndexedDB as an object and to the mirror as compact JSON', async () => {
  await withPage(async (page) => {
    assert.equal(await page.evaluate(() => IS_DESKTOP), false);
    assert.match(await page.textContent('#footerState'), /^BROWSER LOCAL DATABASE/);
    assert.equal(await page.evaluate(() => state.products[0].id), 'w1', 'the demo document at first');
    assert.equal(await idbRecord(page), null, 'start-up wrote nothing');
    await page.evaluate(() => commitChange(() => (state.settings.owner = 'করিম')));
    const record = await idbRecord(page);
    assert.equal(record.settings.owner, 'করিম');
    const text = await mirror(page);
    assert.equal(text, await page.evaluate(() => JSON.stringify(state)));
    assert.deepEqual(JSON.parse(text), record);
    assert.equal(page.errors.length, 0);
  });
});

test('start-up reads IndexedDB first and the mirror only when IndexedDB holds nothing', async () => {
  await withPage(async (page) => {
    await page.evaluate(() => persist());
    await setIdbRecord(page, doc('ডেটাবেসের মিল'));
    await setMirror(page, doc('মিররের মিল'));
    assert.equal(await reload(page), 'ডেটাবেসের মিল');
    await setIdbRecord(page, null);
    assert.equal(await reload(page), 'মিররের মিল');
  });
});

test('a mirror over the quota is removed and the write still succeeds', async () => {
  await withPage(async (page) => {
    await setMirror(page, doc('পুরনো মিল'));
    const outcome = await page.evaluate(async () => {
      state.settings.businessName = 'ছবিভরা মিল';
      // Far beyond the origin's localStorage quota, well within IndexedDB's.
      state.products[0].image = 'data:image/jpeg;base64,' + 'A'.repeat(12e6);
      try {
        await persist();
        return 'ok';
      } catch (e) {
        return e.message;
      }
    });
    assert.equal(outcome, 'ok');
    assert.equal(await mirror(page), null, 'no stale mirror is left to be loaded');
    assert.equal((await idbRecord(page)).settings.businessName, 'ছবিভরা মিল');
    assert.equal(await reload(page), 'ছবিভরা মিল');
    assert.equal(await page.evaluate(() => state.products[0].image.length), 23 + 12e6);
  });
});

// Changes are kept as small patches beside the stored books until a quiet
// moment writes the books whole: what two tabs save in turn, and a change
// the page is reloaded right after, are all there after a reload.
test('two tabs change the books in turn, one reloads at once after a change: after reloads every change is there', async () => {
  const context = await browser.newContext();
  try {
    const a = await openApp(context, server.url);
    const b = await openApp(context, server.url);
    const expense = (page, id) => page.evaluate((id) => commitChange(() => state.expenses.unshift({ id, title: id, amount: 10 })), id);
    const ids = (page) => page.evaluate(() => state.expenses.filter((e) => /^e-/.test(e.id)).map((e) => e.id));
    const journal = (page) =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const req = indexedDB.open('TovinSawMillDB', 1);
            req.onsuccess = () => {
              const get = req.result.transaction('app').objectStore('app').get('journal');
              get.onsuccess = () => {
                resolve(get.result || null);
                req.result.close();
              };
            };
          }),
      );
    await expense(a, 'e-a1');
    await expense(b, 'e-b1');
    await expense(a, 'e-a2');
    await expense(b, 'e-b2');
    assert.ok((await journal(a)).entries >= 1, 'changes wait in the journal');
    await expense(a, 'e-a3');
    await a.reload();
    await waitStarted(a);
    assert.deepEqual(await ids(a), ['e-a3', 'e-b2', 'e-a2', 'e-b1', 'e-a1']);
    await b.reload();
    await waitStarted(b);
    assert.deepEqual(await ids(b), ['e-a3', 'e-b2', 'e-a2', 'e-b1', 'e-a1']);
    // The fold writes them into the stored document and empties the journal.
    await b.evaluate(() => foldJournal());
    assert.equal((await journal(b)).entries, 0);
    assert.deepEqual((await idbRecord(b)).expenses.slice(0, 5).map((e) => e.id), ['e-a3', 'e-b2', 'e-a2', 'e-b1', 'e-a1']);
    for (const page of [a, b]) assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

// A window of the version before the journal, left open across an update,
// reads the stored document without the changes journaled on it; its write
// (as that version made it: the revision read beside the document, compared
// with the stored one in the writing transaction) must be refused, never
// put that document back over them.
test('a window of the version before the journal cannot write its older copy over journaled changes', async () => {
  await withPage(async (page) => {
    await page.evaluate(() => commitChange(() => (state.settings.owner = 'প্রথম')));
    await page.evaluate(() => commitChange(() => (state.settings.owner = 'দ্বিতীয়')));
    const outcome = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const req = indexedDB.open('TovinSawMillDB', 1);
          req.onsuccess = () => {
            const db = req.result;
            const read = db.transaction('app').objectStore('app');
            const doc = read.get('state');
            const revision = read.get('revision');
            revision.onsuccess = () => {
              const expected = revision.result;
              const tx = db.transaction('app', 'readwrite');
              const store = tx.objectStore('app');
              const check = store.get('revision');
              check.onsuccess = () => {
                if (check.result !== expected) return resolve('refused, holding ' + doc.result.settings.owner);
                store.put(doc.result, 'state');
                store.put('old-' + Date.now(), 'revision');
                tx.oncomplete = () => resolve('written');
              };
            };
          };
        }),
    );
    assert.equal(outcome, 'refused, holding প্রথম');
    await page.reload();
    await waitStarted(page);
    assert.equal(await page.evaluate(() => state.settings.owner), 'দ্বিতীয়');
  });
});

test('the account lives in localStorage, with the SHA-256 digest on a secure origin', async () => {
  await withPage(async (page) => {
    assert.equal(await page.evaluate(() => isSecureContext && !!crypto.subtle), true);
    await register(page, { mobile: '01512345678', password: 'গোপন১২৩৪' });
    assert.equal(await messageOf(page, 'registerMessage'), 'Local registration সম্পন্ন।');
    const account = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), ACCOUNT_KEY));
    assert.equal(account.hash, sha256(account.salt + 'গোপন১২৩৪'));
    await login(page, { mobile: '01512345678', password: 'গোপন১২৩৪' });
    await page.waitForSelector('#authGate', { state: 'hidden' });
  });
});

// FNV-1a of the first UTF-16 unit of each code point, as the page computes
// where Web Crypto is missing.
function fnv1a(text) {
  let h = 2166136261;
  for (const ch of text) {
    h ^= ch.charCodeAt(0);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return String(h);
}

test('on an origin without Web Crypto the account uses the FNV-1a digest', async () => {
  // A plain host name over http is not a secure context, so crypto.subtle is missing.
  const port = new URL(server.url).port;
  const insecure = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--host-resolver-rules=MAP sawmill.test 127.0.0.2`],
  });
  try {
    const page = await openApp(await insecure.newContext(), `http://sawmill.test:${port}/`);
    assert.equal(await page.evaluate(() => !!(window.crypto && crypto.subtle)), false);
    assert.equal(await page.evaluate(() => digest('')), '2166136261');
    await register(page, { mobile: '01612345678', password: 'pass 😀' });
    assert.equal(await messageOf(page, 'registerMessage'), 'Local registration সম্পন্ন।');
    const account = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), ACCOUNT_KEY));
    assert.equal(account.hash, fnv1a(account.salt + 'pass 😀'));
    await login(page, { mobile: '01612345678', password: 'pass 😀' });
    await page.waitForSelector('#authGate', { state: 'hidden' });
  } finally {
    await insecure.close();
  }
});
