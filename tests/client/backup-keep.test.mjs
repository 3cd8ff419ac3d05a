// How many backups the owner keeps: whole numbers within the limits the
// host hands on, an empty box keeping the number set before, and anything
// else refused with the reason instead of saved as if it were accepted.
// Plain module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readBackupKeep } from '../../web/src/rules/settings.js';

// The limits as the host's status gives them.
const HOST_LIMITS = { keepDays: { min: 1, max: 3660, default: 30 }, keepMonths: { min: 0, max: 1200, default: 24 } };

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
    assert.deepEqual(readBackupKeep({ keepDays, keepMonths }, HOST_LIMITS), want, `${keepDays} / ${keepMonths}`);
  }
});

test('the limits are the ones handed on, not figures of the page', () => {
  const narrower = { keepDays: { min: 7, max: 90, default: 30 }, keepMonths: { min: 1, max: 12, default: 12 } };
  assert.deepEqual(readBackupKeep({ keepDays: '90', keepMonths: '1' }, narrower), { keep: { keepDays: 90, keepMonths: 1 } });
  assert.deepEqual(readBackupKeep({ keepDays: '91', keepMonths: '' }, narrower), { error: 'দিনের সংখ্যা ৭ থেকে ৯০ এর মধ্যে একটি পূর্ণ সংখ্যা দিন' });
  assert.deepEqual(readBackupKeep({ keepDays: '', keepMonths: '0' }, narrower), { error: 'মাসের সংখ্যা ১ থেকে ১২ এর মধ্যে একটি পূর্ণ সংখ্যা দিন' });
});
