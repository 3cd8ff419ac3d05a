// Backups off the PC in Chromium against the real host: a folder chosen in
// the settings, "এখনই ব্যাকআপ", the dashboard's line and its warning once
// the folder is gone; then a fresh data folder (a new PC) that starts from
// that backup file, pictures included, and shows whose books came back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, startHost, startStaticServer, tempDir } from './harness.mjs';
import { openApp, signIn, waitToast } from './client-helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The backup section's own word, which stays in the section (never only a
// toast that goes): waits for it and says whether it is drawn as an error.
async function sectionSays(page, expected) {
  const handle = await page.waitForFunction(
    (want) => {
      const m = document.querySelector('#backupMessage');
      const text = m ? m.textContent.replace(/^⚠️ /, '') : '';
      const hit = want.re ? new RegExp(want.re).test(text) : text === want.text;
      return hit ? { text, error: m.classList.contains('err'), role: m.getAttribute('role') } : null;
    },
    expected instanceof RegExp ? { re: expected.source } : { text: expected }
  );
  return handle.jsonValue();
}

// A whole JPEG stream the host takes.
function jpeg(size, fill) {
  const head = Buffer.from([0xff, 0xd8, 0xff, 0xfe, 0x00, 0x05, 0x61, 0x62, 0x63, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00]);
  return Buffer.concat([head, Buffer.alloc(size - head.length - 2, fill), Buffer.from([0xff, 0xd9])]);
}

test('a folder chosen, a backup now, the warning when the drive is gone, and a new PC started from the file', async () => {
  const usbRoot = tempDir('sawmill-usb-');
  const usb = path.join(usbRoot, 'ব্যাকআপ');
  fs.mkdirSync(usb);
  const photo = jpeg(9000, 0x42);
  const photoName = `pictures/${crypto.createHash('sha256').update(photo).digest('hex')}.jpg`;
  const books = {
    version: 2,
    settings: { businessName: 'নদীর ধারের স মিল', tagline: 'কাঠ' },
    products: [{ id: 'w1', name: 'সেগুন কাঠ', cft: 100, pieces: 10, image: photoName }],
    customers: [{ id: 'c1', name: 'করিম' }, { id: 'c2', name: 'রহিম' }],
    sales: [
      { id: 's1', date: '2026-11-02', customer: 'করিম', total: 100, paid: 100, due: 0 },
      { id: 's2', date: '2026-12-10', customer: 'রহিম', total: 200, paid: 200, due: 0 },
    ],
  };
  let host = await startHost({ files: { 'state.json': JSON.stringify(books) } });
  fs.mkdirSync(path.join(host.dataDir, 'pictures'));
  fs.writeFileSync(path.join(host.dataDir, photoName), photo);
  let context = await browser.newContext();
  let backupFile;
  try {
    let page = await openApp(context, host.url);
    await signIn(page);
    // Nothing chosen yet: the dashboard says so where it cannot be missed.
    await page.waitForSelector('#backupWarning');
    assert.match(await page.textContent('#backupWarning'), /স্বয়ংক্রিয় ব্যাকআপ চালু নেই/);

    await page.click('[data-act="backupSettings"]');
    await page.waitForSelector('#backupFolderInput');
    // A folder that is not there is refused with its reason.
    await page.fill('#backupFolderInput', path.join(usbRoot, 'নেই'));
    await page.click('#backupSettingsSave');
    const refusedFolder = await sectionSays(page, /ফোল্ডারটি নেওয়া গেল না: ফোল্ডারটি পাওয়া যায়নি/);
    assert.deepEqual([refusedFolder.error, refusedFolder.role], [true, 'alert']);
    // A number of days kept that is no whole number is refused with the
    // reason, and nothing is saved.
    await page.fill('#backupFolderInput', usb);
    await page.fill('#backupKeepDays', '2.5');
    await page.click('#backupSettingsSave');
    assert.equal((await sectionSays(page, 'দিনের সংখ্যা ১ থেকে ৩৬৬০ এর মধ্যে একটি পূর্ণ সংখ্যা দিন')).error, true);
    assert.equal(JSON.parse(await (await fetch(`${host.url}/api/backup`)).text()).folder ?? '', '');
    await page.fill('#backupKeepDays', '30');
    await page.fill('#backupFolderInput', usb);
    await page.click('#backupSettingsSave');
    assert.equal((await sectionSays(page, 'ব্যাকআপ ফোল্ডার সংরক্ষণ হয়েছে')).error, false);
    assert.equal(await page.inputValue('#backupFolderInput'), usb);
    assert.equal(await page.textContent('#dataFolderPath'), host.dataDir);

    await page.click('#backupNow');
    const done = await sectionSays(page, /^ব্যাকআপ হয়েছে: sawmill-backup-নদীর-ধারের-স-মিল-\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.json$/);
    // The daily backup may have come by itself first: a folder was chosen
    // for books never backed up.
    backupFile = path.join(usb, done.text.replace('ব্যাকআপ হয়েছে: ', ''));
    assert.ok(fs.existsSync(backupFile));
    const written = JSON.parse(fs.readFileSync(backupFile, 'utf8'));
    assert.equal(written.products[0].image, `data:image/jpeg;base64,${photo.toString('base64')}`);

    await page.evaluate(() => openPage('dashboard'));
    await page.waitForSelector('#backupLast');
    assert.match(await page.textContent('#backupLast'), /শেষ ব্যাকআপ: আজ [০-৯]{2}:[০-৯]{2}, /);
    assert.equal(await page.$('#backupWarning'), null);

    // The USB drive pulled out: the warning says what to do.
    const away = path.join(usbRoot, 'away');
    fs.renameSync(usb, away);
    await page.evaluate(() => openPage('dashboard'));
    await page.waitForSelector('#backupWarning');
    assert.match(await page.textContent('#backupWarning'), /ব্যাকআপ ফোল্ডার পাওয়া যাচ্ছে না .* USB ড্রাইভটি লাগান/);
    fs.renameSync(away, usb);
    assert.deepEqual(page.errors, []);
    await context.close();
    await host.stop();

    // A new PC: no books. Before the demo, the backup is offered.
    host = await startHost();
    context = await browser.newContext();
    page = await openApp(context, host.url);
    await signIn(page);
    await page.waitForSelector('#firstStart');
    assert.match(await page.textContent('#firstStart h3'), /ব্যাকআপ থেকে শুরু করুন/);
    await page.fill('#firstStartFolder', usb);
    // The dashboard drawn anew, or left and opened again, keeps the card
    // with what was typed in it.
    await page.evaluate(() => drawPage());
    await page.evaluate(() => openPage('sales'));
    await page.evaluate(() => openPage('dashboard'));
    assert.equal(await page.inputValue('#firstStartFolder'), usb);
    await page.click('#firstStartSearch');
    await page.click(`[data-start-backup="${backupFile}"]`);
    await page.waitForSelector('#restoredSummary');
    assert.equal(await page.textContent('#restoredBusiness'), 'নদীর ধারের স মিল');
    assert.match(await page.textContent('#restoredCounts'), /বিক্রয়: ২টি · গ্রাহক: ২ জন · ছবি: ১টি/);
    assert.equal(await page.textContent('#brandName'), 'নদীর ধারের স মিল');
    assert.equal(await page.$('#firstStart'), null);
    await page.evaluate(() => drawPage());
    assert.equal(await page.$('#firstStart'), null, 'a card that served is not put back');
    // The picture is beside the books again, and the books name it.
    const stored = JSON.parse(host.read('state.json'));
    assert.equal(stored.products[0].image, photoName);
    assert.ok(fs.readFileSync(path.join(host.dataDir, photoName)).equals(photo));
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close().catch(() => {});
    await host.stop().catch(() => {});
    fs.rmSync(usbRoot, { recursive: true, force: true });
  }
});

// Settings that cannot trap: a drive pressed is the folder at once; "এখনই
// ব্যাকআপ" writes to the folder in the box, saving it first; a refusal
// stays in the section as an error; and the dashboard's warning goes by
// itself when the host's own backup lands, the page not opened again.
test('backup settings by mouse and keyboard: a drive pressed is saved, backup now takes the box, the dashboard clears itself', async () => {
  const root = tempDir('sawmill-drives-');
  const driveA = path.join(root, 'E');
  const driveB = path.join(root, 'F');
  fs.mkdirSync(driveA);
  fs.mkdirSync(driveB);
  const host = await startHost({ files: { 'state.json': JSON.stringify({ version: 2, settings: { businessName: 'মিল' } }) }, env: { SAWMILL_BACKUP_POLL_MS: '200', SAWMILL_BACKUP_QUIET_MS: '100' } });
  const context = await browser.newContext();
  try {
    // The drives this machine has are the host's to find; here two folders
    // stand for them.
    await context.route('**/api/backup/places', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ places: [{ path: driveA, kind: 'usb', label: 'PEN', freeBytes: 8e9 }, { path: driveB, kind: 'fixed', label: '', freeBytes: 2e10 }] }) })
    );
    const page = await openApp(context, host.url);
    await signIn(page);
    await page.waitForSelector('#backupWarning');
    const folderOnHost = async () => JSON.parse(await (await fetch(`${host.url}/api/backup`)).text()).folder ?? '';

    await page.evaluate(() => openPage('settings'));
    await page.waitForSelector(`[data-backup-place="${driveA}"]`);
    // The mouse: a drive pressed is saved as the folder, and shown chosen.
    await page.click(`[data-backup-place="${driveA}"]`);
    assert.equal((await sectionSays(page, 'ব্যাকআপ ফোল্ডার সংরক্ষণ হয়েছে')).error, false);
    assert.equal(await folderOnHost(), driveA);
    assert.equal(await page.inputValue('#backupFolderInput'), driveA);
    assert.equal(await page.getAttribute(`[data-backup-place="${driveA}"]`, 'aria-pressed'), 'true');

    // The keyboard: the second drive reached by Tab and pressed with Enter.
    await page.focus(`[data-backup-place="${driveA}"]`);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.backupPlace), driveB);
    await page.keyboard.press('Enter');
    await page.waitForFunction((b) => document.querySelector(`[data-backup-place="${CSS.escape(b)}"]`)?.getAttribute('aria-pressed') === 'true', driveB);
    assert.equal(await folderOnHost(), driveB);

    // A folder typed and not saved: "এখনই ব্যাকআপ" saves it and writes there.
    const typed = path.join(root, 'G');
    fs.mkdirSync(typed);
    await page.fill('#backupFolderInput', typed);
    await page.focus('#backupNow');
    await page.keyboard.press('Enter');
    const done = await sectionSays(page, /^ব্যাকআপ হয়েছে: /);
    assert.equal(done.error, false);
    assert.equal(await folderOnHost(), typed);
    assert.ok(fs.existsSync(path.join(typed, done.text.replace('ব্যাকআপ হয়েছে: ', ''))), 'written to the folder in the box');
    // A folder that is not there: refused, said in the section as an error,
    // and the backup is not written anywhere else.
    await page.fill('#backupFolderInput', path.join(root, 'নেই'));
    await page.click('#backupNow');
    const refused = await sectionSays(page, /^ফোল্ডারটি নেওয়া গেল না/);
    assert.deepEqual([refused.error, refused.role], [true, 'alert']);
    assert.equal(await folderOnHost(), typed);
    assert.equal(await page.$eval('#backupMessage', (m) => getComputedStyle(m).borderTopStyle), 'solid');

    // Backups off; the dashboard warns; the folder set again from outside
    // the page, the host's own backup lands and the warning goes by itself.
    await page.click('#backupOff');
    await sectionSays(page, 'স্বয়ংক্রিয় ব্যাকআপ বন্ধ করা হয়েছে');
    await page.evaluate(() => openPage('dashboard'));
    await page.waitForSelector('#backupWarning');
    // (As another window of the app would: not through this page's section.)
    const set = await page.evaluate((folder) => fetch('/api/backup/settings', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ folder }) }).then((r) => r.status), driveA);
    assert.equal(set, 200);
    await page.waitForSelector('#backupWarning', { state: 'detached', timeout: 40000 });
    assert.match(await page.textContent('#backupLast'), /শেষ ব্যাকআপ: আজ/);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close().catch(() => {});
    await host.stop().catch(() => {});
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a new PC starts from a backup larger than any body held in memory, chosen in the file chooser', async () => {
  // Seventy photos of 1 MB inside: about 93 MiB, as a ten-year backup is.
  const usb = tempDir('sawmill-usb-');
  const photos = Array.from({ length: 70 }, () => {
    const scan = crypto.randomBytes(1_000_000);
    for (let i = 0; i < scan.length; i++) if (scan[i] === 0xff) scan[i] = 0xfe;
    const head = Buffer.from([0xff, 0xd8, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00]);
    return Buffer.concat([head, scan, Buffer.from([0xff, 0xd9])]);
  });
  const books = {
    version: 2,
    settings: { businessName: 'পাহাড়ি স মিল' },
    products: photos.map((p, i) => ({ id: `w${i}`, name: `কাঠ ${i}`, image: `data:image/jpeg;base64,${p.toString('base64')}` })),
    customers: [{ id: 'c1', name: 'করিম' }],
    sales: [{ id: 's1', date: '2026-12-14', customer: 'করিম', total: 100, paid: 100, due: 0 }],
  };
  const file = path.join(usb, 'sawmill-backup-পাহাড়ি-স-মিল-2026-12-15-101200.json');
  fs.writeFileSync(file, JSON.stringify(books));
  assert.ok(fs.statSync(file).size > 80 * 1024 * 1024);
  const host = await startHost();
  const context = await browser.newContext();
  try {
    const page = await openApp(context, host.url);
    await signIn(page);
    await page.waitForSelector('#firstStart');
    await page.setInputFiles('#firstStartFile', file);
    await page.waitForSelector('#restoredSummary', { timeout: 120_000 });
    assert.equal(await page.textContent('#restoredBusiness'), 'পাহাড়ি স মিল');
    assert.match(await page.textContent('#restoredCounts'), /বিক্রয়: ১টি · গ্রাহক: ১ জন · ছবি: ৭০টি/);
    const stored = JSON.parse(host.read('state.json'));
    const name = `pictures/${crypto.createHash('sha256').update(photos[69]).digest('hex')}.jpg`;
    assert.equal(stored.products[69].image, name);
    assert.ok(fs.readFileSync(path.join(host.dataDir, name)).equals(photos[69]));
    assert.deepEqual(fs.readdirSync(host.dataDir).filter((n) => n.startsWith('backup-upload')), []);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close().catch(() => {});
    await host.stop().catch(() => {});
    fs.rmSync(usb, { recursive: true, force: true });
  }
});

