// The periods every list, statement and report can be narrowed to: their
// bounds around a given day, the period before, and whether a date is in.
import test from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { inRange, periodRange, previousRange } from '../../web/src/core/periods.js';
import { periodChooser } from '../../web/src/ui/builders.js';

const RULES = { periodRange, previousRange, inRange };
const call = (fn, ...args) => JSON.parse(JSON.stringify(RULES[fn](...args)) ?? 'null');

test('period bounds around a day', () => {
  {
    const cases = [
      // kind, today, from, to, want from, want to
      ['today', '2026-12-15', '', '', '2026-12-15', '2026-12-15'],
      // 2026-12-15 is a Tuesday; its week began on Saturday the 12th.
      ['week', '2026-12-15', '', '', '2026-12-12', '2026-12-18'],
      ['week', '2026-12-12', '', '', '2026-12-12', '2026-12-18'],
      ['week', '2026-12-18', '', '', '2026-12-12', '2026-12-18'],
      ['week', '2027-01-01', '', '', '2026-12-26', '2027-01-01'],
      ['month', '2026-12-31', '', '', '2026-12-01', '2026-12-31'],
      ['month', '2028-02-10', '', '', '2028-02-01', '2028-02-29'],
      ['lastmonth', '2027-01-01', '', '', '2026-12-01', '2026-12-31'],
      ['lastmonth', '2026-03-31', '', '', '2026-02-01', '2026-02-28'],
      ['year', '2026-01-01', '', '', '2026-01-01', '2026-12-31'],
      ['fyear', '2026-06-30', '', '', '2025-07-01', '2026-06-30'],
      ['fyear', '2026-07-01', '', '', '2026-07-01', '2027-06-30'],
      ['custom', '2026-12-15', '2026-03-10', '2026-01-05', '2026-01-05', '2026-03-10'],
      ['custom', '2026-12-15', '2026-03-10', '', '2026-03-10', null],
      ['custom', '2026-12-15', 'junk', '2026-02-30', null, null],
      ['all', '2026-12-15', '', '', null, null],
      ['nonsense', '2026-12-15', '', '', null, null],
    ];
    for (const [kind, day, from, to, wantFrom, wantTo] of cases) {
      const r = call('periodRange', kind, day, from, to);
      assert.deepEqual([r.from, r.to], [wantFrom, wantTo], `${kind} on ${day}`);
    }
  }
});

test('the period before has the same length and ends the day before', () => {
  {
    const before = (kind, day, from, to) => {
      const r = call('previousRange', call('periodRange', kind, day, from, to));
      return r && [r.from, r.to];
    };
    assert.deepEqual(before('month', '2026-03-15'), ['2026-02-01', '2026-02-28']);
    assert.deepEqual(before('month', '2026-01-15'), ['2025-12-01', '2025-12-31']);
    assert.deepEqual(before('lastmonth', '2026-03-15'), ['2026-01-01', '2026-01-31']);
    assert.deepEqual(before('year', '2026-03-15'), ['2025-01-01', '2025-12-31']);
    assert.deepEqual(before('fyear', '2026-03-15'), ['2024-07-01', '2025-06-30']);
    assert.deepEqual(before('week', '2026-12-15'), ['2026-12-05', '2026-12-11']);
    assert.deepEqual(before('today', '2026-01-01'), ['2025-12-31', '2025-12-31']);
    assert.deepEqual(before('custom', '', '2026-03-01', '2026-03-10'), ['2026-02-19', '2026-02-28']);
    assert.equal(before('all', '2026-12-15'), null);
  }
});

test('a date is in a range with both ends included', () => {
  {
    const month = call('periodRange', 'month', '2026-12-15');
    const cases = [
      ['2026-12-01', true], ['2026-12-31', true], ['2026-11-30', false], ['2027-01-01', false], ['', false], [null, false], ['31/12/2026', false],
    ];
    for (const [date, want] of cases) assert.equal(call('inRange', date, month), want, String(date));
    assert.equal(call('inRange', '', { kind: 'all', from: null, to: null }), true);
  }
});

test('the chooser shows the date fields only for a custom period, and escapes them', () => {
  {
    const host = new JSDOM('<div></div>').window.document.querySelector('div');
    host.innerHTML = String(periodChooser({ period: 'custom', from: '"><img src=x>', to: '2026-01-31' }));
    assert.equal(host.querySelector('#listPeriod').value, 'custom');
    assert.equal(host.querySelector('.period-custom').hidden, false);
    assert.equal(host.querySelector('img'), null);
    host.innerHTML = String(periodChooser({ period: 'month' }));
    assert.equal(host.querySelector('#listPeriod').value, 'month');
    assert.equal(host.querySelector('.period-custom').hidden, true);
    assert.deepEqual([...host.querySelectorAll('option')].map((o) => o.value), ['today', 'week', 'month', 'lastmonth', 'year', 'fyear', 'all', 'custom']);
  }
});
