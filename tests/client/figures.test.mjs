// Figures that mean one thing: a party filter that means the party and not
// its words, like-with-like periods, statements from a due reminder and
// document numbers that stay unique. Plain modules, no page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { periodRange, previousRange } from '../../web/src/core/periods.js';
import { selectRows } from '../../web/src/rules/lists.js';
import { chosenParties, readPartyBox } from '../../web/src/rules/party-box.js';
import { applyBatch, applyLogPurchase } from '../../web/src/rules/operations.js';
import { periodPaymentTotals } from '../../web/src/rules/people.js';
import { reminderChoice, statementRange } from '../../web/src/rules/statements.js';
import { editSale, narrowMatch } from '../../web/src/rules/trade.js';

// Two customers whose names share words, one whose name is another's
// number, and payments of a supplier who carries a customer's name.
function books() {
  return {
    customers: [
      { id: 'c1', name: 'ক্রেতা 163 ফার্নিচার', phone: '01711000163', due: 5000 },
      { id: 'c2', name: 'ক্রেতা 16 ফার্নিচার', phone: '01711000016', due: 0 },
      { id: 'c3', name: 'রহিম', phone: '01811000001', due: 9000 },
    ],
    suppliers: [{ id: 'p1', name: 'রহিম', phone: '01911000002', due: 0 }],
    workers: [],
    products: [{ id: 'w1', name: 'গামারি ১×৪', cft: 100, pieces: 100, saleRate: 1000 }],
    sales: [
      { id: 's4', invoice: 'INV-4', date: '2026-12-10', customer: 'রহিম', product: 'গামারি ১×৪', productId: 'w1', cft: 2, pieces: 1, rate: 1000, total: 2000, paid: 0, due: 2000 },
      { id: 's3', invoice: 'INV-163', date: '2026-11-05', customer: 'ক্রেতা 16 ফার্নিচার', product: 'গামারি ১×৪', productId: 'w1', cft: 1, pieces: 1, rate: 1000, total: 1000, paid: 1000, due: 0 },
      { id: 's2', invoice: 'INV-2', date: '2026-10-01', customer: 'রহিম', product: 'গামারি ১×৪', productId: 'w1', cft: 7, pieces: 1, rate: 1000, total: 7000, paid: 0, due: 7000 },
      { id: 's1', invoice: 'INV-1', date: '2026-09-01', customer: 'ক্রেতা 163 ফার্নিচার', product: 'গামারি ১×৪', productId: 'w1', cft: 5, pieces: 1, rate: 1000, total: 5000, paid: 0, due: 5000 },
    ],
    payments: [
      { id: 'pm2', type: 'supplier', party: 'রহিম', date: '2026-12-01', amount: 300 },
      { id: 'pm1', type: 'customer', party: 'রহিম', date: '2026-11-01', amount: 400 },
    ],
    logs: [
      { id: 'l2', invoice: 'LOT-2', date: '2026-11-01', supplier: 'রহিম', cft: 1, rate: 1, total: 1, paid: 1, due: 0 },
      { id: 'l1', invoice: 'LOT-1', date: '2026-10-01', supplier: 'রহিম', cft: 1, rate: 1, total: 1, paid: 1, due: 0 },
    ],
    production: [
      { id: 'b2', batch: 'BATCH-002', date: '2026-11-01', product: '', outputCft: 0, pieces: 0 },
      { id: 'b1', batch: 'BATCH-001', date: '2026-10-01', product: '', outputCft: 0, pieces: 0 },
    ],
    wages: [],
    expenses: [],
  };
}

