// A mill's office PC is several times slower than the machine these
// benchmarks run on, so the browser benchmarks also run the page with its
// CPU slowed down: Chromium's own throttling through the DevTools protocol
// (Emulation.setCPUThrottlingRate), which makes the page's renderer run
// `rate` times slower. The host is not slowed: it runs natively on the same
// machine either way.
//
// The rate is the benchmark's second argument (default 4; 1 leaves the
// slowed columns out). Each benchmark measures its one-month and ten-year
// books at that rate too, and reports the rate the page really ran at: a
// fixed loop timed in each measured page once its figures are taken, slowed
// against full speed, so a throttle that a navigation lost would show.
import { waitStarted } from '../tests/e2e/client-helpers.mjs';

export function slowdownArg(argv, index) {
  const rate = Number(argv[index] ?? 4);
  if (!(rate >= 1)) throw new Error(`CPU slow-down must be a number of at least 1, not ${argv[index]}`);
  return rate;
}

// The sizes measured slowed as well as at full speed.
export const SLOWED_SIZES = ['month', 'tenyears'];

// openApp of the tests, with the throttle set before the first navigation so
// that start-up is measured slowed as well.
export async function openAppAt(context, url, rate) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (rate > 1) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  }
  await page.goto(url);
  await waitStarted(page);
  return page;
}

// Milliseconds of one fixed piece of work in the page, the best of a few
// tries (the least disturbed by other work on the machine).
export async function loopMs(page) {
  return page.evaluate(() => {
    let best = Infinity;
    for (let k = 0; k < 5; k++) {
      const t0 = performance.now();
      let x = 0;
      for (let i = 0; i < 3e6; i++) x = (x + i * 7) % 1000003;
      const ms = performance.now() - t0;
      if (x < 0) throw new Error('unreachable');
      best = Math.min(best, ms);
    }
    return best;
  });
}

// The rate a slowed page really ran at: the fixed loop's median in the
// pages at `rate` over its median in the pages at full speed. `loops` maps a
// rate to the loop's times in the pages measured at that rate.
export function measuredRate(loops, rate) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return median(loops[rate]) / median(loops[1]);
}

// Column headers and cells of a table row at full speed and, when slowed,
// at `rate`: one month, one year, ten years, ratio; then one month, ten
// years and ratio slowed.
export function columns(rate) {
  const head = ['one month', 'one year', 'ten years', 'ratio'];
  if (rate > 1) head.push(`one month, CPU ${rate}x slower`, `ten years, CPU ${rate}x slower`, `ratio, CPU ${rate}x slower`);
  return head;
}
