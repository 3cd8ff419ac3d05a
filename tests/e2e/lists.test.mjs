// Long lists in Chromium against the real host, with a year of a busy
// mill's books from the generator: each list opens with its first rows and
// the count, more rows come by the button and by scrolling, the search and
// the period find what the owner looks for, a save while searching shows
// where it belongs, and printing takes every chosen row.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, tempDir } from './harness.mjs';
import { openSignedInApp, waitToast } from './client-helpers.mjs';
import { makeBooks } from '../../bench/books.mjs';

// The books end today in the mill's time zone, so "last month" has its rows.
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });
const BOOKS = makeBooks('year', TODAY);
const SHOTS = process.env.SAWMILL_SCREENSHOTS ? path.resolve(process.env.SAWMILL_SCREENSHOTS) : tempDir('sawmill-list-shots-');

const bn = (n) => n.toLocaleString('bn-BD');
const countLine = (all, shown) => `${bn(all)}টির মধ্যে ${bn(shown)}টি দেখানো হচ্ছে`;
const toBengaliDigits = (text) => text.replace(/[0-9]/g, (d) => '০১২৩৪৫৬৭৮৯'[d]);

let browser, app;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser, {
    files: { 'state.json': JSON.stringify(BOOKS) },
    context: { viewport: { width: 1280, height: 800 }, timezoneId: ZONE },
  });
});
after(async () => {
  await app?.close();
  await browser?.close();
  if (!process.env.SAWMILL_SCREENSHOTS) fs.rmSync(SHOTS, { recursive: true, force: true });
});

async function openList(page, id) {
  await page.click(`#sidebar [data-page="${id}"]`);
  await page.waitForFunction((p) => current === p && document.querySelector('#listCount'), id);
}

const shownRows = (page) => page.$$eval('#listBody [data-list-rows] > *', (rows) => rows.length);
const countText = (page) => page.textContent('#listCount');

async function search(page, text) {
  await page.fill('#listSearch', text);
  await page.waitForFunction((q) => document.querySelector('#listSummary').textContent.includes(q.trim()), text);
}

test('each long list opens with its first rows, the count, and all its columns in view', async () => {
  const { page } = app;
  const lists = [
    ['logs', BOOKS.logs.length],
    ['production', BOOKS.production.length],
    ['sales', BOOKS.sales.length],
    ['customers', BOOKS.customers.length],
    ['suppliers', BOOKS.suppliers.length],
    ['payments', BOOKS.payments.length],
    ['workers', BOOKS.wages.length],
    ['expenses', BOOKS.expenses.length],
  ];
  for (const [id, all] of lists) {
    await openList(page, id);
    const shown = Math.min(100, all);
    assert.equal(await shownRows(page), shown, id);
    assert.equal(await countText(page), countLine(all, shown), id);
    assert.equal(await page.$('#listMore') !== null, all > shown, `${id}: the button only while rows are left`);
    // Nothing runs off to the side at 1280 px: the last header cell and the
    // last row button lie inside the content area.
    const fit = await page.evaluate(() => {
      const main = document.querySelector('.main');
      const right = document.querySelector('#content').getBoundingClientRect().right;
      const edges = [...document.querySelectorAll('#content th:last-child, #content tr:first-child td:last-child button:last-child')].map((e) => e.getBoundingClientRect().right);
      return { sideways: main.scrollWidth > main.clientWidth, outside: edges.filter((x) => x > right + 1).length };
    });
    assert.deepEqual(fit, { sideways: false, outside: 0 }, id);
  }
  assert.deepEqual(page.errors, []);
});

test('more rows come by the button and by scrolling, under the ones drawn', async () => {
  const { page } = app;
  await openList(page, 'sales');
  await search(page, '');
  const first = await page.textContent('#listBody tbody tr:first-child td:first-child');
  assert.equal(first, BOOKS.sales[0].invoice);
  // The button as a keyboard user presses it, without scrolling to it:
  // scrolling to the end of the list is the other way, tried next.
  await page.$eval('#listMore', (b) => b.click());
  await page.waitForFunction(() => document.querySelectorAll('#listBody tbody tr').length === 200);
  await page.locator('#listMore').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => document.querySelectorAll('#listBody tbody tr').length === 300);
  const invoices = await page.$$eval('#listBody tbody tr td:first-child', (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(invoices, BOOKS.sales.slice(0, 300).map((s) => s.invoice));
  assert.equal(await countText(page), countLine(BOOKS.sales.length, 300));
});

test('the search finds a sale by its invoice and by the customer phone typed in Bengali digits', async () => {
  const { page } = app;
  await openList(page, 'sales');
  const sale = BOOKS.sales[777];
  await search(page, sale.invoice.toLowerCase());
  assert.deepEqual(await page.$$eval('#listBody tbody tr td:first-child', (tds) => tds.map((td) => td.textContent)), [sale.invoice]);

  const customer = BOOKS.customers.find((c) => c.name === sale.customer);
  const names = new Set(BOOKS.customers.filter((c) => c.phone === customer.phone).map((c) => c.name));
  const want = BOOKS.sales.filter((s) => names.has(s.customer));
  const typed = toBengaliDigits(customer.phone);
  await search(page, typed);
  assert.equal(await countText(page), countLine(want.length, Math.min(100, want.length)));
  const customers = await page.$$eval('#listBody tbody tr td:nth-child(3)', (tds) => tds.map((td) => td.textContent));
  assert.ok(customers.every((n) => names.has(n)), 'only that customer');
  // The box keeps what was typed, and the focus.
  assert.equal(await page.inputValue('#listSearch'), typed);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'listSearch');
  await search(page, '');
});

