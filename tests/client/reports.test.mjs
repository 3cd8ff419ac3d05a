// The reports page's rules in jsdom without drawing: the figures of a
// period and of the one before, the dues at a period's end, the twelve
// months of the chart, the ranked tables and the CSV files of the books.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';
import { makeBooks } from '../../bench/books.mjs';

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());

// Records on the days where a period's bounds are easily got wrong, each
// with its own power of ten so a sum tells which were counted. A cancelled
// record sits inside every period and must count in none.
const DAYS = [
  ['2025-12-31', 1],
  ['2026-01-01', 10],
  ['2026-02-28', 100],
  ['2026-03-01', 1000],
  ['2026-03-31', 10000],
];
function fixture() {
  const recs = (fn) => [...DAYS.map(([date, w], i) => ({ id: 'r' + i, date, ...fn(w) })), { id: 'x', date: '2026-03-15', cancelled: true, ...fn(100000) }];
  return {
    version: 2,
    settings: {},
    yards: [],
    products: [{ id: 'p1', name: 'সেগুন', buyRate: 0.5 }],
    customers: [{ id: 'c1', name: 'ক', due: 0 }],
    suppliers: [{ id: 'sp1', name: 'স', due: 0 }],
    workers: [{ id: 'wk1', name: 'শ', due: 0 }],
    sales: recs((w) => ({ customer: 'ক', productId: 'p1', product: 'সেগুন', cft: w, total: w, due: 0 })),
    logs: recs((w) => ({ supplier: 'স', cft: w, total: 2 * w, due: 0 })),
    expenses: recs((w) => ({ amount: 3 * w })),
    wages: recs((w) => ({ worker: 'শ', amount: 4 * w, due: 0 })),
    production: recs((w) => ({ inputCft: w, outputCft: w / 2, wasteCft: w / 4 })),
    payments: [],
  };
}

const data = (doc, range, todayText = '2026-03-15') =>
  app.json(`reportData(${JSON.stringify(doc)}, ${JSON.stringify(range)}, ${JSON.stringify(todayText)})`);
const range = (kind, todayText, from = '', to = '') => app.json(`periodRange(${JSON.stringify(kind)}, ${JSON.stringify(todayText)}, ${JSON.stringify(from)}, ${JSON.stringify(to)})`);

