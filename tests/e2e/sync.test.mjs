// Two windows on the same books in Chromium against the real host: neither
// window's save wipes the other's, and each shows the other's at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser } from './harness.mjs';
import { openApp, signIn, login, waitToast } from './client-helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const STORED = JSON.stringify({
  version: 2,
  settings: { businessName: 'দুই জানালার স মিল' },
  products: [{ id: 'w1', name: 'সেগুন কাঠ', cft: 100, pieces: 10, image: '' }],
  sales: [],
  expenses: [],
});

// The sale goes through a dialog of the test's own whose save runs a small
// sale rule; the expense through the expense page's own dialog. Entries are
// typed in as a user would.
async function fillSale(page, amount) {
  await page.evaluate(() => modal('বিক্রয়', field('পরিমাণ', 'amount', ''), (data) => addSale(state, formValues(data))));
  await page.fill('#modalForm input[name="amount"]', String(amount));
}

async function fillExpense(page, amount) {
  await page.evaluate(() => expenseForm());
  await page.fill('#modalForm input[name="title"]', 'করাতের ব্লেড');
  await page.fill('#modalForm input[name="amount"]', String(amount));
}

async function save(page) {
  await page.click('#modalForm button[type="submit"]');
  return waitToast(page, /./);
}

async function twoWindows(fn) {
  const host = await startHost({ files: { 'state.json': STORED } });
  const context = await browser.newContext();
  try {
    const b = await openApp(context, host.url); // opened first, holding the books as they were
    await signIn(b);
    const a = await openApp(context, host.url);
    await login(a);
    for (const page of [a, b]) {
      await page.waitForFunction(() => document.querySelector('#authGate').classList.contains('hidden'));
      await page.evaluate(() => {
        window.addSale = (doc, v) => {
          const p = doc.products.find((x) => x.id === 'w1');
          if (!p) throw new Error('কাঠটি আর নেই');
          p.cft -= 5;
          doc.sales.unshift({ id: 'sale-' + v.amount, productId: 'w1', cft: 5, total: num(v.amount), date: today() });
        };
      });
    }
    await fn(a, b, host);
    for (const page of [a, b]) assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
    await host.stop();
  }
}

for (const [name, newsLate] of [
  ['as it happens', false],
  ["when B hears of A's sale only after saving", true],
]) {
  test(`A saves a sale, B an expense (${name}): both are stored and A shows the expense without a reload`, async () => {
    await twoWindows(async (a, b, host) => {
      if (newsLate) await b.evaluate(() => (syncChannel.onmessage = null));
      await a.evaluate(() => openPage('expenses'));
      // B's dialog is open, with its entries, before A saves.
      await fillExpense(b, 4321);
      await fillSale(a, 1500);
      assert.equal((await save(a)).text, 'সংরক্ষণ হয়েছে');
      assert.equal((await save(b)).text, 'সংরক্ষণ হয়েছে');

      const stored = JSON.parse(host.read('state.json'));
      assert.deepEqual(stored.sales.map((s) => s.id), ['sale-1500']);
      assert.deepEqual(stored.expenses.map((e) => [e.title, e.amount]), [['করাতের ব্লেড', 4321]]);
      assert.equal(stored.products[0].cft, 95);
      const shown = await a.evaluate(() => money(4321));
      await a.waitForFunction((text) => document.querySelector('#content').textContent.includes(text), shown);
      assert.deepEqual(await b.evaluate(() => state.sales.map((s) => s.id)), ['sale-1500']);
    });
  });
}

test("a sale whose timber the other window deleted is refused; that window's books stay and are shown", async () => {
  await twoWindows(async (a, b, host) => {
    await b.evaluate(() => (syncChannel.onmessage = null));
    await a.evaluate(() => commitChange(() => (state.products = [])));
    await fillSale(b, 700);
    const t = await save(b);
    assert.deepEqual(t, { text: 'কাঠটি আর নেই', error: true, shown: true });
    assert.equal(await b.evaluate(() => document.querySelector('#modal').classList.contains('hidden')), false);
    assert.equal(await b.inputValue('#modalForm input[name="amount"]'), '700');
    assert.deepEqual(await b.evaluate(() => state.products), []);
    const stored = JSON.parse(host.read('state.json'));
    assert.deepEqual(stored.products, []);
    assert.deepEqual(stored.sales, []);
  });
});
