// Sawing for hire in Chromium against the real host: a job with a five-log
// tally typed into its dialog, what the host stored, the job card the
// customer takes home, the job's row in the customer's statement and its
// money in the cash book, its card on the dashboard, hostile texts on
// screen and on paper, and axe over the dialog and the page at both widths.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { missingLines, printedPdf } from './pdf.mjs';
import { answerDialogs, waitToast, fileBrowser, withDocumentApp, quietPrint } from './client-helpers.mjs';

const require = createRequire(import.meta.url);
const AXE = require.resolve('axe-core/axe.min.js');
const SHOTS = process.env.SAWMILL_SHOTS;
const HOSTILE = `"><img src=x onerror=alert(1)>&`;
const DAY = new Date().toISOString().slice(0, 10);

const DOC = {
  version: 2,
  settings: { businessName: 'করাত কল', tagline: '', address: 'খুলনা', phone: '01700000000', invoiceNote: '', lowStock: 50, hireRate: 45 },
  customers: [
    { id: 'c1', name: 'রহিম ফার্নিচার', phone: '01711111191', type: 'ডিলার', totalBuy: 1000, due: 500, lastBuy: '2026-09-22' },
    { id: 'c2', name: HOSTILE, phone: '01822222222', type: '', totalBuy: 0, due: 0, lastBuy: '' },
  ],
  products: [{ id: 'w1', code: 'SEG', name: 'সেগুন ২×৪', category: 'সেগুন', size: '২×৪×১০ ফুট', cft: 50, pieces: 100, saleRate: 2850, image: '' }],
  sales: [],
  payments: [],
};

const browser = fileBrowser();

const withApp = (fn, { viewport } = {}) => withDocumentApp(browser(), DOC, fn, { viewport });

// Five logs: two of 48″ × 10′, three of 60″ × 12′ (10.00 and 18.75 cft each).
const LOGS = [[48, 10], [48, 10], [60, 12], [60, 12], [60, 12]];