describe('figures of a period', () => {
  test('each collection counts the records of the period and no cancelled one', () => {
    const doc = fixture();
    const cases = [
      // period, today, from, to, weights summed now and their count, weights summed in the period before (null: none)
      // A period in progress is compared with the same days of the one
      // before: 1–15 February, 1 December, 1 January–1 June 2025.
      ['month', '2026-03-15', '', '', 11000, 2, 0],
      ['lastmonth', '2026-01-20', '', '', 1, 1, 0],
      ['month', '2026-01-01', '', '', 10, 1, 0],
      ['year', '2026-06-01', '', '', 11110, 4, 0],
      // Over, a month is compared with the whole month before.
      ['lastmonth', '2026-04-02', '', '', 11000, 2, 100],
      ['custom', '2026-06-01', '2026-01-01', '2025-12-31', 11, 2, 0],
      ['custom', '2026-06-01', '2026-02-28', '2026-03-01', 1100, 2, 0],
      ['all', '2026-06-01', '', '', 11111, 5, null],
    ];
    for (const [kind, todayText, from, to, w, count, wBefore] of cases) {
      const what = `${kind} ${todayText} ${from}..${to}`;
      const d = data(doc, range(kind, todayText, from, to), todayText);
      assert.deepEqual(
        [d.figures.sales, d.figures.salesCount, d.figures.logs, d.figures.logCount, d.figures.expenses, d.figures.wages, d.figures.cost, d.figures.input, d.figures.output, d.figures.waste, d.figures.batches],
        [w, count, 2 * w, count, 3 * w, 4 * w, 7 * w, w, w / 2, w / 4, count],
        what
      );
      // Sales less all purchases, expenses and wages; and less the timber
      // sold at its buy rate instead of the purchases.
      assert.equal(d.figures.result, w - 2 * w - 7 * w, what);
      assert.equal(d.figures.soldCost, w / 2, what);
      assert.equal(d.figures.margin, w - w / 2 - 7 * w, what);
      assert.equal(d.previous && d.previous.sales, wBefore, what);
    }
  });

  test('a sale whose item is gone is costed by name, else at its own amount', () => {
    const doc = fixture();
    doc.sales = [
      { date: '2026-03-02', productId: 'gone', product: 'সেগুন', cft: 10, total: 100 },
      { date: '2026-03-02', productId: 'gone', product: 'নেই', cft: 10, total: 300 },
    ];
    const f = data(doc, range('month', '2026-03-15')).figures;
    assert.deepEqual([f.soldCost, f.unpricedSales, f.margin], [5 + 300, 1, 400 - 305 - 33000 - 44000]);
  });

  test('dues are the balances at the end of the period', () => {
    const doc = fixture();
    doc.customers[0].due = 500;
    doc.suppliers[0].due = 1000;
    doc.workers[0].due = 70;
    doc.sales = [
      { date: '2026-03-10', customer: 'ক', total: 900, due: 300 },
      { date: '2026-04-02', customer: 'ক', total: 900, due: 200 },
      { date: '2026-04-03', customer: 'ক', total: 900, due: 999, cancelled: true },
    ];
    doc.logs = [{ date: '2026-04-05', supplier: 'স', total: 5000, due: 400 }];
    doc.wages = [{ date: '2026-04-01', worker: 'শ', amount: 50, due: 50 }];
    doc.payments = [
      { type: 'customer', party: 'ক', date: '2026-04-09', amount: 100 },
      { type: 'supplier', party: 'স', date: '2026-03-20', amount: 250 },
      { type: 'worker', party: 'শ', date: '2026-04-01', amount: 30 },
    ];
    const dues = (f) => [f.customerDue, f.supplierDue, f.workerDue];
    const march = data(doc, range('month', '2026-03-15'));
    assert.deepEqual(dues(march.figures), [500 - 200 + 100, 1000 - 400, 70 - 50 + 30]);
    // At the end of February the March sale's due and the March payment undo too.
    assert.deepEqual(dues(march.previous), [500 - 200 + 100 - 300, 1000 - 400 + 250, 70 - 50 + 30]);
    assert.deepEqual(dues(data(doc, range('all', '2026-03-15')).figures), [500, 1000, 70]);
  });
});

test('the change against the period before', () => {
  const cases = [
    // now, before, text
    [500, 0, ''],
    [0, 0, ''],
    [75, 100, '▼ ২৫%'],
    [112, 100, '▲ ১২%'],
    [-50, -100, '▲ ৫০%'],
    [-150, -100, '▼ ৫০%'],
    [77.5, 100, '▼ ২৩%'],
    [100.2, 100, '= ০%'],
    [2500, 10, '▲ ২৪,৯০০%'],
  ];
  for (const [now, was, text] of cases) assert.equal(app.run(`changeText(changePercent(${now}, ${was}))`), text, `${was} -> ${now}`);
});

