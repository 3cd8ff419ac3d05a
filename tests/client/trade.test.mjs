// The trade rules without a browser window of their own: sales, invoice
// numbers, the invoice document, the sales CSV, payments and the party
// dialogs' saves. Each runs on a small document put in place of `state`.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { boot, freezeTime } from './app-boot.mjs';

const NEGATIVE = 'ঋণাত্মক সংখ্যা দেওয়া যাবে না';
const BAD_SALE = 'সঠিক বিক্রয় তথ্য দিন';
const NO_STOCK = 'স্টক পর্যাপ্ত নয়';
const BAD_AMOUNT = 'সঠিক পরিমাণ দিন';

// Two customers share a name (the first is charged); one was saved with a
// trailing space, as a phone keyboard leaves it.
const DOC = {
  version: 2,
  settings: {},
  customers: [
    { id: 'c1', name: 'রহিম', phone: '017', type: 'ডিলার', totalBuy: 1000, due: 100, lastBuy: '2026-09-22', extra: 'kept' },
    { id: 'c2', name: 'রহিম', totalBuy: 0, due: 0, lastBuy: '' },
    { id: 'c3', name: 'করিম ', totalBuy: 0.1, due: 0.2, lastBuy: '' },
  ],
  products: [
    { id: 'w1', name: 'সেগুন', cft: 10, pieces: 5, saleRate: 2850, image: '' },
    { id: 'w2', name: 'মেহগনি', cft: 100.1, pieces: 50, saleRate: 1900, image: '' },
  ],
  suppliers: [
    { id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 5000, due: 300.3 },
    { id: 'sp2', name: 'শূন্য', totalPurchase: 0, due: 0 },
  ],
  sales: [],
  payments: [],
};

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());

function load(doc = DOC) {
  app.run(`state = ${JSON.stringify(doc)}; normalize();`);
}
// Runs a rule in the page; a refusal comes back as { error }.
function attempt(code) {
  try {
    return { result: app.json(`(() => { const r = ${code}; return r === undefined ? null : r; })()`) };
  } catch (e) {
    return { error: e.message };
  }
}
const doc = () => app.json('state');
const sale = (values) => attempt(`applySale(state, ${JSON.stringify({ date: '2026-10-01', customer: 'রহিম', product: 'সেগুন', pieces: '0', cft: '0', rate: '100', paid: '0', ...values })})`);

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
    freezeTime(app, '2027-01-01T10:00:00');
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
      app.run('state.sales.splice(1, 1)');
      sale({ cft: '1' });
      assert.deepEqual(doc().sales.map((s) => s.invoice), ['INV-2027-104', 'INV-2027-103', 'INV-2027-101']);
    } finally {
      app.run('Date = Object.getPrototypeOf(Date)');
    }
  });
});

describe('the sale dialog', () => {
  test('opens only with customers and stock, with its defaults', () => {
    for (const empty of ['customers', 'products']) {
      load({ ...DOC, [empty]: [] });
      app.run('closeModal(); saleForm()');
      assert.equal(app.doc.querySelector('#modal').classList.contains('hidden'), true, empty);
      assert.equal(app.doc.querySelector('#toast').textContent, 'আগে গ্রাহক ও কাঠের স্টক যোগ করুন');
      assert.equal(app.doc.querySelector('#toast').classList.contains('err'), true);
    }
    load();
    app.run('saleForm()');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'নতুন কাঠ বিক্রয়');
    const form = app.doc.querySelector('#modalForm');
    const values = Object.fromEntries(new app.win.FormData(form));
    assert.deepEqual(values, { date: app.run('today()'), customer: 'রহিম', product: 'সেগুন', pieces: '0', cft: '0', rate: '2850', paid: '0' });
    assert.deepEqual([...form.querySelectorAll('[name=customer] option')].map((o) => o.textContent), ['রহিম', 'রহিম', 'করিম ']);
    app.run('closeModal()');
  });
});

describe('the invoice', () => {
  const HOSTILE = `</title><script>alert(1)</script>"'&`;
  const SALE = { id: 's1', invoice: 'INV-2026-201', date: '2026-09-22', customer: HOSTILE, product: 'সেগুন', pieces: 12, cft: 32, rate: 2850, total: 91200, paid: 63200, due: 28000 };

  function invoice(settings) {
    const text = app.run(`String(invoiceDocument(${JSON.stringify(SALE)}, ${JSON.stringify(settings)}, "data:image/png;base64,AA"))`);
    return new JSDOM(text).window.document;
  }

  test('one document with the sale rows, the phone and the dues, every text escaped', () => {
    const d = invoice({ businessName: HOSTILE, tagline: '', address: 'ঠিকানা', phone: '017', invoiceNote: HOSTILE, owner: 'মালিক' });
    assert.equal(d.title, 'INV-2026-201');
    assert.equal(d.querySelector('meta').getAttribute('charset'), 'utf-8');
    assert.equal(d.querySelectorAll('script').length, 1, 'only the print script');
    assert.match(d.querySelector('script').textContent, /print\(\)\s*},\s*350/);
    assert.equal(d.querySelector('h2').textContent, HOSTILE);
    assert.deepEqual([...d.querySelectorAll('.head p')].map((p) => p.innerHTML), ['', 'ঠিকানা<br>017']);
    assert.equal(d.querySelector('h3').textContent, 'বিক্রয় চালান INV-2026-201');
    const rows = [...d.querySelectorAll('tr')].map((r) => [r.querySelector('th').textContent, r.querySelector('td').textContent]);
    // Without the customer's account the phone and the dues are left blank.
    assert.deepEqual(rows.map((r) => r[0]), ['ক্রেতা', 'ফোন', 'তারিখ', 'কাঠ/পণ্য', 'পিস', 'ঘনফুট', 'দর', 'মোট', 'পরিশোধ', 'বাকি', 'পূর্বের বাকি', 'মোট বাকি']);
    assert.equal(rows[0][1], HOSTILE);
    assert.deepEqual([rows[1][1], rows[10][1], rows[11][1]], ['', '', '']);
    assert.equal(rows[6][1], app.run('money(2850)') + '/ঘনফুট');
    assert.equal(rows[9][1], app.run('money(28000)'));
    assert.equal(d.querySelector('.note').textContent, HOSTILE);
    assert.doesNotMatch(d.body.textContent, /মালিক/, 'the owner is not on the invoice');
    assert.equal(d.querySelector('.head img').getAttribute('src'), 'data:image/png;base64,AA');
  });

  test('an empty note prints no note box', () => {
    assert.equal(invoice({ businessName: 'মিল', invoiceNote: '' }).querySelector('.note'), null);
  });

  test('a blocked pop-up shows the reason and changes nothing', () => {
    load({ ...DOC, sales: [SALE] });
    const before = doc();
    app.run('window.open = () => null; printInvoice("s1")');
    assert.equal(app.doc.querySelector('#toast').textContent, 'প্রিন্ট উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন');
    assert.equal(app.doc.querySelector('#toast').classList.contains('err'), true);
    assert.deepEqual(doc(), before);
    assert.deepEqual(app.errors, []);
  });
});

