// A day of entries by keyboard, in Chromium against the real host: a cash
// sale of a known customer and item typed as a clerk types it, keys
// counted, with the focus never dropping to the page; and the dialog's keys
// (Escape, Tab, focus back on the opener).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openSignedInApp } from './client-helpers.mjs';

let browser, app, page;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser);
  ({ page } = app);
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  return !el || el === document.body ? null : el.id || el.getAttribute('name') || el.getAttribute('data-narrow') || el.tagName;
});

test('a cash sale from the sales page in at most 15 keys, the focus never lost', async () => {
  await page.evaluate(() => openPage('sales'));
  const before = await page.evaluate(() => ({ sales: state.sales.length, item: state.products[2].cft, due: state.customers[2].due }));
  // A known customer by two digits of the phone, a known item by two
  // letters of its code, pieces and volume, the whole total in cash.
  const keys = ['Alt+N', '9', '1', 'Enter', 'g', 'a', 'Enter', '4', 'Tab', '5', 'Tab', 'Tab', '=', 'Control+Enter'];
  const trail = [];
  for (const key of keys) {
    await page.keyboard.press(key);
    trail.push([key, await focused()]);
  }
  await page.waitForFunction((n) => state.sales.length > n && document.querySelector('#modal').classList.contains('hidden'), before.sales);
  trail.push(['after the save', await focused()]);
  for (const [key, at] of trail) assert.ok(at, `the focus was lost after ${key}: ${JSON.stringify(trail)}`);
  assert.ok(keys.length <= 15, `${keys.length} keys`);
  const after = await page.evaluate(() => ({ sales: state.sales.length, sale: state.sales[0], item: state.products[2].cft, due: state.customers[2].due }));
  assert.equal(after.sales, before.sales + 1);
  assert.equal(after.sale.customer, 'আবুল কালাম');
  assert.equal(after.sale.product, 'গামারি ১×৬ কাঠ');
  assert.deepEqual([after.sale.pieces, after.sale.cft, after.sale.total, after.sale.paid, after.sale.due], [4, 5, 7250, 7250, 0]);
  assert.equal(after.item, before.item - 5);
  assert.equal(after.due, before.due);
  // The focus is back on the button that opened the dialog, ready for the next sale.
  assert.equal(trail.at(-1)[1], 'addSale');
});

test('the sale dialog warns of a due before the save', async () => {
  await page.evaluate(() => openPage('sales'));
  await page.keyboard.press('Alt+N');
  await page.keyboard.type('91');
  await page.keyboard.press('Enter');
  await page.keyboard.type('ga');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  await page.keyboard.type('2');
  const warning = await page.textContent('#saleLive .sale-due-warning');
  assert.match(warning, /বাকি থাকবে ২,৯০০ ৳/);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('=');
  assert.equal(await page.$('#saleLive .sale-due-warning'), null);
  // Something typed: Escape asks first; refused, the dialog stays.
  let asked = 0;
  const answer = (accept) => page.once('dialog', (d) => (asked++, accept ? d.accept() : d.dismiss()));
  answer(false);
  await page.keyboard.press('Escape');
  assert.equal(asked, 1);
  assert.equal(await page.isVisible('#modal'), true);
  // Tab stays inside the dialog however often it is pressed.
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('#modal .modalbox')), true, `tab ${i}`);
  }
  answer(true);
  await page.keyboard.press('Escape');
  assert.equal(asked, 2);
  assert.equal(await page.isVisible('#modal'), false);
  assert.equal(await focused(), 'addSale');
  // Nothing typed: Escape closes without asking.
  await page.keyboard.press('Alt+N');
  await page.keyboard.press('Escape');
  assert.equal(asked, 2);
  assert.equal(await page.isVisible('#modal'), false);
});