describe('the chart', () => {
  test('twelve months for each kind of period', () => {
    const cases = [
      ['month', '2026-03-15', '', '', '2026-01', '2026-12'],
      ['week', '2026-12-15', '', '', '2026-01', '2026-12'],
      // A week across the new year: the twelve months up to its end hold both its parts.
      ['week', '2026-12-30', '', '', '2026-02', '2027-01'],
      ['year', '2026-03-15', '', '', '2026-01', '2026-12'],
      ['fyear', '2026-03-15', '', '', '2025-07', '2026-06'],
      ['all', '2026-03-15', '', '', '2025-04', '2026-03'],
      ['custom', '2026-03-15', '2025-11-10', '2026-02-03', '2025-03', '2026-02'],
      ['custom', '2026-03-15', '2025-11-10', '', '2025-04', '2026-03'],
    ];
    for (const [kind, todayText, from, to, first, last] of cases) {
      const keys = app.json(`chartMonthKeys(periodRange(${JSON.stringify(kind)}, ${JSON.stringify(todayText)}, ${JSON.stringify(from)}, ${JSON.stringify(to)}), ${JSON.stringify(todayText)})`);
      assert.equal(keys.length, 12, kind);
      assert.deepEqual([keys[0], keys[11]], [first, last], `${kind} ${from}..${to}`);
      assert.equal(new Set(keys).size, 12);
    }
  });

  test("a year's twelve months add up to the year's figures", () => {
    const books = makeBooks('year', '2026-12-15');
    for (const [kind, todayText] of [['year', '2026-12-15'], ['fyear', '2026-12-15']]) {
      const d = data(books, range(kind, todayText), todayText);
      const total = (k) => Math.round(d.months.reduce((t, m) => t + m[k], 0) * 100) / 100;
      assert.ok(d.figures.sales > 0, kind);
      assert.equal(total('sales'), d.figures.sales, kind);
      assert.equal(total('logs'), d.figures.logs, kind);
      assert.equal(total('cost'), d.figures.cost, kind);
      assert.equal(total('result'), d.figures.result, kind);
    }
  });

  test('records older than every window a period reads change none of its figures', () => {
    // Ten years of books, and the same books with everything dated before
    // the last two years cut away: any period within them reports alike.
    const books = makeBooks('tenyears', '2026-12-15');
    const recent = JSON.parse(JSON.stringify(books));
    for (const key of ['sales', 'logs', 'expenses', 'wages', 'production', 'payments']) recent[key] = recent[key].filter((r) => r.date >= '2024-12-01');
    for (const [kind, todayText] of [['month', '2026-12-15'], ['lastmonth', '2026-12-15'], ['week', '2026-12-15'], ['year', '2026-12-15'], ['fyear', '2026-12-15'], ['month', '2026-01-10']]) {
      const r = range(kind, todayText);
      assert.deepEqual(data(books, r, todayText), data(recent, r, todayText), `${kind} ${todayText}`);
    }
  });

  test('the axis covers every bar and a loss below zero', () => {
    for (const [low, high] of [[0, 0], [0, 148450], [-866850, 975000], [-5, 3]]) {
      const ticks = app.json(`axisTicks(${low}, ${high})`);
      assert.ok(ticks[0] <= low && ticks[ticks.length - 1] >= high && ticks.includes(0), `${low}..${high}: ${ticks}`);
      assert.ok(ticks.length >= 2 && ticks.length <= 7, `${low}..${high}: ${ticks}`);
    }
  });
});

test('ranked tables: the largest first, ties by name, the rest in one row, totals of all', () => {
  const doc = fixture();
  const names = ['ঝ', 'ক', 'খ', 'গ', 'ঘ', 'ঙ', 'চ', 'ছ', 'জ', 'ঞ', 'ট', 'ঠ'];
  doc.customers = names.map((name, i) => ({ id: 'c' + i, name, due: i }));
  // ঝ and ক tie at the top; the last two are the rest.
  doc.sales = names.map((name, i) => ({ date: '2026-03-05', customer: name, productId: 'p1', product: 'সেগুন', cft: 1, pieces: 1, total: i < 2 ? 500 : 100 - i }));
  doc.sales.push({ date: '2026-03-06', customer: 'ক', productId: 'p1', cft: 1, total: 0 }, { date: '2026-03-07', customer: 'ক', cft: 1, total: 1e6, cancelled: true });
  const d = data(doc, range('month', '2026-03-15'));
  const c = d.customers;
  assert.deepEqual(c.rows.map((r) => r.name), ['ক', 'ঝ', 'খ', 'গ', 'ঘ', 'ঙ', 'চ', 'ছ', 'জ', 'ঞ']);
  assert.deepEqual([c.rows[0].sales, c.rows[0].cft, c.rows[0].amount, c.rows[0].due], [2, 2, 500, 1]);
  assert.deepEqual([c.rest.count, c.rest.amount, c.size], [2, 90 + 89, 12]);
  assert.equal(c.total.amount, d.figures.sales);
  assert.equal(c.total.due, names.reduce((t, _, i) => t + i, 0));
  // One item, the sales summed; suppliers by purchase amount.
  assert.deepEqual(d.items.rows.map((r) => [r.name, r.cft, r.pieces]), [['সেগুন', 13, 12]]);
  assert.deepEqual(d.suppliers.rows.map((r) => [r.name, r.amount, r.lots]), [['স', 22000, 2]]);
});

