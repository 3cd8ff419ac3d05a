// Small helpers shared by the client end-to-end tests: open the app and wait
// for its start-up, read the toast, sign up and in through the real forms.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { launchBrowser, startHost } from './harness.mjs';

export const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

export async function openApp(context, url) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  await page.goto(url);
  await waitStarted(page);
  return page;
}

// Answers the page's dialogs (confirm, alert, prompt); every test answers
// them through here. `reply(dialog)`, or `reply` itself, says how: false
// dismisses, a string accepts a prompt with that text, anything else accepts.
// `once` answers the next dialog alone. Returns a function that stops
// answering. The answer's promise never rejects: a dialog still open when
// the test closes its page or context closes with it, and Playwright then
// fails the answer with "Target page, context or browser has been closed",
// which is no fault of the test. Any other failure is kept by its page and
// thrown by closeContext, inside the test that closes it, never later.
export function answerDialogs(page, reply = true, { once = false } = {}) {
  const listener = (dialog) => {
    if (once) page.off('dialog', listener);
    let answer;
    try {
      answer = typeof reply === 'function' ? reply(dialog) : reply;
    } catch (e) {
      // A check inside `reply` failed: the dialog must not be left open to
      // stall the page while that failure is reported.
      settle(page, dialog.dismiss());
      throw e;
    }
    settle(page, answer === false ? dialog.dismiss() : typeof answer === 'string' ? dialog.accept(answer) : dialog.accept());
  };
  page.on('dialog', listener);
  return () => page.off('dialog', listener);
}

const closedTarget = (e) => e?.name === 'TargetClosedError' || /Target page, context or browser has been closed|Target closed/.test(e?.message ?? '');

// Answers that failed while their page was open, by page.
const failedAnswers = new WeakMap();

function settle(page, answer) {
  answer.catch((e) => {
    if (page.isClosed() || closedTarget(e)) return;
    failedAnswers.set(page, [...(failedAnswers.get(page) ?? []), e]);
  });
}

// The answers to `page`'s dialogs that failed while it was open.
export function failedDialogAnswers(page) {
  return failedAnswers.get(page) ?? [];
}

export async function waitStarted(page) {
  await page.waitForFunction(() => typeof startup !== 'undefined');
  await page.evaluate(() => startup);
}

export async function toast(page) {
  return page.evaluate(() => {
    const t = document.querySelector('#toast');
    return { text: t.textContent, error: t.classList.contains('err'), shown: !t.classList.contains('hidden') };
  });
}

