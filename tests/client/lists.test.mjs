// Long lists without a browser: which rows a search and a period choose, the
// totals of the summary line against the same records summed by hand, and
// what the list draws, adds and keeps in jsdom.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

// A few sales of named customers; phones live only on the customers.
const DOC = {
  customers: [
    { name: 'রহিম মিয়া', phone: '01711223344' },
    { name: 'Karim Timber', phone: '01899887766' },
  ],
  suppliers: [{ name: 'বন বিভাগ', phone: '01555000111' }],
  workers: [{ name: 'সুমন আলী', phone: '01912000333' }],
};
const SALES = [
  { id: 'a', invoice: 'INV-2026-0105', date: '2026-12-02', customer: 'রহিম মিয়া', product: 'সেগুন ২×৪', total: 1000.1, paid: 400.05, due: 600.05, cft: 1.1 },
  { id: 'b', invoice: 'INV-2026-0104', date: '2026-11-30', customer: 'Karim Timber', product: 'মেহগনি', total: 2000.2, paid: 2000.2, due: 0, cft: 2.2 },
  { id: 'c', invoice: 'INV-2026-0103', date: '2026-11-01', customer: 'রহিম মিয়া', product: 'গামারি', total: 300, paid: 0, due: 300, cft: 0.3 },
  { id: 'd', invoice: 'INV-2026-0102', date: '2026-10-31', customer: 'Karim Timber', product: 'সেগুন ২×৪', total: 5000, paid: 0, due: 5000, cft: 5, cancelled: true },
  { id: 'e', invoice: 'INV-2026-0101', date: 'not a day', customer: 'অজানা', product: 'শাল', total: 7, paid: 7, due: 0, cft: 0.7 },
];

const chosen = (app, kind, rows, choice) =>
  app.json(`selectRows(${JSON.stringify(kind)}, ${JSON.stringify(rows)}, ${JSON.stringify(choice)}, "2026-12-15", ${JSON.stringify(DOC)}).map((r) => r.id)`);

test('the search finds records by the texts a person looks for', async () => {
  const app = await boot();
  try {
    const cases = [
      // query, ids found
      ['inv-2026-0105', ['a']],
      ['০১৭১১', ['a', 'c']], // the customer's phone, typed in Bengali digits
      ['01899 মেহগনি', ['b']], // every word must be found, in any of the texts
      ['  রহিম   মিয়া ', ['a', 'c']], // a name with spaces, typed loosely
      ['রহিম মি\u09AF\u09BCা', ['a', 'c']], // ya typed as ya and nukta
      ['KARIM', ['b', 'd']],
      ['সেগুন ২×৪', ['a', 'd']],
      ['2026-11', ['b', 'c']],
      // A day as the lists show it finds that day only, not every record
      // whose phone, amount or number holds its digits.
      ['০১ নভে', ['c']],
      ['১ নভে', ['c']],
      ['৩০ নভে, ২০২৬', ['b']],
      ['০২ ডিসে ২০২৫', []],
      ['01/11/2026', ['c']],
      ['2026-11-30', ['b']],
      ['০২ ডিসে রহিম', ['a']],
      ['০২ ডিসে karim', []],
      ['কেউ নেই', []],
      ['', ['a', 'b', 'c', 'd', 'e']],
    ];
    for (const [q, want] of cases) assert.deepEqual(chosen(app, 'sales', SALES, { q }), want, q);

    const others = [
      // kind, records, query, ids found
      ['payments', [{ id: 'p1', type: 'customer', party: 'রহিম মিয়া', note: '' }, { id: 'p2', type: 'supplier', party: 'বন বিভাগ', note: 'লগের বাকি' }], '০১৫৫৫', ['p2']],
      ['payments', [{ id: 'p1', type: 'worker', party: 'সুমন আলী', note: '' }, { id: 'p2', type: 'customer', party: 'রহিম মিয়া' }], '01912', ['p1']],
      ['wages', [{ id: 'g1', worker: 'সুমন আলী', note: '২ দিনের মজুরি' }, { id: 'g2', worker: 'রফিক', note: '' }], '2 দিনের', ['g1']],
      ['customers', DOC.customers.map((c, i) => ({ id: 'c' + i, ...c })), '৮৮৭৭', ['c1']],
      ['production', [{ id: 'b1', batch: 'BATCH-007', note: 'A grade' }, { id: 'b2', batch: 'BATCH-070' }], 'batch-007', ['b1']],
      ['expenses', [{ id: 'e1', category: 'পরিবহন', title: 'ট্রাক ভাড়া' }, { id: 'e2', category: 'অফিস', title: 'চা' }], 'ট্রাক', ['e1']],
    ];
    for (const [kind, rows, q, want] of others) assert.deepEqual(chosen(app, kind, rows, { q }), want, `${kind}: ${q}`);
  } finally {
    app.close();
  }
});