describe('CSV files of the books', () => {
  const HEADERS = {
    sales: '"Invoice","Date","Customer","Product","Pieces","CFT","Rate","Total","Paid","Due"',
    logs: '"Challan","Date","Supplier","Wood","Source","Logs","CFT","Rate","Total","Paid","Due","Vehicle"',
    expenses: '"Date","Category","Title","Amount","Note"',
    wages: '"Date","Worker","Days","Amount","Paid","Due","Note"',
    payments: '"Date","Type","Party","Amount","Note"',
  };
  const RECORD = { invoice: '=1+1', customer: '@SUM(A1)', supplier: '+x', product: 'কাঠ', wood: '-3', category: '=c', title: 't "q"', worker: '=w', party: '=p', type: 'customer', note: '\tn', total: 12.5, amount: 1e21, due: -5 };
  const csv = (kind, list, r) => app.run(`csvOf(${JSON.stringify(kind)}, ${JSON.stringify(list)}, ${JSON.stringify(r)})`);

  test('each file: the period only, no cancelled record, formulas defused', () => {
    const march = range('month', '2026-03-15');
    for (const kind of Object.keys(HEADERS)) {
      const list = [
        { ...RECORD, date: '2026-03-31' },
        { ...RECORD, date: '2026-04-01' },
        { ...RECORD, date: '2026-03-02', cancelled: true },
        { ...RECORD, date: '' },
      ];
      const text = csv(kind, list, march);
      assert.ok(text.startsWith('\uFEFF' + HEADERS[kind] + '\n'), kind);
      const lines = text.slice(1).split('\n');
      assert.equal(lines.length, 2, kind);
      assert.ok(lines[1].includes('"2026-03-31"'), kind);
      // Only a number may start with a sign.
      for (const field of lines[1].match(/"(?:[^"]|"")*"/g)) if (field !== '"-5"') assert.doesNotMatch(field, /^"[=+\-@\t\r]/, `${kind}: ${field}`);
      // The whole books take the undated record too, still not the cancelled one.
      assert.equal(csv(kind, list, range('all', '2026-03-15')).split('\n').length, 4, kind);
      // An empty period is the header alone.
      assert.equal(csv(kind, list, range('month', '2026-06-15')), '\uFEFF' + HEADERS[kind], kind);
    }
    assert.match(csv('payments', [{ ...RECORD, date: '2026-03-31' }], march), /^\uFEFF.*\n"2026-03-31","customer","'=p","1000000000000000000000","'\tn"$/s);
    assert.match(csv('expenses', [{ ...RECORD, date: '2026-03-31' }], march), /,"t ""q""",/);
  });

  test('file names carry the period', () => {
    const cases = [
      ['sales', ['all', '2026-03-15'], 'sawmill-sales.csv'],
      ['logs', ['month', '2026-03-15'], 'sawmill-log-purchases-2026-03-01_2026-03-31.csv'],
      ['wages', ['today', '2026-03-15'], 'sawmill-wages-2026-03-15.csv'],
      ['payments', ['custom', '2026-03-15', '2026-01-05', ''], 'sawmill-payments-2026-01-05_today.csv'],
    ];
    for (const [kind, args, name] of cases) assert.equal(app.run(`csvFileName(${JSON.stringify(kind)}, ${JSON.stringify(range(...args))})`), name);
  });
});

