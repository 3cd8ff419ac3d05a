// The escaping template, the shared builders and the rounding and refusal
// helpers that every page's rules use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

test('html escapes every value unless it is marked as markup', async () => {
  const app = await boot();
  try {
    const cases = [
      ['text', 'html`<b>${"<i>&\'\\""}</b>`', '<b>&lt;i&gt;&amp;&#39;&quot;</b>'],
      ['markup kept', 'html`<b>${raw("<i>x</i>")}</b>`', '<b><i>x</i></b>'],
      ['nested template kept', 'html`<p>${html`<i>${"<"}</i>`}</p>`', '<p><i>&lt;</i></p>'],
      ['arrays joined, items escaped or kept', 'html`${["<", raw("<br>"), 3]}`', '&lt;<br>3'],
      ['nothing for null, undefined and false', 'html`[${null}${undefined}${false}]`', '[]'],
      ['numbers and zero written', 'html`${0}/${22.5}/${-3}`', '0/22.5/-3'],
      // A Markup joined with + is a plain string again: it is escaped.
      ['a string made with + is text', 'html`${html`<i>` + "x"}`', '&lt;i&gt;x'],
      ['attribute values cannot break out', 'html`<a title="${"\\" onclick=x"}">`', '<a title="&quot; onclick=x">'],
    ];
    for (const [what, code, expected] of cases) assert.equal(app.run(`String(${code})`), expected, what);
  } finally {
    app.close();
  }
});

test('the shared builders', async () => {
  const app = await boot();
  try {
    const draw = (code) => {
      app.run(`document.getElementById("content").innerHTML = String(${code})`);
      return app.doc.getElementById('content');
    };
    let c = draw('recordTable([["নাম", (r) => html`<b>${r.name}</b>`], ["ক্রম", (r, i) => i]], [{ name: "<এক>" }, { name: "দুই" }])');
    assert.equal(c.querySelector('.tablewrap > table > thead > tr').children.length, 2);
    assert.deepEqual([...c.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent)), [['<এক>', '0'], ['দুই', '1']]);
    assert.equal(c.querySelector('tbody b').textContent, '<এক>');
    c = draw('recordTable([["নাম", (r) => r.name]], [])');
    assert.equal(c.querySelectorAll('thead th').length, 1);
    assert.equal(c.querySelectorAll('tbody tr').length, 0, 'no rows: the header row alone');

    c = draw('cardGrid([{ n: 1 }, { n: 2 }], (r, i) => html`<div class="stock-card">${r.n}:${i}</div>`)');
    assert.deepEqual([...c.querySelectorAll('.cards-list > .stock-card')].map((e) => e.textContent), ['1:0', '2:1']);
    assert.equal(draw('cardGrid([], () => "x")').innerHTML, '<div class="cards-list"></div>');

    c = draw('html`${tag("চালু", "ok")}${tag("বন্ধ", "warn")}`');
    assert.deepEqual([...c.children].map((e) => [e.className, e.textContent]), [['tag ok', 'চালু'], ['tag warn', 'বন্ধ']]);

    c = draw('rowButtons("data-edit-y", "data-del-y", "Y-\\"1")');
    assert.deepEqual([...c.querySelectorAll('button')].map((b) => [b.className, b.getAttributeNames().pop(), b.getAttribute(b.getAttributeNames().pop()), b.textContent]), [
      ['secondary', 'data-edit-y', 'Y-"1', 'সম্পাদনা'],
      ['danger', 'data-del-y', 'Y-"1', 'মুছুন'],
    ]);
    assert.deepEqual([...draw('rowButtons(null, "data-del-s", "S-1")').querySelectorAll('button')].map((b) => b.className), ['danger']);

    c = draw('reportLine("মোট", "<১>")');
    assert.equal(c.querySelector('.reportline > span').textContent, 'মোট');
    assert.equal(c.querySelector('.reportline > b').textContent, '<১>');
  } finally {
    app.close();
  }
});

