// Putting entries right: cancelling a sale, a log purchase, a batch, a wage
// line or a payment undoes exactly what saving it did; an edit is a cancel
// and a save in one step; a worker is paid from the workers page; cancelled
// records count nowhere. Each rule runs on a small document in place of
// `state`.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot, freezeTime } from './app-boot.mjs';

const DAY = '2026-12-15';

const DOC = {
  version: 2,
  settings: { lowStock: 5 },
  customers: [
    { id: 'c1', name: 'রহিম', phone: '01711-223344', totalBuy: 1000, due: 100, lastBuy: '2026-09-22' },
    { id: 'c2', name: 'করিম', phone: '01899887766', totalBuy: 0, due: 0, lastBuy: '' },
  ],
  products: [
    { id: 'w1', name: 'সেগুন', code: 'SEG', cft: 10, pieces: 5, saleRate: 2850, image: '' },
    { id: 'w2', name: 'গামারি', code: 'GAM', cft: 100.1, pieces: 50, saleRate: 1450, image: '' },
  ],
  suppliers: [{ id: 'sp1', name: 'বন ভাণ্ডার', totalPurchase: 5000, due: 300.3 }],
  workers: [
    { id: 'wk1', name: 'রফিক', rate: 900, due: 1800, status: 'কর্মরত' },
    { id: 'wk2', name: 'সুমন', rate: 700, due: 0, status: 'কর্মরত' },
  ],
  sales: [
    { id: 's0', invoice: 'INV-2026-101', date: '2026-09-22', customer: 'রহিম', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 1, rate: 1000, total: 1000, paid: 900, due: 100 },
  ],
  logs: [],
  production: [],
  wages: [],
  payments: [],
  expenses: [],
};

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());

function load(doc = DOC) {
  app.run(`state = ${JSON.stringify(doc)}; normalize();`);
}
const doc = () => app.json('state');
// Runs a rule in the page; a refusal comes back as { error }.
function attempt(code) {
  try {
    return { result: app.json(`(() => { const r = ${code}; return r === undefined ? null : r; })()`) };
  } catch (e) {
    return { error: e.message };
  }
}
const values = (v) => JSON.stringify(v);
const SAVES = {
  sale: (v = {}) => `applySale(state, ${values({ date: '2026-10-01', customer: 'করিম', product: 'গামারি', pieces: '3', cft: '12.5', rate: '1450', paid: '5000', ...v })})`,
  purchase: (v = {}) => `applyLogPurchase(state, ${values({ invoice: 'LOG-1', date: '2026-10-01', supplier: 'বন ভাণ্ডার', wood: 'রেইনট্রি', logs: '4', cft: '40', rate: '1200', paid: '10000', ...v })}, "")`,
  batch: (v = {}) => `applyBatch(state, ${values({ batch: 'BATCH-009', date: '2026-10-01', wood: 'সেগুন', inputCft: '20', outputCft: '14.2', wasteCft: '5.8', product: 'সেগুন', pieces: '9', ...v })}, "")`,
  wage: (v = {}) => `applyWage(state, ${values({ date: '2026-10-01', worker: 'সুমন', days: '2', amount: '1400', paid: '400', note: '', ...v })})`,
  payment: (v = {}) => `applyPayment(state, "customer", "c1", ${values({ date: '2026-10-01', amount: '60', note: '', ...v })})`,
  workerPayment: (v = {}) => `applyPayment(state, "worker", "wk1", ${values({ date: '2026-10-01', amount: '500', note: 'নগদ', ...v })})`,
};
const KEYS = { sale: 'sales', purchase: 'logs', batch: 'production', wage: 'wages', payment: 'payments', workerPayment: 'payments' };
const cancel = (key, id, when = DAY) => attempt(`cancelRecord(state, ${values(key)}, ${values(id)}, ${values(when)})`);

// Saves one record and gives its id.
function save(kind, v) {
  const r = attempt(SAVES[kind](v));
  assert.equal(r.error, undefined, kind);
  return r.result.id;
}

