// The reports page in Chromium against the real host: the figures of the
// demo books, a month chosen, the chart as drawn, print media and the CSV
// files as downloaded. SAWMILL_REPORT_SHOTS=DIR keeps pictures of the page
// at 1280 and 390 px and of its print, for a look by eye.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { openSignedInApp } from './client-helpers.mjs';

const SHOTS = process.env.SAWMILL_REPORT_SHOTS ? path.resolve(process.env.SAWMILL_REPORT_SHOTS) : null;

let browser, app, page;
before(async () => {
  browser = await launchBrowser();
  app = await openSignedInApp(browser, { context: { acceptDownloads: true, viewport: { width: 1280, height: 800 }, timezoneId: 'Asia/Dhaka' } });
  ({ page } = app);
  // The demo books are of September 2026; the page is looked at from its end.
  await page.clock.setFixedTime(new Date('2026-09-25T12:00:00+06:00'));
  await page.click('#sidebar [data-page="reports"]');
  await page.waitForFunction(() => current === 'reports');
  if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const cardValues = () => page.$$eval('#content .card.stat', (cards) => cards.map((c) => [c.querySelector('.value').textContent, c.querySelector('.sub').textContent]));
const lines = () => page.$$eval('#content .reportline', (ls) => Object.fromEntries(ls.map((l) => [l.firstElementChild.textContent, l.lastElementChild.textContent])));
const choose = async (period, from, to) => {
  await page.selectOption('#reportPeriod', period);
  if (from !== undefined) {
    await page.fill('#reportFrom', from);
    await page.fill('#reportTo', to);
    await page.waitForFunction(() => reportDateTimer === null);
  }
};

test('the whole books, then a month, then a day against the day before', async () => {
  assert.deepEqual(await cardValues(), [
    ['১,৪৮,৪৫০ ৳', 'চালান ৩'],
    ['৯,৭৫,০০০ ৳', 'লট ৩'],
    ['৪০,৩০০ ৳', 'অপারেশন খরচ'],
  ]);
  const all = await lines();
  assert.deepEqual(
    [all['রিকভারি'], all['বর্জ্য/করাত'], all['আনুমানিক ফলাফল'], all['গ্রাহকের বাকি'], all['সাপ্লায়ার বাকি'], all['শ্রমিক বাকি']],
    ['৭৪.৮%', '৭৮ ঘনফুট', '-৮,৬৬,৮৫০ ৳', '৪৩,০০০ ৳', '১,০৩,০০০ ৳', '২,৫০০ ৳']
  );
  // September is every demo record; August had none, so only the dues,
  // balances that stood before September's sales and payments, compare.
  await choose('month');
  assert.deepEqual((await cardValues()).map(([v]) => v), ['১,৪৮,৪৫০ ৳', '৯,৭৫,০০০ ৳', '৪০,৩০০ ৳']);
  assert.deepEqual(await page.$$eval('[data-change]', (els) => els.map((e) => [e.dataset.change, e.textContent])), [
    ['customerDue', '▲ ৪৩%'],
    ['supplierDue', '▲ ১০৬%'],
  ]);
  // A month in progress (the clock stands on 25 September) is compared
  // with the same days of the month before.
  assert.equal(await page.textContent('.report-period'), '০১ সেপ, ২০২৬ – ৩০ সেপ, ২০২৬ • তুলনা: ০১ আগ, ২০২৬ – ২৫ আগ, ২০২৬');
  // Last month is empty.
  await choose('lastmonth');
  assert.deepEqual(await cardValues(), [['০ ৳', 'চালান ০'], ['০ ৳', 'লট ০'], ['০ ৳', 'অপারেশন খরচ']]);
  // The 22nd against the 21st: sawing fell from 120 to 100 cubic feet in.
  await choose('custom', '2026-09-22', '2026-09-22');
  const day = await lines();
  assert.equal(day['মোট ইনপুট লগ'], '১০০ ঘনফুট ▼ ১৭%');
  assert.equal(day['ব্যাচ'], '১ = ০%');
  // The demo's log purchase of the 20th is before the 21st: nothing to compare.
  assert.equal((await cardValues())[0][1], 'চালান ২');
  await choose('all');
});

test('a date typed key by key lands whole', async () => {
  await page.selectOption('#reportPeriod', 'custom');
  await page.focus('#reportFrom');
  // The field reads month, day, year in this browser's English locale.
  await page.keyboard.type('09222026', { delay: 60 });
  await page.waitForFunction(() => reportDateTimer === null);
  assert.equal(await page.evaluate(() => reportChoice.from), '2026-09-22');
  assert.equal(await page.inputValue('#reportFrom'), '2026-09-22');
  await choose('all');
});

test('the chart: twelve months, the tallest bar the largest month', async () => {
  await choose('year');
  const chart = await page.evaluate(() => {
    const groups = [...document.querySelectorAll('.report-chart [data-chart-month]')];
    const bars = [...document.querySelectorAll('.report-chart rect[data-series]')];
    const tallest = bars.reduce((a, b) => (b.getBBox().height > a.getBBox().height ? b : a));
    return {
      groups: groups.length,
      perGroup: groups.map((g) => g.querySelectorAll('rect[data-series]').length),
      titles: groups.map((g) => g.querySelector('title').textContent),
      tallest: [tallest.getAttribute('data-series'), Number(tallest.getAttribute('data-value')), groups.indexOf(tallest.closest('[data-chart-month]'))],
      labels: groups.map((g) => g.querySelector('text').textContent),
    };
  });
  assert.equal(chart.groups, 12);
  assert.deepEqual(chart.perGroup, Array(12).fill(3));
  // September's log purchases are the largest figure of the year.
  assert.deepEqual(chart.tallest, ['logs', 975000, 8]);
  assert.match(chart.titles[8], /বিক্রয় ১,৪৮,৪৫০ ৳ • লগ ক্রয় ৯,৭৫,০০০ ৳ • খরচ \+ মজুরি ৪০,৩০০ ৳ • ফলাফল -৮,৬৬,৮৫০ ৳/);
  assert.equal(new Set(chart.labels).size, 12);
  await page.click('.report-chart [data-chart-month="8"] .chart-hit');
  assert.match(await page.textContent('#chartInfo'), /^সেপ্টেম্বর ২০২৬: বিক্রয় ১,৪৮,৪৫০ ৳/);
  await choose('all');
});

test('print media: the header, cards, chart and tables, not the menu', async () => {
  await page.emulateMedia({ media: 'print' });
  try {
    const seen = await page.evaluate(() => {
      const shown = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
      const label = document.querySelector('.stat .label');
      return {
        menu: shown(document.querySelector('#sidebar')),
        actions: shown(document.querySelector('#pageActions')),
        chooser: shown(document.querySelector('.report-tools')),
        head: shown(document.querySelector('.report-print-head')) && document.querySelector('.report-print-head').textContent,
        chart: shown(document.querySelector('.report-chart')),
        tables: [...document.querySelectorAll('.report-rank table')].filter(shown).length,
        labelColour: getComputedStyle(label).color,
      };
    });
    assert.deepEqual(seen, {
      menu: false,
      actions: false,
      chooser: false,
      head: 'স মিল ম্যানেজমেন্টরিপোর্টসব সময়',
      chart: true,
      tables: 3,
      labelColour: 'rgb(0, 0, 0)',
    });
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'reports-print.png'), fullPage: true });
  } finally {
    await page.emulateMedia({ media: 'screen' });
  }
});