test('a list narrowed to a party shows that party, however its name reads', () => {
  const doc = books();
  const ids = (kind, choice) => selectRows(kind, doc[kind], choice, '2026-12-16', doc).map((r) => r.id);
  const cases = [
    // [what, list, choice, ids]
    ['the whole name typed is that customer, not every record holding its words', 'sales', { q: 'ক্রেতা 163 ফার্নিচার' }, ['s1']],
    ['typed with Bengali digits and extra spaces', 'sales', { q: '  ক্রেতা ১৬৩   ফার্নিচার ' }, ['s1']],
    ['the phone typed in full is that customer', 'sales', { q: '01711000016' }, ['s3']],
    ['part of a name still searches words', 'sales', { q: 'ফার্নিচার' }, ['s3', 's1']],
    ['a word that is an invoice number still finds it', 'sales', { q: '163' }, ['s3', 's1']],
    ['the party filter', 'sales', { party: 'customer:রহিম' }, ['s4', 's2']],
    ['the party filter with a period', 'sales', { party: 'customer:রহিম', period: 'month' }, ['s4']],
    ['the party filter with a search inside it', 'sales', { party: 'customer:রহিম', q: 'INV-2' }, ['s2']],
    ['payments: a name of a customer and a supplier is both', 'payments', { q: 'রহিম' }, ['pm2', 'pm1']],
    ['payments: the filter tells the kinds apart', 'payments', { party: 'supplier:রহিম' }, ['pm2']],
    ['log purchases by supplier', 'logs', { party: 'supplier:রহিম', period: 'lastmonth' }, ['l2']],
  ];
  for (const [what, kind, choice, want] of cases) assert.deepEqual(ids(kind, choice), want, what);
  // The summary names what was meant.
  assert.deepEqual(chosenParties('sales', { q: 'ক্রেতা 163 ফার্নিচার' }, doc).parties.map((p) => p.key), ['customer:ক্রেতা 163 ফার্নিচার']);
  assert.equal(chosenParties('sales', { q: 'ফার্নিচার' }, doc), null);
});

test('the party box names a party only when what is typed is one, and offers the rest as matches', () => {
  const doc = books();
  const keys = (ps) => ps.map((p) => p.key);
  const cases = [
    // [what, list, typed, the party meant, the matches offered]
    ['empty: every party', 'sales', '  ', null, []],
    ['a whole name', 'sales', 'রহিম', 'customer:রহিম', ['customer:রহিম']],
    ['a name that is the start of another is still that one', 'sales', 'ক্রেতা 16 ফার্নিচার', 'customer:ক্রেতা 16 ফার্নিচার', ['customer:ক্রেতা 16 ফার্নিচার']],
    ['part of a name offers, names none', 'sales', 'ক্রেতা', null, ['customer:ক্রেতা 163 ফার্নিচার', 'customer:ক্রেতা 16 ফার্নিচার']],
    ['a whole phone in Bengali digits', 'sales', '০১৭১১০০০১৬৩', 'customer:ক্রেতা 163 ফার্নিচার', ['customer:ক্রেতা 163 ফার্নিচার']],
    ['part of a phone offers', 'sales', '01711', null, ['customer:ক্রেতা 163 ফার্নিচার', 'customer:ক্রেতা 16 ফার্নিচার']],
    ['nothing like it', 'sales', 'করিম', null, []],
    // The payments list holds customers and suppliers: a bare name shared
    // by both names neither; the shown text with its kind names one.
    ['a name two kinds share', 'payments', 'রহিম', null, ['customer:রহিম', 'supplier:রহিম']],
    ['the shown text with its kind', 'payments', 'সাপ্লায়ার: রহিম', 'supplier:রহিম', ['supplier:রহিম']],
    ['the same typed with the letter and its dot apart', 'payments', 'সাপ্লা\u09af\u09bcার: রহিম', 'supplier:রহিম', ['supplier:রহিম']],
    ['log purchases offer suppliers only', 'logs', 'রহিম', 'supplier:রহিম', ['supplier:রহিম']],
  ];
  for (const [what, kind, typed, party, matches] of cases) {
    const read = readPartyBox(kind, typed, doc);
    assert.equal(read.party ? read.party.key : null, party, what);
    assert.deepEqual(keys(read.matches), matches, what);
  }
  // However many parties the books hold, a handful is offered.
  const many = books();
  for (let i = 0; i < 500; i++) many.customers.push({ id: 'x' + i, name: 'ক্রেতা ' + i, phone: '' });
  assert.equal(readPartyBox('sales', 'ক্রেতা', many).matches.length, 12);
});

