// The log yard in Chromium against the real host: a tally typed with the
// keyboard alone (its keys counted), the transit pass's warning, a batch
// drawing from the oldest lot, the yard page and a lot's page, the printed
// tally read back as text. state.json is read back after each save.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { grainyPhoto } from './harness.mjs';
import { missingLines, printedPdf } from './pdf.mjs';
import { answerDialogs, fileSignedInApp, useDocument, waitToast, quietPrint } from './client-helpers.mjs';

let host, page;
const app = fileSignedInApp({ context: { viewport: { width: 1280, height: 800 } } }, (opened) => ({ host, page } = opened));

const stored = () => JSON.parse(host.read('state.json'));
const hideToast = () => page.evaluate(() => (document.querySelector('#toast').className = 'toast hidden'));
const demo = () => page.evaluate(() => seed());

// The keyboard, with every key pressed counted.
function counted() {
  let keys = 0;
  return {
    get keys() {
      return keys;
    },
    async type(text) {
      for (const ch of String(text)) {
        await page.keyboard.press(ch);
        keys++;
      }
    },
    async press(key) {
      await page.keyboard.press(key);
      keys++;
    },
  };
}

const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  return el ? el.getAttribute('aria-label') || el.name || el.id : '';
});

describe('the tally in the purchase dialog', () => {
  test('thirty logs typed with the keyboard alone, saved as the purchase\'s count and cft', async () => {
    const doc = await demo();
    await useDocument(app, doc, 'logs');
    await page.click('#pageActions #addLog');
    await page.focus('#modalBody [data-tally] tbody [data-main]');
    const kb = counted();
    // Girths 40 to 69 inches, lengths 10 to 19 feet: two boxes and two Enters a log.
    const logs = Array.from({ length: 30 }, (_, i) => [40 + i, 10 + (i % 10)]);
    for (const [g, l] of logs) {
      await kb.type(g);
      await kb.press('Enter');
      await kb.type(l);
      await kb.press('Enter');
    }
    const perLog = kb.keys / 30;
    // The empty row opened after the last log: Enter leaves the tally for the rate.
    await kb.press('Enter');
    assert.equal(await focused(), 'rate');
    await kb.type('1500');
    await hideToast();
    await kb.press('Enter');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const p = stored().logs[0];
    assert.equal(p.tally.rows.length, 30);
    assert.equal(p.logs, 30);
    // Each log's cft rounded to two decimals, then summed.
    const sumHundredths = logs.reduce((t, [g, l]) => t + Math.round((g * g * l * 100) / 2304 + 1e-9), 0);
    assert.equal(p.cft, sumHundredths / 100);
    assert.equal(p.total, Math.round(p.cft * 1500 * 100) / 100);
    console.log(`tally of 30 logs: ${kb.keys} keys in all, ${perLog} a log (digits and two Enters), ${kb.keys - perLog * 30} to leave the tally, type the rate and save`);
    assert.ok(perLog <= 7, `${perLog} keys a log`);
    assert.equal(page.errors.length, 0, String(page.errors));
  });
});

// The demo's books with their purchases as lots of the yard: two lots of
// সেগুন, the older first, and the hostile supplier name of the paper test.
async function yardBooks() {
  const doc = await demo();
  for (const l of doc.logs) l.lot = true;
  doc.logs.push({ ...doc.logs[0], id: 'l0', invoice: 'LOG-2026-090', date: '2026-08-01', logs: 5, cft: 60, total: 132000, paid: 132000, due: 0 });
  doc.settings.licenceExpiry = '2026-01-01';
  doc.settings.millLicence = 'SM-77';
  return doc;
}

const SHOTS = process.env.SAWMILL_SHOTS || '/tmp';

