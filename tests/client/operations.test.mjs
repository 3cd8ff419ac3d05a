// The mill's operations without a browser: the save rules of the yard, timber
// stock, log purchase and batch dialogs, the batch number, and what the three
// pages and their dialogs show. Saving through the real dialogs, pictures and
// failed writes are covered in Chromium (tests/e2e/operations.test.mjs).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';
import { NEGATIVE } from './rule-fixtures.mjs';

let app;
before(async () => {
  app = await boot();
});
after(() => app.close());


// Runs `call` on a fresh demo document changed by `setup`; returns the
// document afterwards, the rule's result and the refusal, if any.
function apply(setup, call) {
  return app.json(`(() => {
    const doc = seed();
    ${setup};
    let result = null, error = null;
    try { result = ${call}; } catch (e) { error = e.message; }
    return { doc, result, error };
  })()`);
}
const demo = () => app.json('seed()');

describe('log purchase rule', () => {
  let sp1;
  before(() => (sp1 = demo().suppliers[0]));
  const values = (v) => JSON.stringify({ invoice: 'LOT-9', date: '2026-10-02', supplier: sp1.name, wood: 'শাল', source: 'বন', logs: '12', cft: '185', rate: '2200', paid: '342000', vehicle: 'ট্রাক', image: '', ...v });

  test('a new purchase stores its figures and charges its supplier once', () => {
    const cases = [
      { name: '185 cft at 2200 with 342000 paid', v: {}, total: 407000, paid: 342000, due: 65000 },
      { name: 'paid above the total is cut to the total', v: { paid: '500000' }, total: 407000, paid: 407000, due: 0 },
      { name: 'a total without floating-point noise', v: { cft: '4.35', rate: '100', paid: '0' }, total: 435, paid: 0, due: 435 },
      { name: 'a due without noise', v: { cft: '1', rate: '0.3', paid: '0.1' }, total: 0.3, paid: 0.1, due: 0.2 },
      { name: 'blank numbers count as 0', v: { cft: '', rate: 'x', paid: '' , logs: '' }, total: 0, paid: 0, due: 0 },
    ];
    for (const c of cases) {
      const { doc, result, error } = apply('', `applyLogPurchase(doc, ${values(c.v)}, "")`);
      assert.equal(error, null, c.name);
      assert.deepEqual([result.total, result.paid, result.due], [c.total, c.paid, c.due], c.name);
      assert.equal(doc.logs[0].id, result.id, `${c.name}: the new purchase stands first`);
      assert.match(result.id, /^L-[0-9a-z]+-[0-9a-z]{1,5}$/);
      assert.equal(doc.logs.length, 4);
      const s = doc.suppliers[0];
      assert.equal(s.totalPurchase, sp1.totalPurchase + c.total, c.name);
      assert.equal(s.due, Math.round((sp1.due + c.due) * 100) / 100, c.name);
      assert.deepEqual(doc.suppliers.slice(1), demo().suppliers.slice(1), `${c.name}: other suppliers unchanged`);
    }
    const { result } = apply('', `applyLogPurchase(doc, ${values({})}, "")`);
    assert.deepEqual(
      { ...result, id: undefined },
      { id: undefined, invoice: 'LOT-9', date: '2026-10-02', supplier: sp1.name, wood: 'শাল', source: 'বন', logs: 12, cft: 185, rate: 2200, total: 407000, paid: 342000, due: 65000, vehicle: 'ট্রাক', image: '', lot: true },
    );
  });

  test('supplier totals rise in paisa, not in binary noise', () => {
    const { doc } = apply('doc.suppliers[0].totalPurchase = 0.1; doc.suppliers[0].due = 0.1', `applyLogPurchase(doc, ${values({ cft: '1', rate: '0.2', paid: '0' })}, "")`);
    assert.equal(doc.suppliers[0].totalPurchase, 0.3);
    assert.equal(doc.suppliers[0].due, 0.3);
  });

  test('only a new purchase with a known supplier changes a supplier', () => {
    const cases = [
      { name: 'an edit to a larger volume', setup: '', call: `applyLogPurchase(doc, ${values({ supplier: sp1.name, cft: '300' })}, "l1")`, own: { total: 660000, due: 318000 } },
      { name: 'an edit naming another supplier', setup: '', call: `applyLogPurchase(doc, ${values({ supplier: demo().suppliers[1].name })}, "l1")`, own: { total: 407000, due: 65000 } },
      { name: 'no suppliers: the list submits nothing', setup: 'doc.suppliers = []', call: `applyLogPurchase(doc, ${values({ supplier: undefined })}, "")`, own: { supplier: '' } },
      { name: 'a supplier name nobody carries', setup: '', call: `applyLogPurchase(doc, ${values({ supplier: 'অচেনা' })}, "")`, own: { supplier: 'অচেনা' } },
    ];
    for (const c of cases) {
      const before = apply(c.setup, 'null').doc;
      const { doc, result, error } = apply(c.setup, c.call);
      assert.equal(error, null, c.name);
      assert.deepEqual(doc.suppliers, before.suppliers, c.name);
      for (const [k, v] of Object.entries(c.own)) assert.equal(result[k], v, `${c.name}: ${k}`);
    }
  });

  test('an edit keeps the place, the id and fields the dialog does not own', () => {
    const { doc, result } = apply('doc.logs[1].extra = "রাখুন"', `applyLogPurchase(doc, ${values({ invoice: '  LOG-X  ' })}, "l2")`);
    assert.deepEqual(doc.logs.map((l) => l.id), ['l1', 'l2', 'l3']);
    assert.equal(result.extra, 'রাখুন');
    assert.equal(result.invoice, '  LOG-X  ', 'entered text is stored untrimmed');
  });
});

