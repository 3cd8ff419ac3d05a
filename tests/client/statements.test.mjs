// Party statements in jsdom: the running balance of a customer, a supplier
// and a worker over periods, the line that reconciles a hand-typed due, the
// WhatsApp number and the reminder text, and the page's wiring.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

const HOSTILE = `'"><img src=x onerror=alert(1)>&#`;

// Books where every kind of record meets its party by name. Lists are newest
// first, as the app keeps them. রহিম's due was typed by hand: 500 where the
// records explain -2500, so 3000 stands at the start of his account.
const BOOKS = {
  settings: { businessName: 'করাত কল', phone: '01700-000000' },
  customers: [
    { id: 'c1', name: 'রহিম', phone: '01711 000000', due: 500 },
    { id: 'c2', name: 'রহিম ট্রেডার্স', phone: '', due: 9000 },
    { id: 'c3', name: 'করিম', phone: '', due: -300 },
    { id: 'c4', name: 'নতুন', phone: '', due: 700 },
  ],
  sales: [
    { id: 's6', invoice: 'INV-6', date: '2026-03-20', customer: 'রহিম ', product: 'কাঠ', cft: 1, total: 800, paid: 0 },
    { id: 's5', invoice: 'INV-5', date: '2026-03-10', customer: 'রহিম ট্রেডার্স', product: 'কাঠ', cft: 9, total: 9000, paid: 0 },
    { id: 's4', invoice: 'INV-4', date: '2026-03-31', customer: 'রহিম', product: 'মেহগনি', cft: 1, total: 1000, paid: 0 },
    { id: 's3', invoice: 'INV-3', date: '2026-03-01', customer: 'রহিম', product: 'সেগুন', cft: 2, total: 5000, paid: 1000 },
    { id: 'k1', invoice: 'INV-K', date: '2026-03-05', customer: 'করিম', product: 'কাঠ', cft: 1, total: 1000, paid: 0 },
    { id: 's2', invoice: 'INV-2', date: '2026-02-10', customer: 'রহিম', product: 'গামারি', cft: 1, total: 3000, paid: 0, cancelled: true },
    { id: 's1', invoice: 'INV-1', date: '2026-02-05', customer: 'রহিম', product: 'সেগুন', cft: 1, total: 2000, paid: 500 },
  ],
  payments: [
    { id: 'p2', type: 'customer', party: 'রহিম', date: '2026-04-02', amount: 2000, note: '' },
    { id: 'pw', type: 'worker', party: 'সুমন', date: '2026-03-20', amount: 400, note: 'অগ্রিম' },
    { id: 'pk', type: 'customer', party: 'করিম', date: '2026-03-20', amount: 1300, note: '' },
    { id: 'px', type: 'supplier', party: 'রহিম', date: '2026-03-15', amount: 777, note: 'অন্য খাতা' },
    { id: 'ps', type: 'supplier', party: 'বনজ', date: '2026-03-31', amount: 10000, note: '' },
    { id: 'p1', type: 'customer', party: 'রহিম', date: '2026-03-15', amount: 7000, note: 'নগদ' },
  ],
  suppliers: [{ id: 'sp1', name: 'বনজ', phone: '+880 1811-000000', address: 'গাজীপুর', due: 25000 }],
  logs: [
    { id: 'l2', invoice: 'LOG-2', date: '2026-03-01', supplier: 'বনজ', wood: 'শাল', cft: 10, total: 20000, paid: 5000 },
    { id: 'l1', invoice: 'LOG-1', date: '2026-02-28', supplier: 'বনজ', wood: 'সেগুন', cft: 10, total: 30000, paid: 10000 },
  ],
  workers: [{ id: 'wk1', name: 'সুমন', phone: '02-9551234', due: 600 }],
  wages: [
    { id: 'g2', date: '2026-03-31', worker: 'সুমন', days: 1, amount: 700, paid: 0 },
    { id: 'g1', date: '2026-03-01', worker: 'সুমন', days: 2, amount: 1400, paid: 1100 },
  ],
};

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());

// The statement reduced to what a reader checks: the opening balance, each
// line as [date or "adj", balance or "বাতিল"], the closing balance and totals.
function statementOf(kind, id, period, books = BOOKS) {
  return app.json(`(() => {
    const range = periodRange(${JSON.stringify(period[0])}, "2026-03-15", ${JSON.stringify(period[1] || '')}, ${JSON.stringify(period[2] || '')});
    const st = buildStatement(${JSON.stringify(books)}, ${JSON.stringify(kind)}, ${JSON.stringify(id)}, range);
    return st && { opening: st.opening, lines: st.rows.map((r) => [r.adjustment ? "adj" : r.date, r.cancelled ? "বাতিল" : r.balance]), closing: st.closing, totals: st.totals };
  })()`);
}