test('a period and a search choose together; a list without dates ignores the period', async () => {
  const app = await boot();
  try {
    assert.deepEqual(chosen(app, 'sales', SALES, { period: 'lastmonth' }), ['b', 'c']);
    assert.deepEqual(chosen(app, 'sales', SALES, { period: 'lastmonth', q: 'karim' }), ['b']);
    assert.deepEqual(chosen(app, 'sales', SALES, { period: 'custom', from: '2026-12-01', to: '2026-10-31' }), ['b', 'c', 'd']);
    assert.deepEqual(chosen(app, 'sales', SALES, { period: 'month' }), ['a']);
    const customers = DOC.customers.map((c, i) => ({ id: 'c' + i, ...c }));
    assert.deepEqual(chosen(app, 'customers', customers, { period: 'today' }), ['c0', 'c1']);
  } finally {
    app.close();
  }
});

test('summary totals leave cancelled records out and agree with sums by hand', async () => {
  const app = await boot();
  try {
    const totals = (kind, rows) => app.json(`listTotals(${JSON.stringify(kind)}, ${JSON.stringify(rows)})`);
    const counted = SALES.filter((s) => !s.cancelled);
    const hand = (key) => counted.reduce((t, s) => t + s[key], 0);
    assert.deepEqual(totals('sales', SALES), {
      count: 5,
      cancelled: 1,
      figures: [
        ['মোট', Math.round(hand('total') * 100) / 100, 'money'],
        ['পরিশোধ', Math.round(hand('paid') * 100) / 100, 'money'],
        ['বাকি', Math.round(hand('due') * 100) / 100, 'money'],
        ['পরিমাণ', Math.round(hand('cft') * 1000) / 1000, 'cft'],
      ],
    });
    // Rounded where it is summed: no binary noise reaches the line.
    assert.equal(totals('sales', SALES).figures[0][1], 3307.3);

    const batches = [
      { inputCft: 100, outputCft: 72 },
      { inputCft: 50, outputCft: 40 },
      { inputCft: 1000, outputCft: 1000, cancelled: true },
    ];
    assert.deepEqual(totals('production', batches).figures, [
      ['ইনপুট', 150, 'cft'],
      ['আউটপুট', 112, 'cft'],
      ['রিকভারি', 74.7, 'percent'],
    ]);
    assert.deepEqual(totals('production', []).figures[2], ['রিকভারি', 0, 'percent']);

    const payments = [
      { type: 'customer', amount: 500 },
      { type: 'supplier', amount: 200 },
      { type: 'worker', amount: 50 },
      { type: 'customer', amount: 1000, cancelled: true },
    ];
    assert.deepEqual(totals('payments', payments).figures, [
      ['আদায়', 500, 'money'],
      ['পরিশোধ', 250, 'money'],
    ]);
    const wages = [{ amount: 900, paid: 400, due: 500 }, { amount: '700', paid: null, due: 700 }];
    assert.deepEqual(totals('wages', wages).figures.map((f) => f[1]), [1600, 400, 1200]);
    assert.deepEqual(totals('expenses', [{ amount: 12.5 }, { amount: 'x' }]).figures, [['পরিমাণ', 12.5, 'money']]);
  } finally {
    app.close();
  }
});

// 250 sales on the page in jsdom, newest first.
const MANY = `(() => {
  const c = state.customers[0];
  state.sales = Array.from({ length: 250 }, (_, i) => ({ id: "m" + i, invoice: "INV-X-" + (1000 - i), date: "2026-09-22", customer: i % 2 ? c.name : "অন্য কেউ", product: "সেগুন", pieces: 1, cft: 1, rate: 10, total: 10, paid: 4, due: 6 }));
})()`;

