// The sign-in gate in Chromium against the real host (desktop mode): the
// screen covers the app, registration and login with their refusals, the
// account record on disk, the window-long session, logout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser } from './harness.mjs';
import { openApp, waitStarted, register, login, messageOf, gateHidden, sha256 } from './client-helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withHost(fn, opts) {
  const host = await startHost(opts);
  const context = await browser.newContext();
  try {
    await fn(host, context);
  } finally {
    await context.close();
    await host.stop();
  }
}

test('the sign-in screen covers the app until login; registration and login refuse what they must', async () => {
  await withHost(async (host, context) => {
    const page = await openApp(context, host.url);
    // The screen is on top: the point in the middle of the window belongs to it.
    const onTop = await page.evaluate(() => {
      const el = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
      return document.querySelector('#authGate').contains(el);
    });
    assert.equal(onTop, true);
    assert.equal(await page.isVisible('#loginForm'), true);
    assert.equal(await page.isVisible('#registerForm'), false);

    await login(page);
    assert.equal(await messageOf(page, 'loginMessage'), 'প্রথমে Register করুন');

    // The page's own checks, each reached with the browser's checks passed.
    for (const [fields, expected] of [
      [{ mobile: '0171234567' }, 'সঠিক মোবাইল নম্বর দিন'],
      [{ mobile: '০১৭১২৩৪৫৬৭৮' }, 'সঠিক মোবাইল নম্বর দিন'],
      [{ password: 'abcd', confirm: 'abce' }, 'দুই পাসওয়ার্ড মিলছে না'],
    ]) {
      await register(page, fields);
      assert.equal(await messageOf(page, 'registerMessage'), expected, JSON.stringify(fields));
    }
    // A three-letter password: the browser's own check stops it first; with
    // that check gone, the page's check answers.
    await register(page, { password: 'abc' });
    assert.equal(await page.textContent('#registerMessage'), '');
    await page.evaluate(() => document.querySelectorAll('#registerForm [minlength]').forEach((e) => e.removeAttribute('minlength')));
    await register(page, { password: 'abc' });
    assert.equal(await messageOf(page, 'registerMessage'), 'পাসওয়ার্ড কমপক্ষে ৪ অক্ষরের দিন');
    assert.equal(host.read('account.json'), null);

    await register(page, { name: ' রহিম উদ্দিন ', mobile: '+8801812345678', password: 'Pa55 word' });
    assert.equal(await messageOf(page, 'registerMessage'), 'Local registration সম্পন্ন।');
    const text = host.read('account.json');
    const account = JSON.parse(text);
    assert.equal(text, JSON.stringify(account), 'stored as compact JSON');
    assert.deepEqual(Object.keys(account), ['name', 'mobile', 'salt', 'hash']);
    assert.equal(account.name, 'রহিম উদ্দিন');
    assert.equal(account.mobile, '+8801812345678');
    assert.match(account.salt, /^SALT-[0-9a-z]+-[0-9a-z]{1,5}$/);
    assert.equal(account.hash, sha256(account.salt + 'Pa55 word'));
    await page.waitForSelector('#loginForm', { state: 'visible' });
    assert.equal(await gateHidden(page), false, 'registration does not sign in');

    for (const creds of [
      { mobile: '8801812345678', password: 'Pa55 word' },
      { mobile: '+8801812345678', password: 'pa55 word' },
    ]) {
      await login(page, creds);
      assert.equal(await messageOf(page, 'loginMessage'), 'Mobile বা Password সঠিক নয়');
      assert.equal(await gateHidden(page), false);
    }
    await login(page, { mobile: '+8801812345678', password: 'Pa55 word' });
    await page.waitForSelector('#authGate', { state: 'hidden' });
    assert.equal(await page.textContent('#profileName'), 'রহিম উদ্দিন');
  });
});

test('the session lasts for the window: reload keeps it, a new window asks again, logout ends it', async () => {
  await withHost(async (host, context) => {
    const page = await openApp(context, host.url);
    await register(page, { mobile: '01912345678' });
    await messageOf(page, 'registerMessage');
    await login(page, { mobile: '01912345678' });
    await page.waitForSelector('#authGate', { state: 'hidden' });

    await page.reload();
    await waitStarted(page);
    assert.equal(await gateHidden(page), true);
    assert.equal(await page.textContent('#profileName'), 'রহিম উদ্দিন');

    const other = await openApp(context, host.url);
    assert.equal(await gateHidden(other), false);
    assert.equal(await other.inputValue('#loginMobile'), '01912345678', 'the stored mobile is filled in');
    await other.close();

    const before = await page.innerHTML('#content');
    await page.click('#logoutBtn');
    assert.equal(await gateHidden(page), false);
    await login(page, { mobile: '01912345678' });
    await page.waitForSelector('#authGate', { state: 'hidden' });
    assert.equal(await page.innerHTML('#content'), before, 'the page behind stays as it was');

    await page.click('#logoutBtn');
    await page.reload();
    await waitStarted(page);
    assert.equal(await gateHidden(page), false);
  });
});

test('a failed account save is reported in the registration message', async () => {
  await withHost(async (host, context) => {
    // A folder where the account file should be: the host cannot replace it.
    fs.mkdirSync(path.join(host.dataDir, 'account.json'));
    const page = await openApp(context, host.url);
    await register(page);
    const text = await messageOf(page, 'registerMessage');
    assert.match(text, /^অ্যাকাউন্ট সংরক্ষণ করা যায়নি: \S/);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.querySelector('#registerMessage')).color), 'rgba(0, 0, 0, 0)');
    await page.waitForTimeout(900);
    assert.equal(await page.isVisible('#registerForm'), true, 'stays on the registration tab');
  });
});