describe('cancelling', () => {
  test('puts the document back as it was before the save, the record kept and marked', () => {
    // [kind, what the save changed, read from the document]
    const cases = [
      ['sale', (d) => [d.products[1].cft, d.products[1].pieces, d.customers[1].totalBuy, d.customers[1].due, d.customers[1].lastBuy], [87.6, 47, 18125, 13125, '2026-10-01']],
      ['purchase', (d) => [d.suppliers[0].totalPurchase, d.suppliers[0].due], [53000, 38300.3]],
      ['batch', (d) => [d.products[0].cft, d.products[0].pieces], [24.2, 14]],
      ['wage', (d) => [d.workers[1].due], [1000]],
      ['payment', (d) => [d.customers[0].due], [40]],
      ['workerPayment', (d) => [d.workers[0].due], [1300]],
    ];
    for (const [kind, read, saved] of cases) {
      load();
      const before = doc();
      const id = save(kind);
      assert.deepEqual(read(doc()), saved, `${kind}: the save's effect`);
      const r = cancel(KEYS[kind], id);
      assert.equal(r.error, undefined, kind);
      const afterCancel = doc();
      const list = afterCancel[KEYS[kind]];
      assert.equal(list[0].id, id, `${kind}: the record stays first in its list`);
      assert.equal(list[0].cancelled, DAY, `${kind}: marked with the day`);
      list.shift();
      assert.deepEqual(afterCancel, before, `${kind}: everything else as before the save`);
    }
  });

  test('inside a change, through the view it applies to, a cancelled sale gives back the date as well', () => {
    load();
    const first = save('sale', { customer: 'রহিম', date: '2026-10-02' });
    app.run(`(() => { const c = recordChange(state); cancelRecord(c.view, "sales", ${values(first)}, ${values(DAY)}); c.finish(); })()`);
    assert.equal(doc().customers[0].lastBuy, '2026-09-22');
  });

  test('a sale gives back the last purchase date only when no other sale that day stands', () => {
    load();
    const first = save('sale', { customer: 'রহিম', date: '2026-10-02' });
    const second = save('sale', { customer: 'রহিম', date: '2026-10-02', cft: '1' });
    assert.equal(cancel('sales', first).error, undefined);
    assert.equal(doc().customers[0].lastBuy, '2026-10-02', 'the second sale of that day still stands');
    assert.equal(cancel('sales', second).error, undefined);
    assert.equal(doc().customers[0].lastBuy, '2026-09-22');
    // A sale of books written before the date was kept leaves it alone.
    assert.equal(cancel('sales', 's0').error, undefined);
    assert.equal(doc().customers[0].lastBuy, '2026-09-22');
    assert.deepEqual([doc().products[0].cft, doc().products[0].pieces, doc().customers[0].due], [11, 6, 0]);
  });

  test('is refused with the reason, changing nothing, when it cannot be undone exactly', () => {
    // [what, set-up run before the cancel, collection, id, message pattern]
    const cases = [
      ['timber since sold', `${SAVES.batch({ outputCft: '5' })}; ${SAVES.sale({ product: 'সেগুন', customer: 'রহিম', cft: '12', pieces: '0' })}`, 'production', 0, /বিক্রি হয়েছে.*সেগুন/],
      ['pieces since sold', `${SAVES.batch({ outputCft: '1', pieces: '4' })}; ${SAVES.sale({ product: 'সেগুন', cft: '1', pieces: '8' })}`, 'production', 0, /শূন্যের নিচে/],
      ['batch item gone', `${SAVES.batch()}; state.products.splice(0, 1)`, 'production', 0, /সেগুন.*নেই/],
      ['sale item gone', `${SAVES.sale()}; state.products.splice(1, 1)`, 'sales', 0, /গামারি.*নেই/],
      ['sale customer gone', `${SAVES.sale()}; state.customers.splice(1, 1)`, 'sales', 0, /করিম.*নেই/],
      ['supplier gone', `${SAVES.purchase()}; state.suppliers = []`, 'logs', 0, /বন ভাণ্ডার.*নেই/],
      ['worker gone', `${SAVES.wage()}; state.workers.splice(1, 1)`, 'wages', 0, /সুমন.*নেই/],
      ['paid worker gone', `${SAVES.workerPayment()}; state.workers.splice(0, 1)`, 'payments', 0, /রফিক.*নেই/],
      ['already cancelled', `${SAVES.wage()}; cancelRecord(state, "wages", state.wages[0].id, "2026-12-01")`, 'wages', 0, /আগেই বাতিল/],
      ['no such record', '', 'sales', 'nope', /পাওয়া যায়নি/],
      ['a collection that cannot be cancelled', '', 'customers', 'c1', /পাওয়া যায়নি/],
    ];
    for (const [what, setup, key, which, message] of cases) {
      load();
      app.run(setup);
      const id = typeof which === 'number' ? app.run(`state[${values(key)}][${which}].id`) : which;
      const before = doc();
      const r = cancel(key, id);
      assert.match(r.error ?? '', message, what);
      assert.deepEqual(doc(), before, what);
    }
  });

  test('a purchase saved without a supplier cancels without touching any supplier', () => {
    load({ ...DOC, suppliers: [] });
    const id = save('purchase', { supplier: '' });
    const before = doc();
    assert.equal(cancel('logs', id).error, undefined);
    assert.deepEqual(doc().suppliers, before.suppliers);
  });
});