test('a period in progress is compared with the same days of the period before', () => {
  const before = (kind, day, from, to) => {
    const r = previousRange(periodRange(kind, day, from, to), day);
    return r && [r.from, r.to, !!r.partial];
  };
  const cases = [
    ['month', '2026-12-16', ['2026-11-01', '2026-11-16', true]],
    // A longer month than the one before: the month before ends first.
    ['month', '2026-03-31', ['2026-02-01', '2026-02-28', true]],
    ['year', '2026-12-16', ['2025-01-01', '2025-12-16', true]],
    ['week', '2026-12-16', ['2026-12-05', '2026-12-09', true]],
    ['today', '2026-12-16', ['2026-12-15', '2026-12-15', true]],
    // Periods already over compare whole with whole.
    ['lastmonth', '2026-12-16', ['2026-10-01', '2026-10-31', false]],
  ];
  for (const [kind, day, want] of cases) assert.deepEqual(before(kind, day), want, `${kind} on ${day}`);
  assert.deepEqual(before('custom', '2026-12-16', '2026-03-01', '2026-03-10'), ['2026-02-19', '2026-02-28', false]);
  assert.equal(before('all', '2026-12-16'), null);
});

test('a statement for a period in progress closes today; one already over, or open-ended, keeps its ends', () => {
  const span = (choice) => {
    const r = statementRange(choice, '2026-12-16');
    return [r.from, r.to];
  };
  const cases = [
    [{ period: 'month' }, ['2026-12-01', '2026-12-16']],
    [{ period: 'year' }, ['2026-01-01', '2026-12-16']],
    [{ period: 'week' }, ['2026-12-12', '2026-12-16']],
    [{ period: 'today' }, ['2026-12-16', '2026-12-16']],
    [{ period: 'lastmonth' }, ['2026-11-01', '2026-11-30']],
    [{ period: 'custom', from: '2026-12-10', to: '2027-01-31' }, ['2026-12-10', '2026-12-16']],
    // A period that has not begun, or has no end, is left as chosen.
    [{ period: 'custom', from: '2027-01-01', to: '2027-01-31' }, ['2027-01-01', '2027-01-31']],
    [{ period: 'custom', from: '2026-12-01', to: '' }, ['2026-12-01', null]],
    [{ period: 'all' }, [null, null]],
  ];
  for (const [choice, want] of cases) assert.deepEqual(span(choice), want, JSON.stringify(choice));
  // From a due reminder: the oldest uncovered sale up to today, closing today.
  assert.deepEqual(span(reminderChoice(books(), 'c3', '2026-12-16')), ['2026-10-01', '2026-12-16']);
});

test('the payments page\'s cards total the period its list is set to, or say সব সময়', () => {
  const payments = [
    { id: 'a', type: 'customer', party: 'ক', date: '2026-12-02', amount: 700 },
    { id: 'b', type: 'supplier', party: 'খ', date: '2026-12-01', amount: 300 },
    { id: 'x', type: 'customer', party: 'ক', date: '2026-12-03', amount: 9000, cancelled: true },
    { id: 'c', type: 'worker', party: 'গ', date: '2026-11-30', amount: 50 },
    { id: 'd', type: 'customer', party: 'ক', date: '2025-06-01', amount: 1000 },
    { id: 'e', type: 'customer', party: 'ক', date: 'পুরনো', amount: 5 },
  ];
  const cases = [
    [undefined, 'সব সময়', { customer: 1705, supplier: 300, worker: 50 }],
    [{ period: 'all' }, 'সব সময়', { customer: 1705, supplier: 300, worker: 50 }],
    [{ period: 'month' }, null, { customer: 700, supplier: 300, worker: 0 }],
    [{ period: 'lastmonth' }, null, { customer: 0, supplier: 0, worker: 50 }],
    [{ period: 'custom', from: '2025-01-01', to: '2025-12-31' }, null, { customer: 1000, supplier: 0, worker: 0 }],
  ];
  for (const [choice, label, totals] of cases) {
    const got = periodPaymentTotals(payments, choice, '2026-12-16');
    assert.deepEqual(got.totals, totals, JSON.stringify(choice));
    if (label) assert.equal(got.label, label);
    else assert.notEqual(got.label, 'সব সময়', JSON.stringify(choice));
  }
});