describe('batch rule', () => {
  const values = (v) => JSON.stringify({ batch: 'BATCH-009', date: '2026-10-02', wood: 'সেগুন', inputCft: '120', outputCft: '88', wasteCft: '32', product: demo().products[0].name, pieces: '58', worker: 'দল', machine: 'ব্যান্ড স', note: '', ...v });

  test('a new batch adds to the first item of its name; an edit adds nothing', () => {
    const start = 'doc.products[0].cft = 100; doc.products[0].pieces = 20';
    const first = apply(start, `applyBatch(doc, ${values({})}, "")`);
    assert.deepEqual([first.doc.products[0].cft, first.doc.products[0].pieces], [188, 78]);
    assert.equal(first.doc.production[0].id, first.result.id);
    assert.match(first.result.id, /^PR-/);
    assert.deepEqual(
      { ...first.result, id: undefined },
      { id: undefined, batch: 'BATCH-009', date: '2026-10-02', wood: 'সেগুন', inputCft: 120, outputCft: 88, wasteCft: 32, product: demo().products[0].name, pieces: 58, worker: 'দল', machine: 'ব্যান্ড স', note: '' },
    );

    const edited = apply(`${start}; applyBatch(doc, ${values({})}, "")`, `applyBatch(doc, ${values({ outputCft: '90' })}, doc.production[0].id)`);
    assert.deepEqual([edited.doc.products[0].cft, edited.doc.products[0].pieces], [188, 78]);
    assert.equal(edited.doc.production[0].outputCft, 90);
    assert.equal(edited.doc.production.length, 4);
  });

  test('stock sums carry no floating-point noise', () => {
    const { doc } = apply(`doc.products[0].cft = 0; doc.products[0].pieces = 0; applyBatch(doc, ${values({ outputCft: '0.2', pieces: '0.2' })}, "")`, `applyBatch(doc, ${values({ batch: 'BATCH-010', outputCft: '0.1', pieces: '0.1' })}, "")`);
    assert.equal(doc.products[0].cft, 0.3);
    assert.equal(doc.products[0].pieces, 0.3);
  });

  test('no stock changes without a matching item; duplicates feed the first', () => {
    const cases = [
      { name: 'no items: the list submits nothing', setup: 'doc.products = []', v: { product: undefined }, changed: null },
      { name: 'an item name nobody carries', setup: '', v: { product: 'অচেনা' }, changed: null },
      { name: 'two items of one name', setup: 'doc.products[1].name = doc.products[0].name', v: {}, changed: 0 },
      { name: 'an edit of a batch whose item is gone', setup: '', v: { product: demo().products[2].name }, id: 'pr1', changed: null },
    ];
    for (const c of cases) {
      const before = apply(c.setup, 'null').doc;
      const { doc, error } = apply(c.setup, `applyBatch(doc, ${values(c.v)}, ${JSON.stringify(c.id || '')})`);
      assert.equal(error, null, c.name);
      const expected = before.products.map((p, i) => (i === c.changed ? { ...p, cft: p.cft + 88, pieces: p.pieces + 58 } : p));
      assert.deepEqual(doc.products, expected, c.name);
    }
  });
});

