// The dashboard's figures, stock by wood, stock alert and entry buttons.
import test from 'node:test';
import assert from 'node:assert/strict';
import { boot, freezeTime } from './app-boot.mjs';

function readDashboard(doc) {
  // The yard's row has its own test (yard-dashboard).
  const cards = [...doc.querySelectorAll('#content .grid.g4:not(.yard-stats) > .card.stat')].map((c) => ({
    label: c.querySelector('.label').textContent,
    value: c.querySelector('.value').textContent,
    sub: c.querySelector('.sub').textContent,
    bar: c.querySelector('.bar').firstElementChild.style.background,
  }));
  const panels = [...doc.querySelectorAll('#content .grid.g2 > .card')];
  return {
    cards,
    woodHeading: panels[0].querySelector('h3').textContent,
    wood: [...panels[0].querySelectorAll('.reportline')].map((l) => [l.firstElementChild.textContent, l.lastElementChild.textContent]),
    alertHeading: panels[1].querySelector('h3').textContent,
    low: [...panels[1].querySelectorAll('.notice')].map((n) => n.textContent),
    empty: panels[1].querySelector('.empty')?.textContent ?? null,
  };
}

test('the dashboard of the demo document', async () => {
  const app = await boot();
  try {
    freezeTime(app, '2026-10-01T06:00:00Z'); // not one of the demo's sale dates
    app.run('openPage("dashboard")');
    const d = readDashboard(app.doc);
    assert.deepEqual(d.cards, [
      { label: 'আজকের বিক্রয়', value: '০ ৳', sub: '০টি চালান', bar: 'var(--gold)' },
      { label: 'প্রস্তুত কাঠ স্টক', value: '৪৭১.৭ ঘনফুট', sub: '৩০০ পিস', bar: 'var(--pink)' },
      { label: 'গাছ/লগ ক্রয়', value: '৯,৭৫,০০০ ৳', sub: '৩টি লট', bar: 'var(--purple)' },
      { label: 'গ্রাহকের বাকি', value: '৪৩,০০০ ৳', sub: '২ জন', bar: 'var(--gold)' },
      { label: 'মোট বিক্রয়', value: '১,৪৮,৪৫০ ৳', sub: 'সব চালান', bar: 'var(--purple)' },
      { label: 'চেরাই ব্যাচ', value: '৩ টি', sub: '২৩২ ঘনফুট উৎপাদন', bar: 'var(--pink)' },
      { label: 'আনুমানিক মার্জিন', value: '-৮,৬৬,৮৫০ ৳', sub: 'বিক্রয় - লগ ক্রয় - খরচ/মজুরি', bar: 'var(--green)' },
      { label: 'সাপ্লায়ার বাকি', value: '১,০৩,০০০ ৳', sub: '২ জন', bar: 'var(--gold)' },
      // The demo's drawer and bank start with money and the logs are paid
      // from the bank: the drawer is above zero.
      { label: 'ক্যাশে আছে', value: '১,৯৭,৬৫০ ৳', sub: 'ড্রয়ারে এখন', bar: 'var(--green)' },
      { label: 'ব্যাংকে', value: '৩,২৮,০০০ ৳', sub: 'সব ব্যাংক হিসাব', bar: 'var(--purple)' },
      { label: 'মোবাইল ওয়ালেটে', value: '০ ৳', sub: 'বিকাশ/নগদ/রকেট', bar: 'var(--pink)' },
      { label: 'অপেক্ষমাণ চেক', value: '০ টি', sub: 'আজ বা আগের ০ টি', bar: 'var(--gold)' },
    ]);
    assert.equal(app.doc.querySelectorAll('#content .grid.g4:not(.yard-stats)').length, 3);
    assert.equal(d.woodHeading, 'কাঠের ধরন অনুযায়ী স্টক');
    assert.deepEqual(d.wood, [['সেগুন', '২২৬.৭ ঘনফুট'], ['মেহগনি', '১৫০ ঘনফুট'], ['গামারি', '৯৫ ঘনফুট']]);
    assert.equal(d.alertHeading, 'স্টক সতর্কতা');
    assert.deepEqual(d.low, []);
    assert.equal(d.empty, 'কোন Low Stock নেই');
    const actions = [...app.doc.querySelectorAll('#pageActions button')].map((b) => [b.textContent, b.className, b.dataset.act]);
    assert.deepEqual(actions, [
      ['+ বিক্রয়', 'primary', 'sale'],
      ['+ লগ ক্রয়', 'secondary', 'log'],
      ['+ চেরাই', 'secondary', 'prod'],
    ]);
  } finally {
    app.close();
  }
});

