// Dates on a page of ten thousand rows: fmtDate as built, against a formatter
// made on every call (what a page would pay without the shared formatter),
// in the same jsdom window. Run by hand after a build:
//   SAWMILL_SITE=build/native/site node bench/client_dates.mjs
import { loadApp } from '../tests/client/dom.mjs';

const ROWS = 10000;
const app = loadApp({ setup: (win) => (win.fetch = async () => ({ ok: true, headers: { get: () => 'application/json' }, json: async () => null, text: async () => 'null' })) });
await new Promise((r) => setTimeout(r, 50));

const time = (code) => {
  const best = [];
  for (let round = 0; round < 5; round++) {
    const t0 = performance.now();
    app.win.eval(code);
    best.push(performance.now() - t0);
  }
  return Math.min(...best);
};

const dates = `Array.from({ length: ${ROWS} }, (_, i) => "2026-" + String(1 + (i % 12)).padStart(2, "0") + "-" + String(1 + (i % 28)).padStart(2, "0"))`;
app.win.eval(`window.__dates = ${dates}`);
const shared = time('__dates.forEach((d) => fmtDate(d))');
const perCall = time('__dates.forEach((d) => new Intl.DateTimeFormat("bn-BD", { day: "2-digit", month: "short", year: "numeric" }).format(new Date(d)))');
console.log(`${ROWS} dates: fmtDate ${shared.toFixed(1)} ms, a formatter per call ${perCall.toFixed(1)} ms, ratio ${(perCall / shared).toFixed(1)}x`);
app.win.close();