describe('the yard, its lots and the paper', () => {
  test('the transit pass warns and does not stop; the printed tally carries every row, the pass and both signatures, hostile text as text', async () => {
    const doc = await yardBooks();
    doc.suppliers[0].name = '<img src=x onerror="window.hacked=1">করিম';
    await useDocument(app, doc, 'logs');
    await page.click('#pageActions #addLog');
    await page.selectOption('#modalForm [name=supplier]', { index: 0 });
    await page.fill('#modalForm [name=invoice]', 'LOT-TP-1');
    await page.fill('#modalForm [name=passNo]', 'TP-4411');
    await page.fill('#modalForm [name=passOffice]', 'বন বিভাগ, মধুপুর');
    await page.fill('#modalForm [name=passCft]', '20');
    await page.focus('#modalBody [data-tally] tbody [data-main]');
    for (const k of ['6', '0', 'Enter', '1', '0', 'Enter', '1', '2', '0', 'Enter', '1', '7', 'Enter']) await page.keyboard.press(k);
    assert.equal(await page.inputValue('#logCft'), '121.88');
    assert.match(await page.textContent('#passWarning'), /সতর্কতা: মাপের ঘনফুট পাসে অনুমোদিত ঘনফুটের চেয়ে ১০১\.৮৮ ঘনফুট বেশি/);
    await page.fill('#modalForm [name=rate]', '1000');
    await hideToast();
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const p = stored().logs[0];
    assert.deepEqual([p.invoice, p.cft, p.logs, p.total, p.pass.number, p.pass.cft], ['LOT-TP-1', 121.88, 2, 121880, 'TP-4411', 20]);

    await quietPrint(page);
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.click(`#content [data-print-tally="${p.id}"]`)]);
    await popup.waitForFunction(() => window.printed === 1);
    await popup.emulateMedia({ media: 'print' });
    const text = await popup.evaluate(() => document.body.innerText);
    for (const want of ['লগের মাপ (টালি) • লট LOT-TP-1', doc.suppliers[0].name, 'TP-4411', 'বন বিভাগ, মধুপুর', '৬০″ ০ সুতা', '১০′', '১৫.৬৩ ঘনফুট', '১২০″ ০ সুতা', '১৭′', '১০৬.২৫ ঘনফুট', 'মোট ২ লগ', '১২১.৮৮ ঘনফুট', '১,২১,৮৮০ ৳', 'সাপ্লায়ারের স্বাক্ষর', 'মিলের স্বাক্ষর', 'স মিল লাইসেন্স: SM-77', 'সতর্কতা']) {
      assert.ok(text.includes(want), `the paper shows ${want}`);
    }
    assert.equal(await popup.evaluate(() => document.querySelectorAll('img[onerror]').length + (window.hacked ? 1 : 0)), 0, 'the hostile name stays text');
    const pdf = await popup.pdf({ format: 'A4', printBackground: true });
    assert.equal((pdf.toString('latin1').match(/\/Type\s*\/Page\b(?!s)/g) ?? []).length, 1, 'one A4 page');
    // The PDF's own text, as pdftotext reads it (pdf.mjs says how Bengali
    // comes out): each row's girth, length, count and cft, the totals,
    // the rate, the amount and both signature lines, in this order; the
    // hostile name as text.
    const paper = await printedPdf(popup);
    assert.deepEqual(missingLines(paper, [
      'স মিল লাইসেন্স: SM-77',
      `সাপ্লায়ার ${doc.suppliers[0].name}`,
      'পাস নম্বর TP-4411',
      'ইস্যুকারী অফিস বন বিভাগ, মধুপুর',
      '১ ৬০″ ০ সুতা — ১০′ ১ ১৫.৬৩ ঘনফু ট ১৫.৬৩ ঘনফু ট',
      '২ ১২০″ ০ সুতা — ১৭′ ১ ১০৬.২৫ ঘনফু ট ১০৬.২৫ ঘনফু ট',
      'মোট ২ লগ ১২১.৮৮ ঘনফু ট',
      'মোট ঘনফু ট ১২১.৮৮ ঘনফু ট',
      'দর/ঘনফু ট ১,০০০ ৳',
      'মোট টাকা ১,২১,৮৮০ ৳',
      'পরিশোধ ০৳',
      'বাকি ১,২১,৮৮০ ৳',
      'সাপ্লায়ারের স্বাক্ষর মিলের স্বাক্ষর',
    ]), [], paper.text);
    await popup.close();
    assert.equal(page.errors.length, 0, String(page.errors));
  });

  test('a transit pass photo is kept in the pictures folder, the purchase holds its name, and the lot shows it from there', async () => {
    const photo = await grainyPhoto(app.browser);
    await useDocument(app, await yardBooks(), 'logs');
    await page.click('#pageActions #addLog');
    await page.selectOption('#modalForm [name=supplier]', { index: 0 });
    await page.fill('#modalForm [name=invoice]', 'LOT-TP-PHOTO');
    await page.fill('#modalForm [name=logs]', '4');
    await page.fill('#modalForm [name=cft]', '40');
    await page.fill('#modalForm [name=rate]', '1000');
    await page.fill('#modalForm [name=passNo]', 'TP-5150');
    await page.setInputFiles('#passImageFile', { name: 'pass.jpg', mimeType: 'image/jpeg', buffer: photo });
    await hideToast();
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const p = stored().logs.find((l) => l.invoice === 'LOT-TP-PHOTO');
    assert.match(p.pass.image, /^pictures\/[0-9a-f]{64}\.jpg$/, 'the books hold the picture\'s name');
    assert.ok(fs.existsSync(path.join(host.dataDir, p.pass.image)), 'the photo is a file beside the books');
    assert.ok(!host.read('state.json').includes('data:image/jpeg'), 'no photo inside the books');

    await page.click('#sidebar [data-page="logyard"]');
    await page.click(`#content [data-lot-open="${p.id}"]`);
    const img = '#content img.pass-photo';
    await page.waitForFunction((sel) => document.querySelector(sel)?.complete, img);
    assert.equal(await page.getAttribute(img, 'src'), p.pass.image);
    assert.ok((await page.$eval(img, (el) => el.naturalWidth)) > 0, 'the photo is drawn from the pictures folder');
    assert.equal(page.errors.length, 0, String(page.errors));
  });

  test('a truck expense, a crew\'s wage and sawdust sold, each tied to a lot in its own dialog, are the lot\'s costs and income and move its cost per sawn cft', async () => {
    const doc = await yardBooks();
    const wood = doc.logs.find((l) => l.id === 'l0').wood;
    // 4 of the lot's 5 logs sawn (48 of 60 cft) into 40 cft; one log still waits.
    doc.production.unshift({ id: 'b-tie', batch: 'B-TIE', date: '2026-08-05', wood, inputCft: 48, outputCft: 40, wasteCft: 8, product: doc.products[0].name, pieces: 10, draws: [{ lot: 'l0', logs: 4, cft: 48 }] });
    await useDocument(app, doc, 'expenses');
    const worker = doc.workers[0].name;
    const dialogs = [
      ['expenses', '#pageActions #addExpense', { title: 'লগের ট্রাক ভাড়া', amount: '6000' }],
      ['workers', '#pageActions #addWage', { amount: '5000', paid: '0' }],
      ['cashbook', '#cbIncome', { amount: '1500', note: 'ভুসি বিক্রি' }],
    ];
    for (const [pageId, open, fields] of dialogs) {
      await page.click(`#sidebar [data-page="${pageId}"]`);
      await page.click(open);
      for (const [name, value] of Object.entries(fields)) await page.fill(`#modalForm [name=${name}]`, value);
      await page.selectOption('#modalForm [name=lot]', 'l0');
      await hideToast();
      await page.click('#modalForm button[type="submit"]');
      await waitToast(page, 'সংরক্ষণ হয়েছে');
    }
    const books = stored();
    assert.equal(books.expenses.find((e) => e.title === 'লগের ট্রাক ভাড়া').lot, 'l0');
    assert.equal(books.wages.find((w) => w.amount === 5000).lot, 'l0');
    assert.equal(books.moneyMoves.find((m) => m.type === 'income' && m.note === 'ভুসি বিক্রি').lot, 'l0');

    await page.click('#sidebar [data-page="logyard"]');
    await page.click('#content [data-lot-open="l0"]');
    const card = (title) => page.$eval(`xpath=//div[contains(@class,"card")][h3[normalize-space()="${title}"]]`, (el) => el.innerText);
    const costs = await card('লটের খরচ');
    const income = await card('লটের আয়');
    const [m6000, m5000, m1500, perCft] = await page.evaluate(() => [6000, 5000, 1500, (132000 + 6000 + 5000 - 1500) / 40].map((v) => money(v)));
    assert.ok(costs.includes('লগের ট্রাক ভাড়া') && costs.includes(m6000), costs);
    assert.ok(costs.includes('মজুরি • ' + worker) && costs.includes(m5000), costs);
    assert.ok(income.includes('ভুসি বিক্রি') && income.includes(m1500), income);
    const line = (label) => page.$eval(`xpath=//div[@class="reportline"][span[normalize-space()="${label}"]]/b`, (el) => el.textContent);
    assert.equal(await line('লটের খরচ'), await page.evaluate(() => money(11000)));
    assert.equal(await line('লটের আয় (ভুসি/টুকরা)'), m1500);
    assert.equal(await line('প্রতি চেরাই ঘনফুটের খরচ'), perCft, '(৳132,000 + ৳11,000 − ৳1,500) ÷ 40 cft');
    assert.equal(page.errors.length, 0, String(page.errors));
  });

  test('a batch offered the oldest lot first draws from it; the yard and the lot show what is left, at 1280 and 390 px', async () => {
    await useDocument(app, await yardBooks(), 'production');
    await page.click('#pageActions #addProd');
    const lots = await page.$$eval('#drawLots tr[data-lot]', (rows) => rows.map((r) => r.dataset.lot));
    assert.deepEqual(lots, ['l0', 'l1'], 'the lots of সেগুন waiting, oldest first');
    await page.fill('#drawLots tr[data-lot="l0"] [data-draw-logs]', '5');
    assert.equal(await page.inputValue('#drawLots tr[data-lot="l0"] [data-draw-cft]'), '60', 'the last logs take the lot\'s rest');
    await page.fill('#drawLots tr[data-lot="l1"] [data-draw-logs]', '20');
    await page.fill('#modalForm [name=outputCft]', '40');
    await hideToast();
    await page.click('#modalForm button[type="submit"]');
    assert.match((await waitToast(page, /বাকি আছে/)).text, /লট LOG-2026-101-এ বাকি আছে ১২ লগ, ১৮৫ ঘনফুট/);
    await page.fill('#drawLots tr[data-lot="l1"] [data-draw-logs]', '');
    await page.fill('#drawLots tr[data-lot="l1"] [data-draw-cft]', '');
    await hideToast();
    await page.click('#modalForm button[type="submit"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const b = stored().production[0];
    assert.deepEqual([b.inputCft, b.draws], [60, [{ lot: 'l0', logs: 5, cft: 60 }]]);

    await page.click('#sidebar [data-page="logyard"]');
    const lotRows = await page.$$eval('#content .card:last-child tbody tr', (rows) => rows.map((r) => r.querySelector('b').textContent));
    assert.deepEqual(lotRows, ['LOG-2026-101', 'LOG-2026-102', 'LOG-2026-103'], 'the used-up lot has left the yard');
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.screenshot({ path: `${SHOTS}/yard-${width}.png`, fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.click('#sidebar [data-page="dashboard"]');
    assert.match(await page.textContent('#content .yard-stats'), /ইয়ার্ডে লগ৪২ টি/);
    assert.match(await page.textContent('#content'), /স মিল লাইসেন্স SM-77: মেয়াদ .* শেষ হয়েছে/);
    await page.click('#sidebar [data-page="logs"]');
    // The drawn lot's purchase waits for its batch: refused before any question.
    for (const [button, undo] of [['data-cancel-log', 'বাতিল করা'], ['data-del-log', 'মুছে ফেলা']]) {
      await hideToast();
      await page.click(`#content [${button}="l0"]`);
      assert.equal((await waitToast(page, new RegExp(`\\(BATCH-004\\).*ক্রয়টি ${undo} যাবে`))).error, true);
    }
    assert.ok(stored().logs.some((l) => l.id === 'l0' && !l.cancelled));
    await page.click('#content [data-lot-open="l0"]');
    const lotText = await page.textContent('#content');
    assert.match(lotText, /চেরাই হয়েছে৫ লগ • ৬০ ঘনফুট/);
    assert.match(lotText, /রিকভারি৬৬\.৭%/);
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.screenshot({ path: `${SHOTS}/lot-${width}.png`, fullPage: true });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal(page.errors.length, 0, String(page.errors));
  });

  test('a lot closed from its page leaves the yard after the question, its rest as waste; declined, nothing changes', async () => {
    await useDocument(app, await yardBooks(), 'logyard');
    await page.click('#content [data-lot-open="l2"]');
    const asked = [];
    let stop = answerDialogs(page, (d) => (asked.push(d.message()), false), { once: true });
    await page.click('#pageActions [data-lot-close="l2"]');
    stop();
    assert.equal(asked.length, 1);
    assert.match(asked[0], /লটটি বন্ধ করবেন\?/);
    assert.equal(stored().logs.find((l) => l.id === 'l2').lotClosed, undefined, 'declined: nothing written');
    stop = answerDialogs(page, true, { once: true });
    await hideToast();
    await page.click('#pageActions [data-lot-close="l2"]');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    stop();
    assert.match(stored().logs.find((l) => l.id === 'l2').lotClosed, /^\d{4}-\d{2}-\d{2}$/);
    assert.match(await page.textContent('#content'), /বর্জ্য ১৬০ ঘনফুট/);
    await page.click('#lotBack');
    const left = await page.$$eval('#content .card:last-child tbody tr b', (els) => els.map((e) => e.textContent));
    assert.ok(!left.includes('LOG-2026-102'), 'the closed lot is out of the yard');
  });

  test('old books are asked what lies in the yard, once', async () => {
    await useDocument(app, await demo(), 'logyard');
    assert.equal(await page.isVisible('#yardStartForm'), true);
    await page.fill('#yardStartForm [name=wl0]', '4');
    await page.fill('#yardStartForm [name=wc0]', '50');
    await hideToast();
    await page.click('#yardStartSave');
    await waitToast(page, 'সংরক্ষণ হয়েছে');
    const start = stored().settings.yardStart;
    assert.deepEqual(start.woods.map((w) => [w.wood, w.logs, w.cft, w.rate]), [['সেগুন', 4, 50, 2200]]);
    assert.equal(await page.isVisible('#yardStartForm'), false);
    assert.match(await page.textContent('#content'), /শুরুর গণনা/);
  });
});

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

async function axe(where) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] });
    return r.violations.flatMap((v) => v.nodes.map((n) => `${v.id} ${n.target.join(' ')} ${n.html.slice(0, 120)}`));
  });
  // The active language button keeps the look's set colour, as a11y.test.mjs allows.
  return found.filter((f) => !/^color-contrast #(bn|en)Btn/.test(f)).map((f) => `${where}: ${f}`);
}

test('axe finds nothing on the yard, a lot, the start count and the purchase and batch dialogs', async () => {
  const problems = [];
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await useDocument(app, await demo(), 'logyard');
    problems.push(...(await axe(`${width} yard start`)));
    await useDocument(app, await yardBooks(), 'logyard');
    problems.push(...(await axe(`${width} yard`)));
    await page.click('#content [data-lot-open="l0"]');
    problems.push(...(await axe(`${width} lot`)));
    await page.click('#sidebar [data-page="logs"]');
    await page.click('#pageActions #addLog');
    await page.focus('#modalBody [data-tally] tbody [data-main]');
    for (const k of ['6', '0', 'Enter', '1', '0', 'Enter']) await page.keyboard.press(k);
    problems.push(...(await axe(`${width} purchase dialog`)));
    await page.click('#modalCancel');
    await page.click('#sidebar [data-page="production"]');
    await page.click('#pageActions #addProd');
    problems.push(...(await axe(`${width} batch dialog`)));
    await page.click('#modalCancel');
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  assert.deepEqual(problems, []);
});