test('dashboard edge cases', async (t) => {
  const app = await boot();
  t.after(() => app.close());
  freezeTime(app, '2026-10-01T06:00:00Z');
  const draw = (code) => {
    app.run(`state = seed(); ${code}; openPage("dashboard")`);
    return readDashboard(app.doc);
  };
  const card = (d, label) => d.cards.find((c) => c.label === label);

  const cases = [
    {
      name: 'an item at exactly the threshold is low; the alert lists low items in collection order',
      code: 'state.products[0].cft = 50; state.products[2].cft = 12.345; state.products[2].name = "<গামারি>"',
      check: (d) => assert.deepEqual(d.low, ['⚠️ সেগুন ২×৪ কাঠ — ৫০ ঘনফুট', '⚠️ <গামারি> — ১২.৩৫ ঘনফুট']),
    },
    {
      name: 'with the threshold at 0 only items at 0 or below are low',
      code: 'state.settings.lowStock = 0; state.products[0].cft = 0; state.products[1].cft = -2; state.products[2].cft = 0.5',
      check: (d) => assert.deepEqual(d.low, ['⚠️ সেগুন ২×৪ কাঠ — ০ ঘনফুট', '⚠️ মেহগনি ২×৩ কাঠ — -২ ঘনফুট']),
    },
    {
      name: 'an item without a volume counts as 0 but is not low',
      code: 'delete state.products[1].cft; state.products[2].cft = "abc"',
      check: (d) => {
        assert.deepEqual(d.low, []);
        assert.equal(card(d, 'প্রস্তুত কাঠ স্টক').value, '২২৬.৭ ঘনফুট');
        assert.deepEqual(d.wood.map((w) => w[1]), ['২২৬.৭ ঘনফুট', '০ ঘনফুট', '০ ঘনফুট']);
      },
    },
    {
      name: 'a balance below nothing is an advance, shown apart: it lowers no sum and is not owing',
      code: 'state.customers[2].due = -3000; state.suppliers[1].due = -1000',
      check: (d) => {
        assert.equal(card(d, 'গ্রাহকের বাকি').value, '৪৩,০০০ ৳');
        assert.equal(card(d, 'গ্রাহকের বাকি').sub, '২ জন • অগ্রিম ৩,০০০ ৳');
        assert.equal(card(d, 'সাপ্লায়ার বাকি').value, '১,০৩,০০০ ৳');
        assert.equal(card(d, 'সাপ্লায়ার বাকি').sub, '২ জন • অগ্রিম ১,০০০ ৳');
      },
    },
    {
      name: "a sale dated today counts in today's sales and in all sales",
      code: 'state.sales.unshift({ id: "S-t", date: today(), total: 10000 }, { id: "S-u", date: today(), total: 550 })',
      check: (d) => {
        assert.equal(card(d, 'আজকের বিক্রয়').value, '১০,৫৫০ ৳');
        assert.equal(card(d, 'আজকের বিক্রয়').sub, '২টি চালান');
        assert.equal(card(d, 'মোট বিক্রয়').value, '১,৫৯,০০০ ৳');
      },
    },
    {
      name: 'categories that differ in spacing or case form lines of their own, unsorted; a missing one has an empty label',
      code: 'state.products = [{ category: "Teak", cft: 1 }, { category: "teak", cft: 2 }, { category: "Teak ", cft: 3 }, { cft: 4 }, { category: "Teak", cft: 5 }]',
      check: (d) => assert.deepEqual(d.wood, [['Teak', '৬ ঘনফুট'], ['teak', '২ ঘনফুট'], ['Teak ', '৩ ঘনফুট'], ['', '৪ ঘনফুট']]),
    },
    {
      name: 'wage entries lower the margin and show nowhere else',
      code: 'state.wages.push({ id: "WG-1", amount: 100000 })',
      check: (d) => {
        assert.equal(card(d, 'আনুমানিক মার্জিন').value, '-৯,৬৬,৮৫০ ৳');
        assert.equal(card(d, 'মোট বিক্রয়').value, '১,৪৮,৪৫০ ৳');
      },
    },
    {
      name: 'empty collections give zeros, a bare stock-by-wood card and no low stock',
      code: 'for (const k of COLLECTIONS) state[k] = []',
      check: (d) => {
        assert.deepEqual(d.cards.map((c) => c.value), ['০ ৳', '০ ঘনফুট', '০ ৳', '০ ৳', '০ ৳', '০ টি', '০ ৳', '০ ৳', '০ ৳', '০ ৳', '০ ৳', '০ টি']);
        assert.deepEqual(d.cards.map((c) => c.sub), ['০টি চালান', '০ পিস', '০টি লট', '০ জন', 'সব চালান', '০ ঘনফুট উৎপাদন', 'বিক্রয় - লগ ক্রয় - খরচ/মজুরি', '০ জন', 'ড্রয়ারে এখন', 'সব ব্যাংক হিসাব', 'বিকাশ/নগদ/রকেট', 'আজ বা আগের ০ টি']);
        assert.deepEqual(d.wood, []);
        assert.equal(d.empty, 'কোন Low Stock নেই');
      },
    },
    {
      name: 'text from the document is escaped',
      code: 'state.products[0].category = "<img src=x onerror=alert(1)>"',
      check: (d) => {
        assert.equal(d.wood[0][0], '<img src=x onerror=alert(1)>');
        assert.equal(app.doc.querySelector('#content img'), null);
      },
    },
  ];
  for (const c of cases) await t.test(c.name, () => c.check(draw(c.code)));
});

test('the entry buttons open their dialogs only when present', async () => {
  const app = await boot();
  try {
    const press = () => ['sale', 'log', 'prod'].forEach((a) => app.doc.querySelector(`#pageActions [data-act="${a}"]`).click());
    press();
    assert.deepEqual(app.errors, []);
    app.run('window.__opened = []; Object.assign(DASHBOARD_ACTIONS, { sale: (...a) => __opened.push("sale" + a.length), log: (...a) => __opened.push("log" + a.length), prod: (...a) => __opened.push("prod" + a.length) });');
    app.run('openPage("dashboard")');
    press();
    assert.deepEqual(app.json('__opened'), ['sale0', 'log0', 'prod0']);
  } finally {
    app.close();
  }
});