// Waits for a toast with the given text (or matching the pattern).
export async function waitToast(page, expected) {
  await page.waitForFunction(
    ([src, flags]) => {
      const t = document.querySelector('#toast');
      return !t.classList.contains('hidden') && new RegExp(src, flags).test(t.textContent);
    },
    expected instanceof RegExp ? [expected.source, expected.flags] : [`^${expected.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, ''],
  );
  return toast(page);
}

export const gateHidden = (page) => page.evaluate(() => document.querySelector('#authGate').classList.contains('hidden'));

export async function register(page, { name = 'রহিম উদ্দিন', mobile = '01712345678', password = 'pass1234', confirm = password } = {}) {
  await page.click('[data-auth="register"]');
  await page.fill('#registerName', name);
  await page.fill('#registerMobile', mobile);
  await page.fill('#registerPassword', password);
  await page.fill('#registerConfirm', confirm);
  await page.evaluate(() => (document.querySelector('#registerMessage').textContent = ''));
  await page.click('#registerForm button[type="submit"]');
}

export async function login(page, { mobile = '01712345678', password = 'pass1234' } = {}) {
  await page.click('[data-auth="login"]');
  await page.fill('#loginMobile', mobile);
  await page.fill('#loginPassword', password);
  await page.evaluate(() => (document.querySelector('#loginMessage').textContent = ''));
  await page.click('#loginBtn');
}

export async function messageOf(page, id) {
  await page.waitForFunction((sel) => document.querySelector(sel).textContent !== '', '#' + id, { timeout: 3000 }).catch(() => {});
  return page.textContent('#' + id);
}

// Signs up and in, for tests that need the app uncovered.
export async function signIn(page) {
  await register(page);
  await messageOf(page, 'registerMessage');
  await login(page);
  await page.waitForFunction(() => document.querySelector('#authGate').classList.contains('hidden'));
}

// Closes a browser context whose pages may hold request routes: a route's
// handler still running when its page closes would otherwise fail after the
// test has ended. Then throws what failed in answering its pages' dialogs.
export async function closeContext(context) {
  const pages = context.pages();
  for (const page of pages) await page.unrouteAll({ behavior: 'ignoreErrors' });
  await context.unrouteAll({ behavior: 'ignoreErrors' });
  await context.close();
  const failed = pages.flatMap(failedDialogAnswers);
  if (failed.length) throw new AggregateError(failed, `answering a dialog failed: ${failed.map((e) => e.message).join('; ')}`);
}

// A host of its own (its data folder holding `files`) and a signed-in app
// page on it, in a new context of `browser` made with `context`'s options.
// `close()` ends the context and the host.
export async function openSignedInApp(browser, { files, context: options } = {}) {
  const host = await startHost({ files });
  let context;
  const close = async () => {
    if (context) await closeContext(context);
    await host.stop();
  };
  try {
    context = await browser.newContext(options);
    const page = await openApp(context, host.url);
    await signIn(page);
    return { host, context, page, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// Runs `fn({ page, host, context })` on such an app, and ends it whatever happens.
export async function withSignedInApp(browser, options, fn) {
  const app = await openSignedInApp(browser, options);
  try {
    await fn(app);
  } finally {
    await app.close();
  }
}

// One browser for a whole test file, so each test pays for a context and
// not a browser: launched before the file's first test, closed after its
// last. Call it at the file's top level; the function it returns gives the
// browser while the tests run.
export function fileBrowser() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return () => browser;
}

// One browser and one signed-in app for a whole test file, whose tests take
// turns on its one page: opened before the file's first test, closed after
// its last. Call it at the file's top level; the object it returns holds
// `browser`, `host`, `context` and `page` while the tests run, and
// `opened(app)` is given them as soon as they are open.
export function fileSignedInApp(options, opened = () => {}) {
  const app = {};
  let browser, signedIn;
  before(async () => {
    browser = await launchBrowser();
    signedIn = await openSignedInApp(browser, options);
    Object.assign(app, signedIn, { browser });
    opened(app);
  });
  after(async () => {
    await signedIn?.close();
    await browser?.close();
  });
  return app;
}

// Stores `doc` as the host's books (a whole save: the host keeps the books
// it serves in memory, so a file written behind its back is not read) and
// reloads the app, which reads them at start-up (the sign-in lasts for the
// browser window); then opens the menu's `pageId`, when given.
export async function useDocument({ host, page }, doc, pageId) {
  const r = await fetch(new URL('/api/state', host.url), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(doc) });
  assert.equal(r.status, 200);
  await page.reload();
  await waitStarted(page);
  if (pageId) await page.click(`#sidebar [data-page="${pageId}"]`);
}

// Runs `fn({ page, host, stored })` on a signed-in app whose host starts
// with `doc` as its books, in a context made with `context`'s options;
// `stored()` reads the books back as the host keeps them. A page error
// fails the test even when `fn` passed.
export async function withDocumentApp(browser, doc, fn, context = {}) {
  const files = { 'state.json': JSON.stringify(doc) };
  await withSignedInApp(browser, { files, context }, async ({ page, host }) => {
    await fn({ page, host, stored: () => JSON.parse(host.read('state.json')) });
    assert.deepEqual(page.errors, []);
  });
}

// Counts the print calls of the windows the page opens (as `printed` on
// each window) in place of printing, so no print box waits on a test.
export const quietPrint = (page) =>
  page.evaluate(() => {
    const open = window.open.bind(window);
    window.open = (...args) => {
      const w = open(...args);
      if (w) w.print = () => (w.printed = (w.printed || 0) + 1);
      return w;
    };
  });

// Makes the page read `day` (YYYY-MM-DD) as today: Date is replaced, so
// dates built from arguments, and performance.now, stay as they are.
export function freezeDay(page, day) {
  return page.evaluate((end) => {
    const Real = Date;
    const at = new Real(end + 'T12:00:00').getTime();
    window.Date = class extends Real {
      constructor(...a) {
        super(...(a.length ? a : [at]));
      }
      static now() {
        return at;
      }
    };
  }, day);
}
