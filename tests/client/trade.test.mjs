// The trade pages in jsdom: the sale dialog, the printed invoice, the
// payment dialog and the party dialogs, each over a small document put in
// place of `state`. The rules alone are in trade-rules.test.mjs.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { boot, freezeTime } from './app-boot.mjs';
import { TRADE_BOOKS as DOC, inPage } from './rule-fixtures.mjs';

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());
const { load, doc, attempt } = inPage(() => app, DOC);
const sale = (values) => attempt(`applySale(state, ${JSON.stringify({ date: '2026-10-01', customer: 'রহিম', product: 'সেগুন', pieces: '0', cft: '0', rate: '100', paid: '0', ...values })})`);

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
    assert.deepEqual(values, { date: app.run('today()'), customer: 'রহিম', product: 'সেগুন', pieces: '0', cft: '0', rate: '2850', paid: '0', account: 'cash', ref: '', chequeBank: '', chequeNo: '', chequeDate: '' });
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

describe('payments', () => {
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