test('the party box offers the parties typed for, and a party chosen narrows the list to it', async () => {
  const { page } = app;
  await openList(page, 'sales');
  // Nothing is offered before anything is typed: the page does not carry
  // every customer of the books.
  assert.equal(await page.$$eval('#listPartyNames option, #listSearchNames option', (o) => o.length), 0);
  const all = await countText(page);

  const customer = BOOKS.customers[1];
  const part = customer.name.split(' ')[0];
  await page.fill('#listParty', part);
  const offered = await page.$$eval('#listPartyNames option', (o) => o.map((x) => x.value));
  assert.ok(offered.length > 0 && offered.length <= 12, `a handful offered: ${offered.length}`);
  assert.ok(offered.every((n) => n.includes(part)));
  assert.equal(await countText(page), all, 'part of a name narrows nothing');

  await page.fill('#listParty', customer.name);
  await page.waitForFunction((n) => document.querySelector('#listSummary .sum-party')?.textContent.includes(n), customer.name);
  const want = BOOKS.sales.filter((s) => s.customer === customer.name);
  assert.equal(await countText(page), countLine(want.length, Math.min(100, want.length)));
  const shown = await page.$$eval('#listBody tbody tr td:nth-child(3)', (tds) => tds.map((td) => td.textContent));
  assert.ok(shown.length && shown.every((n) => n === customer.name), 'only that customer');

  // Enter takes the first match of what is typed.
  await page.fill('#listParty', '');
  await page.waitForFunction(() => !document.querySelector('#listSummary .sum-party'));
  assert.equal(await countText(page), all);
  await page.fill('#listParty', part);
  const first = await page.$eval('#listPartyNames option', (o) => o.value);
  await page.press('#listParty', 'Enter');
  await page.waitForFunction((n) => document.querySelector('#listSummary .sum-party')?.textContent.includes(n), first);
  assert.equal(await page.inputValue('#listParty'), first);
  await page.fill('#listParty', '');
  await page.waitForFunction(() => !document.querySelector('#listSummary .sum-party'));
});