describe('editing', () => {
  // [kind, first entries, edited entries, the edit rule's call]
  const cases = [
    ['sale, same item more volume', 'sale', { cft: '12.5' }, { cft: '100.1', pieces: '50', rate: '1400', paid: '100', date: '2026-10-03' }, 'editSale'],
    ['sale, another item and customer', 'sale', {}, { product: 'সেগুন', customer: 'রহিম', cft: '10', pieces: '5', rate: '2850', paid: '0' }, 'editSale'],
    ['wage, another worker', 'wage', {}, { worker: 'রফিক', amount: '900', paid: '0', days: '1' }, 'editWage'],
    ['payment, a larger amount', 'payment', {}, { amount: '100', note: 'পুরো' }, 'editPayment'],
    ['worker payment, a smaller amount', 'workerPayment', {}, { amount: '200' }, 'editPayment'],
  ];

  test('an edit equals a cancel and then a save, the record kept with its id and number', () => {
    for (const [what, kind, first, edited, rule] of cases) {
      const key = KEYS[kind];
      load();
      const id = save(kind, first);
      const saved = doc();
      const oldRecord = saved[key][0];

      // The long way round: cancel, then save the edited entries anew.
      assert.equal(cancel(key, id).error, undefined, what);
      save(kind, { ...first, ...edited });
      const longWay = doc();
      const fresh = longWay[key].shift();
      longWay[key].shift();

      load(saved);
      const r = attempt(`${rule}(state, ${values(id)}, ${values(SAVES_VALUES(kind, { ...first, ...edited }))})`);
      assert.equal(r.error, undefined, what);
      const edit = doc();
      const record = edit[key].shift();
      assert.deepEqual(edit, longWay, `${what}: stock and dues as cancel-then-save`);
      assert.deepEqual({ ...record, id: 0, invoice: 0 }, { ...fresh, id: 0, invoice: 0 }, `${what}: the record's figures`);
      assert.equal(record.id, id, `${what}: same id`);
      assert.equal(record.invoice, oldRecord.invoice, `${what}: same number`);
    }
  });

  test('is refused like a new entry, changing nothing', () => {
    // [what, kind, edited entries, rule, message]
    const refusals = [
      ['more than the stock and the sale itself', 'sale', { cft: '100.2' }, 'editSale', /স্টক পর্যাপ্ত নয়/],
      ['negative cash', 'sale', { paid: '-1' }, 'editSale', /ঋণাত্মক/],
      ['no volume', 'sale', { cft: '0' }, 'editSale', /সঠিক বিক্রয় তথ্য দিন/],
      ['negative wage', 'wage', { amount: '-5' }, 'editWage', /ঋণাত্মক/],
      ['payment above the due before it', 'payment', { amount: '100.01' }, 'editPayment', /সঠিক পরিমাণ দিন/],
      ['payment of zero', 'payment', { amount: '0' }, 'editPayment', /সঠিক পরিমাণ দিন/],
    ];
    for (const [what, kind, edited, rule, message] of refusals) {
      load();
      const id = save(kind);
      const before = doc();
      const r = attempt(`${rule}(state, ${values(id)}, ${values(SAVES_VALUES(kind, edited))})`);
      assert.match(r.error ?? '', message, what);
      assert.deepEqual(doc(), before, what);
    }
    load();
    const id = save('sale');
    app.run(`cancelRecord(state, "sales", ${values(id)}, "${DAY}")`);
    assert.match(attempt(`editSale(state, ${values(id)}, ${values(SAVES_VALUES('sale', {}))})`).error, /আগেই বাতিল/, 'a cancelled sale is not edited');
  });

  test('an edited sale keeps its invoice number and date unless they are changed', () => {
    load();
    const id = save('sale');
    const r = attempt(`editSale(state, ${values(id)}, ${values(SAVES_VALUES('sale', { cft: '2', invoice: '' }))})`);
    assert.equal(r.result.invoice, doc().sales[0].invoice);
    assert.equal(r.result.date, '2026-10-01');
    const changed = attempt(`editSale(state, ${values(id)}, ${values(SAVES_VALUES('sale', { invoice: 'INV-X', date: '2026-10-09' }))})`).result;
    assert.deepEqual([changed.invoice, changed.date, doc().customers[1].lastBuy], ['INV-X', '2026-10-09', '2026-10-09']);
  });
});

