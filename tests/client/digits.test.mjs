// The numbers in the texts this app adds beside the quoted ones: Bengali
// digits in Bengali texts, from one table, while the document numbers the
// texts carry (INV-..., BATCH-...) stay as they were typed. Plain modules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bnDigits, countText, latinDigits, stampText } from '../../web/src/core/format.js';
import { CORRECTIONS } from '../../web/src/rules/corrections.js';
import { whatsappNumber } from '../../web/src/rules/statements.js';
import { narrowMatch } from '../../web/src/rules/trade.js';

test('one digit table serves both ways', () => {
  const cases = [
    // text, in Bengali digits, in Latin digits
    ['2026-12-15 10:07', '২০২৬-১২-১৫ ১০:০৭', '2026-12-15 10:07'],
    ['১৫/১২/২০২৬', '১৫/১২/২০২৬', '15/12/2026'],
    ['USB 1.5 GB ৩', 'USB ১.৫ GB ৩', 'USB 1.5 GB 3'],
    [null, '', ''],
    [0, '০', '0'],
  ];
  for (const [text, bn, latin] of cases) {
    assert.equal(bnDigits(text), bn, String(text));
    assert.equal(latinDigits(text), latin, String(text));
  }
  // The readers of typed numbers take either script through the same table.
  assert.equal(whatsappNumber('০১৭১১-৯৮৭৬৫৪').number, '8801711987654');
  assert.equal(narrowMatch('৯৮৭', { name: 'ক', code: '', phone: '01711987654' }), true);
});

test('counts and time stamps in Bengali', () => {
  const counts = [[0, '০'], [7, '৭'], [1234, '১,২৩৪'], [1234567, '১২,৩৪,৫৬৭'], [undefined, '০'], ['x', '০']];
  for (const [n, want] of counts) assert.equal(countText(n), want, String(n));
  const stamps = [
    ['2026-12-15T10:07:33.120Z', '১৫ ডিসে, ২০২৬ ১০:০৭'],
    ['2026-12-15 09:05', '১৫ ডিসে, ২০২৬ ০৯:০৫'],
    ['কাল 10:07', 'কাল ১০:০৭'],
    ['', ''],
  ];
  for (const [stamp, want] of stamps) assert.equal(stampText(stamp), want, stamp);
});

test('the cancel questions name a record in Bengali digits; its document number stays as typed', () => {
  const cases = [
    ['wages', { date: '2026-12-15', worker: 'রফিক', amount: 700 }, 'মজুরি ১৫ ডিসে, ২০২৬ • রফিক • ৭০০ ৳'],
    ['moneyMoves', { type: 'transfer', date: '2026-12-15', amount: 25000 }, 'ট্রান্সফার • ১৫ ডিসে, ২০২৬ • ২৫,০০০ ৳'],
    ['moneyMoves', { type: 'adjust', date: '2026-12-01', amount: -150 }, 'ক্যাশ মিলান • ০১ ডিসে, ২০২৬ • -১৫০ ৳'],
    ['payments', { type: 'customer', party: 'করিম', amount: 1200.5 }, 'গ্রাহক থেকে আদায় • করিম • ১,২০০.৫ ৳'],
    ['sales', { invoice: 'INV-2026-201', customer: 'করিম', total: 91200 }, 'চালান INV-2026-201 • করিম • ৯১,২০০ ৳'],
    ['production', { batch: 'BATCH-007', product: 'সেগুন ২×৪', outputCft: 88 }, 'ব্যাচ BATCH-007 • সেগুন ২×৪ • ৮৮ ঘনফুট'],
  ];
  for (const [kind, record, want] of cases) assert.equal(CORRECTIONS[kind].label(record), want, kind);
});
