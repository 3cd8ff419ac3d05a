// The trade rules as plain functions of the books and a form's values,
// imported from the client's modules: sales, invoice numbers, the sales
// CSV, payments and the party dialogs' saves. Each runs on its own copy of
// a small document; the dialogs and the invoice are tested in the page
// (trade.test.mjs).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { normalize } from '../../web/src/core/document.js';
import { salesCSV } from '../../web/src/rules/exports.js';
import { applyCustomer, applyPayment, applySupplier } from '../../web/src/rules/people.js';
import { applySale } from '../../web/src/rules/trade.js';
import { BAD_AMOUNT, BAD_SALE, NEGATIVE, NO_STOCK, TRADE_BOOKS as DOC, copy, freezeClock } from './rule-fixtures.mjs';

let books;
function load(doc = DOC) {
  books = copy(doc);
  normalize(books);
}
// Runs a rule on the books; a refusal comes back as { error }.
function attempt(rule) {
  try {
    const r = rule(books);
    return { result: r === undefined ? null : copy(r) };
  } catch (e) {
    return { error: e.message };
  }
}
const doc = () => copy(books);
const sale = (values) => attempt((b) => applySale(b, { date: '2026-10-01', customer: 'রহিম', product: 'সেগুন', pieces: '0', cft: '0', rate: '100', paid: '0', ...values }));


describe('a sale', () => {
  test('refusals leave the document as it was', () => {
    const cases = [
      ['no such customer', { customer: 'নেই' }, BAD_SALE],
      ['no such item', { product: 'নেই' }, BAD_SALE],
      ['volume 0 with pieces', { pieces: '2', cft: '0' }, BAD_SALE],
      ['volume left empty', { cft: '' }, BAD_SALE],
      ['volume above the stock', { cft: '10.001' }, NO_STOCK],
      ['pieces above the stock, volume fits', { cft: '1', pieces: '6' }, NO_STOCK],
      ['negative pieces', { cft: '1', pieces: '-1' }, NEGATIVE],
      ['negative volume', { cft: '-1' }, NEGATIVE],
      ['negative rate', { cft: '1', rate: '-100' }, NEGATIVE],
      ['negative cash', { cft: '1', paid: '-5' }, NEGATIVE],
    ];
    for (const [what, values, message] of cases) {
      load();
      const before = doc();
      assert.deepEqual(sale(values), { error: message }, what);
      assert.deepEqual(doc(), before, what);
    }
  });

  test('what a sale records and changes', () => {
    // [what, entries, sale fields, customer c1 after, item w1 after]
    const cases = [
      ['whole stock, equal values pass', { cft: '10', pieces: '5', rate: '2850', paid: '28500' },
        { cft: 10, pieces: 5, total: 28500, paid: 28500, due: 0 }, { totalBuy: 29500, due: 100 }, { cft: 0, pieces: 0 }],
      ['part paid', { cft: '2.5', pieces: '1', rate: '2850', paid: '5000' },
        { total: 7125, paid: 5000, due: 2125 }, { totalBuy: 8125, due: 2225 }, { cft: 7.5, pieces: 4 }],
      ['0 pieces with a volume', { cft: '1', pieces: '0' },
        { pieces: 0, total: 100, due: 100 }, { totalBuy: 1100, due: 200 }, { cft: 9, pieces: 5 }],
      ['cash above the total is cut to it', { cft: '1', paid: '500' },
        { total: 100, paid: 100, due: 0 }, { totalBuy: 1100, due: 100 }, { cft: 9 }],
      ['rate 0 still records the sale', { cft: '1', rate: '0', paid: '50' },
        { total: 0, paid: 0, due: 0 }, { totalBuy: 1000, due: 100 }, { cft: 9 }],
      ['no floating-point noise: 1.15 at 100', { cft: '1.15', rate: '100' },
        { total: 115, due: 115 }, { totalBuy: 1115, due: 215 }, { cft: 8.85 }],
      ['an earlier date moves the last purchase back', { cft: '1', date: '2025-01-05' },
        { date: '2025-01-05', total: 100, due: 100 }, { lastBuy: '2025-01-05' }, {}],
    ];
    for (const [what, values, fields, customer, item] of cases) {
      load();
      assert.equal(sale(values).error, undefined, what);
      const d = doc();
      assert.equal(d.sales.length, 1, what);
      const s = d.sales[0];
      assert.match(s.id, /^S-[0-9a-z]+-[0-9a-z]{1,5}$/, what);
      assert.deepEqual({ ...s, id: undefined }, {
        id: undefined, invoice: `INV-${new Date().getFullYear()}-101`, date: '2026-10-01', customer: 'রহিম', productId: 'w1', product: 'সেগুন',
        pieces: 0, cft: 0, rate: 100, total: 0, paid: 0, due: 0, lastBuyBefore: '2026-09-22',
        ...Object.fromEntries(Object.entries(values).map(([k, v]) => [k, k === 'date' ? v : Number(v)])),
        ...fields,
      }, what);
      assert.deepEqual({ ...d.customers[0], ...customer }, d.customers[0], `${what}: customer`);
      assert.equal(d.customers[0].lastBuy, customer.lastBuy ?? '2026-10-01', what);
      assert.deepEqual({ ...d.products[0], ...item }, d.products[0], `${what}: item`);
      assert.deepEqual(d.customers.slice(1), DOC.customers.slice(1), `${what}: only the first of two namesakes is charged`);
    }
  });

  test('stock and dues carry no floating-point noise from earlier sales', () => {
    load();
    assert.equal(sale({ product: 'মেহগনি', cft: '0.2', pieces: '1' }).error, undefined);
    assert.equal(doc().products[1].cft, 99.9, '100.1 − 0.2');
    assert.equal(sale({ product: 'মেহগনি', cft: '99.9', pieces: '49' }).error, undefined, 'the whole rest of the stock');
    assert.deepEqual([doc().products[1].cft, doc().products[1].pieces], [0, 0]);

    // A customer whose figures carry a tenth and a fifth.
    assert.equal(sale({ customer: 'করিম ', cft: '1', rate: '0.1' }).error, undefined);
    assert.deepEqual([doc().customers[2].totalBuy, doc().customers[2].due], [0.2, 0.3]);
  });

  test('a name saved with stray spaces is found by the text its list option submits', () => {
    load();
    assert.equal(sale({ customer: 'করিম', cft: '1' }).error, undefined);
    assert.equal(doc().sales[0].customer, 'করিম ', 'the stored name is the record\'s own');
    assert.equal(doc().customers[2].due, 100.2);
  });
});