describe('yard and timber stock rules', () => {
  test('a new yard and an edit', () => {
    const v = { name: ' নতুন ইয়ার্ড ', location: 'দক্ষিণ', manager: 'করিম', capacity: '1200.5', status: 'বন্ধ' };
    const added = apply('', `applyYard(doc, ${JSON.stringify(v)}, "")`);
    assert.match(added.result.id, /^Y-/);
    assert.deepEqual({ ...added.doc.yards[0], id: 0 }, { id: 0, name: ' নতুন ইয়ার্ড ', location: 'দক্ষিণ', manager: 'করিম', capacity: 1200.5, status: 'বন্ধ' });
    const edited = apply('doc.yards[1].extra = 1', `applyYard(doc, ${JSON.stringify({ ...v, capacity: '' })}, "y2")`);
    assert.deepEqual(edited.doc.yards.map((y) => y.id), ['y1', 'y2', 'y3']);
    assert.deepEqual(edited.doc.yards[1], { id: 'y2', ...v, capacity: 0, extra: 1 });
  });

  test('an item: fields, picture, and no yard when there is none', () => {
    const v = { code: 'SAL-1', name: 'শাল খুঁটি', category: 'শাল', grade: 'মিশ্র', size: '৪×৪', yard: 'প্রস্তুত কাঠ গুদাম', pieces: '10', cft: '22.5', buyRate: '900', saleRate: '1200', image: 'data:image/jpeg;base64,AA' };
    const added = apply('', `applyProduct(doc, ${JSON.stringify(v)}, "")`);
    assert.match(added.result.id, /^W-/);
    assert.deepEqual({ ...added.doc.products[0], id: 0 }, { id: 0, ...v, pieces: 10, cft: 22.5, buyRate: 900, saleRate: 1200 });
    const noYard = apply('doc.yards = []', `applyProduct(doc, ${JSON.stringify({ ...v, yard: undefined })}, "")`);
    assert.equal(noYard.result.yard, '');
    const edited = apply('', `applyProduct(doc, ${JSON.stringify({ ...v, image: undefined })}, "w2")`);
    assert.equal(edited.doc.products[1].id, 'w2');
    assert.equal(edited.doc.products[1].image, 'sample-timber-2.svg', 'a rule given no picture keeps the current one');
    assert.equal(edited.doc.products[1].cft, 22.5, 'the dialog sets stock directly');
  });

  test('the picture a save keeps, without a new file', async () => {
    const cases = [
      ['kept', 'sample-timber-1.svg', {}, 'sample-timber-1.svg'],
      ['remove box ticked', 'sample-timber-1.svg', { removeImage: '1' }, ''],
      ['an empty file chosen is no file', 'x.svg', { imageFile: 'EMPTY' }, 'x.svg'],
      ['remove box with an empty file', 'x.svg', { removeImage: '1', imageFile: 'EMPTY' }, ''],
    ];
    for (const [name, current, v, expected] of cases) {
      const got = await app.run(`settleRecordPicture(${JSON.stringify(current)}, { ...${JSON.stringify(v)}, imageFile: ${v.imageFile ? 'new File([], "a.jpg", { type: "image/jpeg" })' : 'undefined'} })`);
      assert.equal(got, expected, name);
    }
  });
});

