// Advances in Chromium against the real host: one to a worker from his row,
// taken back by the next wage line (the line says how much); a collection
// above the due refused, then its rest kept as an advance on purpose; the
// rows and the statement write the balance as an advance, and the party gets
// no reminder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withSignedInApp, waitToast, fileBrowser } from './client-helpers.mjs';

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল' },
  customers: [{ id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111111', type: 'ডিলার', totalBuy: 0, due: 5000, lastBuy: '' }],
  suppliers: [],
  workers: [{ id: 'wk1', name: 'রফিক', phone: '', role: 'সহকারী শ্রমিক', wageType: 'দৈনিক', rate: 1800, due: 0, status: 'কর্মরত' }],
  products: [],
  sales: [],
  wages: [],
  payments: [],
  moneyAccounts: [{ id: 'cash', kind: 'cash', name: 'ক্যাশ', opening: 20000, openingDate: '2026-01-01' }],
  moneyMoves: [],
};

const browser = fileBrowser();

const hideToast = (page) => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
async function submit(page) {
  await hideToast(page);
  await page.click('#modalForm button[type="submit"]');
  return waitToast(page, /./);
}
const rowOf = (page, name) => page.$$eval('#content tbody tr', (rows, name) => rows.map((r) => r.textContent).find((t) => t.includes(name)), name);

test('an advance to a worker is taken back by his next wage line; a collection above the due keeps its rest as an advance', async () => {
  const files = { 'state.json': JSON.stringify(DOC) };
  await withSignedInApp(browser(), { files }, async ({ page }) => {
    await page.click('#sidebar [data-page="workers"]');
    await page.click('[data-adv-w="wk1"]');
    await page.fill('#modalForm [name=amount]', '5000');
    assert.deepEqual(await submit(page).then((t) => [t.text, t.error]), ['সংরক্ষণ হয়েছে', false]);
    assert.match(await rowOf(page, 'রফিক'), /অগ্রিম ৫,০০০ ৳/);

    await page.click('#addWage');
    await page.fill('#modalForm [name=amount]', '1800');
    await page.fill('#modalForm [name=paid]', '0');
    await submit(page);
    const wageRow = await page.$$eval('#content .tablewrap table', (t) => t[1].querySelector('tbody tr').textContent);
    assert.match(wageRow, /অগ্রিমে কাটা ১,৮০০ ৳/);
    assert.match(await rowOf(page, 'রফিক'), /অগ্রিম ৩,২০০ ৳/);

    await page.click('#sidebar [data-page="customers"]');
    await page.click('[data-pay-c="c1"]');
    await page.fill('#modalForm [name=amount]', '7000');
    assert.equal(await page.isVisible('#modalForm .advance-rest'), true, 'the rest is offered as an advance');
    assert.match(await page.textContent('#modalForm .advance-rest'), /বাকির বেশি ২,০০০ ৳ অগ্রিম হিসেবে রাখুন/);
    assert.deepEqual(await submit(page).then((t) => [t.text, t.error]), ['সঠিক পরিমাণ দিন', true], 'above the due: refused');
    await page.check('#modalForm [name=restAsAdvance]');
    assert.deepEqual(await submit(page).then((t) => [t.text, t.error]), ['সংরক্ষণ হয়েছে', false]);
    assert.match(await rowOf(page, 'রহিম'), /অগ্রিম ২,০০০ ৳/);
    const saved = await page.evaluate(() => state.payments.map((p) => [p.advance === true, p.amount]));
    assert.deepEqual(saved, [[true, 2000], [false, 5000], [true, 5000]]);

    await page.click('#sidebar [data-page="payments"]');
    assert.doesNotMatch(await page.textContent('#dueReminders'), /রহিম/, 'no reminder to a customer who holds an advance');
    await page.evaluate(() => openStatement('customer', 'c1'));
    await page.selectOption('#stmtPeriod', 'all');
    assert.match(await page.textContent('#content tr.closing'), /অগ্রিম ২,০০০ ৳/);
    assert.deepEqual(page.errors, []);
  });
});