test('a hire job from a five-log tally: stored, its job card, its statement row, the cash book and the dashboard', async () => {
  await withApp(async ({ page, stored }) => {
    await quietPrint(page);
    // From the sales page, where the jobs are kept beside the sales.
    await page.click('#sidebar [data-page="sales"]');
    await page.click('#openHire');
    await page.click('#addHire');
    assert.equal(await page.inputValue('#modalForm [name=rate]'), '45');
    await page.selectOption('#modalForm [name=customer]', 'রহিম ফার্নিচার');
    await page.fill('#modalForm [name=wood]', HOSTILE);
    await page.focus('#modalBody [data-tally] tbody [data-main]');
    for (const [g, l] of LOGS) {
      await page.keyboard.type(String(g));
      await page.keyboard.press('Enter');
      await page.keyboard.type(String(l));
      await page.keyboard.press('Enter');
    }
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'rate');
    assert.equal(await page.inputValue('#hireCft'), '76.25');
    await page.fill('#modalForm [name=blade]', '250');
    await page.fill('#modalForm [name=paid]', '2000');
    await page.fill('#modalForm [name=note]', HOSTILE);
    assert.match(await page.textContent('#hireLive'), /বাকি ১,৬৮১\.২৫ ৳/);
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const d = stored();
    const j = d.hireJobs[0];
    assert.deepEqual([j.customer, j.logs, j.cft, j.rate, j.charge, j.blade, j.total, j.paid, j.due, j.wood, j.note], ['রহিম ফার্নিচার', 5, 76.25, 45, 3431.25, 250, 3681.25, 2000, 1681.25, HOSTILE, HOSTILE]);
    assert.equal(j.tally.rows.length, 5);
    assert.equal(d.customers[0].due, 2181.25);
    assert.deepEqual(d.products, DOC.products, 'no stock moved');
    assert.equal(await page.$('#content img[src=x]'), null);

    // The job card: the tally, the total cft, the rate, the extras, the charge, paid and due.
    const [card] = await Promise.all([page.waitForEvent('popup'), page.click(`[data-print-hire="${j.id}"]`)]);
    await card.waitForFunction(() => window.printed === 1);
    assert.equal(await card.textContent('h3'), `চেরাই জব কার্ড ${j.invoice}`);
    assert.equal(await card.$('img[src=x]'), null);
    const tally = await card.$$eval('table.tally tbody tr', (tr) => tr.map((r) => [...r.cells].slice(-2).map((c) => c.textContent)));
    assert.deepEqual(tally, [['১০ ঘনফুট', '১০ ঘনফুট'], ['১০ ঘনফুট', '১০ ঘনফুট'], ['১৮.৭৫ ঘনফুট', '১৮.৭৫ ঘনফুট'], ['১৮.৭৫ ঘনফুট', '১৮.৭৫ ঘনফুট'], ['১৮.৭৫ ঘনফুট', '১৮.৭৫ ঘনফুট']]);
    assert.equal(await card.textContent('table.tally tfoot th:last-child'), '৭৬.২৫ ঘনফুট');
    const sums = await card.$$eval('table.sums tr', (tr) => tr.map((r) => [r.cells[0].textContent, r.cells[1].textContent]));
    assert.deepEqual(sums, [
      ['মোট ঘনফুট', '৭৬.২৫ ঘনফুট'], ['চেরাইয়ের দর', '৪৫ ৳/ঘনফুট'], ['চেরাই', '৩,৪৩১.২৫ ৳'], ['ব্লেড ক্ষতি (পেরেক/পাথর)', '২৫০ ৳'],
      ['মোট', '৩,৬৮১.২৫ ৳'], ['পরিশোধ', '২,০০০ ৳'], ['বাকি', '১,৬৮১.২৫ ৳'],
    ].map(([a, b]) => [a.replace(/\u09af\u09bc/g, '\u09df'), b]));
    assert.equal((await card.$$eval('td', (td) => td.map((c) => c.textContent))).includes(HOSTILE), true, 'the wood as text');
    await card.emulateMedia({ media: 'print' });
    const pdf = await card.pdf({ format: 'A4', printBackground: true });
    if (SHOTS) fs.writeFileSync(path.join(SHOTS, 'job-card.pdf'), pdf);
    assert.equal(pdf.toString('latin1').match(/\/Type\s*\/Page\b/g).length, 1);
    // The PDF's own text, as pdftotext reads it (pdf.mjs says how Bengali
    // comes out): the tally's five rows, the total cft, the rate, the
    // charge, the blade's loss, the total, paid, due, the words and the
    // signatures, in this order; the hostile wood as text.
    const paper = await printedPdf(card);
    assert.deepEqual(missingLines(paper, [
      `চেরাই জব কার্ড ${j.invoice}`,
      `কাঠ ${HOSTILE}`,
      '১ ৪৮″ ০ সুতা ১০′ ০″ ১ ০ ১০ ঘনফু ট ১০ ঘনফু ট',
      '২ ৪৮″ ০ সুতা ১০′ ০″ ১ ০ ১০ ঘনফু ট ১০ ঘনফু ট',
      '৩ ৬০″ ০ সুতা ১২′ ০″ ১ ০ ১৮.৭৫ ঘনফু ট ১৮.৭৫ ঘনফু ট',
      '৪ ৬০″ ০ সুতা ১২′ ০″ ১ ০ ১৮.৭৫ ঘনফু ট ১৮.৭৫ ঘনফু ট',
      '৫ ৬০″ ০ সুতা ১২′ ০″ ১ ০ ১৮.৭৫ ঘনফু ট ১৮.৭৫ ঘনফু ট',
      'মোট ৫ ৭৬.২৫ ঘনফু ট',
      'মোট ঘনফু ট ৭৬.২৫ ঘনফু ট',
      'চেরাইয়ের দর ৪৫ ৳/ঘনফু ট',
      'চেরাই ৩,৪৩১.২৫ ৳',
      'ব্লেড ক্ষতি (পেরেক/পাথর) ২৫০ ৳',
      'মোট ৩,৬৮১.২৫ ৳',
      'পরিশোধ ২,০০০ ৳',
      'বাকি ১,৬৮১.২৫ ৳',
      'কথায়: তিন হাজার ছয়শত একাশি টাকা পঁচিশ পয়সা মাত্র',
      'গ্রাহকের স্বাক্ষর মিলের স্বাক্ষর',
    ]), [], paper.text);
    await card.close();

    // The customer's statement: a row "চেরাই" charging the job, the cash paid beside it.
    await page.click('#sidebar [data-page="customers"]');
    await page.click('[data-stmt-c="c1"]');
    const rows = await page.$$eval('#content tbody tr', (tr) => tr.map((r) => r.textContent));
    const row = rows.find((r) => r.includes('চেরাই ' + 'SAW-'));
    assert.ok(row, JSON.stringify(rows));
    assert.match(row, /৩,৬৮১\.২৫ ৳/);

    // The cash book of today: the job's cash as "চেরাই".
    await page.click('#sidebar [data-page="cashbook"]');
    const cash = await page.$$eval('#content tbody tr', (tr) => tr.map((r) => r.textContent));
    assert.ok(cash.some((r) => r.includes('চেরাই') && r.includes('২,০০০')), JSON.stringify(cash));

    // The dashboard keeps it apart from the sales.
    await page.click('#sidebar [data-page="dashboard"]');
    const cards = await page.$$eval('#content .card.stat', (c) => c.map((x) => [x.querySelector('.label').textContent, x.querySelector('.value').textContent]));
    assert.deepEqual(cards.find(([l]) => l === 'চেরাই সেবা আয়'), ['চেরাই সেবা আয়', '৩,৬৮১.২৫ ৳']);
    assert.deepEqual(cards.find(([l]) => l === 'মোট বিক্রয়'), ['মোট বিক্রয়', '০ ৳']);

    // Cancelled: the due comes back; the job stays in its list, struck through.
    await page.evaluate(() => openPage('hire'));
    answerDialogs(page, (dialog) => {
      assert.ok(dialog.message().startsWith(`এই এন্ট্রি বাতিল করবেন?\nচেরাই ${j.invoice} • রহিম ফার্নিচার`), dialog.message());
      return true;
    }, { once: true });
    await page.click(`[data-cancel-hire="${j.id}"]`);
    await waitToast(page, 'বাতিল করা হয়েছে');
    assert.equal(stored().customers[0].due, 500);
  });
});

