// Every page and dialog drawn from a document whose every text is an attack:
// nothing of it may become an element or an attribute of the page. Each page
// and each dialog adds its row to DRAWS.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boot } from './app-boot.mjs';

const HOSTILE = `'"><img src=x onerror=alert(1)>&`;

// Hostile money records beside the poisoned books.
const MONEY = `(() => {
  const h = ${JSON.stringify(HOSTILE)};
  state.moneyAccounts = [{ id: h, kind: "wallet", name: h, branch: h, number: h, opening: 5, openingDate: h }];
  state.moneyMoves = [
    { id: h + 1, type: "transfer", date: h, amount: 5, fee: 1, from: "cash", to: h, ref: h, note: h, at: h },
    { id: h + 2, type: "adjust", date: h, account: "cash", amount: -3, counted: 2, book: 5, note: h, at: h },
  ];
  Object.assign(state.payments[0], { method: "cheque", chequeBank: h, chequeNo: h, chequeDate: h, chequeState: "waiting", ref: h });
  Object.assign(state.sales[0], { account: h, ref: h });
  booksVersion++;
})()`;

// [what is drawn, code run in the page after the hostile document is in place]
const DRAWS = [
  ['dashboard', 'openPage("dashboard")'],
  ['menu in English', 'setLang("en")'],
  ['a page id that is no page', `openPage(${JSON.stringify(HOSTILE)})`],
  ['shell panels and branding', 'applySettings(); updateStatusUI()'],
  [
    'dialog built from the field builders',
    `modal(state.yards[0].name, html\`\${field(state.yards[0].name, "name", state.yards[0].name)}\${selectField("x", "status", [state.yards[0].status, "b"], state.yards[0].status)}\${imageField("ছবি", "image", state.products[0].image)}\${thumb(state.products[0])}\`, () => {})`,
  ],
  ['record builders', `document.getElementById("content").innerHTML = String(html\`\${recordTable([[state.yards[0].name, (r) => r.name], ["b", (r) => tag(r.status, "ok")], ["c", (r) => rowButtons("data-edit-y", "data-del-y", r.id)]], state.yards)}\${cardGrid(state.products, (p) => html\`<div>\${p.name}\${reportLine(p.code, fmtDate(p.size))}</div>\`)}\`)`],
  ['yards page', 'openPage("yards")'],
  ['yard dialog (edit)', 'yardForm(state.yards[0].id)'],
  ['timber stock page', 'openPage("products")'],
  ['timber stock dialog (edit)', 'productForm(state.products[0].id)'],
  ['timber stock dialog (new)', 'productForm()'],
  ['log purchases page', 'openPage("logs")'],
  ['log purchase dialog (edit)', 'logForm(state.logs[0].id)'],
  ['log purchase dialog (new)', 'logForm()'],
  ['production page', 'openPage("production")'],
  ['batch dialog (edit)', 'productionForm(state.production[0].id)'],
  ['batch dialog (new)', 'productionForm()'],
  ['sales page', 'openPage("sales")'],
  ['sale dialog', 'saleForm()'],
  ['sale dialog (edit), narrowed', 'saleForm(state.sales[0].id); const box = document.querySelector("[data-narrow=customer]"); box.value = state.customers[0].name; box.dispatchEvent(new Event("input", { bubbles: true }))'],
  ...['sales', 'logs', 'production', 'workers', 'payments'].map((page) => [
    `cancelled records on the ${page} page`,
    `for (const k of ["sales", "logs", "production", "wages", "payments"]) state[k][0].cancelled = state[k][0].date; openPage("${page}")`,
  ]),
  ['invoice document', 'document.getElementById("content").innerHTML = String(invoiceDocument(state.sales[0], state.settings, resolvedLogo(), dueAroundSale(state, state.sales[0])))'],
  ['customers page', 'openPage("customers")'],
  ['customer dialog (edit)', 'customerForm(state.customers[0].id)'],
  ['suppliers page', 'openPage("suppliers")'],
  ['supplier dialog (edit)', 'supplierForm(state.suppliers[0].id)'],
  ['payments page', 'openPage("payments")'],
  ['collection dialog', 'customerPaymentForm(state.customers[0].id)'],
  ['supplier payment dialog', 'supplierPaymentForm(state.suppliers[0].id)'],
  ['workers page', 'openPage("workers")'],
  ['party statement page, whole account', 'openStatement("customer", state.customers[0].id); statementView.choice.period = "all"; drawPage()'],
  ['worker statement page', 'openStatement("worker", state.workers[0].id)'],
  ['printed statements', 'document.getElementById("content").innerHTML = String(statementDocument([buildStatement(state, "supplier", state.suppliers[0].id, periodRange("all"))], state.settings, resolvedLogo()))'],
  ['worker dialog (edit)', 'workerForm(state.workers[0].id)'],
  ['wage dialog', 'wageForm()'],
  ['wage dialog (edit)', 'wageForm(state.wages[0].id)'],
  ['worker payment dialog', 'workerPaymentForm(state.workers[0].id)'],
  ['payment dialog (edit)', 'paymentEditForm(state.payments[0].id)'],
  ['expenses page', 'openPage("expenses")'],
  ['expense dialog (edit)', 'expenseForm(state.expenses[0].id)'],
  ['reports page', 'openPage("reports")'],
  // The search box, the summary line and the count of a list searched for a
  // hostile name, and printed with every chosen row.
  ['sales page searched for a hostile name', `openPage("sales"); ${typeSearch('state.sales[0].customer')}`],
  ['workers page searched for a hostile phone', `openPage("workers"); ${typeSearch('state.workers[0].phone')}`],
  ['payments page searched and printed', `openPage("payments"); ${typeSearch('state.payments[0].note')}; printChosenRows(); afterPrintingRows()`],
  ['list tools and summary from the builder', `drawList(document.getElementById("content"), "expenses", state.expenses, { columns: [[state.expenses[0].title, (e) => e.category, "num"]] }); ${typeSearch('state.expenses[0].title')}`],
  ['reports page: a custom period of hostile days, a month tapped', `reportChoice = { period: "custom", from: state.sales[0].date, to: state.sales[0].date }; openPage("reports"); showChartMonth(3); reportChoice = { period: "all", from: "", to: "" }`],
  ['settings page', 'openPage("settings")'],
  // The money: an account, a transfer, a drawer count and a waiting cheque,
  // every text of them hostile, on the cash book, its dialogs and its print.
  ...[
    ['cash book page, all time', 'openPage("cashbook"); chooseCashView("period", "all")'],
    ['cash book page, one hostile account', 'openPage("cashbook"); chooseCashView("account", state.moneyAccounts[0].id)'],
    ['printed cash book', 'chooseCashView("period", "all"); document.getElementById("content").innerHTML = String(cashBookDocument(shownCashBook(), state.settings, resolvedLogo(), state.sales[0].date, state.moneyAccounts[0].name))'],
    ['dashboard with money', 'openPage("dashboard")'],
    ['account dialog (edit)', 'accountForm(state.moneyAccounts[0].id)'],
    ['transfer dialog', 'moveForm("transfer")'],
    ['drawer count dialog', 'drawerForm()'],
    ['cheque dialogs', 'chequeClearForm(state.payments[0].id); chequeBounceForm(state.payments[0].id)'],
    ['sale dialog with a hostile account', 'saleForm(state.sales[0].id)'],
    ['payment dialog (edit) of a cheque', 'paymentEditForm(state.payments[0].id)'],
  ].map(([what, code]) => [what, `${MONEY}; ${code}`]),
];

