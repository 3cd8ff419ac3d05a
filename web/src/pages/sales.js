// Sales of finished timber: the sales page, the sale dialog over the sale
// rule of rules/trade.js, and the printed invoice.

import { state } from "../core/app-state.js";
import { bnDigits, cft, fmtDate, html, money, num, pcs, raw, rft, today } from "../core/format.js";
import { amountInWords } from "../core/words.js";
import { CHEQUE, CHEQUE_STATES, paidByText } from "../rules/accounts.js";
import { enteredText, formValues, isCancelled } from "../rules/records.js";
import { dueAroundSale } from "../rules/statements.js";
import { saleLines } from "../rules/corrections.js";
import { LINE_UNITS, itemSize, lineUnit, sizeCft, sizeText } from "../rules/sizes.js";
import { SALE_EXTRAS, SALE_PRECONDITION_ERROR, applySale, customersByRecentSale, editSale, narrowMatch, rateAfterItemChange, saleSummary } from "../rules/trade.js";
import { field, narrowSelectField, optionsMarkup, rowButton, selectField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { followChequeChoice, moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { $, setActions, toast } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { letterhead, printDocument, printInWindow } from "../ui/print.js";
import { resolvedLogo } from "../ui/shell.js";


// A sale that leaves a due says so before it is saved, in words that stand
// out, with the key that takes the whole total in cash.
function saleDueWarning(f) {
  return f.due > 0 ? html`<strong class="sale-due-warning full">বাকি থাকবে ${money(f.due)} — পুরো টাকা নগদ হলে নগদ ঘরে = চাপুন</strong>` : "";
}

function saleSummaryMarkup(f) {
  return html`${saleDueWarning(f)}<span>মোট <b>${money(f.total)}</b></span><span>নগদ <b>${money(f.paid)}</b></span><span>বাকি <b>${money(f.due)}</b></span><span class="${
    f.over ? "over" : ""
  }">বিক্রির পর স্টক <b>${cft(f.stockAfter)}</b> · <b>${pcs(f.piecesAfter)}</b></span><span>ক্রেতার বাকি <b>${money(f.dueBefore)}</b> → <b>${money(f.dueAfter)}</b></span>`;
}

// ---------- the lines of a sale of several sizes ----------

const UNIT_OPTIONS = Object.entries(LINE_UNITS).map(([value, u]) => [value, u.label]);

// One added line: the item (narrowed as the first line's is), pieces, the
// cft (worked out from a sized item, typed for a bundle), what the price is
// per, the rate and the line's amount.
function saleLineRow(n, names, line) {
  const l = line || {};
  const legend = "লাইন " + bnDigits(n);
  return html`<fieldset class="sale-line full" data-sale-line><legend>${legend}</legend>${narrowSelectField("কাঠ/পণ্য", "line-product", names, l.product, "নাম বা কোড দিয়ে খুঁজুন")}${field(
    "পিস",
    "line-pieces",
    l.pieces == null ? 0 : l.pieces,
    "number"
  )}${field("ঘনফুট", "line-cft", l.cft == null ? 0 : l.cft, "number")}${selectField("দর যে হিসাবে", "line-unit", UNIT_OPTIONS, lineUnit(l.unit))}${field("দর", "line-rate", l.rate == null ? 0 : l.rate, "number")}<p class="sale-line-amount">পরিমাণ <output data-line-amount>${money(
    l.amount
  )}</output></p><button type="button" class="secondary" data-remove-line aria-label="${legend} বাদ দিন">✕</button></fieldset>`;
}

// The added lines as the rule reads them, a line left wholly blank dropped.
export function typedSaleLines(form) {
  return Array.from(form.querySelectorAll("[data-sale-line]"))
    .map((row) => {
      const value = (name) => {
        const el = row.querySelector(`[name="${name}"]`);
        return el ? el.value : "";
      };
      return { product: value("line-product"), pieces: value("line-pieces"), cft: value("line-cft"), unit: value("line-unit"), rate: value("line-rate") };
    })
    .filter((l) => num(l.pieces) !== 0 || num(l.cft) !== 0);
}

function saleExtrasMarkup(s) {
  return html`<div class="sale-extras full formgrid" id="saleExtras"${s.many ? "" : raw(' style="display:none"')}>${SALE_EXTRAS.map(([key, label]) => field(label, key, num(s[key]), "number"))}</div>`;
}

function manySummaryMarkup(f) {
  const problem = f.problem ? html`<strong class="over full" role="alert">${f.problem}</strong>` : "";
  return html`${problem}${saleDueWarning(f)}<span>লাইনের মোট <b>${money(f.linesAmount)}</b></span><span>মোট <b>${money(f.total)}</b></span><span>নগদ <b>${money(f.paid)}</b></span><span>বাকি <b>${money(
    f.due
  )}</b></span><span>ক্রেতার বাকি <b>${money(f.dueBefore)}</b> → <b>${money(f.dueAfter)}</b></span>`;
}

// The sale dialog: a new sale, or with an id the recorded sale filled in.
// It opens as the one-item dialog it always was; "+ আরেকটি সাইজ" (or
// Alt+L from any field) adds a line, and the extras show with it.
export function saleForm(id) {
  const old = id ? state.sales.find((s) => s && s.id === id) : null;
  if (id && (!old || isCancelled(old))) return;
  if (!state.customers.length || !state.products.length) {
    toast(SALE_PRECONDITION_ERROR, true);
    return;
  }
  // Worked out once per opening: typing in the boxes only filters these.
  const lists = {
    customer: customersByRecentSale(state).map((c) => ({ name: enteredText(c.name), phone: c.phone, code: "" })),
    product: state.products.map((p) => ({ name: enteredText(p.name), phone: "", code: p.code })),
  };
  lists["line-product"] = lists.product;
  const names = lists.product.map((p) => p.name);
  const first = state.products[0];
  const oldLines = old ? saleLines(old) : null;
  const s = old
    ? oldLines
      ? { ...old, product: oldLines[0].product, pieces: oldLines[0].pieces, cft: oldLines[0].cft, rate: oldLines[0].rate, unit: oldLines[0].unit, many: true }
      : { ...old, unit: "cft", many: false }
    : { date: today(), customer: lists.customer[0].name, product: enteredText(first.name), pieces: 0, cft: 0, rate: num(first.saleRate), paid: 0, unit: "cft", many: false };
  const body = html`${old ? field("চালান", "invoice", old.invoice) : ""}${field("তারিখ", "date", s.date, "date")}${narrowSelectField(
    "ক্রেতা",
    "customer",
    lists.customer.map((c) => c.name),
    s.customer,
    "নাম বা ফোন দিয়ে খুঁজুন"
  )}${narrowSelectField("কাঠ/পণ্য", "product", names, s.product, "নাম বা কোড দিয়ে খুঁজুন")}${field("পিস", "pieces", s.pieces, "number")}${field(
    "ঘনফুট",
    "cft",
    s.cft,
    "number"
  )}${field("দর/ঘনফুট", "rate", s.rate, "number")}${selectField("দর যে হিসাবে", "unit", UNIT_OPTIONS, lineUnit(s.unit), s.many ? "" : "first-unit", null)}<div class="sale-lines full" id="saleLines">${(oldLines || [])
    .slice(1)
    .map((l, i) => saleLineRow(i + 2, names, l))}</div>${saleExtrasMarkup(s)}${field("নগদ/পরিশোধ", "paid", s.paid, "number")}${moneyChooser(state, "sale", old, true)}<div class="sale-more full"><button type="button" class="secondary" id="addSaleLine" aria-keyshortcuts="Alt+L" title="Alt+L">+ আরেকটি সাইজ</button> <button type="button" class="secondary" id="showSaleExtras">+ লোডিং, গাড়ি ভাড়া, ছাড়</button></div><div class="notice full sale-live" id="saleLive" aria-live="polite"></div>`;

  let rateTyped = false;
  let cftTyped = !!old;
  const form = $("#modalForm");
  const input = (name) => form.querySelector(`[name="${name}"]`);
  const lineRows = () => Array.from(form.querySelectorAll("[data-sale-line]"));
  const manyShown = () => lineRows().length > 0 || $("#saleExtras").style.display !== "none";
  // Until a line or the extras are asked for, their fields are off and
  // the form sends the one-item sale's fields alone.
  const manyFields = () => [input("unit"), ...SALE_EXTRAS.map(([key]) => input(key))];
  const showMany = () => {
    $("#saleExtras").style.display = "";
    const unit = input("unit").closest(".field");
    if (unit) unit.classList.remove("first-unit");
    for (const el of manyFields()) el.disabled = false;
  };
  const values = () => {
    const v = formValues(new FormData(form));
    v.lines = typedSaleLines(form);
    return v;
  };
  // A sized item's cft follows its pieces, so the figure in the box is the
  // figure the sale uses; a bundle's is typed.
  const followSize = (productName, piecesBox, cftBox, force) => {
    const item = state.products.find((p) => p && enteredText(p.name) === productName);
    const size = itemSize(item);
    if (cftBox.name === "line-cft" || manyShown()) cftBox.readOnly = !!size;
    if (size && (force || !cftTyped || cftBox.name === "line-cft" || manyShown())) cftBox.value = String(sizeCft(size, num(piecesBox.value)));
  };
  const showLine = () => {
    const line = $("#saleLive");
    if (!line) return;
    const f = saleSummary(state, values(), old ? old.id : "");
    if (f.many) {
      const rows = lineRows();
      rows.forEach((row) => {
        followSize(row.querySelector('[name="line-product"]').value, row.querySelector('[name="line-pieces"]'), row.querySelector('[name="line-cft"]'), false);
      });
      // Amounts of the rows as the rule figures them, blank rows as nothing.
      let k = 1;
      rows.forEach((row) => {
        const blank = num(row.querySelector('[name="line-pieces"]').value) === 0 && num(row.querySelector('[name="line-cft"]').value) === 0;
        const out = row.querySelector("[data-line-amount]");
        out.textContent = blank || !f.lines[k] ? money(0) : money(f.lines[k].amount);
        if (!blank) k++;
      });
      line.innerHTML = String(manySummaryMarkup(f));
    } else {
      line.innerHTML = String(saleSummaryMarkup(f));
    }
  };
  const followItem = () => {
    const rate = input("rate");
    rate.value = String(rateAfterItemChange(state, input("product").value, rate.value, rateTyped));
  };
  const narrow = (box) => {
    const name = box.getAttribute("data-narrow");
    const select = box.closest(".field").querySelector("select");
    const before = select.value;
    select.innerHTML = String(optionsMarkup(lists[name].filter((e) => narrowMatch(box.value, e)).map((e) => e.name), before));
    if (select.value !== before) select.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const addLine = () => {
    showMany();
    const box = $("#saleLines");
    box.insertAdjacentHTML("beforeend", String(saleLineRow(lineRows().length + 2, names, { product: names[0], rate: num(state.products[0].saleRate), unit: "cft" })));
    const row = lineRows().at(-1);
    row.querySelector("[data-narrow]").focus();
    showLine();
  };
  const renumber = () =>
    lineRows().forEach((row, i) => {
      const legend = "লাইন " + bnDigits(i + 2);
      row.querySelector("legend").textContent = legend;
      row.querySelector("[data-remove-line]").setAttribute("aria-label", legend + " বাদ দিন");
    });
  const onInput = (event) => {
    const el = event.target;
    followChequeChoice(event);
    const row = el.closest ? el.closest("[data-sale-line]") : null;
    if (el.hasAttribute("data-narrow")) {
      if (event.type === "input") narrow(el);
    } else if (el.name === "rate") {
      if (event.type === "input") rateTyped = true;
    } else if (el.name === "cft") {
      if (event.type === "input") cftTyped = true;
    } else if (el.name === "product") {
      followItem();
      followSize(el.value, input("pieces"), input("cft"), false);
    } else if (el.name === "pieces") {
      followSize(input("product").value, el, input("cft"), false);
    } else if (row && el.name === "line-rate") {
      if (event.type === "input") row.dataset.rateTyped = "1";
    } else if (row && el.name === "line-product") {
      if (!row.dataset.rateTyped) row.querySelector('[name="line-rate"]').value = String(rateAfterItemChange(state, el.value, 0, false));
    }
    if (event.type === "change" && el.name === "unit") showMany();
    showLine();
  };
  // "=" in the cash field puts the whole total there.
  const onKey = (event) => {
    if (event.altKey && (event.key === "l" || event.key === "L")) {
      event.preventDefault();
      addLine();
      return;
    }
    if (event.key !== "=" || !event.target || event.target.name !== "paid") return;
    event.preventDefault();
    event.target.value = String(saleSummary(state, values(), old ? old.id : "").total);
    showLine();
  };
  const save = (data, books) => {
    const v = formValues(data);
    const typed = typedSaleLines(form);
    if (typed.length) v.lines = typed;
    return old ? editSale(books, old.id, v) : applySale(books, v);
  };
  const guide = moneyGuideOf(state, "sale", (values) => saleSummary(state, { ...values, lines: typedSaleLines(form) }, old ? old.id : "").paid, old);
  modal(old ? "বিক্রয় সম্পাদনা" : "নতুন কাঠ বিক্রয়", body, save, onInput, { guide });
  form.onkeydown = onKey;
  if (!s.many) for (const el of manyFields()) el.disabled = true;
  $("#addSaleLine").onclick = addLine;
  $("#showSaleExtras").onclick = () => {
    showMany();
    input("loading").focus();
    showLine();
  };
  $("#saleLines").onclick = (event) => {
    const button = event.target.closest("[data-remove-line]");
    if (!button) return;
    const row = button.closest("[data-sale-line]");
    const next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    renumber();
    (next ? next.querySelector("[data-narrow]") : $("#addSaleLine")).focus();
    showLine();
  };
  // A new sale is dated today: the clerk starts at the customer.
  const start = old ? null : form.querySelector('[data-narrow="customer"]');
  if (start) start.focus({ preventScroll: true });
  showLine();
}

export function renderSales(c) {
  setActions(html`<button class="primary" id="addSale">+ নতুন বিক্রয়</button><button class="secondary" id="openHire">চেরাই সেবা</button>`);
  drawList(c, "sales", state.sales, {
    columns: [
      ["চালান", (s) => html`<b>${s.invoice}</b>`],
      ["তারিখ", (s) => fmtDate(s.date)],
      ["ক্রেতা", (s) => s.customer, "wrap"],
      ["কাঠ", (s) => s.product, "wrap"],
      ["পিস", (s) => pcs(s.pieces), "num"],
      ["ঘনফুট", (s) => cft(s.cft), "num"],
      ["দর", (s) => money(s.rate), "num"],
      ["মোট", (s) => html`<b>${money(s.total)}</b>`, "num"],
      ["বাকি", (s) => money(s.due), "num"],
      ["অ্যাকশন", (s) => correctionButtons(s, { lead: rowButton("secondary", "data-print", s.id, "প্রিন্ট"), edit: "data-edit-s", cancel: "data-cancel-s", del: "data-del-s" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

// The invoice window's own style sheet: it is a separate document and does not
// see the page's styles.
const INVOICE_STYLE =
  "body{padding:30px}" +
    ".head{gap:16px;padding-bottom:14px;margin-bottom:18px}" +
    ".head img{width:84px;height:84px;border-radius:12px}" +
    "h2{margin:0 0 5px}" +
    ".head p{margin:2px 0;font-size:12px}" +
    "table{width:100%;border-collapse:collapse}" +
    "th,td{border:1px solid #bbb;padding:9px}" +
    "th{width:32%;text-align:left;background:#f5f5f5}" +
    "table+table{margin-top:12px}" +
    ".lines th{width:auto;font-size:12px}" +
    ".lines td{font-size:12px;padding:6px}" +
    ".sums{width:60%;margin-left:auto}" +
    ".sums th{width:50%}" +
    ".note{margin-top:18px;padding:10px;border:1px solid #ddd;font-size:11px}" +
    "td.num{text-align:right}" +
    ".words{margin-top:12px;font-size:13px}" +
    ".paidby{margin:10px 0 0;font-size:13px}" +
    ".signs{display:flex;justify-content:space-between;margin-top:64px}" +
    ".signs div{width:38%;border-top:1px solid #222;padding-top:6px;text-align:center;font-size:12px}";

// The whole invoice document for one sale. The business details are read now,
// so a reprint shows the current name and note; the figures are the sale's own.
// `around` is the customer with the due before and after the sale
// (dueAroundSale); without it those rows are left blank.
// How the part paid was paid, on paper: "পরিশোধ: বিকাশ (TrxID …)".
function paidBy(sale) {
  if (!(num(sale.paid) > 0)) return "";
  const back = sale.method === CHEQUE && (sale.chequeState === "returned" || sale.chequeState === "bounced") ? " — " + CHEQUE_STATES.returned : "";
  return html`<p class="paidby">পরিশোধ: ${paidByText(state, sale)}${back}</p>`;
}

export function invoiceDocument(sale, settings, logo, around) {
  const s = settings || {};
  const a = around || null;
  const lines = saleLines(sale);
  const head = [
    ["ক্রেতা", sale.customer],
    ["ফোন", a ? a.customer.phone : ""],
    ["তারিখ", fmtDate(sale.date)],
  ];
  const item = [
    ["কাঠ/পণ্য", sale.product],
    ["পিস", pcs(sale.pieces)],
    ["ঘনফুট", cft(sale.cft)],
    ["দর", money(sale.rate) + "/ঘনফুট"],
  ];
  const extras = lines
    ? [["লাইনের মোট", money(lines.reduce((t, l) => t + num(l.amount), 0)), true], ...SALE_EXTRAS.filter(([key]) => num(sale[key]) > 0).map(([key, label]) => [label, (key === "discount" ? "− " : "") + money(sale[key]), true])]
    : [];
  const dues = [
    ["মোট", money(sale.total), true],
    ["পরিশোধ", money(sale.paid), true],
    ["বাকি", money(sale.due), true],
    ["পূর্বের বাকি", a ? money(a.before) : "", true],
    ["মোট বাকি", a ? money(a.after) : "", true],
  ];
  const rows = (list) => list.map(([h, v, isAmount]) => html`<tr><th>${h}</th><td${isAmount ? raw(' class="num"') : ""}>${v}</td></tr>`);
  const note = s.invoiceNote == null ? "" : String(s.invoiceNote);
  const body = lines
    ? html`<table>${rows(head)}</table>${invoiceLinesTable(lines)}<table class="sums">${rows(extras.concat(dues))}</table>`
    : html`<table>${rows(head.concat(item, dues))}</table>`;
  return printDocument(
    sale.invoice,
    INVOICE_STYLE,
    html`${letterhead(logo, s.businessName, html`<p>${s.tagline}</p><p>${s.address}<br>${s.phone}</p>`)}<h3>বিক্রয় চালান ${sale.invoice}</h3>${body}${paidBy(sale)}<p class="words">কথায়: ${amountInWords(
    sale.total
  )}</p>${note ? html`<div class="note">${note}</div>` : ""}<div class="signs"><div>ক্রেতার স্বাক্ষর</div><div>বিক্রেতার স্বাক্ষর</div></div>`
  );
}

// The figure a line is priced by, with its unit, and the rate per it.
function lineQuantityText(l) {
  const unit = lineUnit(l.unit);
  if (unit === "rft") return rft(l.rft);
  return cft(l.cft);
}

function invoiceLinesTable(lines) {
  return html`<table class="lines"><thead><tr><th>#</th><th>কাঠ/পণ্য</th><th>সাইজ</th><th class="num">পিস</th><th class="num">ঘনফুট/রানিং ফুট</th><th class="num">দর</th><th class="num">টাকা</th></tr></thead><tbody>${lines.map(
    (l, i) =>
      html`<tr><td>${bnDigits(i + 1)}</td><td>${l.product}</td><td>${l.size}</td><td class="num">${pcs(l.pieces)}</td><td class="num">${lineQuantityText(l)}</td><td class="num">${money(l.rate)}/${
        LINE_UNITS[lineUnit(l.unit)].label
      }</td><td class="num">${money(l.amount)}</td></tr>`
  )}</tbody></table>`;
}

export function printInvoice(id) {
  const sale = state.sales.find((s) => s && s.id === id);
  if (!sale) return;
  printInWindow("width=760,height=820", invoiceDocument(sale, state.settings, resolvedLogo(), dueAroundSale(state, sale)));
}