describe('the sales CSV', () => {
  const csv = (sales) => app.run(`salesCSV(${JSON.stringify(sales)})`);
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
    attempt(`applyPayment(state, ${JSON.stringify(type)}, ${JSON.stringify(id)}, ${JSON.stringify({ date: '2026-10-02', amount, note: 'নোট', ...extra })})`);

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

  test('the dialog defaults to the whole due and shows it', () => {
    load();
    app.run('customerPaymentForm("c1")');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'বাকি আদায়');
    assert.equal(app.doc.querySelector('#modalBody .notice.full').textContent, `রহিম — বর্তমান বাকি ${app.run('money(100)')}`);
    assert.equal(app.doc.querySelector('[name=amount]').value, '100');
    app.run('supplierPaymentForm("sp2")');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'সাপ্লায়ারকে পরিশোধ');
    assert.equal(app.doc.querySelector('[name=amount]').value, '0');
    assert.match(app.doc.querySelector('#modalBody').textContent, /পরিশোধের পরিমাণ/);
    app.run('closeModal()');
  });
});

describe('party dialogs', () => {
  test('a new party goes first; an edit keeps its place and fields it does not own; any figure is taken', () => {
    load();
    app.run(`applyCustomer(state, null, { name: "নতুন", phone: "", type: "ডিলার", totalBuy: "", due: "-500", lastBuy: "2026-10-03" })`);
    app.run(`applyCustomer(state, "c1", { name: "রহিম মিয়া", phone: "018", type: "কন্ট্রাক্টর", totalBuy: "12.5", due: "abc", lastBuy: "" })`);
    app.run(`applySupplier(state, "sp1", { name: "বন", phone: "", address: "খুলনা", totalPurchase: "-1", due: "7" })`);
    app.run(`applySupplier(state, null, { name: "নতুন সাপ্লায়ার", phone: "", address: "", totalPurchase: "0", due: "0" })`);
    const d = doc();
    assert.deepEqual(d.customers.map((c) => c.name), ['নতুন', 'রহিম মিয়া', 'রহিম', 'করিম ']);
    assert.match(d.customers[0].id, /^C-/);
    assert.deepEqual(d.customers[0], { id: d.customers[0].id, name: 'নতুন', phone: '', type: 'ডিলার', totalBuy: 0, due: -500, lastBuy: '2026-10-03' });
    assert.deepEqual(d.customers[1], { id: 'c1', name: 'রহিম মিয়া', phone: '018', type: 'কন্ট্রাক্টর', totalBuy: 12.5, due: 0, lastBuy: '', extra: 'kept' });
    assert.deepEqual(d.suppliers.map((s) => [s.name, s.totalPurchase, s.due]), [['নতুন সাপ্লায়ার', 0, 0], ['বন', -1, 7], ['শূন্য', 0, 0]]);
    assert.match(d.suppliers[0].id, /^SP-/);
  });

  test('the customer dialog: defaults, and a kind not in the list shows the first', () => {
    load({ ...DOC, customers: [{ id: 'c9', name: 'ক', type: 'পুরনো ধরন', totalBuy: 1, due: 2, lastBuy: '2026-01-02' }] });
    app.run('customerForm()');
    const form = app.doc.querySelector('#modalForm');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'নতুন গ্রাহক');
    assert.deepEqual(Object.fromEntries(new app.win.FormData(form)), { name: '', phone: '', type: 'ফার্নিচার কারখানা', totalBuy: '0', due: '0', lastBuy: app.run('today()') });
    app.run('customerForm("c9")');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'গ্রাহক সম্পাদনা');
    assert.deepEqual(Object.fromEntries(new app.win.FormData(form)), { name: 'ক', phone: '', type: 'ফার্নিচার কারখানা', totalBuy: '1', due: '2', lastBuy: '2026-01-02' });
    app.run('supplierForm()');
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'নতুন লগ সাপ্লায়ার');
    assert.equal(app.doc.querySelector('[name=address]').closest('.field').classList.contains('full'), true);
    app.run('closeModal()');
  });
});
