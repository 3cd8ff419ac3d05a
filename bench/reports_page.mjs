// The reports page with ten years of books, in Chromium against the real
// host: for each period, the time from choosing it to the page computed,
// drawn and laid out, against the goal of 150 ms. The best of the rounds is
// the page's own cost; the median adds what other work on the machine took
// from it. Not part of the test suite; run by hand after a build:
//   scripts/isolated.sh node bench/reports_page.mjs [ROUNDS]
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { freezeDay, openApp, signIn } from '../tests/e2e/client-helpers.mjs';
import { makeBooks } from './books.mjs';

const ROUNDS = Number(process.argv[2] || 15);
const GOAL_MS = 150;
const END = '2026-12-15';
const PERIODS = [
  ['all', '', ''],
  ['month', '', ''],
  ['lastmonth', '', ''],
  ['year', '', ''],
  ['fyear', '', ''],
  ['week', '', ''],
  ['custom', '2019-03-01', '2023-08-31'],
];

const books = makeBooks('tenyears', END);
const counts = ['sales', 'logs', 'production', 'wages', 'expenses', 'payments'].map((k) => `${books[k].length} ${k}`).join(', ');
const browser = await launchBrowser();
const host = await startHost({ files: { 'state.json': JSON.stringify(books) } });
const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: 'Asia/Dhaka' });
try {
  const page = await openApp(context, host.url);
  await signIn(page);
  // The books end on END; the page is looked at from that day. (A fake
  // clock would stop performance.now as well, so only Date is replaced.)
  await freezeDay(page, END);
  await page.evaluate(() => openPage('reports'));
  console.log(`ten years of books (${counts}), ${ROUNDS} draws of the reports page per period, goal ${GOAL_MS} ms:`);
  let worst = 0;
  for (const [period, from, to] of PERIODS) {
    const times = [];
    for (let r = 0; r < ROUNDS; r++) {
      times.push(
        await page.evaluate(({ period, from, to }) => {
          const t0 = performance.now();
          reportChoice = { period, from, to };
          drawPage();
          // Layout is part of drawing: read a size so it happens now.
          void document.getElementById('content').getBoundingClientRect().height;
          return performance.now() - t0;
        }, { period, from, to })
      );
    }
    times.sort((a, b) => a - b);
    const best = times[0];
    const median = times[Math.floor(times.length / 2)];
    worst = Math.max(worst, best);
    console.log(`  ${period.padEnd(9)} best ${best.toFixed(1).padStart(6)} ms (${(best / GOAL_MS).toFixed(2)} of the goal), median ${median.toFixed(1).padStart(6)} ms`);
  }
  // The figures alone, without the page.
  const compute = await page.evaluate((rounds) => {
    const times = [];
    for (let r = 0; r < rounds; r++) {
      const t0 = performance.now();
      reportData(state, periodRange('month', today()));
      times.push(performance.now() - t0);
    }
    return Math.min(...times);
  }, ROUNDS);
  console.log(`  figures alone (one walk of each list), best: ${compute.toFixed(1)} ms`);
  console.log(`  slowest period at its best ${worst.toFixed(1)} ms: ${worst < GOAL_MS ? 'within' : 'OVER'} the goal`);
} finally {
  await context.close();
  await host.stop();
  await browser.close();
}
