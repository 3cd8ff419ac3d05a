// The helpers every page uses: escaping, numbers, Bengali formatting, dates,
// identifiers, document numbers and the toast.
import test from 'node:test';
import assert from 'node:assert/strict';
import { boot, freezeTime, useTimeZone } from './app-boot.mjs';

const call = (app, fn, ...args) => app.json(`${fn}(${args.map((a) => (a === undefined ? 'undefined' : JSON.stringify(a))).join(',')})`);

test('esc makes any value safe as markup text and attribute', async () => {
  const app = await boot();
  try {
    const cases = [
      [null, ''],
      [undefined, ''],
      [0, '0'],
      [false, 'false'],
      ['সেগুন ২×৪', 'সেগুন ২×৪'],
      [`<img src=x onerror="a('b')">`, '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;'],
      ["O'Brien & Sons", 'O&#39;Brien &amp; Sons'],
      ['&amp;', '&amp;amp;'],
    ];
    for (const [input, want] of cases) assert.equal(call(app, 'esc', input), want, String(input));
    // Escaped text round-trips through the parser in both contexts.
    const nasty = `"'><b>x</b>&lt;`;
    app.run(`document.getElementById("content").innerHTML = '<span title="' + esc(${JSON.stringify(nasty)}) + '">' + esc(${JSON.stringify(nasty)}) + '</span>'`);
    const span = app.doc.querySelector('#content span');
    assert.equal(span.getAttribute('title'), nasty);
    assert.equal(span.textContent, nasty);
  } finally {
    app.close();
  }
});

test('num turns anything into a finite number, 0 when it is not one', async () => {
  const app = await boot();
  try {
    const cases = [
      ['', 0], [null, 0], [undefined, 0], ['abc', 0], ['1,000', 0], ['12.5', 12.5], [' 7 ', 7],
      [-3, -3], ['1e999', 0], [Infinity, 0], [[], 0], [{}, 0],
    ];
    for (const [input, want] of cases) {
      const got = input === Infinity ? app.json('num(Infinity)') : call(app, 'num', input);
      assert.equal(got, want, JSON.stringify(input));
    }
    assert.equal(app.json('sum([{a: 1}, {a: "2.5"}, {a: "x"}, {}], (r) => r.a)'), 3.5);
    assert.equal(app.json('sum([], (r) => r.a)'), 0);
  } finally {
    app.close();
  }
});

test('money, cft and pcs format for bn-BD', async () => {
  const app = await boot();
  try {
    const cases = [
      ['money', 148450, '১,৪৮,৪৫০ ৳'],
      ['money', -866850, '-৮,৬৬,৮৫০ ৳'],
      ['money', 1.23456, '১.২৩৫ ৳'],
      ['money', 'abc', '০ ৳'],
      ['money', null, '০ ৳'],
      ['cft', 471.7, '৪৭১.৭ ঘনফুট'],
      ['cft', 1.23456, '১.২৩ ঘনফুট'],
      ['cft', 1234567, '১২,৩৪,৫৬৭ ঘনফুট'],
      ['cft', undefined, '০ ঘনফুট'],
      ['pcs', 300, '৩০০ পিস'],
      ['pcs', '', '০ পিস'],
    ];
    for (const [fn, input, want] of cases) assert.equal(call(app, fn, input), want, `${fn}(${input})`);
  } finally {
    app.close();
  }
});

test('dates: today is the local calendar day, fmtDate shows local dates', async (t) => {
  const app = await boot();
  t.after(() => app.close());

  await t.test('today follows the local date on both sides of UTC midnight', (t) => {
    const cases = [
      // 02:30 in Dhaka is still the previous day in UTC.
      { tz: 'Asia/Dhaka', at: '2026-09-22T20:30:00Z', want: '2026-09-23' },
      { tz: 'Asia/Dhaka', at: '2026-09-22T17:59:00Z', want: '2026-09-22' },
      { tz: 'Asia/Dhaka', at: '2026-12-31T18:00:00Z', want: '2027-01-01' },
      // Late evening west of Greenwich is already tomorrow in UTC.
      { tz: 'America/Los_Angeles', at: '2026-03-02T06:30:00Z', want: '2026-03-01' },
    ];
    for (const c of cases) {
      const restore = useTimeZone(c.tz);
      try {
        freezeTime(app, c.at);
        assert.equal(app.json('today()'), c.want, `${c.tz} ${c.at}`);
      } finally {
        restore();
      }
    }
  });

  await t.test('fmtDate takes the date as local midnight in any zone', () => {
    for (const tz of ['Asia/Dhaka', 'America/Los_Angeles', 'UTC']) {
      const restore = useTimeZone(tz);
      try {
        assert.equal(call(app, 'fmtDate', '2026-09-22'), '২২ সেপ, ২০২৬', tz);
        assert.equal(call(app, 'fmtDate', '2027-01-01'), '০১ জানু, ২০২৭', tz);
      } finally {
        restore();
      }
    }
    assert.equal(call(app, 'fmtDate', ''), '');
    assert.equal(call(app, 'fmtDate', undefined), '');
    // Text that is no date comes back escaped, marked as markup, so a
    // template shows it once and never as markup.
    for (const [text, markup] of [['not a date', 'not a date'], ['2026-02-30', '2026-02-30'], ['<b>x</b>&', '&lt;b&gt;x&lt;/b&gt;&amp;']]) {
      assert.equal(app.run(`String(fmtDate(${JSON.stringify(text)}))`), markup);
      assert.equal(app.run(`String(html\`<i>\${fmtDate(${JSON.stringify(text)})}</i>\`)`), `<i>${markup}</i>`);
    }
  });
});

