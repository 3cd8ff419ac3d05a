// Putting entries right, the rules alone: cancelling a sale, a log
// purchase, a batch, a wage line or a payment undoes exactly what saving it
// did; an edit is a cancel and a save in one step; a worker is paid. Each
// rule runs on the client's own modules over a small document as `state`.
// What the pages show of it is in corrections.test.mjs.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { recordChange } from '../../web/src/core/recorder.js';
import { cancelRecord } from '../../web/src/rules/corrections.js';
import { applyBatch, applyLogPurchase } from '../../web/src/rules/operations.js';
import { applyPayment, applyWage, editPayment, editWage } from '../../web/src/rules/people.js';
import { applySale, editSale } from '../../web/src/rules/trade.js';
import { ENTRY_BOOKS as DOC, ENTRY_KEYS as KEYS, ENTRY_SAVES as SAVES, entryRules, rulesScope } from './rule-fixtures.mjs';

const DAY = '2026-12-15';


const scope = rulesScope({ recordChange, cancelRecord, applyBatch, applyLogPurchase, applyPayment, applyWage, editPayment, editWage, applySale, editSale });
const load = (doc = DOC) => scope.load(doc);
const { doc, attempt, run, expr } = scope;
const { values, save, cancel } = entryRules(attempt, DAY);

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
    run(`const c = recordChange(state); cancelRecord(c.view, "sales", ${values(first)}, ${values(DAY)}); c.finish();`);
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
      run(setup);
      const id = typeof which === 'number' ? expr(`state[${values(key)}][${which}].id`) : which;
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
    run(`cancelRecord(state, "sales", ${values(id)}, "${DAY}")`);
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

});