// The entries a save call carries, as the edit dialogs submit them.
function SAVES_VALUES(kind, v) {
  const code = SAVES[kind](v);
  return JSON.parse(code.slice(code.indexOf('{'), code.lastIndexOf('}') + 1));
}

describe('paying a worker', () => {
  test('the amount must be above zero and at most the due', () => {
    for (const amount of ['1800.01', '0', '', '-100']) {
      load();
      const before = doc();
      assert.deepEqual(attempt(SAVES.workerPayment({ amount })), { error: 'সঠিক পরিমাণ দিন' }, amount);
      assert.deepEqual(doc(), before, amount);
    }
    load();
    assert.equal(attempt(SAVES.workerPayment({ amount: '1800' })).error, undefined);
    const d = doc();
    assert.equal(d.workers[0].due, 0);
    assert.deepEqual({ ...d.payments[0], id: 0 }, { id: 0, type: 'worker', party: 'রফিক', date: '2026-10-01', amount: 1800, note: 'নগদ' });
  });

  test('the workers page offers it to workers with a due, and the ledger names it', () => {
    load();
    app.run('openPage("workers")');
    const pay = [...app.doc.querySelectorAll('#content [data-pay-w]')];
    assert.deepEqual(pay.map((b) => [b.getAttribute('data-pay-w'), b.textContent]), [['wk1', 'মজুরি পরিশোধ']]);
    pay[0].click();
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'মজুরি পরিশোধ');
    assert.equal(app.doc.querySelector('#modalForm [name=amount]').value, '1800');
    app.run(SAVES.workerPayment({ amount: '300' }));
    app.run(SAVES.payment({ amount: '40' }));
    app.run(`${SAVES.payment({ amount: '10' })}; cancelRecord(state, "payments", state.payments[0].id, "${DAY}")`);
    app.run('openPage("payments")');
    const rows = [...app.doc.querySelectorAll('#content tbody tr:not(#dueReminders *)')];
    assert.deepEqual(rows.map((r) => [r.cells[1].textContent, r.className]), [
      ['গ্রাহক থেকে আদায়', 'cancelled'],
      ['গ্রাহক থেকে আদায়', ''],
      ['শ্রমিককে মজুরি পরিশোধ', ''],
    ]);
    assert.match(rows[0].lastElementChild.textContent, /^বাতিল$/, 'a cancelled payment shows the mark and no buttons');
    const totals = [...app.doc.querySelectorAll('#content .payment-totals .value')].map((v) => v.textContent);
    assert.deepEqual(totals, [app.run('money(40)'), app.run('money(0)'), app.run('money(300)')], 'cancelled payments left out');
  });
});

describe('cancelled records count nowhere', () => {
  test('the dashboard and the status panels read as if they were not there', () => {
    freezeTime(app, '2026-10-01T06:00:00Z');
    const shown = () => {
      app.run('openPage("dashboard"); updateStatusUI()');
      return {
        figures: app.json('dashboardFigures()'),
        panel: app.doc.querySelector('#rightSummary').textContent,
        footer: app.doc.querySelector('#footerState').textContent,
      };
    };
    const withThem = {
      ...DOC,
      sales: [...DOC.sales, { id: 'sx', invoice: 'INV-X', date: '2026-10-01', customer: 'রহিম', productId: 'w1', product: 'সেগুন', pieces: 1, cft: 1, rate: 5000, total: 5000, paid: 0, due: 5000, cancelled: '2026-10-01' }],
      logs: [{ id: 'lx', invoice: 'LOG-X', supplier: 'বন ভাণ্ডার', cft: 10, total: 12000, due: 0, cancelled: '2026-10-01' }],
      production: [{ id: 'px', batch: 'B', product: 'সেগুন', outputCft: 7, pieces: 2, cancelled: '2026-10-01' }],
      wages: [{ id: 'gx', worker: 'রফিক', amount: 900, due: 900, cancelled: '2026-10-01' }],
      expenses: [{ id: 'ex', amount: 77, cancelled: '2026-10-01' }],
    };
    load(DOC);
    const plain = shown();
    load(withThem);
    assert.deepEqual(shown(), plain);
  });
});