test('last month shows only last month, and its totals', async () => {
  const { page } = app;
  await openList(page, 'sales');
  await search(page, '');
  await page.selectOption('#listPeriod', 'lastmonth');
  await page.waitForFunction(() => document.querySelector('#listSummary').textContent.includes('–'));
  const [y, m] = TODAY.split('-').map(Number);
  const from = new Date(Date.UTC(y, m - 2, 1)).toISOString().slice(0, 10);
  const to = new Date(Date.UTC(y, m - 1, 0)).toISOString().slice(0, 10);
  const want = BOOKS.sales.filter((s) => s.date >= from && s.date <= to);
  assert.ok(want.length > 100, 'a month of this mill is more than one screen');
  assert.equal(await countText(page), countLine(want.length, 100));
  // Every row of every page of the month, not only the first.
  while (await page.$('#listMore')) await page.$eval('#listMore', (b) => b.click());
  const invoices = await page.$$eval('#listBody tbody tr td:first-child', (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(invoices, want.map((s) => s.invoice));
  const total = Math.round(want.reduce((t, s) => t + s.total, 0) * 100) / 100;
  const due = Math.round(want.reduce((t, s) => t + s.due, 0) * 100) / 100;
  const summary = await page.textContent('#listSummary');
  const money = (v) => page.evaluate((x) => money(x), v);
  assert.ok(summary.includes(`মোট ${await money(total)}`), summary);
  assert.ok(summary.includes(`বাকি ${await money(due)}`), summary);
  await page.selectOption('#listPeriod', 'all');
  await page.waitForFunction((n) => document.querySelector('#listCount').textContent.startsWith(n), bn(BOOKS.sales.length));
});

test('a sale saved while a search is active shows when it matches', async () => {
  const { page } = app;
  await openList(page, 'sales');
  const customer = BOOKS.customers[5];
  await search(page, customer.name);
  const before = await countText(page);
  const product = BOOKS.products.find((p) => p.cft > 5);
  await page.click('#addSale');
  await page.selectOption('#modal [name="customer"]', customer.name);
  await page.selectOption('#modal [name="product"]', product.name);
  await page.fill('#modal [name="cft"]', '1.5');
  await page.click('#modalForm button[type="submit"]');
  await waitToast(page, 'সংরক্ষণ হয়েছে');
  assert.notEqual(await countText(page), before);
  assert.equal(await page.textContent('#listBody tbody tr:first-child td:nth-child(3)'), customer.name);
  assert.equal(await page.inputValue('#listSearch'), customer.name, 'the search stays after the save');
  await search(page, '');
});

test('a list drawn again shows the rows a whole drawing shows, and a save keeps the rows on show', async () => {
  const { page } = app;
  await openList(page, 'sales');
  const invoices = () => page.$$eval('#listBody [data-list-rows] > tr', (rows) => rows.map((r) => r.cells[0].textContent.trim()));
  // Rows drawn from scratch for the same choice, to hold the patched ones against.
  const drawnWhole = () =>
    page.evaluate(() => {
      document.querySelector('#listBody').innerHTML = '';
      drawPage();
    });
  const product = BOOKS.products[3].name;
  for (const q of [product, `${product} ${BOOKS.customers[2].name}`, BOOKS.customers[2].name, '']) {
    await page.fill('#listSearch', q);
    await page.waitForFunction(() => document.querySelector('#listCount'));
    const patched = await invoices();
    await drawnWhole();
    assert.deepEqual(patched, await invoices(), `the rows for "${q}"`);
  }
  await page.$$eval('#listBody [data-list-rows] > tr', (rows) => rows.forEach((r, i) => (r.dataset.mark = String(i))));
  const customer = BOOKS.customers[7];
  await page.click('#addSale');
  await page.selectOption('#modal [name="customer"]', customer.name);
  await page.selectOption('#modal [name="product"]', BOOKS.products.find((p) => p.cft > 5).name);
  await page.fill('#modal [name="cft"]', '1');
  await page.click('#modalForm button[type="submit"]');
  await page.waitForFunction((name) => document.querySelector('#listBody tbody tr:first-child td:nth-child(3)')?.textContent === name, customer.name);
  const marks = await page.$$eval('#listBody [data-list-rows] > tr', (rows) => rows.map((r) => r.dataset.mark ?? null));
  assert.equal(marks[0], null, 'the new sale is a new row at the top');
  assert.deepEqual(marks.slice(1), marks.slice(1).map((_, i) => String(i)), 'the rows below are the ones drawn before, in their order');
});

test('printing a searched list prints every matching row with the header on each sheet', async () => {
  const { page } = app;
  await openList(page, 'sales');
  const word = BOOKS.products[0].name.split(' ')[0];
  await search(page, word);
  // Read from the books in the page: the sale saved above counts too.
  const all = await page.evaluate((w) => state.sales.filter((s) => s.product.includes(w)).length, word);
  assert.ok(all > 100);
  await page.emulateMedia({ media: 'print' });
  await page.waitForFunction((n) => document.querySelectorAll('#listBody tbody tr').length === n, all);
  const printed = await page.evaluate(() => ({
    head: getComputedStyle(document.querySelector('#listBody thead')).display,
    summary: getComputedStyle(document.querySelector('#listSummary')).display,
    tools: getComputedStyle(document.querySelector('.listtools')).display,
  }));
  assert.deepEqual(printed, { head: 'table-header-group', summary: 'flex', tools: 'none' });
  const pdf = await page.pdf({ format: 'A4' });
  const sheets = pdf.toString('latin1').match(/\/Type\s*\/Page\b(?!s)/g) ?? [];
  assert.ok(sheets.length >= 3, `printed on ${sheets.length} sheet(s)`);
  await page.emulateMedia({ media: 'screen' });
  await page.waitForFunction(() => document.querySelectorAll('#listBody tbody tr').length === 100);
  await search(page, '');
});

test('sales and customers with the summary line at 1280 and 390 px', async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  const { page } = app;
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    for (const id of ['sales', 'customers', 'payments']) {
      await openList(page, id);
      await page.evaluate(() => document.fonts.ready);
      const file = path.join(SHOTS, `list-${id}-${width}.png`);
      await page.screenshot({ path: file });
      assert.ok(fs.statSync(file).size > 10000, file);
      assert.ok(await page.isVisible('#listSummary'), `${id} at ${width}`);
    }
  }
  await page.setViewportSize({ width: 1280, height: 800 });
});