test('each CSV file of a period downloads with its rows', async () => {
  await choose('custom', '2026-09-22', '2026-09-22');
  const want = {
    csvBtn: ['sawmill-sales-2026-09-22.csv', ['INV-2026-201', 'INV-2026-202']],
    logs: ['sawmill-log-purchases-2026-09-22.csv', ['LOG-2026-102']],
    expenses: ['sawmill-expenses-2026-09-22.csv', null],
    wages: ['sawmill-wages-2026-09-22.csv', ['রফিক মিয়া', 'সুমন আলী']],
    payments: ['sawmill-payments-2026-09-22.csv', ['নকশা ফার্নিচার হাউস']],
  };
  const dayExpenses = await page.evaluate(() => state.expenses.filter((e) => e.date === '2026-09-22').map((e) => e.title));
  for (const [button, [name, expected]] of Object.entries(want)) {
    const selector = button === 'csvBtn' ? '#csvBtn' : `[data-csv="${button}"]`;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    assert.equal(download.suggestedFilename(), name);
    const bytes = fs.readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], name);
    const rows = bytes.subarray(3).toString('utf8').split('\n').slice(1);
    const keys = expected || dayExpenses;
    assert.equal(rows.length, keys.length, name);
    keys.forEach((k, i) => assert.ok(rows[i].includes(`"${k}"`), `${name}: ${k}`));
    for (const row of rows) assert.match(row, /"2026-09-22"/, name);
  }
  await choose('all');
});

// The content scrolls inside the window, so the pictures are of a window
// tall enough to hold it.
test('pictures at 1280 and 390 px', { skip: !SHOTS }, async () => {
  await choose('month');
  await page.setViewportSize({ width: 1280, height: 2000 });
  await page.screenshot({ path: path.join(SHOTS, 'reports-1280.png') });
  await page.setViewportSize({ width: 390, height: 4200 });
  await page.reload();
  await page.waitForFunction(() => typeof current !== 'undefined' && document.querySelector('#authGate').classList.contains('hidden'));
  await page.evaluate(() => openPage('reports'));
  await choose('month');
  await page.screenshot({ path: path.join(SHOTS, 'reports-390.png'), fullPage: true });
  await page.screenshot({ path: path.join(SHOTS, 'reports-390-top.png'), clip: { x: 0, y: 380, width: 390, height: 900 } });
  await page.locator('.report-chart-card').screenshot({ path: path.join(SHOTS, 'reports-390-chart.png') });
  await page.locator('.report-result').screenshot({ path: path.join(SHOTS, 'reports-390-result.png') });
  await page.locator('.report-rank').first().screenshot({ path: path.join(SHOTS, 'reports-390-customers.png') });
  await page.emulateMedia({ media: 'print' });
  await page.setViewportSize({ width: 794, height: 2600 });
  await page.screenshot({ path: path.join(SHOTS, 'reports-print-a4.png'), fullPage: true });
  await page.pdf({ path: path.join(SHOTS, 'reports.pdf'), format: 'A4' });
  await page.emulateMedia({ media: 'screen' });
  await page.setViewportSize({ width: 1280, height: 800 });
});