test('negative numbers are refused before anything changes', () => {
  const rules = [
    ['applyYard', ['capacity'], '"y1"'],
    ['applyProduct', ['pieces', 'cft', 'buyRate', 'saleRate'], '""'],
    ['applyLogPurchase', ['logs', 'cft', 'rate', 'paid'], '""'],
    ['applyBatch', ['inputCft', 'outputCft', 'wasteCft', 'pieces'], '""'],
  ];
  const fresh = demo();
  for (const [rule, names, id] of rules) {
    for (const name of names) {
      const v = { name: 'x', supplier: fresh.suppliers[0].name, product: fresh.products[0].name, cft: '10', [name]: '-0.5' };
      const { doc, error } = apply('', `${rule}(doc, ${JSON.stringify(v)}, ${id})`);
      assert.equal(error, NEGATIVE, `${rule} ${name}`);
      assert.deepEqual(doc, fresh, `${rule} ${name}: nothing changed`);
    }
  }
});

test('batch numbers follow the count and pass over numbers in use', () => {
  const batches = (...numbers) => JSON.stringify(numbers.map((b) => ({ batch: b })));
  const cases = [
    ['empty', '[]', 'BATCH-001'],
    ['three batches, whatever they carry', batches('A', 'B', 'C'), 'BATCH-004'],
    ['999 batches', `Array.from({ length: 999 }, () => ({ batch: "" }))`, 'BATCH-1000'],
    ['after deleting the middle one of three', batches('BATCH-003', 'BATCH-001'), 'BATCH-004'],
    ['a run of numbers in use', batches('BATCH-004', 'BATCH-005', 'BATCH-006'), 'BATCH-007'],
    ['a number in use without its zeros is a different number', batches('BATCH-1', 'x'), 'BATCH-003'],
  ];
  for (const [name, list, expected] of cases) assert.equal(app.run(`nextBatch(${list})`), expected, name);
});

