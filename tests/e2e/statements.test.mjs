// Party statements in Chromium against the real host: opened from the party
// pages, redrawn by the period chooser, printed to A4, shared through the
// WhatsApp address and copied to the clipboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { quietPrint, withSignedInApp, waitToast } from './client-helpers.mjs';

const SHOTS = process.env.SAWMILL_SHOTS;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withApp(fn, { files = {}, context = {} } = {}) {
  await withSignedInApp(browser, { files, context: { timezoneId: 'Asia/Dhaka', ...context } }, async ({ page, context: ctx }) => {
    await fn(page, ctx);
    assert.deepEqual(page.errors, []);
  });
}

const openMenu = (page, id) => page.evaluate((p) => openPage(p), id);
const closingBalance = (page) => page.textContent('.statement-sheet tr.closing td:last-child');
const lineTexts = (page) => page.$$eval('.statement-sheet tbody tr', (rows) => rows.map((r) => r.cells[1].textContent));

test('a demo customer: opened from the row, closes on the card due in every period, a period choice redraws', async () => {
  await withApp(async (page) => {
    await openMenu(page, 'customers');
    const due = await page.textContent('#content tbody tr:first-child td:nth-child(5)');
    await page.click('[data-stmt-c="c1"]');
    await page.waitForSelector('.statement-sheet');
    assert.equal(await page.textContent('#pageTitle'), 'হিসাব বিবরণী');
    assert.equal(await page.textContent('.statement-sheet .sheet-party b'), 'নকশা ফার্নিচার হাউস');
    assert.equal(await closingBalance(page), due);

    await page.selectOption('#stmtPeriod', 'all');
    await page.waitForFunction(() => document.querySelectorAll('.statement-sheet tbody tr').length > 2);
    const lines = await lineTexts(page);
    assert.equal(lines[1], 'আগের জের / সমন্বয়');
    assert.match(lines[2], /^বিক্রয় INV-2026-201/);
    assert.match(lines[3], /^আদায়/);
    assert.equal(await closingBalance(page), due);

    // A custom period before the sale: nothing but the account's start.
    await page.selectOption('#stmtPeriod', 'custom');
    await page.fill('#stmtFrom', '2026-09-01');
    await page.fill('#stmtTo', '2026-09-21');
    await page.waitForFunction(() => /সেপ/.test(document.querySelector('.statement-sheet .sheet-party').textContent) && document.querySelectorAll('.statement-sheet tbody tr').length === 2);
    assert.equal(await closingBalance(page), await page.evaluate(() => money(0)));

    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.selectOption('#stmtPeriod', 'all');
      await page.evaluate(() => document.fonts.ready);
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `statement-${width}.png`), fullPage: width !== 1280 });
    }
    await page.click('#stmtBack');
    assert.equal(await page.evaluate(() => current), 'customers');
  });
});

// A customer with a long account: two hundred sales over a year.
function longBooks() {
  const sales = [];
  let due = 0;
  for (let i = 0; i < 200; i++) {
    const d = new Date(Date.UTC(2026, 0, 1) + i * 86400000 * 1.7).toISOString().slice(0, 10);
    sales.unshift({ id: `s${i}`, invoice: `INV-2026-${101 + i}`, date: d, customer: 'দীর্ঘ খাতা', productId: 'w1', product: 'সেগুন ২×৪ কাঠ', pieces: 1, cft: 2, rate: 1000, total: 2000, paid: 1500, due: 500 });
    due += 500;
  }
  return {
    version: 2,
    settings: { businessName: 'করাত কল', address: 'খুলনা', phone: '01700000000' },
    customers: [{ id: 'c1', name: 'দীর্ঘ খাতা', phone: '01711111111', type: 'ডিলার', totalBuy: 400000, due, lastBuy: '2026-12-01' }],
    sales,
    payments: [],
  };
}

