// A sale of three sizes in Chromium against the real host: typed with the
// keyboard alone (keys counted), what the host stored, the printed চালান
// with its lines, extras and the total in words, the line CSV, hostile
// texts on screen and on paper, and axe over the dialog at both widths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { tempDir } from './harness.mjs';
import { missingLines, printedPdf } from './pdf.mjs';
import { answerDialogs, waitToast, fileBrowser, withDocumentApp, quietPrint } from './client-helpers.mjs';

const require = createRequire(import.meta.url);
const AXE = require.resolve('axe-core/axe.min.js');
const SHOTS = process.env.SAWMILL_SHOTS;
const HOSTILE = `"><img src=x onerror=alert(1)>&`;

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', tagline: '', address: 'খুলনা', phone: '01700000000', invoiceNote: '', lowStock: 50 },
  customers: [
    { id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111191', type: 'ডিলার', totalBuy: 1000, due: 500, lastBuy: '2026-09-22' },
    { id: 'c2', name: HOSTILE, phone: '01822222222', type: '', totalBuy: 0, due: 0, lastBuy: '' },
  ],
  products: [
    { id: 'w1', code: 'SEG', name: 'সেগুন ২×৪', category: 'সেগুন', size: '২×৪×১০ ফুট', cft: 50, pieces: 100, saleRate: 2850, image: '' },
    { id: 'w2', code: 'GAM', name: 'গামারি ১×৬', category: 'গামারি', size: '১×৬×৮ ফুট', cft: 20, pieces: 40, saleRate: 1450, image: '' },
    { id: 'w3', code: 'BAT', name: 'বাটাম ১×২', category: 'মেহগনি', size: '১×২×১২ ফুট', cft: 10, pieces: 60, saleRate: 900, image: '' },
    { id: 'w4', code: 'XSS', name: HOSTILE, category: 'মিশ্র', size: HOSTILE, cft: 10, pieces: 10, saleRate: 500, image: '' },
  ],
  sales: [],
  payments: [],
};

const browser = fileBrowser();

const withApp = (fn, { doc = DOC, viewport } = {}) => withDocumentApp(browser(), doc, fn, { acceptDownloads: true, viewport });

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return !el || el === document.body ? null : el.id || el.getAttribute('name') || el.getAttribute('data-narrow') || el.tagName;
});

// 20 of 2×4×10 by cft, 10 of 1×6×8 by cft, 15 battens of 1×2×12 by the
// running foot at 12 ৳, loading 200, the van 800, the whole in cash.
const KEYS = [
  'Alt+N', '9', '1', 'Enter', 's', 'e', 'Enter', '2', '0',
  'Alt+L', 'g', 'a', 'Enter', '1', '0',
  'Alt+L', 'b', 'a', 'Enter', '1', '5', 'Tab', 'Tab', 'ArrowDown', 'Tab', '1', '2',
  'Tab', 'Tab', '2', '0', '0', 'Tab', '8', '0', '0', 'Tab', 'Tab', '=', 'Control+Enter',
];