test('a long list draws its first rows, adds more under them, and keeps the search box while typing', async () => {
  const app = await boot();
  try {
    const doc = app.doc;
    app.run(`${MANY}; openPage("sales")`);
    const rows = () => [...doc.querySelectorAll('#content tbody tr')];
    assert.equal(rows().length, 100);
    assert.equal(doc.querySelector('#listCount').textContent, '২৫০টির মধ্যে ১০০টি দেখানো হচ্ছে');
    const first = rows()[0];
    doc.querySelector('#listMore').click();
    assert.equal(rows().length, 200);
    assert.equal(rows()[0], first, 'the rows drawn before stay as they were');
    assert.equal(rows()[199].cells[0].textContent, 'INV-X-801');
    doc.querySelector('#listMore').click();
    assert.equal(rows().length, 250);
    assert.equal(doc.querySelector('#listMore'), null);
    assert.equal(doc.querySelector('#listCount').textContent, '২৫০টির মধ্যে ২৫০টি দেখানো হচ্ছে');

    const box = doc.querySelector('#listSearch');
    box.focus();
    box.value = 'অন্য';
    box.dispatchEvent(new app.win.Event('input', { bubbles: true }));
    assert.equal(doc.querySelector('#listSearch'), box, 'the box is not drawn again');
    assert.equal(doc.activeElement, box);
    assert.equal(rows().length, 100);
    assert.match(doc.querySelector('#listSummary').textContent, /১২৫টি/);
    assert.match(doc.querySelector('#listSummary').textContent, /বাকি ৭৫০ ৳/);

    // The choice stays while the owner looks at another page, and a save's
    // redraw keeps it too.
    app.run('openPage("customers"); openPage("sales")');
    assert.equal(doc.querySelector('#listSearch').value, 'অন্য');
    assert.equal(doc.querySelector('#listCount').textContent, '১২৫টির মধ্যে ১০০টি দেখানো হচ্ছে');

    // A customer renamed on the sales is found by the new name once the page
    // is drawn again: no search text outlives a change of the books. And a
    // renamed customer's phone finds its sales under the new name.
    await app.run('commitChange(() => state.sales.forEach((s) => { if (s.customer === "অন্য কেউ") s.customer = "নতুন নাম"; })).then(() => drawPage())');
    assert.equal(doc.querySelector('#listCount').textContent, '০টির মধ্যে ০টি দেখানো হচ্ছে');
    box.value = 'নতুন';
    doc.querySelector('#listSearch').value = 'নতুন';
    doc.querySelector('#listSearch').dispatchEvent(new app.win.Event('input', { bubbles: true }));
    assert.equal(rows().length, 100);

    // Searched once by the customer's old phone, then the phone changed: the
    // sales are found by the new number and no longer by the old one.
    const search = (q) => {
      const b = doc.querySelector('#listSearch');
      b.value = q;
      b.dispatchEvent(new app.win.Event('input', { bubbles: true }));
      return doc.querySelector('#listCount').textContent;
    };
    const phone = app.run('state.customers[0].phone');
    assert.equal(search(phone), '১২৫টির মধ্যে ১০০টি দেখানো হচ্ছে');
    await app.run('commitChange(() => { state.customers[0].phone = "01999000111"; }).then(() => drawPage())');
    assert.equal(search(phone), '০টির মধ্যে ০টি দেখানো হচ্ছে');
    assert.equal(search('০১৯৯৯০০০১১১'), '১২৫টির মধ্যে ১০০টি দেখানো হচ্ছে');
    assert.deepEqual(app.errors, []);
  } finally {
    app.close();
  }
});

test('a redraw keeps the rows that did not change and draws only the new or changed ones', async () => {
  const app = await boot();
  try {
    const doc = app.doc;
    app.run(`${MANY}; openPage("sales")`);
    const rows = () => [...doc.querySelectorAll('#content tbody tr')];
    const before = rows();
    const invoices = () => rows().map((r) => r.cells[0].textContent);

    // A new sale at the top: one row put in, the last of the page out.
    await app.run(`commitChange(() => { state.sales.unshift({ id: "n1", invoice: "INV-NEW", date: "2026-09-23", customer: "নতুন", product: "সেগুন", pieces: 1, cft: 1, rate: 10, total: 10, paid: 10, due: 0 }); }).then(() => drawPage())`);
    const after = rows();
    assert.equal(after.length, 100);
    assert.equal(after[0].cells[0].textContent, 'INV-NEW');
    assert.ok(after.slice(1).every((row, i) => row === before[i]), 'the rows drawn before are the same elements');
    assert.match(doc.querySelector('#listSummary').textContent, /২৫১টি/);

    // A changed sale gets a new row in its place; its neighbours stay.
    await app.run('commitChange(() => { state.sales[2].total = 999; }).then(() => drawPage())');
    const changed = rows();
    assert.notEqual(changed[2], after[2]);
    assert.equal(changed[1], after[1]);
    assert.equal(changed[3], after[3]);
    assert.match(changed[2].textContent, /৯৯৯/);

    // Narrowed by a search and widened again, the list reads as a full draw would.
    const search = (q) => {
      const b = doc.querySelector('#listSearch');
      b.value = q;
      b.dispatchEvent(new app.win.Event('input', { bubbles: true }));
    };
    const full = invoices();
    search('নতুন');
    assert.deepEqual(invoices(), ['INV-NEW']);
    search('');
    assert.deepEqual(invoices(), full);
    app.run('openPage("customers"); openPage("sales")');
    assert.deepEqual(invoices(), full);
    assert.deepEqual(app.errors, []);
  } finally {
    app.close();
  }
});