test('computed figures are rounded; negative entries are refused', async () => {
  const app = await boot();
  try {
    const cases = [
      ['roundMoney(4.35 * 100)', 435],
      ['roundMoney(1.15 * 100)', 115],
      ['roundMoney(850.7 - 500.3)', 350.4],
      ['roundMoney(1.005)', 1.01],
      ['roundMoney(-1.005)', -1.01],
      ['roundMoney(-0.001)', 0],
      ['roundMoney("12.345")', 12.35],
      ['roundMoney("junk")', 0],
      ['roundMoney(1e-9)', 0],
      ['roundCft(0 + 0.2 + 0.1)', 0.3],
      ['roundCft(100.1 - 0.2)', 99.9],
      ['roundCft(22.5)', 22.5],
      ['roundCft(0.0005)', 0.001],
    ];
    for (const [code, expected] of cases) assert.equal(app.run(code), expected, code);
    assert.equal(app.run('Object.is(roundMoney(-0.001), -0)'), false, 'no negative zero');

    for (const [values, refused] of [
      ['{ cft: "-1", rate: "5" }', true],
      ['{ cft: "0", rate: "" }', false],
      ['{ cft: "-0", rate: "abc" }', false],
      ['{ other: "-5" }', false],
    ]) {
      const run = () => app.run(`refuseNegative(${values}, ["cft", "rate"])`);
      if (refused) assert.throws(run, (e) => e.message === 'ঋণাত্মক সংখ্যা দেওয়া যাবে না', values);
      else assert.doesNotThrow(run, values);
    }
  } finally {
    app.close();
  }
});

// A table with nothing to focus in it is a stop of its own, named, so that
// it can be scrolled sideways from the keyboard; a table with a control in
// it is reached through the control. Texts that only look like controls
// (escaped by the template) make no difference.
test('a table frame is a named stop exactly when nothing in it takes the focus', async () => {
  const { recordTable, rowButton, tableFrame } = await import('../../web/src/ui/builders.js');
  const { html } = await import('../../web/src/core/format.js');
  const region = (markup) => {
    const m = /^<div class="tablewrap[^"]*"( tabindex="0" role="region" aria-label="([^"]*)")?>/.exec(String(markup));
    assert.ok(m, String(markup).slice(0, 80));
    return m[1] ? m[2] : null;
  };
  const cols = [['নাম', (r) => r.name]];
  const cases = [
    ['plain rows, named by the caller', recordTable(cols, [{ name: 'a' }], null, 'ক্যাশ বই'), 'ক্যাশ বই'],
    ['no rows, no name', recordTable(cols, []), 'তালিকা'],
    ['a text that looks like a button', recordTable(cols, [{ name: '<button>x</button>' }], null, 'n'), 'n'],
    ['a row button', recordTable([...cols, ['', (r) => rowButton('secondary', 'data-x', r.name, 'সম্পাদনা'), 'act']], [{ name: 'a' }], null, 'n'), null],
    ['a link', tableFrame(html`<table><tr><td><a href="#x">x</a></td></tr></table>`, 'n'), null],
    ['an anchor without a link', tableFrame(html`<table><tr><td><a name="x">x</a></td></tr></table>`, 'n'), 'n'],
    ['a box', tableFrame(html`<table><tr><td><input type="checkbox"></td></tr></table>`, 'n'), null],
    ['a name with quotes, escaped', recordTable(cols, [], null, 'এ "খ"'), 'এ &quot;খ&quot;'],
  ];
  for (const [what, markup, name] of cases) assert.equal(region(markup), name, what);
});

// Every label a builder makes names its control by id: the money fields'
// account choosers as much as the plain fields.
test('the builders tie each field label to its control', async () => {
  const { field, selectField } = await import('../../web/src/ui/builders.js');
  const { accountSelect, moneyChooser } = await import('../../web/src/ui/money-fields.js');
  const { seed } = await import('../../web/src/core/document.js');
  const books = seed();
  const parts = [field('নাম', 'name'), selectField('ধরন', 'kind', ['ক', 'খ']), accountSelect('যে হিসাবে জমা', 'account', books, 'cash'), moneyChooser(books, 'test', null, true)];
  for (const markup of parts.map(String)) {
    const labels = [...markup.matchAll(/<label( for="([^"]+)")?>/g)];
    assert.ok(labels.length > 0, markup.slice(0, 80));
    for (const [tag, , id] of labels) {
      assert.ok(id, `${tag} in ${markup.slice(0, 80)}`);
      assert.match(markup, new RegExp(`<(input|select) id="${id}"`), id);
    }
  }
});