test('uid and nextInvoice', async (t) => {
  const app = await boot();
  t.after(() => app.close());

  await t.test('uid is the prefix, the time in base 36 and five random characters', () => {
    const before = Date.now();
    const ids = app.json('Array.from({length: 2000}, () => uid("PAY"))');
    const after = Date.now();
    // Five random base-36 letters: two ids made in the same millisecond match
    // about once in 30 runs of 2,000, so only near-uniqueness is a fact.
    assert.ok(new Set(ids).size >= ids.length - 5, 'the random part varies');
    for (const id of ids.slice(0, 50)) {
      const m = /^PAY-([0-9a-z]+)-([0-9a-z]{1,5})$/.exec(id);
      assert.ok(m, id);
      const ms = parseInt(m[1], 36);
      assert.ok(ms >= before && ms <= after, id);
    }
    assert.ok(ids.filter((id) => id.split('-')[2].length === 5).length > ids.length * 0.9);
  });

  await t.test('nextInvoice counts records from 101 in the local year', () => {
    const restore = useTimeZone('Asia/Dhaka');
    try {
      freezeTime(app, '2026-12-31T19:00:00Z'); // already 2027 in Dhaka
      const rows = (n, prefix = 'LOG', first = 101) => Array.from({ length: n }, (_, i) => ({ invoice: `${prefix}-2027-${first + n - 1 - i}` }));
      const cases = [
        ['LOG', [], 'LOG-2027-101'],
        ['LOG', rows(3), 'LOG-2027-104'],
        ['INV', rows(899, 'INV'), 'INV-2027-1000'],
        // Records of other numbering schemes do not matter.
        ['INV', [{ invoice: 'INV-2026-201' }, { invoice: 'INV-2026-202' }, { invoice: 'INV-2026-203' }], 'INV-2027-104'],
        // After a deletion the count points at a number still in use: skip it.
        ['LOG', [{ invoice: 'LOG-2027-103' }, { invoice: 'LOG-2027-101' }], 'LOG-2027-104'],
        ['LOG', [{ invoice: 'LOG-2027-104' }, { invoice: 'LOG-2027-103' }, { invoice: 'LOG-2027-101' }], 'LOG-2027-105'],
      ];
      for (const [prefix, list, want] of cases) assert.equal(call(app, 'nextInvoice', prefix, list), want, `${prefix} × ${list.length}`);
    } finally {
      restore();
    }
  });
});

test('toast shows one message at a time and hides 2600 ms after the last', async () => {
  const app = await boot();
  try {
    const timers = [];
    app.win.setTimeout = (fn, ms) => timers.push({ fn, ms, live: true }) - 1;
    app.win.clearTimeout = (id) => {
      if (timers[id]) timers[id].live = false;
    };
    const el = app.doc.getElementById('toast');
    app.run('toast("প্রথম", true)');
    assert.equal(el.textContent, 'প্রথম');
    assert.equal(el.className, 'toast err');
    app.run('toast("সংরক্ষণ হয়েছে")');
    assert.equal(el.textContent, 'সংরক্ষণ হয়েছে');
    assert.equal(el.className, 'toast');
    const live = timers.filter((x) => x.live);
    assert.equal(live.length, 1);
    assert.equal(live[0].ms, 2600);
    live[0].fn();
    assert.ok(el.classList.contains('hidden'));
    assert.equal(el.textContent, 'সংরক্ষণ হয়েছে');
  } finally {
    app.close();
  }
});

test('setActions replaces the page actions', async () => {
  const app = await boot();
  try {
    app.run('setActions("<button id=\\"x1\\">a</button>")');
    assert.equal(app.doc.querySelectorAll('#pageActions button').length, 1);
    app.run('setActions()');
    assert.equal(app.doc.getElementById('pageActions').innerHTML, '');
  } finally {
    app.close();
  }
});
