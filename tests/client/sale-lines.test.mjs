// Timber by size and the sale of several lines, as plain functions of the
// books and the dialog's values: the sizes read from the item, each line's
// cft, rft and amount, the extras and discount, stock taken all or nothing,
// and cancel and edit giving everything back exactly.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { normalize } from '../../web/src/core/document.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { CSV_FILES, csvOf, saleLinesCSV } from '../../web/src/rules/exports.js';
import { applyProduct } from '../../web/src/rules/operations.js';
import { figureLine, itemSize, parseSize, sizeCft, sizeRft } from '../../web/src/rules/sizes.js';
import { applySale, editSale, saleSummary } from '../../web/src/rules/trade.js';

const copy = (v) => JSON.parse(JSON.stringify(v));

describe('sizes', () => {
  test('a size is read from the free text where it is written as one', () => {
    const cases = [
      ['২×৪×১০ ফুট', { thickness: 2, width: 4, lengthFt: 10, lengthIn: 0 }],
      ['1x6x8', { thickness: 1, width: 6, lengthFt: 8, lengthIn: 0 }],
      ['2" X 4" X 10\'6"', { thickness: 2, width: 4, lengthFt: 10, lengthIn: 6 }],
      ['১.৫ × ৩ × ১২ ফুট ৬ ইঞ্চি', { thickness: 1.5, width: 3, lengthFt: 12, lengthIn: 6 }],
      ['মিশ্র বান্ডিল', null],
      ['২×৪', null],
      ['0x4x10', null],
      ['', null],
    ];
    for (const [text, size] of cases) assert.deepEqual(parseSize(text), size, text);
  });

  test("an item's own size fields win over its text, and an item without either has none", () => {
    assert.deepEqual(itemSize({ size: '২×৪×১০ ফুট', thickness: 1, width: 6, lengthFt: 8 }), { thickness: 1, width: 6, lengthFt: 8, lengthIn: 0 });
    assert.deepEqual(itemSize({ size: '২×৪×১০ ফুট', thickness: 0 }), { thickness: 2, width: 4, lengthFt: 10, lengthIn: 0 });
    assert.equal(itemSize({ size: 'মিশ্র' }), null);
  });

  test("the item dialog keeps a size of its own only where the text does not already say it", () => {
    const cases = [
      // [size text, typed fields, kept fields]
      ['মিশ্র', { thickness: '2', width: '4', lengthFt: '10', lengthIn: '6' }, { thickness: 2, width: 4, lengthFt: 10, lengthIn: 6 }],
      ['২×৪×১০ ফুট', { thickness: '2', width: '4', lengthFt: '10', lengthIn: '' }, {}],
      ['২×৪×১০ ফুট', { thickness: '2', width: '4', lengthFt: '0', lengthIn: '120' }, {}],
      ['২×৪×১০ ফুট', { thickness: '1', width: '4', lengthFt: '10', lengthIn: '0' }, { thickness: 1, width: 4, lengthFt: 10, lengthIn: 0 }],
      ['', { thickness: '', width: '', lengthFt: '', lengthIn: '' }, {}],
      ['', {}, {}],
    ];
    for (const [size, typed, kept] of cases) {
      const doc = { products: [{ id: 'w1', name: 'x', size: 'old', thickness: 9, width: 9, lengthFt: 9, lengthIn: 0 }] };
      const item = applyProduct(doc, { name: 'x', size, pieces: '1', cft: '1', ...typed }, Object.keys(typed).length ? 'w1' : '');
      const got = Object.fromEntries(['thickness', 'width', 'lengthFt', 'lengthIn'].filter((k) => k in item).map((k) => [k, item[k]]));
      assert.deepEqual(got, kept, `${size} ${JSON.stringify(typed)}`);
    }
  });

  test('cft = L × W × T × pieces ÷ 144 and rft = L × pieces, each to two decimals', () => {
    const cases = [
      // [thickness, width, feet, inches, pieces, cft, rft]
      [2, 12, 6, 0, 1, 1, 6],
      [2, 6, 10, 0, 1, 0.83, 10],
      [2, 4, 10, 0, 20, 11.11, 200],
      [1, 6, 8, 0, 10, 3.33, 80],
      [2, 4, 10, 6, 3, 1.75, 31.5],
      [1.5, 3, 7, 4, 7, 1.6, 51.33],
    ];
    for (const [t, w, f, i, n, c, r] of cases) {
      const size = { thickness: t, width: w, lengthFt: f, lengthIn: i };
      assert.equal(sizeCft(size, n), c, `cft of ${n} × ${t}×${w}×${f}'${i}"`);
      assert.equal(sizeRft(size, n), r, `rft of ${n} × ${f}'${i}"`);
    }
  });

  test("a line's amount is its rounded quantity × the rate, to the poisha, by cft, rft or piece", () => {
    const sized = { size: '২×৪×১০ ফুট' };
    const bundle = { size: 'মিশ্র' };
    const cases = [
      [sized, { unit: 'cft', pieces: 20, rate: 2850 }, { cft: 11.11, rft: 200, amount: 31663.5 }],
      [sized, { unit: 'rft', pieces: 20, rate: 35.5 }, { cft: 11.11, rft: 200, amount: 7100 }],
      [sized, { unit: 'piece', pieces: 7, rate: 333.33 }, { cft: 3.89, rft: 70, amount: 2333.31 }],
      // the typed cft of a sized item gives way to its pieces
      [sized, { unit: 'cft', pieces: 1, cft: 9, rate: 1000 }, { cft: 0.56, rft: 10, amount: 560 }],
      // a bundle keeps the cft typed, rounded as printed
      [bundle, { unit: 'cft', pieces: 40, cft: '12.345', rate: 1000 }, { cft: 12.35, rft: 0, amount: 12350 }],
    ];
    for (const [item, typed, want] of cases) {
      const line = figureLine(item, typed);
      assert.deepEqual({ cft: line.cft, rft: line.rft, amount: line.amount }, want, JSON.stringify(typed));
    }
  });
});

