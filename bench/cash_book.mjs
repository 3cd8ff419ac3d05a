// The cash book as the books grow, in Chromium against the real host: its
// first screen (today, all accounts) opened from the dashboard, the same
// with the money figures made anew (as after books come from outside), a
// change of day, and a sale paid by bKash saved through its dialog, from
// the press of the save button to the frame after the saved toast. One
// month, one year and ten years of a busy mill (bench/books.mjs with
// addMoney: accounts, transfers, cheques, drawer counts). Goals: each first
// screen within 150 ms and 1.5x one month; the save within 100 ms and 1.5x
// one month. Not part of the test suite; run by hand after a build:
//   scripts/isolated.sh node bench/cash_book.mjs [ROUNDS] [CPU_SLOWDOWN]
// One month and ten years are also measured with the page's CPU slowed
// down CPU_SLOWDOWN times (default 4; 1 for none), as on a mill's PC.
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { signIn } from '../tests/e2e/client-helpers.mjs';
import { addMoney, makeBooks } from './books.mjs';
import { timeSave } from './save_toast.mjs';
import { SLOWED_SIZES, columns, loopMs, measuredRate, openAppAt, slowdownArg } from './cpu_slowdown.mjs';

const ROUNDS = Number(process.argv[2] || 3);
const SLOWDOWN = slowdownArg(process.argv, 3);
const REPEATS = 5;
const SIZES = ['month', 'year', 'tenyears'];
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });
const YESTERDAY = new Date(Date.parse(TODAY + 'T00:00:00Z') - 86400000).toISOString().slice(0, 10);

// Code run in the page, timed to the layout that follows it.
const VIEWS = [
  ['cash book first screen', 'openPage("dashboard"); const t0 = performance.now(); openPage("cashbook"); void document.getElementById("content").getBoundingClientRect().height; return performance.now() - t0;'],
  ['first screen, figures made anew', 'openPage("dashboard"); booksVersion++; const t0 = performance.now(); openPage("cashbook"); void document.getElementById("content").getBoundingClientRect().height; return performance.now() - t0;'],
  ['change of day', `openPage("cashbook"); const t0 = performance.now(); chooseCashView("day", "${YESTERDAY}"); void document.getElementById("content").getBoundingClientRect().height; const ms = performance.now() - t0; chooseCashView("day", "${TODAY}"); return ms;`],
];

async function saveSale(page) {
  await page.evaluate(() => openPage('sales'));
  await page.click('#addSale');
  await page.fill('#modal [name="cft"]', '0.5');
  await page.fill('#modal [name="paid"]', '500');
  await page.selectOption('#modal [name="account"]', 'AC-W1');
  await page.fill('#modal [name="ref"]', 'TRXBENCH');
  // A sale into a wallet says where its money went after the word.
  return timeSave(page, { more: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const NAMES = [...VIEWS.map(([n]) => n), 'save a sale paid by bKash'];

const texts = {};
const counts = {};
for (const size of SIZES) {
  const doc = addMoney(makeBooks(size, TODAY), size);
  counts[size] = `${doc.moneyMoves.length} moves, ${doc.payments.filter((p) => p.method === 'cheque').length} cheques`;
  texts[size] = JSON.stringify(doc);
}
// A visit: one size at one CPU rate; the slowed visits take their turn in
// each round beside the others.
const visits = SIZES.map((size) => ({ size, rate: 1 }));
if (SLOWDOWN > 1) for (const size of SLOWED_SIZES) visits.push({ size, rate: SLOWDOWN });
const key = ({ size, rate }) => `${size}@${rate}`;
const figures = Object.fromEntries(visits.map((v) => [key(v), Object.fromEntries(NAMES.map((n) => [n, []]))]));
const loops = { 1: [], [SLOWDOWN]: [] };

const browser = await launchBrowser();
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (const visit of visits) {
      const { size, rate } = visit;
      const host = await startHost({ files: { 'state.json': texts[size] } });
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: ZONE });
      try {
        const page = await openAppAt(context, host.url, rate);
        await signIn(page);
        const put = figures[key(visit)];
        for (let i = 0; i < REPEATS; i++) {
          for (const [name, code] of VIEWS) put[name].push(await page.evaluate((code) => new Function(code)(), code));
        }
        for (let i = 0; i < 3; i++) put['save a sale paid by bKash'].push(await saveSale(page));
        if (page.errors.length) throw new Error(`${size}: ${page.errors[0].message}`);
        loops[rate].push(await loopMs(page));
      } finally {
        await context.close();
        await host.stop();
      }
      console.error(`round ${r + 1}: ${size}${rate > 1 ? `, CPU ${rate}x slower` : ''} (${(texts[size].length / 1e6).toFixed(1)} MB, ${counts[size]}) done`);
    }
  }
} finally {
  await browser.close();
}

console.log(`Medians of ${ROUNDS} rounds, ms; ratio = ten years / one month. Books end ${TODAY}.`);
console.log(`Books: ${SIZES.map((s) => `${s} ${(texts[s].length / 1e6).toFixed(1)} MB (${counts[s]})`).join('; ')}.`);
if (SLOWDOWN > 1) console.log(`CPU slowed ${SLOWDOWN}x (measured on a fixed loop in the slowed pages: ${measuredRate(loops, SLOWDOWN).toFixed(1)}x); the goal is judged at full speed.`);
console.log('');
const head = columns(SLOWDOWN);
console.log(`| figure | ${head.join(' | ')} | goal |`);
console.log(`|---|${head.map(() => '--:|').join('')}---|`);
for (const name of NAMES) {
  const [m, y, t] = SIZES.map((s) => median(figures[key({ size: s, rate: 1 })][name]));
  const save = name.startsWith('save');
  const limit = save ? 100 : 150;
  const met = t <= limit && t / m <= 1.5;
  let row = `| ${name} | ${m.toFixed(1)} | ${y.toFixed(1)} | ${t.toFixed(1)} | ${(t / m).toFixed(2)} |`;
  if (SLOWDOWN > 1) {
    const [sm, st] = SLOWED_SIZES.map((s) => median(figures[key({ size: s, rate: SLOWDOWN })][name]));
    row += ` ${sm.toFixed(1)} | ${st.toFixed(1)} | ${(st / sm).toFixed(2)} |`;
  }
  console.log(`${row} ${met ? 'met' : 'not met'} (≤ ${limit} ms, ≤ 1.5x) |`);
}
