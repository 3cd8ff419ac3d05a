// The dialog helper's promise: an answer that fails because the page or its
// context closed first is let go, any other failure is thrown when the
// test closes the context, never as a late rejection, and `once` answers
// one dialog alone. A stand-in page shows the order of events that real
// pages make only by chance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EventEmitter } from 'node:events';
import { answerDialogs, closeContext, failedDialogAnswers } from './client-helpers.mjs';

class ClosedError extends Error {
  name = 'TargetClosedError';
}

function fakePage() {
  const page = new EventEmitter();
  page.closed = false;
  page.isClosed = () => page.closed;
  return page;
}

function fakeDialog(settle) {
  const answers = [];
  const answer = (how) => (...args) => {
    answers.push([how, ...args]);
    return settle();
  };
  return { answers, message: () => 'এই তথ্য মুছবেন?', accept: answer('accept'), dismiss: answer('dismiss') };
}

// Unhandled rejections seen while `fn` runs and a few turns after.
async function unhandledDuring(fn) {
  const seen = [];
  const note = (e) => seen.push(e);
  process.on('unhandledRejection', note);
  try {
    await fn();
    await new Promise((r) => setTimeout(r, 20));
  } finally {
    process.off('unhandledRejection', note);
  }
  return seen;
}

test('answers: true, false, a prompt text, and once', () => {
  const cases = [
    [true, ['accept']],
    [false, ['dismiss']],
    ['১২০', ['accept', '১২০']],
    [() => false, ['dismiss']],
    [() => undefined, ['accept']],
  ];
  for (const [reply, expected] of cases) {
    const page = fakePage();
    answerDialogs(page, reply, { once: true });
    const first = fakeDialog(() => Promise.resolve());
    page.emit('dialog', first);
    assert.deepEqual(first.answers, [expected], String(reply));
    assert.equal(page.listenerCount('dialog'), 0, 'once stops after one dialog');
  }
  const page = fakePage();
  const stop = answerDialogs(page, true);
  page.emit('dialog', fakeDialog(() => Promise.resolve()));
  page.emit('dialog', fakeDialog(() => Promise.resolve()));
  assert.equal(page.listenerCount('dialog'), 1);
  stop();
  assert.equal(page.listenerCount('dialog'), 0);
});

test('an answer cut off by the page closing is let go; any other failure is thrown by closeContext', async () => {
  const closing = [
    ['closed by name', () => Promise.reject(new ClosedError('boom')), false],
    ['closed by message', () => Promise.reject(new Error('dialog.accept: Target page, context or browser has been closed')), false],
    ['page already closed', () => Promise.reject(new Error('Protocol error')), true],
  ];
  for (const [what, settle, closeFirst] of closing) {
    const page = fakePage();
    answerDialogs(page, true);
    const seen = await unhandledDuring(() => {
      page.closed = closeFirst;
      page.emit('dialog', fakeDialog(settle));
    });
    assert.deepEqual(seen, [], what);
  }
  // Any other failure never rejects either: it is kept by its page and
  // thrown by closeContext, inside the test.
  const page = fakePage();
  answerDialogs(page, true);
  const seen = await unhandledDuring(() => page.emit('dialog', fakeDialog(() => Promise.reject(new Error('already handled')))));
  assert.deepEqual(seen, []);
  assert.deepEqual(failedDialogAnswers(page).map((e) => e.message), ['already handled']);
  const calls = [];
  const context = {
    pages: () => [page],
    unrouteAll: async () => calls.push('context routes'),
    close: async () => calls.push('close'),
  };
  page.unrouteAll = async () => calls.push('page routes');
  await assert.rejects(closeContext(context), /answering a dialog failed: already handled/);
  assert.deepEqual(calls, ['page routes', 'context routes', 'close'], 'closed before the failure is thrown');
});

test('a failed check in the reply still answers the dialog and throws', () => {
  const page = fakePage();
  answerDialogs(page, (d) => assert.equal(d.message(), 'অন্য প্রশ্ন'), { once: true });
  const dialog = fakeDialog(() => Promise.resolve());
  assert.throws(() => page.emit('dialog', dialog), assert.AssertionError);
  assert.deepEqual(dialog.answers, [['dismiss']]);
});