describe('running balance', () => {
  const CASES = [
    // what, kind, id, period [kind, from, to], opening, lines, closing, totals
    ['customer, whole account: the typed due starts it, the cancelled sale moves nothing', 'customer', 'c1', ['all'], 0,
      [['adj', 3000], ['2026-02-05', 4500], ['2026-02-10', 'বাতিল'], ['2026-03-01', 8500], ['2026-03-15', 1500], ['2026-03-31', 2500], ['2026-04-02', 500]], 500, [8000, 1500, 9000]],
    ['customer, the month: records on its first and last day, the start folded into the opening', 'customer', 'c1', ['month'], 4500,
      [['2026-03-01', 8500], ['2026-03-15', 1500], ['2026-03-31', 2500]], 2500, [6000, 1000, 7000]],
    ['customer, the month the account starts in: opening 0, the reconciling line first', 'customer', 'c1', ['lastmonth'], 0,
      [['adj', 3000], ['2026-02-05', 4500], ['2026-02-10', 'বাতিল']], 4500, [2000, 500, 0]],
    ['customer, a period before the account starts', 'customer', 'c1', ['custom', '2026-01-01', '2026-01-31'], 0, [], 0, [0, 0, 0]],
    ['customer, a period after the last record ends on the card', 'customer', 'c1', ['custom', '2026-05-01', '2026-05-31'], 500, [], 500, [0, 0, 0]],
    ['similar names stay apart', 'customer', 'c2', ['all'], 0, [['2026-03-10', 9000]], 9000, [9000, 0, 0]],
    ['a payment larger than the due leaves an advance', 'customer', 'c3', ['month'], 0, [['2026-03-05', 1000], ['2026-03-20', -300]], -300, [1000, 0, 1300]],
    ['a party without records: the typed due is the whole account', 'customer', 'c4', ['all'], 0, [['adj', 700]], 700, [0, 0, 0]],
    ['a party without records, any period: the due is brought forward', 'customer', 'c4', ['month'], 700, [], 700, [0, 0, 0]],
    ['supplier across a month end', 'supplier', 'sp1', ['month'], 20000, [['2026-03-01', 35000], ['2026-03-31', 25000]], 25000, [20000, 5000, 10000]],
    ['supplier, the month before', 'supplier', 'sp1', ['lastmonth'], 0, [['2026-02-28', 20000]], 20000, [30000, 10000, 0]],
    ['worker: wage lines and a worker payment', 'worker', 'wk1', ['month'], 0, [['2026-03-01', 300], ['2026-03-20', -100], ['2026-03-31', 600]], 600, [2100, 1100, 400]],
  ];
  for (const [what, kind, id, period, opening, lines, closing, totals] of CASES) {
    test(what, () => {
      assert.deepEqual(statementOf(kind, id, period), { opening, lines, closing, totals });
    });
  }

  test('every period ending after the last record closes on the stored due', () => {
    for (const [kind, id, due] of [['customer', 'c1', 500], ['customer', 'c2', 9000], ['customer', 'c3', -300], ['supplier', 'sp1', 25000], ['worker', 'wk1', 600]]) {
      for (const period of [['all'], ['year'], ['custom', '2026-03-02', '2026-12-31'], ['custom', '2026-04-02', '']]) {
        assert.equal(statementOf(kind, id, period).closing, due, `${kind} ${id} ${period}`);
      }
    }
  });

  test('records without a readable date count at the start of the account', () => {
    const books = { customers: [{ id: 'c', name: 'ক', due: 1500 }], sales: [{ id: 'a', date: 'গত বছর', customer: 'ক', total: 1000, paid: 0 }, { id: 'b', date: '2026-03-02', customer: 'ক', total: 500, paid: 0 }], payments: [] };
    assert.deepEqual(statementOf('customer', 'c', ['month'], books).opening, 1000);
    assert.deepEqual(statementOf('customer', 'c', ['all'], books).lines, [['গত বছর', 1000], ['2026-03-02', 1500]]);
  });

  test('an unknown party or kind has no statement', () => {
    assert.equal(statementOf('customer', 'nope', ['all']), null);
    assert.equal(statementOf('expense', 'c1', ['all']), null);
  });
});

