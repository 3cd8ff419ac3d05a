// Putting entries right: cancelling a sale, a log purchase, a batch, a wage
// line or a payment undoes exactly what saving it did; an edit is a cancel
// and a save in one step; a worker is paid from the workers page; cancelled
// records count nowhere. Each rule runs on a small document in place of
// `state`.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot, freezeTime } from './app-boot.mjs';
import { ENTRY_BOOKS as DOC, ENTRY_SAVES as SAVES, entryRules, inPage } from './rule-fixtures.mjs';

const DAY = '2026-12-15';


let app;
before(async () => {
  app = await boot();
});
after(() => app.close());
const { load, doc, attempt } = inPage(() => app, DOC);
const { values, save } = entryRules(attempt, DAY);

describe('paying a worker', () => {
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