test('a sale of three sizes by the keyboard alone, its চালান and the line CSV', async () => {
  await withApp(async ({ page, stored }) => {
    await quietPrint(page);
    await page.evaluate(() => openPage('sales'));
    const trail = [];
    for (const key of KEYS) {
      await page.keyboard.press(key);
      trail.push([key, await focused(page)]);
    }
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    for (const [key, at] of trail) assert.ok(at, `the focus was lost after ${key}: ${JSON.stringify(trail)}`);
    console.log(`# keys for a three-size sale with loading and transport, paid in full: ${KEYS.length}`);
    const d = stored();
    const s = d.sales[0];
    // 11.11 × 2850 = 31663.50; 3.33 × 1450 = 4828.50; 180 rft × 12 = 2160
    assert.deepEqual(s.lines.map((l) => [l.product, l.unit, l.pieces, l.cft, l.rft, l.rate, l.amount]), [
      ['সেগুন ২×৪', 'cft', 20, 11.11, 200, 2850, 31663.5],
      ['গামারি ১×৬', 'cft', 10, 3.33, 80, 1450, 4828.5],
      ['বাটাম ১×২', 'rft', 15, 2.5, 180, 12, 2160],
    ]);
    assert.deepEqual([s.customer, s.loading, s.transport, s.discount, s.total, s.paid, s.due, s.pieces, s.cft], ['রহিম ফার্নিচার', 200, 800, 0, 39652, 39652, 0, 45, 16.94]);
    assert.deepEqual(d.products.map((p) => [p.cft, p.pieces]), [[38.89, 80], [16.67, 30], [7.5, 45], [10, 10]]);
    assert.deepEqual([d.customers[0].totalBuy, d.customers[0].due], [40652, 500]);

    // The চালান: each line, the extras, the total and the words.
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(`[data-print="${s.id}"]`)]);
    await popup.waitForFunction(() => window.printed === 1);
    const lines = await popup.$$eval('table.lines tbody tr', (tr) => tr.map((r) => [...r.cells].map((c) => c.textContent)));
    assert.deepEqual(lines, [
      ['১', 'সেগুন ২×৪', '২×৪×১০ ফুট', '২০ পিস', '১১.১১ ঘনফুট', '২,৮৫০ ৳/ঘনফুট', '৩১,৬৬৩.৫ ৳'],
      ['২', 'গামারি ১×৬', '১×৬×৮ ফুট', '১০ পিস', '৩.৩৩ ঘনফুট', '১,৪৫০ ৳/ঘনফুট', '৪,৮২৮.৫ ৳'],
      ['৩', 'বাটাম ১×২', '১×২×১২ ফুট', '১৫ পিস', '১৮০ রানিং ফুট', '১২ ৳/রানিং ফুট', '২,১৬০ ৳'],
    ]);
    const sums = await popup.$$eval('table.sums tr', (tr) => tr.map((r) => [r.cells[0].textContent, r.cells[1].textContent]));
    assert.deepEqual(sums.slice(0, 6), [['লাইনের মোট', '৩৮,৬৫২ ৳'], ['লোডিং', '২০০ ৳'], ['গাড়ি ভাড়া', '৮০০ ৳'], ['মোট', '৩৯,৬৫২ ৳'], ['পরিশোধ', '৩৯,৬৫২ ৳'], ['বাকি', '০ ৳']]);
    assert.equal(await popup.textContent('.words'), 'কথায়: ঊনচল্লিশ হাজার ছয়শত বাহান্ন টাকা মাত্র');
    // On paper: one A4 page, nothing wider than the page.
    await popup.emulateMedia({ media: 'print' });
    assert.equal(await popup.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth), true);
    const pdf = await popup.pdf({ format: 'A4', printBackground: true });
    if (SHOTS) fs.writeFileSync(path.join(SHOTS, 'invoice-lines.pdf'), pdf);
    assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page\b/g).length, 1);
    // The PDF's own text, as pdftotext reads it (pdf.mjs says how Bengali
    // comes out): each line's item, size, pieces, cft or running feet,
    // rate and amount, the extras, the total, the amount in words (it
    // survives letter for letter) and the signatures, in this order.
    const paper = await printedPdf(popup);
    assert.deepEqual(missingLines(paper, [
      `বিক্রয় চালান ${s.invoice}`,
      'ক্রেতা রহিম ফার্নিচার',
      '১ সেগুন ২×৪ ২×৪×১০ ফু ট ২০ পিস ১১.১১ ঘনফু ট ২,৮৫০ ৳/ঘনফু ট ৩১,৬৬৩.৫ ৳',
      '২ গামারি ১×৬ ১×৬×৮ ফু ট ১০ পিস ৩.৩৩ ঘনফু ট ১,৪৫০ ৳/ঘনফু ট ৪,৮২৮.৫ ৳',
      '৩ বাটাম ১×২ ১×২×১২ ফু ট ১৫ পিস ১৮০ রানিং ফু ট ১২ ৳/রানিং ফু ট ২,১৬০ ৳',
      'লাইনের মোট ৩৮,৬৫২ ৳',
      'লোডিং ২০০ ৳',
      'গাড়ি ভাড়া ৮০০ ৳',
      'মোট ৩৯,৬৫২ ৳',
      'পরিশোধ ৩৯,৬৫২ ৳',
      'বাকি ০৳',
      'কথায়: ঊনচল্লিশ হাজার ছয়শত বাহান্ন টাকা মাত্র',
      'ক্রেতার স্বাক্ষর বিক্রেতার স্বাক্ষর',
    ]), [], paper.text);
    await popup.close();

    // The line CSV from the reports page: one row per line.
    await page.evaluate(() => openPage('reports'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-csv="saleLines"]')]);
    assert.equal(download.suggestedFilename(), 'sawmill-sale-lines.csv');
    const file = path.join(tempDir('sawmill-lines-'), 'lines.csv');
    await download.saveAs(file);
    const rows = fs.readFileSync(file, 'utf8').slice(1).split('\n');
    assert.equal(rows[0], '"Invoice","Date","Customer","Line","Product","Size","Unit","Pieces","CFT","RFT","Rate","Amount"');
    assert.deepEqual(rows.slice(1).map((r) => r.split(',').slice(3).join(',')), [
      '"1","সেগুন ২×৪","২×৪×১০ ফুট","cft","20","11.11","200","2850","31663.5"',
      '"2","গামারি ১×৬","১×৬×৮ ফুট","cft","10","3.33","80","1450","4828.5"',
      '"3","বাটাম ১×২","১×২×১২ ফুট","rft","15","2.5","180","12","2160"',
    ]);
  });
});