const BOOKS = {
  version: 2,
  settings: {},
  customers: [{ id: 'c1', name: 'রহিম', totalBuy: 1000, due: 100, lastBuy: '2026-09-22' }],
  products: [
    { id: 'w1', name: 'সেগুন ২×৪', size: '২×৪×১০ ফুট', cft: 20, pieces: 40, saleRate: 2850 },
    { id: 'w2', name: 'গামারি ১×৬', size: '১×৬×৮ ফুট', cft: 3.4, pieces: 10, saleRate: 1450 },
    { id: 'w3', name: 'মিশ্র বান্ডিল', size: 'মিশ্র', cft: 30, pieces: 100, saleRate: 900 },
  ],
  sales: [],
  payments: [],
};

function books() {
  const b = copy(BOOKS);
  normalize(b);
  return b;
}

// The order of the issue: 20 pieces of 2×4×10 and 10 of 1×6×8, a bundle,
// with loading, the van's fare and a discount.
const ORDER = {
  date: '2026-10-01', customer: 'রহিম', product: 'সেগুন ২×৪', pieces: '20', cft: '0', rate: '2850', paid: '20000', unit: 'cft',
  lines: [
    { product: 'গামারি ১×৬', pieces: '10', rate: '1450', unit: 'cft' },
    { product: 'মিশ্র বান্ডিল', pieces: '15', cft: '4.5', rate: '900', unit: 'cft' },
  ],
  loading: '200', transport: '800', discount: '113.5',
};

