// The printed invoice in jsdom: the amount in Bengali words, and the
// customer's due before and after the sale as the account reads it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());

describe('amount in words', () => {
  const WORDS = [
    [0, 'শূন্য টাকা মাত্র'],
    [1, 'এক টাকা মাত্র'],
    [19, 'উনিশ টাকা মাত্র'],
    [20, 'বিশ টাকা মাত্র'],
    [25, 'পঁচিশ টাকা মাত্র'],
    [29, 'ঊনত্রিশ টাকা মাত্র'],
    [55, 'পঞ্চান্ন টাকা মাত্র'],
    [98, 'আটানব্বই টাকা মাত্র'],
    [99, 'নিরানব্বই টাকা মাত্র'],
    [100, 'একশত টাকা মাত্র'],
    [101, 'একশত এক টাকা মাত্র'],
    [1000, 'এক হাজার টাকা মাত্র'],
    [100000, 'এক লক্ষ টাকা মাত্র'],
    [125000, 'এক লক্ষ পঁচিশ হাজার টাকা মাত্র'],
    [9999999, 'নিরানব্বই লক্ষ নিরানব্বই হাজার নয়শত নিরানব্বই টাকা মাত্র'],
    [10000000, 'এক কোটি টাকা মাত্র'],
    [1234567890, 'একশত তেইশ কোটি পঁয়তাল্লিশ লক্ষ সাতষট্টি হাজার আটশত নব্বই টাকা মাত্র'],
    [12.5, 'বারো টাকা পঞ্চাশ পয়সা মাত্র'],
    [0.05, 'পাঁচ পয়সা মাত্র'],
    [1.005, 'এক টাকা এক পয়সা মাত্র'],
    ['', 'শূন্য টাকা মাত্র'],
  ];
  test('taka and paisa, by lakh and crore', () => {
    for (const [n, words] of WORDS) assert.equal(app.run(`amountInWords(${JSON.stringify(n)})`), words, String(n));
  });

  test('every word below a hundred is its own, spelled with the single-letter ya', () => {
    const list = app.json('BN_NUMBER_WORDS');
    assert.equal(list.length, 100);
    assert.equal(new Set(list).size, 100);
    assert.deepEqual([list[9], list[6], list[42], list[76], list[88]], ['নয়', 'ছয়', 'বিয়াল্লিশ', 'ছিয়াত্তর', 'অষ্টাশি']);
    assert.ok(list.every((w) => !w.includes('\u09BC')));
  });
});

describe('the invoice', () => {
  // The demo's first customer owes 28000 on the card; the records explain
  // 8000, so 20000 stands at the start of the account.
  const around = (code) =>
    app.json(`(() => { const doc = seed(); ${code}; return doc.sales.map((s) => { const a = dueAroundSale(doc, s); return a && [s.id, a.before, a.after]; }); })()`);

  test('the due before and after each sale, also for an older sale reprinted later', () => {
    // The second customer owes 15000 on the card, with 10000 collected the
    // day of the sale: 10000 stands before the sale.
    assert.deepEqual(around(''), [['s1', 20000, 48000], ['s2', 0, 0], ['s3', 10000, 25000]]);
    // A second sale to the first customer, and a collection after it.
    const later = around(`
      doc.sales.unshift({ id: "s9", invoice: "INV-9", date: "2026-10-01", customer: doc.customers[0].name, total: 5000, paid: 1000 });
      doc.payments.unshift({ id: "p9", type: "customer", party: doc.customers[0].name, date: "2026-10-05", amount: 2000 });
      doc.customers[0].due = 28000 + 4000 - 2000;`);
    assert.deepEqual(later.find((r) => r[0] === 's1'), ['s1', 20000, 48000]);
    assert.deepEqual(later.find((r) => r[0] === 's9'), ['s9', 28000, 32000]);
    // A cancelled sale leaves the due as it was.
    const cancelled = around('doc.sales[2].cancelled = true; doc.customers[1].due = 0');
    assert.deepEqual(cancelled.find((r) => r[0] === 's3'), ['s3', 10000, 10000]);
    // No customer carries the name any more.
    assert.equal(around('doc.customers.shift()')[0], null);
  });

  test('the invoice shows the phone, both dues, the words and the signature lines, amounts to the right', () => {
    const { rows, words, signs, align } = app.json(`(() => {
      const sale = state.sales[0];
      const box = document.createElement("div");
      box.innerHTML = String(invoiceDocument(sale, state.settings, "", dueAroundSale(state, sale)));
      return {
        rows: [...box.querySelectorAll("tr")].map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent, tr.cells[1].className]),
        words: box.querySelector(".words").textContent,
        signs: [...box.querySelectorAll(".signs div")].map((d) => d.textContent),
        align: /td\\.num\\{text-align:right\\}/.test(box.querySelector("style").textContent),
      };
    })()`);
    const money = (v) => app.run(`money(${v})`);
    assert.deepEqual(rows.map((r) => r[0]), ['ক্রেতা', 'ফোন', 'তারিখ', 'কাঠ/পণ্য', 'পিস', 'ঘনফুট', 'দর', 'মোট', 'পরিশোধ', 'বাকি', 'পূর্বের বাকি', 'মোট বাকি']);
    assert.deepEqual(rows[1], ['ফোন', '01712658093', '']);
    assert.deepEqual(rows.slice(7), [['মোট', money(91200), 'num'], ['পরিশোধ', money(63200), 'num'], ['বাকি', money(28000), 'num'], ['পূর্বের বাকি', money(20000), 'num'], ['মোট বাকি', money(48000), 'num']]);
    assert.equal(words, 'কথায়: একানব্বই হাজার দুইশত টাকা মাত্র');
    assert.deepEqual(signs, ['ক্রেতার স্বাক্ষর', 'বিক্রেতার স্বাক্ষর']);
    assert.ok(align);
  });
});

test('the invoice says how the part paid was paid, and says nothing when nothing was paid', () => {
  const cases = [
    [{ paid: 500 }, 'পরিশোধ: ক্যাশ'],
    [{ paid: 500, method: 'cheque', chequeNo: '4411', chequeBank: 'ইসলামী ব্যাংক', chequeState: 'returned' }, 'পরিশোধ: চেক 4411, ইসলামী ব্যাংক — ফেরত এসেছে'],
    [{ paid: 0 }, null],
  ];
  for (const [fields, line] of cases) {
    const sale = { id: 'S-x', invoice: 'INV-1', date: '2026-12-01', customer: 'রহিম', product: 'সেগুন', pieces: 1, cft: 1, rate: 500, total: 500, due: 500 - fields.paid, ...fields };
    const doc = app.run(`String(invoiceDocument(${JSON.stringify(sale)}, {}, '', null))`);
    const m = /<p class="paidby">([^<]*)<\/p>/.exec(doc);
    assert.equal(m ? m[1] : null, line, JSON.stringify(fields));
  }
});