describe('invoice numbers', () => {
  test('follow the count, skip numbers in use, and take the year of saving', () => {
    const thaw = freezeClock('2027-01-01T10:00:00');
    try {
      const numbers = (invoices) => {
        load({ ...DOC, sales: invoices.map((invoice, i) => ({ id: 's' + i, invoice })) });
        sale({ cft: '1', date: '2026-12-31' });
        return doc().sales[0].invoice;
      };
      assert.equal(numbers([]), 'INV-2027-101', 'a December sale saved on 1 January');
      assert.equal(numbers(['INV-2027-101']), 'INV-2027-102');
      // After the first of three was deleted, the count points at 103, still in use.
      assert.equal(numbers(['INV-2027-103', 'INV-2027-102']), 'INV-2027-104');
      assert.equal(numbers(['INV-2026-205', 'INV-2026-206']), 'INV-2027-103', 'last year\'s numbers do not count');

      load();
      for (let i = 0; i < 3; i++) sale({ cft: '1' });
      books.sales.splice(1, 1);
      sale({ cft: '1' });
      assert.deepEqual(doc().sales.map((s) => s.invoice), ['INV-2027-104', 'INV-2027-103', 'INV-2027-101']);
    } finally {
      thaw();
    }
  });
});

describe('the sales CSV', () => {
  const csv = (sales) => salesCSV(copy(sales));
  const HEADER = '"Invoice","Date","Customer","Product","Pieces","CFT","Rate","Total","Paid","Due"';
  const row = (over) => ({ invoice: 'INV-2026-201', date: '2026-09-22', customer: 'রহিম', product: 'সেগুন', pieces: 12, cft: 22.5, rate: 2850, total: 91200, paid: 0, due: -5, ...over });

  test('texts', () => {
    const cases = [
      ['no sales', [], '\uFEFF' + HEADER],
      ['numbers plain, negative ones too', [row()], `\uFEFF${HEADER}\n"INV-2026-201","2026-09-22","রহিম","সেগুন","12","22.5","2850","91200","0","-5"`],
      ['rows by LF, none after the last', [row({ invoice: 'A' }), row({ invoice: 'B' })], null],
      ['quotes doubled', [row({ customer: 'মেসার্স "রহিম" ট্রেডার্স' })], null],
      ['numbers that String() would write with an exponent', [row({ total: 1e21, rate: 1e-7 })], null],
    ];
    for (const [what, sales, expected] of cases) {
      const text = csv(sales);
      if (expected) assert.equal(text, expected, what);
      assert.ok(text.startsWith('\uFEFF' + HEADER), what);
      assert.doesNotMatch(text, /\r|\n$/, what);
      assert.equal(text.split('\n').length, sales.length + 1, what);
    }
    assert.match(csv([row({ customer: 'মেসার্স "রহিম" ট্রেডার্স' })]), /,"মেসার্স ""রহিম"" ট্রেডার্স",/);
    assert.match(csv([row({ total: 1e21, rate: 1e-7 })]), /,"0\.0000001","1000000000000000000000",/);
  });

  test('a text that starts like a formula is written with an apostrophe', () => {
    for (const start of ['=', '+', '-', '@', '\t', '\r']) {
      const text = csv([row({ invoice: start + 'I', date: start + 'D', customer: `${start}HYPERLINK("http://x","y")`, product: start + 'P' })]);
      const fields = text.split('\n')[1];
      assert.ok(fields.startsWith(`"'${start}I","'${start}D","'${start}HYPERLINK(""http://x"",""y"")","'${start}P","12"`), JSON.stringify(start));
    }
    assert.match(csv([row({ customer: 'a=b' })]), /,"a=b",/, 'only a leading sign counts');
  });
});