describe('a sale of several lines', () => {
  test('takes every line from its item and fills the fields every list reads', () => {
    const b = books();
    const s = applySale(b, ORDER);
    // 11.11 × 2850 = 31663.50; 3.33 × 1450 = 4828.50; 4.5 × 900 = 4050
    assert.deepEqual(s.lines.map((l) => [l.productId, l.pieces, l.cft, l.amount]), [['w1', 20, 11.11, 31663.5], ['w2', 10, 3.33, 4828.5], ['w3', 15, 4.5, 4050]]);
    assert.deepEqual(
      { product: s.product, productId: s.productId, pieces: s.pieces, cft: s.cft, rate: s.rate, total: s.total, paid: s.paid, due: s.due, loading: s.loading, transport: s.transport, discount: s.discount },
      { product: 'সেগুন ২×৪ + গামারি ১×৬ + মিশ্র বান্ডিল', productId: 'w1', pieces: 45, cft: 18.94, rate: 2140.55, total: 41428.5, paid: 20000, due: 21428.5, loading: 200, transport: 800, discount: 113.5 }
    );
    assert.deepEqual(b.products.map((p) => [p.cft, p.pieces]), [[8.89, 20], [0.07, 0], [25.5, 85]]);
    assert.deepEqual([b.customers[0].totalBuy, b.customers[0].due, b.customers[0].lastBuy], [42428.5, 21528.5, '2026-10-01']);
  });

  test('is refused whole, naming the line, when one line lacks stock or is wrong', () => {
    const cases = [
      ['the second line beyond its item', { lines: [{ ...ORDER.lines[0], pieces: '11' }] }, 'স্টক পর্যাপ্ত নয়: লাইন ২ — “গামারি ১×৬”'],
      ['one item on two lines, together beyond it', { pieces: '30', lines: [{ product: 'সেগুন ২×৪', pieces: '11', rate: '1', unit: 'cft' }] }, 'স্টক পর্যাপ্ত নয়: লাইন ২ — “সেগুন ২×৪”'],
      ['a line without an item', { lines: [{ product: 'নেই', pieces: '1', rate: '1' }] }, 'লাইন ২: কাঠ/পণ্য বাছাই করুন'],
      ['a bundle by running foot', { lines: [{ product: 'মিশ্র বান্ডিল', pieces: '1', cft: '1', rate: '1', unit: 'rft' }] }, 'লাইন ২: সাইজ ছাড়া রানিং ফুটে বিক্রি করা যায় না'],
      ['a line of nothing', { lines: [{ product: 'মিশ্র বান্ডিল', pieces: '0', cft: '0', rate: '9' }] }, 'লাইন ২: সঠিক বিক্রয় তথ্য দিন'],
      ['a negative rate', { lines: [{ product: 'মিশ্র বান্ডিল', cft: '1', rate: '-9' }] }, 'লাইন ২: ঋণাত্মক সংখ্যা দেওয়া যাবে না'],
      ['a discount above lines and extras', { discount: '99999' }, 'ছাড় লাইন ও খরচের মোটের বেশি হতে পারে না'],
    ];
    for (const [what, change, message] of cases) {
      const b = books();
      const before = copy(b);
      assert.throws(() => applySale(b, { ...ORDER, ...change }), { message }, what);
      assert.deepEqual(copy(b), before, `${what}: nothing changed`);
    }
  });

  test('cancelled, it gives every line its stock and the customer his totals back exactly', () => {
    const b = books();
    const before = copy(b);
    const s = applySale(b, ORDER);
    cancelRecord(b, 'sales', s.id, '2026-10-02');
    const after = copy(b);
    after.sales = [];
    assert.deepEqual(after, before);
  });

  test('edited, the old lines come back before the new are taken; down to one line it is a one-item sale again', () => {
    const b = books();
    const s = applySale(b, ORDER);
    // all of w2's stock again, though the old sale holds most of it
    const edited = editSale(b, s.id, { ...ORDER, invoice: '', lines: [{ product: 'গামারি ১×৬', pieces: '10', rate: '1500', unit: 'cft' }], loading: '0', transport: '0', discount: '0' });
    assert.equal(edited.total, roundPoisha(31663.5 + 3.33 * 1500));
    assert.deepEqual(b.products.map((p) => [p.cft, p.pieces]), [[8.89, 20], [0.07, 0], [30, 100]]);
    const one = editSale(b, s.id, { date: '2026-10-01', customer: 'রহিম', product: 'সেগুন ২×৪', pieces: '2', cft: '1.5', rate: '2000', paid: '0', invoice: '' });
    assert.deepEqual(Object.keys(one).filter((k) => ['lines', 'loading', 'transport', 'discount'].includes(k)), []);
    assert.deepEqual(b.products.map((p) => [p.cft, p.pieces]), [[18.5, 38], [3.4, 10], [30, 100]]);
    assert.deepEqual([b.customers[0].totalBuy, b.customers[0].due], [4000, 3100]);
  });

  test('a sale of one item without extras is the record it always was', () => {
    const b = books();
    const s = applySale(b, { date: '2026-10-01', customer: 'রহিম', product: 'সেগুন ২×৪', pieces: '2', cft: '3', rate: '100', paid: '0', unit: 'cft', loading: '', transport: '0', discount: '' });
    assert.deepEqual(Object.keys(s).sort(), ['cft', 'customer', 'date', 'due', 'id', 'invoice', 'lastBuyBefore', 'paid', 'pieces', 'product', 'productId', 'rate', 'total']);
    assert.equal(s.cft, 3, 'the typed cft, as today');
  });

  test("the dialog's live line shows the rule's figures and names the short line", () => {
    const b = books();
    const f = saleSummary(b, ORDER, '');
    assert.deepEqual([f.many, f.total, f.due, f.problem, f.dueAfter], [true, 41428.5, 21428.5, '', 21528.5]);
    const short = saleSummary(b, { ...ORDER, lines: [{ ...ORDER.lines[0], pieces: '12' }] }, '');
    assert.equal(short.over, true);
  });
});

describe('the line CSV', () => {
  test('one row per line of each sale, a one-item sale as its one line, cancelled sales left out', () => {
    const b = books();
    applySale(b, ORDER);
    applySale(b, { date: '2026-10-02', customer: 'রহিম', product: 'মিশ্র বান্ডিল', pieces: '1', cft: '2', rate: '900', paid: '0' });
    const gone = applySale(b, { date: '2026-10-02', customer: 'রহিম', product: 'মিশ্র বান্ডিল', pieces: '1', cft: '1', rate: '900', paid: '0' });
    cancelRecord(b, 'sales', gone.id, '2026-10-02');
    const rows = saleLinesCSV(b.sales, null, b.products).slice(1).split('\n');
    assert.equal(rows[0], CSV_FILES.saleLines.columns.map(([h]) => `"${h}"`).join(','));
    assert.deepEqual(rows.slice(1), [
      '"INV-2026-102","2026-10-02","রহিম","1","মিশ্র বান্ডিল","মিশ্র","cft","1","2","0","900","1800"',
      '"INV-2026-101","2026-10-01","রহিম","1","সেগুন ২×৪","২×৪×১০ ফুট","cft","20","11.11","200","2850","31663.5"',
      '"INV-2026-101","2026-10-01","রহিম","2","গামারি ১×৬","১×৬×৮ ফুট","cft","10","3.33","80","1450","4828.5"',
      '"INV-2026-101","2026-10-01","রহিম","3","মিশ্র বান্ডিল","মিশ্র","cft","15","4.5","0","900","4050"',
    ].map((r) => r.replace(/INV-2026/g, `INV-${new Date().getFullYear()}`)));
    // The sales file keeps its one row per sale.
    assert.equal(csvOf('sales', b.sales, null).split('\n').length, 3);
  });
});

function roundPoisha(v) {
  return Math.round(v * 100) / 100;
}