test('a walk-in with a hostile name and phone pays in full; both stay text on the page and on the job card', async () => {
  await withApp(async ({ page, stored }) => {
    await quietPrint(page);
    await page.evaluate(() => openPage('hire'));
    await page.click('#addHire');
    await page.selectOption('#modalForm [name=customer]', '');
    await page.fill('#modalForm [name=walkInName]', HOSTILE);
    await page.fill('#modalForm [name=walkInPhone]', HOSTILE);
    await page.fill('#hireCft', '10');
    await page.click('#modalForm button[type="submit"]');
    assert.equal((await waitToast(page, 'বাকি রাখতে হলে তালিকার গ্রাহক বাছাই করুন')).error, true);
    await page.focus('#modalForm [name=paid]');
    await page.keyboard.press('=');
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const j = stored().hireJobs[0];
    assert.deepEqual([j.customer, j.phone, j.walkIn, j.total, j.due], [HOSTILE, HOSTILE, true, 450, 0]);
    assert.equal(await page.$('#content img[src=x]'), null);
    const [card] = await Promise.all([page.waitForEvent('popup'), page.click(`[data-print-hire="${j.id}"]`)]);
    await card.waitForFunction(() => window.printed === 1);
    assert.equal(await card.$('img[src=x]'), null);
    const head = await card.$$eval('table:first-of-type tr', (tr) => tr.slice(0, 2).map((r) => r.cells[1].textContent));
    assert.deepEqual(head, [HOSTILE, HOSTILE]);
    await card.close();
  });
});

for (const width of [1280, 390]) {
  test(`the hire dialog and page at ${width} px: axe finds nothing, nothing wider than the screen`, async () => {
    await withApp(async ({ page }) => {
      await page.evaluate(() => openPage('hire'));
      if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
      const run = () => page.evaluate(async () => {
        const r = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] });
        return r.violations.filter((v) => !(v.id === 'color-contrast' && v.nodes.every((n) => /^#(bn|en)Btn$/.test(n.target.join(' '))))).map((v) => `${v.id} ${v.nodes.map((n) => n.target.join(' ')).join(' | ')}`);
      });
      assert.deepEqual(await run(), [], 'the page');
      await page.click('#addHire');
      assert.deepEqual(await run(), [], 'the dialog');
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
      if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `hire-${width}.png`), fullPage: true });
    }, { viewport: { width, height: width > 720 ? 900 : 844 } });
  });
}