describe('WhatsApp', () => {
  const PHONES = [
    ['01712345678', '8801712345678'],
    ['+8801712345678', '8801712345678'],
    ['8801912345678', '8801912345678'],
    ['008801512345678', '8801512345678'],
    ['01712-345678', '8801712345678'],
    ['+880 1712 345 678', '8801712345678'],
    ['০১৭১২৩৪৫৬৭৮', '8801712345678'],
    ['(017) 1234-5678', '8801712345678'],
    ['02-9551234', ''],
    ['01212345678', ''],
    ['0171234567', ''],
    ['+447911123456', ''],
    ['', ''],
    [null, ''],
  ];
  test('phone numbers to the international form, or the reason there is none', () => {
    for (const [phone, number] of PHONES) {
      const got = app.json(`whatsappNumber(${JSON.stringify(phone)})`);
      assert.equal(got.number, number, String(phone));
      assert.equal(got.reason === '', number !== '', `a reason exactly when there is no number: ${phone}`);
    }
    assert.equal(app.json('whatsappNumber("")').reason, 'ফোন নম্বর নেই');
    assert.match(app.json('whatsappNumber("02-9551234")').reason, /^মোবাইল নম্বর নয়/);
  });

  test('the reminder names the mill, the due, the last records and the phone, and a hostile name stays text in the address', () => {
    const books = {
      ...BOOKS,
      settings: { businessName: HOSTILE, phone: '01700-000000' },
      customers: [{ id: 'h', name: HOSTILE + '\nনতুন লাইন', phone: '01711000000', due: 1234.5 }],
      sales: [{ id: 'x', invoice: HOSTILE, date: '2026-03-02', customer: HOSTILE + '\nনতুন লাইন', product: 'কাঠ', cft: 1, total: 1234.5, paid: 0 }],
      payments: [],
    };
    const { text, link, due } = app.json(`(() => {
      const books = ${JSON.stringify(books)};
      const st = buildStatement(books, "customer", "h", periodRange("all"));
      const text = reminderText(st, books.settings);
      return { text, link: whatsappLink(whatsappNumber(st.phone).number, text), due: money(1234.5) };
    })()`);
    const lines = text.split('\n');
    assert.equal(lines[0], HOSTILE);
    assert.ok(text.includes(`প্রিয় ${HOSTILE}\nনতুন লাইন,`));
    assert.ok(text.includes(`আপনার বর্তমান বাকি: ${due}`));
    assert.ok(text.includes(`বিক্রয় ${HOSTILE} — কাঠ`));
    assert.ok(text.includes('যোগাযোগ: 01700-000000'));
    assert.ok(link.startsWith('https://wa.me/8801711000000?text='));
    const query = link.slice(link.indexOf('?text=') + 6);
    assert.match(query, /^[A-Za-z0-9%\-_.~]*$/, 'nothing but unreserved characters and escapes');
    assert.equal(decodeURIComponent(query), text);
  });

  test('the last three records, newest first; an advance held, no contact line without a phone', () => {
    const text = app.json(`reminderText(buildStatement(${JSON.stringify(BOOKS)}, "customer", "c3", periodRange("all")), { businessName: "কল" })`);
    assert.equal(text.split('\n').filter((l) => l.startsWith('• ')).length, 2);
    assert.ok(text.indexOf('আদায়') < text.indexOf('বিক্রয় INV-K'));
    assert.ok(text.includes('আমাদের কাছে আপনার জমা: অগ্রিম ৩০০ ৳'), text);
    assert.ok(!text.includes('যোগাযোগ'));
  });
});

describe('statement page', () => {
  const $ = (sel) => app.doc.querySelector(sel);
  const cellsOf = (tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent);

  test('opened from a customer row: outside the menu, the customers entry lit, the card due at the close, a period choice redraws, back returns', () => {
    app.run('state = seed(); openPage("customers")');
    const due = app.run('money(state.customers[0].due)');
    $('[data-stmt-c="c1"]').click();
    assert.equal(app.run('current'), 'statement');
    assert.equal($('#pageTitle').textContent, 'হিসাব বিবরণী');
    assert.equal($('#sidebar [data-page="statement"]'), null);
    assert.equal($('#sidebar .navbtn.active').dataset.page, 'customers');
    assert.equal($('#stmtPeriod').value, 'month');
    assert.deepEqual(cellsOf($('.statement-sheet tr.closing')).at(-1), due);

    const select = $('#stmtPeriod');
    select.value = 'all';
    select.dispatchEvent(new app.win.Event('change', { bubbles: true }));
    const lines = [...app.doc.querySelectorAll('.statement-sheet tbody tr')].map((tr) => cellsOf(tr)[1]);
    assert.equal(lines[1], 'আগের জের / সমন্বয়');
    assert.match(lines[2], /^বিক্রয় INV-2026-201/);
    assert.deepEqual(cellsOf($('.statement-sheet tr.closing')).at(-1), due);

    $('#stmtBack').click();
    assert.equal(app.run('current'), 'customers');
  });

  test('supplier and worker rows open their statements; a landline turns WhatsApp off with the reason', () => {
    app.run('state = seed(); state.workers[0].phone = "02-9551234"; openPage("workers")');
    $('[data-stmt-w="wk1"]').click();
    assert.match($('.statement-sheet h3').textContent, /শ্রমিকের/);
    assert.equal($('#stmtWhatsapp').disabled, true);
    assert.match($('#stmtWhatsappReason').textContent, /মোবাইল নম্বর নয়/);
    app.run('openPage("suppliers")');
    $('[data-stmt-sp="sp1"]').click();
    assert.match($('.statement-sheet h3').textContent, /সাপ্লায়ারের/);
    assert.equal($('#stmtWhatsapp').disabled, false);
  });
});