// The origin's private folder stands in for the folder the owner picks:
// the same kind of handle, without the system's dialog.
const OWN_OLD = ['sawmill-backup-স-মিল-ম্যানেজমেন্ট-2020-01-05-100000.json', 'sawmill-backup-স-মিল-ম্যানেজমেন্ট-2020-02-05-100000.json'];
const OTHERS = ['sawmill-backup-2020-01-01.json', 'notes.txt'];

const folderNames = (page) =>
  page.evaluate(async () => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('usb', { create: true });
    const names = [];
    for await (const [name] of dir.entries()) names.push(name);
    return names.sort();
  });

test('browser mode: the picked folder gets the backup and keeps what the rule keeps; without folder access, a reminder', async () => {
  const server = await startStaticServer();
  let context = await browser.newContext();
  try {
    await context.addInitScript(() => {
      window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('usb', { create: true });
    });
    let page = await openApp(context, server.url);
    await signIn(page);
    await page.evaluate(async ([names]) => {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('usb', { create: true });
      for (const name of names) {
        const w = await (await dir.getFileHandle(name, { create: true })).createWritable();
        await w.write('{}');
        await w.close();
      }
    }, [[...OWN_OLD, ...OTHERS]]);
    await page.evaluate(() => openPage('settings'));
    await page.click('#browserBackupPick');
    const done = await sectionSays(page, /^ব্যাকআপ হয়েছে: sawmill-backup-স-মিল-ম্যানেজমেন্ট-\d{4}-\d\d-\d\d-\d{6}\.json$/);
    const file = done.text.replace('ব্যাকআপ হয়েছে: ', '');
    // The host's keeping rule: the old backups go, nothing of another program does.
    assert.deepEqual(await folderNames(page), [...OTHERS, file].sort());
    const written = await page.evaluate(async (name) => {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('usb');
      return (await (await dir.getFileHandle(name)).getFile()).text();
    }, file);
    assert.deepEqual(JSON.parse(written), await page.evaluate(() => JSON.parse(JSON.stringify(state))));
    await page.evaluate(() => openPage('dashboard'));
    await page.waitForSelector('#backupLast');
    assert.match(await page.textContent('#backupLast'), /শেষ ব্যাকআপ: আজ [০-৯]{2}:[০-৯]{2}, usb/);
    assert.equal(await page.$('#backupWarning'), null);
    assert.deepEqual(page.errors, []);
    await context.close();

    // A browser without folder access: the reminder with the download.
    context = await browser.newContext();
    await context.addInitScript(() => {
      window.showDirectoryPicker = undefined;
    });
    page = await openApp(context, server.url);
    await signIn(page);
    await page.waitForSelector('#backupWarning');
    assert.match(await page.textContent('#backupWarning'), /ব্যাকআপ ফাইল ডাউনলোড করে USB ড্রাইভে রাখুন/);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="backupDownload"]')]);
    assert.match(download.suggestedFilename(), /^sawmill-backup-/);
    await page.evaluate(() => openPage('dashboard'));
    assert.equal(await page.$('#backupWarning'), null);
    assert.match(await page.textContent('#backupLast'), /শেষ ব্যাকআপ: আজ/);
  } finally {
    await context.close().catch(() => {});
    await server.stop();
  }
});