test('a statement from a due reminder opens on the sales that make the due', () => {
  const doc = books();
  const cases = [
    ['the due is the last two sales', 'c3', { period: 'custom', from: '2026-10-01', to: '2026-12-16' }],
    ['no due: this month as before', 'c2', { period: 'month', from: '', to: '' }],
  ];
  for (const [what, id, want] of cases) assert.deepEqual(reminderChoice(doc, id, '2026-12-16'), want, what);
  doc.customers[0].due = 99000; // more than every sale: the due reaches back to the opening balance
  assert.deepEqual(reminderChoice(doc, 'c1', '2026-12-16'), { period: 'all', from: '', to: '' });
});

test('a document number another record carries is refused with the reason, and nothing changes', () => {
  const sale = (doc, invoice) => editSale(doc, 's4', { invoice, date: '2026-12-10', customer: 'রহিম', product: 'গামারি ১×৪', pieces: '1', cft: '2', rate: '1000', paid: '0' });
  const log = (doc, invoice, id) => applyLogPurchase(doc, { invoice, date: '2026-11-01', supplier: 'রহিম', cft: '1', rate: '1', paid: '1', image: '' }, id);
  const batch = (doc, number, id) => applyBatch(doc, { batch: number, date: '2026-11-01', product: '', outputCft: '0', pieces: '0' }, id);
  const cases = [
    // [what, change, refusal or null]
    ['a sale edited to another sale’s চালান', (d) => sale(d, 'INV-2'), /চালান নম্বর “INV-2” আরেকটি বিক্রয়ের/],
    ['the same with spaces around it', (d) => sale(d, ' INV-2 '), /INV-2/],
    ['a sale edited to a cancelled sale’s চালান', (d) => sale(d, 'INV-163'), /INV-163/, (d) => (d.sales[1].cancelled = '2026-12-01')],
    ['a sale keeping its own চালান', (d) => sale(d, 'INV-4'), null],
    ['a sale left without a number keeps its own', (d) => sale(d, ''), null],
    ['a sale edited to a new number', (d) => sale(d, 'INV-9'), null],
    ['a log purchase edited to another lot', (d) => log(d, 'LOT-1', 'l2'), /চালান\/লট নম্বর “LOT-1”/],
    ['a new log purchase with a lot in use', (d) => log(d, 'LOT-2', ''), /LOT-2/],
    ['a new log purchase without a lot', (d) => log(d, '', ''), null],
    ['a batch edited to another batch’s number', (d) => batch(d, 'BATCH-001', 'b2'), /ব্যাচ নম্বর “BATCH-001”/],
    ['a new batch with a number in use', (d) => batch(d, 'BATCH-002', ''), /BATCH-002/],
    ['a batch keeping its own number', (d) => batch(d, 'BATCH-002', 'b2'), null],
  ];
  for (const [what, change, refusal, setup = () => {}] of cases) {
    const doc = books();
    setup(doc);
    if (refusal) {
      const before = JSON.stringify(doc);
      assert.throws(() => change(doc), refusal, what);
      assert.equal(JSON.stringify(doc), before, what + ': nothing changed');
    } else assert.doesNotThrow(() => change(doc), what);
  }
});

test('a size and a date are found however they are written', () => {
  const doc = books();
  const item = { name: 'গামারি ১×৪', code: 'G-1X4', phone: '' };
  const cases = [
    ['গামারি 1x4', true], ['গামারি 1X4', true], ['গামারি 1*4', true], ['গামারি ১×৪', true], ['1×4', true], ['g-1*4', true], ['গামারি 1x5', false],
  ];
  for (const [q, want] of cases) assert.equal(narrowMatch(q, item), want, q);
  const ids = (q) => selectRows('sales', doc.sales, { q }, '2026-12-16', doc).map((r) => r.id);
  const dates = [
    ['১০ ডিসে', ['s4']], ['১০/১২/২০২৬', ['s4']], ['10/12/2026', ['s4']], ['2026-12-10', ['s4']], ['5/11/2026', ['s3']], ['গামারি 1x4 ডিসে', ['s4']],
  ];
  for (const [q, want] of dates) assert.deepEqual(ids(q), want, q);
});