describe('বাকি তাগাদা', () => {
  // Unpaid parts of 1000, 2000 and 500; a sale paid in cash and a cancelled
  // one add nothing.
  const sales = (name) => [
    { id: `${name}5`, date: '2026-03-10', customer: name, total: 9000, paid: 0, cancelled: true },
    { id: `${name}4`, date: '2026-03-05', customer: name, total: 4000, paid: 4000 },
    { id: `${name}3`, date: '2026-03-01', customer: name, total: 700, paid: 200 },
    { id: `${name}2`, date: '2026-02-10', customer: name, total: 2000, paid: 0 },
    { id: `${name}1`, date: '2026-01-10', customer: name, total: 1500, paid: 500 },
  ];
  const CASES = [
    // due, the oldest sale still unpaid under first in, first out
    [2000, '2026-02-10'],
    [2500, '2026-02-10'],
    [2500.01, '2026-01-10'],
    [500, '2026-03-01'],
    [3500, '2026-01-10'],
    [3600, null],
  ];
  test('the oldest sale the collections have not reached', () => {
    for (const [due, since] of CASES) {
      assert.equal(app.json(`oldestUnpaidSale(${JSON.stringify(sales('ক'))}, ${due})`), since, String(due));
    }
  });

  test('customers with a due, largest first, with the days since; none without a due', () => {
    const books = {
      customers: [
        { id: 'a', name: 'ক', due: 2000 },
        { id: 'b', name: 'খ', due: 0 },
        { id: 'c', name: 'কখ', due: 3600 },
        { id: 'd', name: 'গ', due: -50 },
      ],
      sales: [...sales('ক'), ...sales('কখ'), ...sales('খ')],
    };
    const rows = app.json(`dueReminders(${JSON.stringify(books)}, "2026-03-15").map((r) => [r.customer.id, r.due, r.since, r.days])`);
    assert.deepEqual(rows, [['c', 3600, null, null], ['a', 2000, '2026-02-10', 33]]);
  });

  test('the payments page lists them with statement and WhatsApp buttons; the dashboard due card leads there', () => {
    app.run('state = seed(); openPage("dashboard")');
    app.doc.querySelector('.stat.link[data-act="dues"]').click();
    assert.equal(app.run('current'), 'payments');
    const section = app.doc.querySelector('#content > #dueReminders');
    assert.ok(section, 'the section comes first on the page');
    const names = [...section.querySelectorAll('tbody tr td:first-child b')].map((b) => b.textContent);
    assert.deepEqual(names, ['নকশা ফার্নিচার হাউস', 'ভিত্তি কনস্ট্রাকশন']);
    section.querySelector('[data-stmt-c="c2"]').click();
    assert.equal(app.run('current'), 'statement');
    app.doc.querySelector('#stmtBack').click();
    assert.equal(app.run('current'), 'payments');
  });
});

describe('every statement at once', () => {
  test('the year of accounts starts on 14 April', () => {
    for (const [day, from] of [['2026-04-13', '2025-04-14'], ['2026-04-14', '2026-04-14'], ['2026-12-31', '2026-04-14'], ['2027-01-01', '2026-04-14']]) {
      assert.deepEqual(app.json(`boishakhChoice(${JSON.stringify(day)})`), { period: 'custom', from, to: day });
    }
  });

  test('the customers page opens the list of customers who owe; printing gives one statement each', () => {
    app.run('state = seed(); openPage("customers")');
    app.doc.querySelector('#printAllStatements').click();
    assert.equal(app.run('current'), 'statement');
    assert.equal(app.doc.querySelector('#stmtPeriod').value, 'custom');
    const names = [...app.doc.querySelectorAll('#content tbody tr td:first-child')].map((td) => td.textContent);
    assert.deepEqual(names, ['নকশা ফার্নিচার হাউস', 'ভিত্তি কনস্ট্রাকশন']);
    const printed = app.json(`(() => {
      let written = "";
      window.open = () => ({ document: { write: (t) => (written += t), close() {} } });
      printShownStatement();
      const box = document.createElement("div");
      box.innerHTML = written;
      return [...box.querySelectorAll(".statement-sheet")].map((s) => [s.querySelector(".sheet-party b").textContent, s.querySelector("tr.closing td:last-child").textContent]);
    })()`);
    assert.deepEqual(printed, [['নকশা ফার্নিচার হাউস', app.run('money(28000)')], ['ভিত্তি কনস্ট্রাকশন', app.run('money(15000)')]]);
  });
});