describe('pages', () => {
  const draw = (code, page) => {
    app.run(`state = seed(); ${code}; openPage(${JSON.stringify(page)})`);
    return app.doc.querySelector('#content');
  };
  const actions = () => [...app.doc.querySelectorAll('#pageActions button')].map((b) => [b.textContent, b.className, b.id]);
  const table = (c) => ({
    head: [...c.querySelectorAll('.tablewrap > table > thead th')].map((th) => th.textContent),
    rows: [...c.querySelectorAll('.tablewrap > table > tbody > tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
  });

  test('yards: one row per yard with the stock lying in it', () => {
    const c = draw('state.products[2].yard = state.yards[0].name; state.products[2].cft = 0.1; state.products[1].cft = 0.2; state.products[1].yard = state.yards[0].name; state.products[0].yard = "নেই"; state.yards[2].status = "বন্ধ"', 'yards');
    assert.deepEqual(actions(), [['+ ইয়ার্ড/গুদাম যোগ', 'primary', 'addYard']]);
    const t = table(c);
    assert.deepEqual(t.head, ['নাম', 'ঠিকানা', 'দায়িত্বপ্রাপ্ত', 'ধারণক্ষমতা', 'বর্তমান স্টক', 'অবস্থা', 'অ্যাকশন']);
    assert.deepEqual(t.rows.map((r) => r.slice(0, 6)), [
      ['প্রধান স মিল ইয়ার্ড', 'প্রধান কারখানা', 'ম্যানেজার', '৩,৫০০ ঘনফুট', '০.৩ ঘনফুট', 'চালু'],
      ['প্রস্তুত কাঠ গুদাম', 'স মিল সংলগ্ন', 'স্টোর কিপার', '২,৫০০ ঘনফুট', '০ ঘনফুট', 'চালু'],
      ['লগ সংরক্ষণ ইয়ার্ড', 'উত্তর গেট', 'ইয়ার্ড সুপারভাইজার', '৪,২০০ ঘনফুট', '০ ঘনফুট', 'বন্ধ'],
    ]);
    const row = c.querySelectorAll('tbody tr')[2];
    assert.equal(row.querySelector('td b').textContent, 'লগ সংরক্ষণ ইয়ার্ড');
    assert.equal(row.querySelector('.tag').className, 'tag warn');
    assert.equal(c.querySelector('tbody tr .tag').className, 'tag ok');
    assert.deepEqual([...row.querySelectorAll('button')].map((b) => [b.textContent, b.className, b.getAttribute('data-edit-y') ?? b.getAttribute('data-del-y')]), [
      ['সম্পাদনা', 'secondary', 'y3'],
      ['মুছুন', 'danger', 'y3'],
    ]);
    assert.deepEqual(table(draw('state.yards = []', 'yards')).rows, [], 'no yards: the header row alone');
  });

  test('timber stock: cards, LOW at the threshold', () => {
    const c = draw('state.settings.lowStock = 50; state.products[0].cft = 50; state.products[1].cft = 50.001; delete state.products[2].cft; state.products[2].image = ""', 'products');
    assert.deepEqual(actions(), [['+ প্রস্তুত কাঠ যোগ', 'primary', 'addProduct']]);
    const cards = [...c.querySelectorAll('.cards-list > .stock-card')];
    assert.deepEqual(cards.map((k) => [k.className, k.querySelector('.tag').textContent, k.querySelector('.tag').className]), [
      ['stock-card low', 'LOW', 'tag warn'],
      ['stock-card', 'STOCK', 'tag ok'],
      ['stock-card', 'STOCK', 'tag ok'],
    ]);
    const first = cards[0];
    assert.equal(first.querySelector('.product-media img.product-thumb.large').getAttribute('src'), 'sample-timber-1.svg');
    assert.equal(cards[2].querySelector('.product-media img').getAttribute('src'), 'sawmill-icon.svg');
    assert.equal(first.querySelector('.product-media .product-code').textContent, 'SEG-2X4-10');
    assert.deepEqual([...first.querySelectorAll('.small, .big')].map((e) => e.textContent), [
      'সেগুন • গ্রেড A • ২×৪×১০ ফুট',
      '৫০ ঘনফুট',
      '৮৫ পিস • ক্রয়/কস্ট ২,২৫০ ৳ • বিক্রয় ২,৮৫০ ৳/ঘনফুট',
      'প্রস্তুত কাঠ গুদাম',
    ]);
    assert.deepEqual([...first.querySelectorAll('button')].map((b) => b.getAttribute('data-edit-p') ?? b.getAttribute('data-del-p')), ['w1', 'w1']);
    const none = draw('state.products = []', 'products');
    assert.equal(none.querySelector('.cards-list').innerHTML, '');
    assert.equal(none.querySelector('#listCount').textContent, '০টির মধ্যে ০টি দেখানো হচ্ছে');
  });

  test('log purchases: cards; an empty vehicle ends the due line with the separator', () => {
    const c = draw('state.logs[0].vehicle = ""', 'logs');
    assert.deepEqual(actions(), [['+ গাছ/লগ ক্রয়', 'primary', 'addLog']]);
    const card = c.querySelector('.cards-list > .stock-card');
    assert.equal(card.querySelector('.product-code').textContent, 'LOG-2026-101');
    assert.equal(card.querySelector('b').textContent, 'সেগুন কাঠের লগ');
    const lines = [...card.querySelectorAll('.small, .big')].map((e) => e.textContent);
    assert.match(lines[0], / • /);
    assert.deepEqual(lines.slice(1), ['১৮৫ ঘনফুট', '12 লগ • ২,২০০ ৳/ঘনফুট • মোট ৪,০৭,০০০ ৳', 'বাকি ৬৫,০০০ ৳ • ']);
    assert.deepEqual([...card.querySelectorAll('button')].map((b) => b.getAttribute('data-lot-open') ?? b.getAttribute('data-print-tally') ?? b.getAttribute('data-edit-log') ?? b.getAttribute('data-cancel-log') ?? b.getAttribute('data-del-log')), ['l1', 'l1', 'l1', 'l1', 'l1']);
  });

  test('production: one row per batch', () => {
    const t = table(draw('', 'production'));
    assert.deepEqual(actions(), [['+ নতুন চেরাই ব্যাচ', 'primary', 'addProd']]);
    assert.deepEqual(t.head, ['ব্যাচ', 'তারিখ', 'কাঠ', 'ইনপুট', 'আউটপুট', 'বর্জ্য/করাত', 'পণ্য', 'পিস', 'শ্রমিক', 'অ্যাকশন']);
    assert.equal(t.rows.length, 3);
    assert.deepEqual(t.rows[0].slice(0, 1).concat(t.rows[0].slice(2, 9)), ['BATCH-001', 'সেগুন', '১২০ ঘনফুট', '৮৮ ঘনফুট', '৩২ ঘনফুট', 'সেগুন ২×৪ কাঠ', '৫৮ পিস', 'রফিক দল']);
    assert.deepEqual(table(draw('state.production = []', 'production')).rows, []);
  });
});

describe('dialogs', () => {
  const open = (code) => {
    app.run(`state = seed(); ${code}`);
    const form = app.doc.querySelector('#modalForm');
    return {
      title: app.doc.querySelector('#modalTitle').textContent,
      fields: [...form.querySelectorAll('.formgrid > .field')].map((f) => {
        const input = f.querySelector('input:not([type=checkbox]), select');
        return [f.querySelector('label').textContent, input.name, input.type, input.value, f.className];
      }),
      options: (name) => [...form.querySelectorAll(`select[name=${name}] option`)].map((o) => o.textContent),
    };
  };

  test('the new purchase dialog: defaults, and a free number after a deletion', () => {
    const year = new Date().getFullYear();
    const d = open('state.logs = []; logForm()');
    assert.equal(d.title, 'নতুন গাছ/লগ ক্রয়');
    const today = app.run('today()');
    assert.deepEqual(d.fields.map((f) => f.slice(0, 4)), [
      ['চালান/লট', 'invoice', 'text', `LOG-${year}-101`],
      ['তারিখ', 'date', 'date', today],
      ['সাপ্লায়ার', 'supplier', 'select-one', demo().suppliers[0].name],
      ['কাঠের ধরন', 'wood', 'text', 'সেগুন'],
      ['উৎস/এলাকা', 'source', 'text', ''],
      ['লগ সংখ্যা', 'logs', 'number', '0'],
      ['মোট ঘনফুট', 'cft', 'number', '0'],
      ['দর/ঘনফুট', 'rate', 'number', '0'],
      ['পরিশোধ', 'paid', 'number', '0'],
      ['মাধ্যম', 'account', 'select-one', 'cash'],
      ['রেফারেন্স (TrxID/স্লিপ নং)', 'ref', 'text', ''],
      ['গাড়ি/পরিবহন', 'vehicle', 'text', ''],
      ['লগ/গাছের ছবি', 'imageFile', 'file', ''],
    ]);
    assert.equal(d.fields[12][4], 'field full');
    const suggested = [...app.doc.querySelectorAll('#modalForm datalist option')].map((o) => o.value);
    assert.deepEqual(suggested, ['সেগুন', 'মেহগনি', 'গামারি', 'কাঁঠাল', 'আকাশমনি', 'শাল', 'রেইনট্রি', 'কড়ই', 'চাম্বল', 'অন্যান্য']);
    // With the demo's LOG-<year>-101..103 in place of the seed's 2026 numbers.
    const taken = open(`state.logs.forEach((l, i) => (l.invoice = "LOG-${year}-" + (101 + i))); state.logs.splice(0, 1); logForm()`);
    assert.equal(taken.fields[0][3], `LOG-${year}-104`, 'the count points at LOG-…-103, which is still in use');
    assert.deepEqual(open('state.suppliers = []; logForm()').options('supplier'), []);
  });

  test('edit dialogs show the record; a value not in a list shows the first option', () => {
    const log = open('state.logs[0].supplier = "চলে গেছে"; logForm("l1")');
    assert.equal(log.title, 'গাছ/লগ ক্রয় সম্পাদনা');
    assert.equal(log.fields[0][3], 'LOG-2026-101');
    assert.equal(log.fields[2][3], demo().suppliers[0].name);
    assert.equal(log.fields[6][3], '185');

    const item = open('state.products[1].yard = "পুরনো"; state.products[1].grade = "Z"; productForm("w2")');
    assert.equal(item.title, 'প্রস্তুত কাঠ সম্পাদনা');
    assert.deepEqual(item.fields.map((f) => f[1]), ['code', 'name', 'category', 'grade', 'size', 'yard', 'pieces', 'cft', 'buyRate', 'saleRate', 'imageFile']);
    assert.deepEqual([item.fields[3][3], item.fields[5][3], item.fields[7][3]], ['A', 'প্রধান স মিল ইয়ার্ড', '150']);
    assert.equal(app.doc.querySelector('#modalForm .image-preview').getAttribute('src'), 'sample-timber-2.svg');

    const batch = open('state.production[0].product = "নেই"; productionForm("pr1")');
    assert.equal(batch.title, 'চেরাই ব্যাচ সম্পাদনা');
    assert.equal(batch.fields[6][3], demo().products[0].name);
  });

  test('new item, yard and batch dialogs: defaults and empty lists', () => {
    const item = open('productForm()');
    assert.equal(item.title, 'প্রস্তুত কাঠ যোগ');
    assert.deepEqual(item.fields.map((f) => f[3]).slice(0, 10), ['', '', 'সেগুন', 'A', '', 'প্রধান স মিল ইয়ার্ড', '0', '0', '0', '0']);
    assert.deepEqual(item.options('grade'), ['A', 'B', 'C', 'মিশ্র']);
    assert.deepEqual(open('state.yards = []; productForm()').options('yard'), []);

    const yard = open('yardForm()');
    assert.equal(yard.title, 'নতুন ইয়ার্ড/গুদাম');
    assert.deepEqual(yard.fields.map((f) => f.slice(0, 4)), [
      ['নাম', 'name', 'text', ''],
      ['ঠিকানা', 'location', 'text', ''],
      ['দায়িত্বপ্রাপ্ত', 'manager', 'text', ''],
      ['ধারণক্ষমতা (ঘনফুট)', 'capacity', 'number', '0'],
      ['অবস্থা', 'status', 'select-one', 'চালু'],
    ]);
    assert.equal(open('yardForm("y1")').title, 'ইয়ার্ড/গুদাম সম্পাদনা');

    const batch = open('productionForm()');
    assert.equal(batch.title, 'নতুন চেরাই/উৎপাদন ব্যাচ');
    assert.deepEqual(batch.fields.map((f) => f.slice(0, 4)), [
      ['ব্যাচ নম্বর', 'batch', 'text', 'BATCH-004'],
      ['তারিখ', 'date', 'date', app.run('today()')],
      ['কাঠের ধরন', 'wood', 'text', 'সেগুন'],
      ['ইনপুট লগ (ঘনফুট)', 'inputCft', 'number', '0'],
      ['আউটপুট কাঠ (ঘনফুট)', 'outputCft', 'number', '0'],
      ['বর্জ্য/করাত (ঘনফুট)', 'wasteCft', 'number', '0'],
      ['উৎপাদিত কাঠ', 'product', 'select-one', demo().products[0].name],
      ['উৎপাদিত পিস', 'pieces', 'number', '0'],
      ['শ্রমিক/দল', 'worker', 'text', ''],
      ['মেশিন', 'machine', 'text', 'ব্যান্ড স'],
      ['নোট', 'note', 'text', ''],
    ]);
    assert.equal(batch.fields[10][4], 'field full');
    assert.deepEqual(open('state.products = []; productionForm()').options('product'), []);
  });
});
