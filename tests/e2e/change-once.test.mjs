// A change counts once, in Chromium: against the real host, the reply of a
// sale is dropped after the host stored it, and the page tells the truth;
// save pressed again stores nothing twice. In browser mode the same change
// offered to the browser's journal twice is kept once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startStaticServer } from './harness.mjs';
import { fileBrowser, openApp, waitStarted, withSignedInApp, waitToast } from './client-helpers.mjs';

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', lowStock: 5 },
  customers: [{ id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111111', type: 'ডিলার', totalBuy: 0, due: 0, lastBuy: '' }],
  suppliers: [],
  products: [{ id: 'w1', code: 'SEG', name: 'সেগুন ২×৪ কাঠ', category: 'সেগুন', cft: 100, pieces: 50, saleRate: 500, image: '' }],
  sales: [],
  payments: [],
};

const browser = fileBrowser();

const hideToast = (page) => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const save = async (page) => {
  await hideToast(page);
  await page.click('#modalForm button[type="submit"]');
};

// A sale of 10 cft at 500 with nothing paid: 5,000 owed.
async function enterSale(page) {
  await page.click('#pageActions [data-act="sale"]');
  await page.selectOption('#modalForm [name=customer]', { label: 'রহিম ফার্নিচার' });
  await page.fill('#modalForm [name=cft]', '10');
  await page.fill('#modalForm [name=pieces]', '2');
  await page.fill('#modalForm [name=rate]', '500');
  await page.fill('#modalForm [name=paid]', '0');
}

function countedOnce(books, label) {
  assert.equal(books.sales.length, 1, label + ': one sale');
  assert.deepEqual([books.products[0].cft, books.products[0].pieces], [90, 48], label + ': stock lowered once');
  assert.equal(books.customers[0].due, 5000, label + ': owed once');
}

// Drops the reply of the next write of the books as `how` says: "after"
// the host stored it, or "before" it reached the host. The page's asking
// about the change is dropped too while `askDropped` is set.
async function dropWrites(page, control) {
  await page.route('**/api/state', async (route) => {
    const method = route.request().method();
    if (method === 'GET' || !control.how) return route.continue();
    const how = control.how;
    control.how = null;
    if (how === 'after') await route.fetch();
    return route.abort('connectionreset');
  });
  await page.route('**/api/changes/*', (route) => (control.askDropped ? route.abort('connectionreset') : route.continue()));
}

test('a sale whose reply is lost after the host stored it shows as saved, once', async () => {
  await withSignedInApp(browser(), { files: { 'state.json': JSON.stringify(DOC) } }, async ({ page, host }) => {
    const control = { how: 'after', askDropped: false };
    await dropWrites(page, control);
    await enterSale(page);
    await save(page);
    assert.equal((await waitToast(page, 'সংরক্ষণ হয়েছে')).error, false);
    assert.equal(await page.isVisible('#modal'), false);
    countedOnce(JSON.parse(host.read('state.json')), 'stored');
    countedOnce(await page.evaluate(() => state), 'shown');
    assert.deepEqual(page.errors, []);
  });
});

test('a sale whose outcome cannot be learnt, saved again: one sale, stock and due counted once', async () => {
  await withSignedInApp(browser(), { files: { 'state.json': JSON.stringify(DOC) } }, async ({ page, host }) => {
    const control = { how: 'after', askDropped: true };
    await dropWrites(page, control);
    await enterSale(page);
    await save(page);
    // Nobody can tell yet: not shown as saved, the dialog and its entries stay.
    const first = await waitToast(page, /.+/);
    assert.equal(first.error, true);
    assert.notEqual(first.text, 'সংরক্ষণ হয়েছে');
    assert.equal(await page.isVisible('#modal'), true);
    countedOnce(JSON.parse(host.read('state.json')), 'the host has it');
    control.askDropped = false;
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    assert.equal(await page.isVisible('#modal'), false);
    countedOnce(JSON.parse(host.read('state.json')), 'stored');
    countedOnce(await page.evaluate(() => state), 'shown');
    // The next change goes on from the books as they are.
    await page.evaluate(() => commitChange((books) => (books.settings.tagline = 'কাঠ')));
    const after = JSON.parse(host.read('state.json'));
    countedOnce(after, 'after the next change');
    assert.equal(after.settings.tagline, 'কাঠ');
  });
});

test('a sale that never reached the host shows as not saved, and saved again is stored once', async () => {
  await withSignedInApp(browser(), { files: { 'state.json': JSON.stringify(DOC) } }, async ({ page, host }) => {
    const control = { how: 'before', askDropped: false };
    await dropWrites(page, control);
    await enterSale(page);
    await save(page);
    const first = await waitToast(page, 'সংরক্ষণ হয়নি');
    assert.equal(first.error, true);
    assert.equal(await page.isVisible('#modal'), true);
    assert.equal(JSON.parse(host.read('state.json')).sales.length, 0);
    assert.equal(await page.evaluate(() => state.sales.length), 0, 'undone in memory');
    await save(page);
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    countedOnce(JSON.parse(host.read('state.json')), 'stored');
  });
});

test('browser mode: the same change offered twice to the browser\'s journal and whole store is kept once', async () => {
  const server = await startStaticServer();
  const context = await browser().newContext();
  try {
    const page = await openApp(context, server.url);
    const outcome = await page.evaluate(async (doc) => {
      await commitChange((books, change) => change.replace(doc));
      const sale = (books) => {
        books.sales.push({ id: 'S-x', total: 5000 });
        books.customers[0].due += 5000;
      };
      const identity = { id: 'c-browser-1', ids: new Map() };
      await commitChange(sale, identity);
      // The same change again, as a page does after an outcome it did not learn.
      identity.id = 'c-browser-1';
      await commitChange(sale, identity);
      // And a whole write, twice.
      const whole = { id: 'c-browser-2', ids: new Map() };
      const replace = (books, change) => change.replace({ ...JSON.parse(JSON.stringify(state)), note: 'whole' });
      await commitChange(replace, whole);
      whole.id = 'c-browser-2';
      await commitChange((books, change) => {
        change.replace({ ...JSON.parse(JSON.stringify(state)), note: 'whole' });
        change.replacement.customers[0].due += 1;
      }, whole);
      return { sales: state.sales.length, due: state.customers[0].due };
    }, DOC);
    assert.deepEqual(outcome, { sales: 1, due: 5000 });
    await page.reload();
    await waitStarted(page);
    assert.deepEqual(await page.evaluate(() => ({ sales: state.sales.length, due: state.customers[0].due, note: state.note })), { sales: 1, due: 5000, note: 'whole' });
  } finally {
    await context.close();
    await server.stop();
  }
});
