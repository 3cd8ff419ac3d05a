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

// A dialog whose save runs one of the rules below on the form's values; the
// entries are typed into it as a user would.
async function fillDialog(page, title, amount, rule) {
  await page.evaluate(
    ([t, r]) => modal(t, field('পরিমাণ', 'amount', ''), (data) => window[r](state, formValues(data))),
    [title, rule],
  );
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
        window.addExpense = (doc, v) => doc.expenses.unshift({ id: 'exp-' + v.amount, amount: num(v.amount), date: today() });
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
  ['when B hears of A\'s sale only after saving', true],
]) {
  test(`A saves a sale, B an expense (${name}): both are stored and A shows the expense without a reload`, async () => {
    await twoWindows(async (a, b, host) => {
      if (newsLate) await b.evaluate(() => (syncChannel.onmessage = null));
      // B's dialog is open, with its entries, before A saves.
      await fillDialog(b, 'খরচ', 4321, 'addExpense');
      await fillDialog(a, 'বিক্রয়', 1500, 'addSale');
      assert.equal((await save(a)).text, 'সংরক্ষণ হয়েছে');
      assert.equal((await save(b)).text, 'সংরক্ষণ হয়েছে');

      const stored = JSON.parse(host.read('state.json'));
      assert.deepEqual(stored.sales.map((s) => s.id), ['sale-1500']);
      assert.deepEqual(stored.expenses.map((e) => e.id), ['exp-4321']);
      assert.equal(stored.products[0].cft, 95);
      const shown = await a.evaluate(() => money(4321));
      await a.waitForFunction((text) => document.querySelector('#content').textContent.includes(text), shown);
      assert.deepEqual(await a.evaluate(() => state.expenses.map((e) => e.id)), ['exp-4321']);
      assert.deepEqual(await b.evaluate(() => state.sales.map((s) => s.id)), ['sale-1500']);
    });
  });
}

test('a sale whose timber the other window deleted is refused; that window\'s books stay and are shown', async () => {
  await twoWindows(async (a, b, host) => {
    await b.evaluate(() => (syncChannel.onmessage = null));
    await a.evaluate(() => commitChange(() => (state.products = [])));
    await fillDialog(b, 'বিক্রয়', 700, 'addSale');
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