describe('payments', () => {
  const pay = (type, id, amount, extra = {}) =>
    attempt((b) => applyPayment(b, type, id, { date: '2026-10-02', amount, note: 'নোট', ...extra }));

  test('amounts refused and accepted', () => {
    // [what, type, party id, amount, error or the party's due after]
    const cases = [
      ['amount 0', 'customer', 'c1', '0', BAD_AMOUNT],
      ['amount left empty', 'customer', 'c1', '', BAD_AMOUNT],
      ['negative amount', 'customer', 'c1', '-10', BAD_AMOUNT],
      ['one taka above the due', 'customer', 'c1', '101', BAD_AMOUNT],
      ['a due of 0', 'supplier', 'sp2', '1', BAD_AMOUNT],
      ['the whole due', 'customer', 'c1', '100', 0],
      ['part of the due', 'customer', 'c1', '40', 60],
      ['a supplier, without noise', 'supplier', 'sp1', '0.1', 300.2],
      ['a customer whose due is a fifth', 'customer', 'c3', '0.2', 0],
    ];
    for (const [what, type, id, amount, outcome] of cases) {
      load();
      const before = doc();
      const r = pay(type, id, amount);
      if (typeof outcome === 'string') {
        assert.deepEqual(r, { error: outcome }, what);
        assert.deepEqual(doc(), before, what);
        continue;
      }
      assert.equal(r.error, undefined, what);
      const d = doc();
      const list = type === 'customer' ? 'customers' : 'suppliers';
      const party = d[list].find((p) => p.id === id);
      assert.equal(party.due, outcome, what);
      assert.deepEqual({ ...party, due: undefined }, { ...before[list].find((p) => p.id === id), due: undefined }, `${what}: only the due changes`);
      assert.deepEqual({ ...d.payments[0], id: undefined }, { id: undefined, type, party: party.name, date: '2026-10-02', amount: Number(amount), note: 'নোট' }, what);
      assert.match(d.payments[0].id, /^PAY-/);
    }
  });

});

describe('party saves', () => {
  test('a new party goes first; an edit keeps its place and fields it does not own; any figure is taken', () => {
    load();
    applyCustomer(books, null, { name: "নতুন", phone: "", type: "ডিলার", totalBuy: "", due: "-500", lastBuy: "2026-10-03" });
    applyCustomer(books, "c1", { name: "রহিম মিয়া", phone: "018", type: "কন্ট্রাক্টর", totalBuy: "12.5", due: "abc", lastBuy: "" });
    applySupplier(books, "sp1", { name: "বন", phone: "", address: "খুলনা", totalPurchase: "-1", due: "7" });
    applySupplier(books, null, { name: "নতুন সাপ্লায়ার", phone: "", address: "", totalPurchase: "0", due: "0" });
    const d = doc();
    assert.deepEqual(d.customers.map((c) => c.name), ['নতুন', 'রহিম মিয়া', 'রহিম', 'করিম ']);
    assert.match(d.customers[0].id, /^C-/);
    assert.deepEqual(d.customers[0], { id: d.customers[0].id, name: 'নতুন', phone: '', type: 'ডিলার', totalBuy: 0, due: -500, lastBuy: '2026-10-03' });
    assert.deepEqual(d.customers[1], { id: 'c1', name: 'রহিম মিয়া', phone: '018', type: 'কন্ট্রাক্টর', totalBuy: 12.5, due: 0, lastBuy: '', extra: 'kept' });
    assert.deepEqual(d.suppliers.map((s) => [s.name, s.totalPurchase, s.due]), [['নতুন সাপ্লায়ার', 0, 0], ['বন', -1, 7], ['শূন্য', 0, 0]]);
    assert.match(d.suppliers[0].id, /^SP-/);
  });

});