// Code that types a text into the list's search box as the owner would.
function typeSearch(text) {
  return `(() => { const box = document.getElementById("listSearch"); box.value = ${text}; box.dispatchEvent(new Event("input", { bubbles: true })); })()`;
}

// Every string of the document, ids and settings included, becomes the attack.
const POISON = `(() => {
  const poison = (v) => {
    if (typeof v === 'string') return ${JSON.stringify(HOSTILE)};
    if (Array.isArray(v)) return v.map(poison);
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, poison(x)]));
    return v;
  };
  state = poison(seed());
  state.version = 2;
})()`;

function injected(doc) {
  const found = [];
  for (const el of doc.querySelectorAll('*')) {
    if (el.hasAttribute('onerror')) found.push(`${el.tagName} onerror`);
    if (el.tagName === 'IMG' && el.getAttribute('src') === 'x') found.push('IMG src=x');
  }
  return found;
}

test('a hostile document draws as text on every page and dialog', async () => {
  const app = await boot();
  try {
    assert.deepEqual(injected(app.doc), [], 'the page is clean before the attack');
    for (const [what, code] of DRAWS) {
      app.run('closeModal(); current = "dashboard"; lang = "bn";');
      app.run(POISON);
      app.run(code);
      assert.deepEqual(injected(app.doc), [], what);
      const shown = app.doc.body.textContent + app.doc.title;
      assert.ok(shown.includes(HOSTILE), `${what}: the hostile text is shown as text`);
    }
    assert.deepEqual(app.errors, []);
  } finally {
    app.close();
  }
});