test('printed on A4: the long account runs over pages with the header on each', async () => {
  await withApp(
    async (page) => {
      await quietPrint(page);
      await page.evaluate(() => openStatement('customer', 'c1'));
      await page.selectOption('#stmtPeriod', 'all');
      const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#stmtPrint')]);
      await popup.waitForFunction(() => window.printed === 1);
      assert.equal(await popup.title(), 'দীর্ঘ খাতা');
      assert.equal(await popup.$$eval('tbody tr', (r) => r.length), 202);
      assert.equal(await popup.$eval('thead', (t) => getComputedStyle(t).display), 'table-header-group');
      assert.match(await popup.textContent('thead tr.running'), /^করাত কল — দীর্ঘ খাতা — /);
      assert.deepEqual(await popup.$$eval('thead tr:last-child th', (th) => th.map((h) => h.textContent)), ['তারিখ', 'বিবরণ', 'ডেবিট (বিক্রয়)', 'ক্রেডিট (জমা)', 'ব্যালান্স (বাকি)']);
      const pdf = await popup.pdf({ format: 'A4', printBackground: true });
      if (SHOTS) fs.writeFileSync(path.join(SHOTS, 'statement.pdf'), pdf);
      const pages = pdf.toString('latin1').match(/\/Type\s*\/Page\b/g).length;
      assert.ok(pages >= 4 && pages <= 12, `${pages} pages`);
      await popup.close();
    },
    { files: { 'state.json': JSON.stringify(longBooks()) } },
  );
});

test('WhatsApp opens the click-to-chat address with the reminder; copy puts the same text on the clipboard', async () => {
  await withApp(
    async (page, context) => {
      // No network here: the address is answered by the test.
      await context.route('https://wa.me/**', (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: 'ok' }));
      await page.evaluate(() => {
        state.customers[0].phone = '+880 1712-658093';
        openStatement('customer', 'c1');
      });
      const text = await page.evaluate(() => reminderText(shownStatement(), state.settings));
      assert.match(text, /নকশা ফার্নিচার হাউস/);
      const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#stmtWhatsapp')]);
      await popup.waitForURL(/^https:\/\/wa\.me\//);
      const url = new URL(popup.url());
      assert.equal(url.origin + url.pathname, 'https://wa.me/8801712658093');
      assert.equal(url.searchParams.get('text'), text);
      await popup.close();

      await page.click('#stmtCopy');
      await waitToast(page, 'কপি হয়েছে');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);

      // A window the browser refuses is reported.
      await page.evaluate(() => (window.open = () => null));
      await page.click('#stmtWhatsapp');
      assert.equal((await waitToast(page, /পপ-আপ/)).error, true);
    },
    { context: { permissions: ['clipboard-read', 'clipboard-write'] } },
  );
});

test('every customer who owes, printed at once: each statement from a new A4 page', async () => {
  await withApp(async (page) => {
    await quietPrint(page);
    await openMenu(page, 'customers');
    await page.click('#printAllStatements');
    await page.waitForSelector('#stmtPeriod');
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click('#stmtPrint')]);
    await popup.waitForFunction(() => window.printed === 1);
    assert.deepEqual(await popup.$$eval('.sheet-party b', (b) => b.map((x) => x.textContent)), ['নকশা ফার্নিচার হাউস', 'ভিত্তি কনস্ট্রাকশন']);
    const pdf = await popup.pdf({ format: 'A4', printBackground: true });
    if (SHOTS) fs.writeFileSync(path.join(SHOTS, 'statements-all.pdf'), pdf);
    assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page\b/g).length, 2);
    await popup.close();

    // The dashboard's due card leads to who owes and since when.
    await openMenu(page, 'dashboard');
    await page.click('.stat.link[data-act="dues"]');
    await page.waitForSelector('#dueReminders');
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.evaluate(() => document.fonts.ready);
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `due-reminders-${width}.png`), fullPage: width !== 1280 });
    }
  });
});