describe('the sale dialog', () => {
  const form = () => app.doc.querySelector('#modalForm');
  const field = (name) => form().querySelector(`[name="${name}"]`);
  const fire = (el, type) => el.dispatchEvent(new app.win.Event(type, { bubbles: true }));
  const choose = (name, value) => {
    field(name).value = value;
    fire(field(name), 'input');
    fire(field(name), 'change');
  };
  const type = (name, value) => {
    field(name).value = value;
    fire(field(name), 'input');
  };
  const options = (name) => [...field(name).options].map((o) => o.textContent);

  test('the rate follows the item until the owner types one', () => {
    // [what, steps, rate shown]
    const cases = [
      ['item changed', [['choose', 'product', 'গামারি']], '1450'],
      ['item changed twice', [['choose', 'product', 'গামারি'], ['choose', 'product', 'সেগুন']], '2850'],
      ['rate typed, then item changed', [['type', 'rate', '2000'], ['choose', 'product', 'গামারি']], '2000'],
      ['item changed, then rate typed', [['choose', 'product', 'গামারি'], ['type', 'rate', '1500']], '1500'],
      ['volume typed, then item changed', [['type', 'cft', '3'], ['choose', 'product', 'গামারি']], '1450'],
    ];
    for (const [what, steps, rate] of cases) {
      load();
      app.run('saleForm()');
      assert.equal(field('rate').value, '2850', `${what}: the first item's rate`);
      for (const [how, name, value] of steps) (how === 'type' ? type : choose)(name, value);
      assert.equal(field('rate').value, rate, what);
    }
  });

  test('the live line shows the sale before it is saved', () => {
    load();
    app.run('saleForm()');
    choose('customer', 'রহিম');
    type('cft', '2.5');
    type('paid', '1000.004');
    const line = () => app.doc.querySelector('#saleLive');
    const text = line().textContent;
    for (const part of [`মোট ${app.run('money(7125)')}`, `নগদ ${app.run('money(1000.004)')}`, `বাকি ${app.run('money(6125)')}`, app.run('cft(7.5)'), app.run('pcs(5)'), `${app.run('money(100)')} → ${app.run('money(6225)')}`]) {
      assert.ok(text.includes(part), `${part} in ${text}`);
    }
    assert.equal(line().querySelector('.over'), null);
    type('cft', '10.5');
    assert.ok(line().querySelector('.over').textContent.includes(app.run('cft(-0.5)')), 'more than the stock shows in red');
    // The figures are those the sale stores.
    const s = app.json(`saleSummary(state, ${values({ customer: 'রহিম', product: 'সেগুন', cft: '1.15', rate: '100', paid: '2000', pieces: '0' })})`);
    assert.deepEqual([s.total, s.paid, s.due, s.stockAfter, s.dueAfter], [115, 115, 0, 8.85, 100]);
  });

  test('an edited sale counts its own volume and due as given back', () => {
    load();
    const id = save('sale', { customer: 'রহিম', product: 'সেগুন', cft: '10', pieces: '5', rate: '100', paid: '0' });
    const s = app.json(`saleSummary(state, ${values({ customer: 'রহিম', product: 'সেগুন', cft: '10', rate: '100', paid: '0', pieces: '5' })}, ${values(id)})`);
    assert.deepEqual([s.stockAfter, s.piecesAfter, s.over, s.dueBefore, s.dueAfter], [0, 0, false, 100, 1100]);
    app.run(`saleForm(${values(id)})`);
    assert.equal(app.doc.querySelector('#modalTitle').textContent, 'বিক্রয় সম্পাদনা');
    assert.deepEqual(['invoice', 'customer', 'product', 'cft', 'rate'].map((n) => field(n).value), [doc().sales[0].invoice, 'রহিম', 'সেগুন', '10', '100']);
  });

  test('the boxes narrow the lists; customers sold to most recently come first', () => {
    const customers = Array.from({ length: 30 }, (_, i) => ({ id: `c${i}`, name: `ক্রেতা ${i}`, phone: `0171${String(i).padStart(7, '0')}`, totalBuy: 0, due: 0 }));
    const sale = (id, customer) => ({ id, invoice: id, date: '2026-09-01', customer, productId: 'w1', product: 'সেগুন', cft: 1, total: 1, due: 0 });
    load({ ...DOC, customers, sales: [sale('a', 'ক্রেতা 7'), { ...sale('b', 'ক্রেতা 3'), cancelled: DAY }, sale('c', 'ক্রেতা 21'), sale('d', 'ক্রেতা 7')] });
    app.run('saleForm()');
    assert.deepEqual(options('customer').slice(0, 4), ['ক্রেতা 7', 'ক্রেতা 21', 'ক্রেতা 0', 'ক্রেতা 1']);
    assert.equal(options('customer').length, 30);
    assert.equal(field('customer').value, 'ক্রেতা 7');
    const box = form().querySelector('[data-narrow="customer"]');
    assert.equal(box.name, '', 'the box is not submitted');
    // [typed, options left]
    const cases = [
      ['০০০০০১৫', ['ক্রেতা 15']],
      ['0000015', ['ক্রেতা 15']],
      ['ক্রেতা ২', ['ক্রেতা 21', 'ক্রেতা 2', 'ক্রেতা 20', 'ক্রেতা 22', 'ক্রেতা 23', 'ক্রেতা 24', 'ক্রেতা 25', 'ক্রেতা 26', 'ক্রেতা 27', 'ক্রেতা 28', 'ক্রেতা 29']],
      ['নেই', []],
      ['', options('customer')],
    ];
    for (const [typed, left] of cases) {
      box.value = typed;
      fire(box, 'input');
      assert.deepEqual(options('customer'), left, typed);
    }
    const itemBox = form().querySelector('[data-narrow="product"]');
    itemBox.value = 'gam';
    fire(itemBox, 'input');
    assert.deepEqual(options('product'), ['গামারি']);
    assert.equal(field('rate').value, '1450', 'narrowing to another item moves the rate with it');
  });
});

