// What a sale of several sizes and a job of sawing for hire cost as the
// books grow, in Chromium against the real host: the save of a five-line
// sale and of a hire job through their dialogs (press of the save button to
// the frame after the saved toast, which comes once the host has flushed
// the change), and the sales page's first screen with many-line sales in
// the books (the menu's call to the frame drawn after it). One month, one
// year and ten years of a busy mill (bench/books.mjs with addLinesAndHire),
// each at the machine's speed and with the CPU slowed 4x (Chromium's own
// throttling), the sizes taken in turn each round. Goals, as for the long
// books: ten years within 1.5x of one month, a save under 100 ms and the
// first screen under 200 ms at full speed. Not part of the test suite:
//   scripts/isolated.sh node bench/sale_lines.mjs [ROUNDS]
import { startHost, launchBrowser } from '../tests/e2e/harness.mjs';
import { openApp, signIn } from '../tests/e2e/client-helpers.mjs';
import { addLinesAndHire, makeBooks } from './books.mjs';
import { timeSave } from './save_toast.mjs';

const ROUNDS = Number(process.argv[2] || 3);
const SIZES = ['month', 'year', 'tenyears'];
const SLOWDOWNS = [1, 4];
const ZONE = 'Asia/Dhaka';
const TODAY = new Date().toLocaleDateString('en-CA', { timeZone: ZONE });

const KINDS = [
  {
    name: 'save a five-line sale',
    async run(page) {
      await page.evaluate(() => openPage('sales'));
      await page.click('#addSale');
      await page.fill('#modal [name="pieces"]', '1');
      await page.fill('#modal [name="cft"]', '0.5');
      for (let i = 0; i < 4; i++) {
        await page.click('#addSaleLine');
        const row = '#saleLines [data-sale-line]:last-child';
        await page.fill(`${row} [name="line-pieces"]`, '1');
      }
      return timeSave(page);
    },
  },
  {
    name: 'save a hire job',
    async run(page) {
      await page.evaluate(() => openPage('hire'));
      await page.click('#addHire');
      await page.fill('#modal [name="cft"]', '20');
      return timeSave(page);
    },
  },
  {
    name: "the sales page's first screen",
    async run(page) {
      await page.evaluate(() => openPage('dashboard'));
      return page.evaluate(async () => {
        const t0 = performance.now();
        openPage('sales');
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        if (!document.querySelector('#content tbody tr')) throw new Error('no rows drawn');
        return performance.now() - t0;
      });
    },
  },
];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const texts = {};
for (const size of SIZES) texts[size] = JSON.stringify(addLinesAndHire(makeBooks(size, TODAY), size));

const figures = {};
for (const rate of SLOWDOWNS) for (const size of SIZES) figures[rate + size] = Object.fromEntries(KINDS.map((k) => [k.name, []]));

const browser = await launchBrowser();
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (const size of SIZES) {
      const host = await startHost({ files: { 'state.json': texts[size] } });
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: ZONE });
      try {
        const page = await openApp(context, host.url);
        await signIn(page);
        const cdp = await context.newCDPSession(page);
        for (const rate of SLOWDOWNS) {
          await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          for (const kind of KINDS) figures[rate + size][kind.name].push(await kind.run(page));
        }
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
        if (page.errors.length) throw new Error(`${size}: ${page.errors[0].message}`);
      } finally {
        await context.close();
        await host.stop();
      }
      console.error(`round ${r + 1}: ${size} (${(texts[size].length / 1e6).toFixed(1)} MB) done`);
    }
  }
} finally {
  await browser.close();
}

console.log(`Median of ${ROUNDS} rounds, ms; ratio = ten years / one month. Books end ${TODAY}: ${SIZES.map((s) => `${s} ${(texts[s].length / 1e6).toFixed(1)} MB`).join(', ')}.\n`);
console.log('| figure | CPU | one month | one year | ten years | ratio | goal |');
console.log('|---|--:|--:|--:|--:|--:|---|');
for (const kind of KINDS) {
  for (const rate of SLOWDOWNS) {
    const [m, y, t] = SIZES.map((s) => median(figures[rate + s][kind.name]));
    const limit = kind.name.startsWith('save') ? 100 : 200;
    const goal = rate === 1 ? `${t / m <= 1.5 && t < limit ? 'met' : 'not met'} (≤ 1.5x, < ${limit} ms)` : `${t / m <= 1.5 ? 'met' : 'not met'} (≤ 1.5x)`;
    console.log(`| ${kind.name} | ${rate}x slower | ${m.toFixed(0)} | ${y.toFixed(0)} | ${t.toFixed(0)} | ${(t / m).toFixed(2)} | ${goal} |`);
  }
}