test('the page follows the chosen period', async () => {
  app.run('state = seed(); reportChoice = { period: "all", from: "", to: "" }; openPage("reports")');
  const doc = app.doc;
  const choose = (id, value) => {
    const el = doc.getElementById(id);
    el.value = value;
    el.dispatchEvent(new app.win.Event('change', { bubbles: true }));
  };
  const values = () => [...doc.querySelectorAll('#content .card.stat .value')].map((e) => e.textContent);
  const subs = () => [...doc.querySelectorAll('#content .card.stat .sub')].map((e) => e.textContent);
  assert.deepEqual(values(), ['১,৪৮,৪৫০ ৳', '৯,৭৫,০০০ ৳', '৪০,৩০০ ৳']);
  assert.equal(doc.querySelectorAll('[data-change]').length, 0, 'no comparison for the whole books');
  choose('reportPeriod', 'custom');
  assert.equal(doc.querySelector('.period-custom').hidden, false);
  choose('reportFrom', '2026-09-23');
  choose('reportTo', '2026-09-23');
  // Dates redraw once typing pauses.
  assert.deepEqual(values(), ['১,৪৮,৪৫০ ৳', '৯,৭৫,০০০ ৳', '৪০,৩০০ ৳']);
  await new Promise((resolve) => setTimeout(resolve, 800));
  // The 23rd against the 22nd: one sale of 42,750 against two of 105,700.
  assert.deepEqual(values(), ['৪২,৭৫০ ৳', '২,৪৮,০০০ ৳', '৮০০ ৳']);
  assert.deepEqual(subs(), ['চালান ১ ▼ ৬০%', 'লট ১ ▼ ২৩%', 'অপারেশন খরচ ▼ ৯৫%']);
  // A loss is never a green bar: the day's purchases make a loss of the
  // estimated result while the timber sold that day made a margin.
  assert.deepEqual([...doc.querySelectorAll('.result-bar')].map((b) => [b.className, b.querySelector('span').textContent]), [
    ['result-bar loss', 'আনুমানিক ফলাফল: -২,০৬,০৫০ ৳ (লোকসান)'],
    ['result-bar gain', 'বিক্রীত কাঠে লাভ: ৯,৩২৫ ৳'],
  ]);
  assert.equal(doc.getElementById('reportTo').value, '2026-09-23');
  assert.equal(doc.activeElement.id, 'reportTo');
  // A month's bars and its figures on a tap.
  assert.equal(doc.querySelectorAll('[data-chart-month]').length, 12);
  doc.querySelector('[data-chart-month="8"] rect.chart-sales').dispatchEvent(new app.win.MouseEvent('click', { bubbles: true }));
  assert.equal(doc.getElementById('chartInfo').textContent, 'সেপ্টেম্বর ২০২৬: বিক্রয় ১,৪৮,৪৫০ ৳ • লগ ক্রয় ৯,৭৫,০০০ ৳ • খরচ + মজুরি ৪০,৩০০ ৳ • ফলাফল -৮,৬৬,৮৫০ ৳');
  assert.ok(doc.querySelector('[data-chart-month="8"]').classList.contains('picked'));
  assert.deepEqual(app.errors, []);
  app.run('reportChoice = { period: "all", from: "", to: "" }');
});

test('the figures kept for the page are made anew after each change of the books', async () => {
  const own = await boot();
  try {
    own.run('reportChoice = { period: "all", from: "", to: "" }; openPage("reports")');
    const sales = () => own.doc.querySelector('#content .card.stat .value').textContent;
    const first = sales();
    const books = own.run('state');
    await own.run('commitChange(() => { state.sales.push({ id: "s9", date: "2026-09-24", customer: "ক", total: 1000, cft: 1 }); }).then(() => drawPage())');
    assert.equal(own.run('state'), books, 'the same books, changed in place');
    assert.notEqual(sales(), first);
    assert.equal(sales(), own.run('money(reportFigures(state).sales)'));
    assert.deepEqual(own.errors, []);
  } finally {
    own.close();
  }
});