test('a line short of stock refuses the whole sale, naming the line; hostile names stay text on screen and on paper', async () => {
  await withApp(async ({ page, stored }) => {
    await quietPrint(page);
    await page.evaluate(() => openPage('sales'));
    await page.click('#addSale');
    await page.selectOption('#modalForm [name=customer]', { label: HOSTILE });
    await page.fill('#modalForm [name=pieces]', '2');
    await page.click('#addSaleLine');
    const row = '#saleLines [data-sale-line]:last-child';
    await page.selectOption(`${row} [name=line-product]`, { label: HOSTILE });
    await page.fill(`${row} [name=line-cft]`, '11');
    await page.fill(`${row} [name=line-pieces]`, '1');
    assert.match(await page.textContent('#saleLive [role=alert]'), /স্টক পর্যাপ্ত নয়: লাইন ২/);
    await page.click('#modalForm button[type="submit"]');
    assert.equal((await waitToast(page, `স্টক পর্যাপ্ত নয়: লাইন ২ — “${HOSTILE}”`)).error, true);
    assert.deepEqual(stored().sales, []);
    await page.fill(`${row} [name=line-cft]`, '1.5');
    await page.fill('#modalForm [name=discount]', '100');
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const s = stored().sales[0];
    assert.deepEqual([s.lines[1].product, s.lines[1].size, s.lines[1].cft, s.discount, s.total], [HOSTILE, HOSTILE, 1.5, 100, 3813.5]);
    assert.equal(await page.$('#content img[src=x]'), null);
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(`[data-print="${s.id}"]`)]);
    await popup.waitForFunction(() => window.printed === 1);
    assert.equal(await popup.$('img[src=x]'), null);
    const cells = await popup.$$eval('table.lines tbody tr:last-child td', (td) => td.map((c) => c.textContent));
    assert.deepEqual(cells.slice(1, 3), [HOSTILE, HOSTILE]);
    assert.deepEqual(await popup.$$eval('table.sums tr', (tr) => tr.map((r) => r.cells[0].textContent)).then((h) => h.slice(0, 3)), ['লাইনের মোট', 'ছাড়', 'মোট']);
    // On paper the hostile names wrap their cells over several lines, so
    // the PDF's text is read for the sums: the line total, the discount
    // taken off, the total, paid, due and the words, in this order; the
    // names stay text there too.
    const paper = await printedPdf(popup);
    assert.deepEqual(missingLines(paper, [
      'লাইনের মোট ৩,৯১৩.৫ ৳',
      'ছাড় − ১০০ ৳',
      'মোট ৩,৮১৩.৫ ৳',
      'পরিশোধ ০৳',
      'বাকি ৩,৮১৩.৫ ৳',
      'কথায়: তিন হাজার আটশত তেরো টাকা পঞ্চাশ পয়সা মাত্র',
    ]), [], paper.text);
    assert.ok(paper.text.includes('"><img src=x'), paper.text);
    await popup.close();

    // Cancelled, every line's stock and the customer's totals come back.
    answerDialogs(page, (dialog) => {
      assert.ok(dialog.message().startsWith(`এই এন্ট্রি বাতিল করবেন?\nচালান ${s.invoice} • ${HOSTILE}`), dialog.message());
      return true;
    }, { once: true });
    await page.click(`[data-cancel-s="${s.id}"]`);
    await waitToast(page, 'বাতিল করা হয়েছে');
    const d = stored();
    assert.deepEqual(d.products.map((p) => [p.cft, p.pieces]), DOC.products.map((p) => [p.cft, p.pieces]));
    assert.deepEqual([d.customers[1].totalBuy, d.customers[1].due], [0, 0]);
  });
});

for (const width of [1280, 390]) {
  test(`the dialog with three lines at ${width} px: axe finds nothing and the picture is kept`, async () => {
    await withApp(async ({ page }) => {
      await page.evaluate(() => openPage('sales'));
      await page.click('#addSale');
      await page.click('#addSaleLine');
      await page.click('#addSaleLine');
      if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
      const found = await page.evaluate(async () => {
        const r = await window.axe.run(document.querySelector('#modal'), { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] });
        return r.violations.map((v) => `${v.id} ${v.nodes.map((n) => n.target.join(' ')).join(' | ')}`);
      });
      assert.deepEqual(found, []);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true, 'nothing wider than the screen');
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `sale-lines-${width}.png`), fullPage: true });
    }, { viewport: { width, height: width > 720 ? 900 : 844 } });
  });
}
