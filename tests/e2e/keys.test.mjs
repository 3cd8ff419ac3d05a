// A day of entries by keyboard, in Chromium against the real host: a cash
// sale of a known customer and item typed as a clerk types it, keys
// counted, with the focus never dropping to the page; and the dialog's keys
// (Escape, Tab, focus back on the opener).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { answerDialogs, openSignedInApp } from './client-helpers.mjs';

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
  const answer = (accept) => answerDialogs(page, () => (asked++, accept), { once: true });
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

// Presses Tab until the element `selector` names has the focus, as a user
// finds a button without a mouse; fails after `limit` presses.
async function tabTo(selector, limit = 120) {
  for (let i = 0; i < limit; i++) {
    if (await page.evaluate((s) => document.activeElement && document.activeElement.matches(s), selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${selector}`);
}

const insideDialog = () => page.evaluate(() => !!document.activeElement.closest('#modal .modalbox'));
const dialogOpen = () => page.evaluate(() => !document.querySelector('#modal').classList.contains('hidden'));

// The cash book's dialogs by keys alone: [opener, a field to type in, what
// Ctrl+Enter stored (read in the page), or null where this dialog is only
// opened and closed]. A cheque waits so its two actions have a row.
const CASH_DIALOGS = [
  ['#cbTransfer', '[name=amount]', null],
  ['#cbOwnerIn', '[name=amount]', () => state.moneyMoves.some((m) => m.type === 'ownerIn' && m.amount === 777)],
  ['#cbOwnerOut', '[name=amount]', () => state.moneyMoves.some((m) => m.type === 'ownerOut' && m.amount === 777)],
  ['#cbIncome', '[name=amount]', () => state.moneyMoves.some((m) => m.type === 'income' && m.amount === 777)],
  ['#cbCount', '[name=counted]', () => state.moneyMoves.some((m) => m.type === 'adjust')],
  ['#cbAddAccount', '[name=name]', null],
  ['[data-cheque-bounce]', '[name=reason]', () => state.payments.find((p) => p.chequeNo === '4411').chequeState === 'returned'],
];

test('the cash book\'s dialogs by keys alone: opened, Tab kept inside, Escape asks, Ctrl+Enter saves, the focus back on the opener', async () => {
  await page.evaluate(async () => {
    const day = new Date().toISOString().slice(0, 10);
    const owing = state.customers.find((c) => c.due >= 1000);
    await commitChange((books) => applyPayment(books, 'customer', owing.id, { date: day, amount: 1000, note: '', account: 'cheque', chequeBank: 'ব্যাংক', chequeNo: '4411', chequeDate: day }));
    openPage('cashbook');
    document.activeElement.blur();
  });
  let asked = 0;
  const answer = (accept) => answerDialogs(page, () => (asked++, accept), { once: true });
  for (const [opener, input, stored] of CASH_DIALOGS) {
    await tabTo(opener);
    await page.keyboard.press('Enter');
    assert.equal(await dialogOpen(), true, opener);
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press('Tab');
      assert.equal(await insideDialog(), true, `${opener}: tab ${i}`);
    }
    await tabTo(`#modalForm ${input}`, 30);
    await page.keyboard.type('777');
    // Something typed: Escape asks; refused, the dialog stays; agreed, it closes.
    const before = asked;
    answer(false);
    await page.keyboard.press('Escape');
    assert.equal(await dialogOpen(), true, opener);
    answer(true);
    await page.keyboard.press('Escape');
    assert.equal(asked, before + 2, opener);
    assert.equal(await dialogOpen(), false, opener);
    assert.equal(await page.evaluate((s) => document.activeElement.matches(s), opener), true, `${opener}: the focus is back on the opener`);
    if (!stored) continue;
    await page.keyboard.press('Enter');
    await tabTo(`#modalForm ${input}`, 30);
    await page.keyboard.type('777');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(stored);
    await page.waitForFunction(() => document.querySelector('#modal').classList.contains('hidden'));
    // The opener is drawn anew with the page; a row's opener may be gone
    // with the row, and then the focus stays on the page's content.
    const at = await page.evaluate(() => document.activeElement && document.activeElement !== document.body);
    assert.equal(at, true, `${opener}: the focus was lost after the save`);
  }
});

test('the backup section by keys alone: a folder typed and saved, the focus kept on the save', async () => {
  await page.evaluate(() => openPage('settings'));
  await page.waitForSelector('#backupFolderInput');
  await page.evaluate(() => document.activeElement.blur());
  await tabTo('#backupFolderInput', 200);
  await page.keyboard.type(process.env.SAWMILL_KEYS_BACKUP_DIR || '/tmp');
  await tabTo('#backupKeepDays', 5);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('9');
  await tabTo('#backupSettingsSave', 5);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /সংরক্ষণ হয়েছে|নেওয়া গেল না/.test(document.querySelector('#backupMessage')?.textContent || ''));
  assert.match(await page.textContent('#backupMessage'), /ব্যাকআপ ফোল্ডার সংরক্ষণ হয়েছে/);
  assert.equal(await page.inputValue('#backupKeepDays'), '9');
  // The section is drawn anew with what was stored; the focus stays on the save.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'backupSettingsSave');
});
