// A party statement in ten years of books, in Chromium against the real
// host: the time from opening a customer's statement (or choosing its
// period) to the page computed, drawn and laid out, against the goal of
// 150 ms, for a customer with 500 sales among the 24,000. Also the
// payments page with its list of who owes, and the dues an invoice reads.
// Not part of the test suite; run by hand after a build:
//   scripts/isolated.sh node bench/statement_page.mjs [ROUNDS]
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { freezeDay, openApp, signIn } from '../tests/e2e/client-helpers.mjs';
import { makeBooks } from './books.mjs';

const ROUNDS = Number(process.argv[2] || 15);
const GOAL_MS = 150;
const END = '2026-12-15';
const SALES = 500;

// A customer of the books is given sales taken from others, spread over the
// ten years, until he has 500, and the due they leave, so the statement is
// as long as a big dealer's.
const books = makeBooks('tenyears', END);
const big = books.customers[books.customers.length - 1];
const step = Math.floor(books.sales.length / SALES);
let added = 0;
for (let i = 0; books.sales.filter((s) => s.customer === big.name).length < SALES; i++) {
  const sale = books.sales[(i * step) % books.sales.length];
  if (sale.customer === big.name) continue;
  added += sale.total - sale.paid;
  sale.customer = big.name;
}
big.due = Math.round((big.due + added) * 100) / 100;
const own = books.sales.filter((s) => s.customer === big.name).length;

const browser = await launchBrowser();
const host = await startHost({ files: { 'state.json': JSON.stringify(books) } });
const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: 'Asia/Dhaka' });

async function timed(page, code, arg) {
  const times = [];
  for (let r = 0; r < ROUNDS; r++) {
    times.push(
      await page.evaluate(
        ({ code, arg }) => {
          const t0 = performance.now();
          new Function('arg', code)(arg);
          // Layout is part of drawing: read a size so it happens now.
          void document.getElementById('content').getBoundingClientRect().height;
          return performance.now() - t0;
        },
        { code, arg }
      )
    );
  }
  times.sort((a, b) => a - b);
  return { best: times[0], median: times[Math.floor(times.length / 2)] };
}

try {
  const page = await openApp(context, host.url);
  await signIn(page);
  await freezeDay(page, END);
  console.log(`ten years of books (${books.sales.length} sales, ${books.payments.length} payments, ${books.customers.length} customers); the customer has ${own} sales; ${ROUNDS} rounds, goal ${GOAL_MS} ms:`);
  const line = (name, { best, median }) =>
    console.log(`  ${name.padEnd(34)} best ${best.toFixed(1).padStart(6)} ms (${(best / GOAL_MS).toFixed(2)} of the goal), median ${median.toFixed(1).padStart(6)} ms`);
  let worst = 0;
  const cases = [
    ['statement opened (this month)', 'openStatement("customer", arg)'],
    ['statement, whole account', 'openStatement("customer", arg); statementView.choice.period = "all"; drawPage()'],
    ['statement, this year', 'openStatement("customer", arg); statementView.choice.period = "year"; drawPage()'],
    ['payments page with বাকি তাগাদা', 'openPage("payments")'],
  ];
  for (const [name, code] of cases) {
    const t = await timed(page, code, big.id);
    worst = Math.max(worst, t.best);
    line(name, t);
  }
  // The payments page's own ledger draws every payment; the list of who owes, alone:
  line('বাকি তাগাদা section alone', await timed(page, 'String(dueRemindersSection())'));
  const sale = books.sales.find((s) => s.customer === big.name);
  line('dues before and after an invoice', await timed(page, 'dueAroundSale(state, state.sales.find((s) => s.id === arg))', sale.id));
  console.log(`  slowest page at its best ${worst.toFixed(1)} ms: ${worst < GOAL_MS ? 'within' : 'OVER'} the goal`);
} finally {
  await context.close();
  await host.stop();
  await browser.close();
}