describe('dialogs', () => {
  test('open with their first field focused', () => {
    load();
    // [dialog, name of the first field]; a new sale is dated today and
    // starts at the customer's narrowing box.
    const cases = [
      ['saleForm()', 'customer'],
      ['logForm()', 'invoice'],
      ['wageForm()', 'date'],
      ['workerPaymentForm("wk1")', 'date'],
    ];
    for (const [code, name] of cases) {
      app.run(code);
      const el = app.doc.activeElement;
      assert.equal(el?.getAttribute('name') || el?.getAttribute('data-narrow'), name, code);
    }
  });

  test('wood names: any name is kept, the books\' own woods are suggested', () => {
    load({ ...DOC, logs: [{ id: 'l1', wood: 'শিশু', supplier: '' }], production: [{ id: 'p1', wood: 'সেগুন' }], products: [...DOC.products, { id: 'w3', name: 'x', category: 'জারুল' }] });
    app.run('productionForm()');
    const suggested = [...app.doc.querySelectorAll('#modalForm datalist option')].map((o) => o.value);
    assert.deepEqual(suggested.slice(-2), ['শিশু', 'জারুল']);
    assert.ok(suggested.includes('কড়ই') && suggested.includes('চাম্বল') && suggested.includes('রেইনট্রি'));
    const r = attempt(SAVES.purchase({ wood: 'তেঁতুল' }));
    assert.equal(r.result.wood, 'তেঁতুল');
  });
});

describe('the buttons', () => {
  test('cancel asks naming the record, tells a refusal before asking, and strikes the row through', async () => {
    load();
    app.run('openPage("sales")');
    const row = () => app.doc.querySelector('#content tbody tr');
    assert.deepEqual([...row().querySelectorAll('button')].map((b) => b.textContent), ['প্রিন্ট', 'সম্পাদনা', 'বাতিল', 'মুছুন']);
    app.run('window.confirm = (q) => { window.asked = q; return false; }');
    await app.run('deleteEntry("sales", "s0")');
    assert.match(app.run('asked'), /^এই তথ্য মুছবেন\?\nচালান INV-2026-101 • রহিম • .+\nস্টক ও বাকি যেমন আছে তেমনই থাকবে.*বাতিল/);
    await app.run('cancelEntry("sales", "s0")');
    assert.match(app.run('asked'), /^এই এন্ট্রি বাতিল করবেন\?\nচালান INV-2026-101 • রহিম/);
    assert.equal(row().className, '', 'refused: nothing changed');

    app.run('window.asked = null; state.customers.splice(0, 1)');
    await app.run('cancelEntry("sales", "s0")');
    assert.equal(app.run('asked'), null, 'a refusal is told without asking');
    assert.match(app.doc.querySelector('#toast').textContent, /রহিম.*নেই/);
  });
});
