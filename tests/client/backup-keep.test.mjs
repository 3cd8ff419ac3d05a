// How many backups the owner keeps: whole numbers within the host's limits,
// an empty box keeping the number set before, and anything else refused
// with the reason instead of saved as if it were accepted. Plain module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readBackupKeep } from '../../web/src/rules/settings.js';

test('the numbers of backups kept are whole numbers within the limits, or refused', () => {
  const days = 'দিনের সংখ্যা ১ থেকে ৩৬৬০ এর মধ্যে একটি পূর্ণ সংখ্যা দিন';
  const months = 'মাসের সংখ্যা ০ থেকে ১২০০ এর মধ্যে একটি পূর্ণ সংখ্যা দিন';
  const cases = [
    // typed days, typed months, what is kept or the reason
    ['45', '0', { keep: { keepDays: 45, keepMonths: 0 } }],
    [' 30 ', '24', { keep: { keepDays: 30, keepMonths: 24 } }],
    ['', '', { keep: {} }],
    ['3660', '1200', { keep: { keepDays: 3660, keepMonths: 1200 } }],
    ['2.5', '24', { error: days }],
    ['0', '24', { error: days }],
    ['3661', '24', { error: days }],
    ['?', '24', { error: days }],
    ['30', '-1', { error: months }],
    ['30', '1.5', { error: months }],
    ['30', '1201', { error: months }],
  ];
  for (const [keepDays, keepMonths, want] of cases) {
    assert.deepEqual(readBackupKeep({ keepDays, keepMonths }), want, `${keepDays} / ${keepMonths}`);
  }
});
