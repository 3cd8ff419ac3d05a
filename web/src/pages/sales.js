// Sales of finished timber: the sales page, the sale dialog over the sale
// rule of rules/trade.js, and the printed invoice.

import { state } from "../core/app-state.js";
import { cft, fmtDate, html, money, num, pcs, raw, today } from "../core/format.js";
import { amountInWords } from "../core/words.js";
import { CHEQUE, CHEQUE_STATES, paidByText } from "../rules/accounts.js";
import { enteredText, formValues, isCancelled } from "../rules/records.js";
import { dueAroundSale } from "../rules/statements.js";
import { SALE_PRECONDITION_ERROR, applySale, customersByRecentSale, editSale, narrowMatch, rateAfterItemChange, saleSummary } from "../rules/trade.js";
import { field, narrowSelectField, optionsMarkup, rowButton } from "../ui/builders.js";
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

// The sale dialog: a new sale, or with an id the recorded sale filled in.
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
  const first = state.products[0];
  const s = old || { date: today(), customer: lists.customer[0].name, product: enteredText(first.name), pieces: 0, cft: 0, rate: num(first.saleRate), paid: 0 };
  const body = html`${old ? field("চালান", "invoice", old.invoice) : ""}${field("তারিখ", "date", s.date, "date")}${narrowSelectField(
    "ক্রেতা",
    "customer",
    lists.customer.map((c) => c.name),
    s.customer,
    "নাম বা ফোন দিয়ে খুঁজুন"
  )}${narrowSelectField("কাঠ/পণ্য", "product", lists.product.map((p) => p.name), s.product, "নাম বা কোড দিয়ে খুঁজুন")}${field("পিস", "pieces", s.pieces, "number")}${field(
    "ঘনফুট",
    "cft",
    s.cft,
    "number"
  )}${field("দর/ঘনফুট", "rate", s.rate, "number")}${field("নগদ/পরিশোধ", "paid", s.paid, "number")}${moneyChooser(state, "sale", old, true)}<div class="notice full sale-live" id="saleLive" aria-live="polite"></div>`;

  let rateTyped = false;
  const form = $("#modalForm");
  const input = (name) => form.querySelector(`[name="${name}"]`);
  const showLine = () => {
    const line = $("#saleLive");
    if (line) line.innerHTML = String(saleSummaryMarkup(saleSummary(state, formValues(new FormData(form)), old ? old.id : "")));
  };
  const followItem = () => {
    const rate = input("rate");
    rate.value = String(rateAfterItemChange(state, input("product").value, rate.value, rateTyped));
  };
  const narrow = (box) => {
    const name = box.getAttribute("data-narrow");
    const select = input(name);
    const before = select.value;
    select.innerHTML = String(optionsMarkup(lists[name].filter((e) => narrowMatch(box.value, e)).map((e) => e.name), before));
    if (name === "product" && select.value !== before) followItem();
  };
  const onInput = (event) => {
    const el = event.target;
    followChequeChoice(event);
    if (el.hasAttribute("data-narrow")) {
      if (event.type === "input") narrow(el);
    } else if (el.name === "rate") {
      if (event.type === "input") rateTyped = true;
    } else if (el.name === "product") {
      followItem();
    }
    showLine();
  };
  // "=" in the cash field puts the whole total there.
  const onKey = (event) => {
    if (event.key !== "=" || !event.target || event.target.name !== "paid") return;
    event.preventDefault();
    event.target.value = String(saleSummary(state, formValues(new FormData(form)), old ? old.id : "").total);
    showLine();
  };
  const save = (data, books) => {
    const values = formValues(data);
    const sale = old ? editSale(books, old.id, values) : applySale(books, values);
    return sale;
  };
  const guide = moneyGuideOf(state, "sale", (values) => saleSummary(state, values, old ? old.id : "").paid, old);
  modal(old ? "বিক্রয় সম্পাদনা" : "নতুন কাঠ বিক্রয়", body, save, onInput, { guide });
  form.onkeydown = onKey;
  // A new sale is dated today: the clerk starts at the customer.
  const start = old ? null : form.querySelector('[data-narrow="customer"]');
  if (start) start.focus({ preventScroll: true });
  showLine();
}

export function renderSales(c) {
  setActions(html`<button class="primary" id="addSale">+ নতুন বিক্রয়</button>`);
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
  const rows = [
    ["ক্রেতা", sale.customer],
    ["ফোন", a ? a.customer.phone : ""],
    ["তারিখ", fmtDate(sale.date)],
    ["কাঠ/পণ্য", sale.product],
    ["পিস", pcs(sale.pieces)],
    ["ঘনফুট", cft(sale.cft)],
    ["দর", money(sale.rate) + "/ঘনফুট"],
    ["মোট", money(sale.total), true],
    ["পরিশোধ", money(sale.paid), true],
    ["বাকি", money(sale.due), true],
    ["পূর্বের বাকি", a ? money(a.before) : "", true],
    ["মোট বাকি", a ? money(a.after) : "", true],
  ];
  const note = s.invoiceNote == null ? "" : String(s.invoiceNote);
  const body = html`${letterhead(logo, s.businessName, html`<p>${s.tagline}</p><p>${s.address}<br>${s.phone}</p>`)}<h3>বিক্রয় চালান ${sale.invoice}</h3><table>${rows.map(
    ([h, v, isAmount]) => html`<tr><th>${h}</th><td${isAmount ? raw(' class="num"') : ""}>${v}</td></tr>`
  )}</table>${paidBy(sale)}<p class="words">কথায়: ${amountInWords(sale.total)}</p>${note ? html`<div class="note">${note}</div>` : ""}<div class="signs"><div>ক্রেতার স্বাক্ষর</div><div>বিক্রেতার স্বাক্ষর</div></div>`;
  return printDocument(sale.invoice, INVOICE_STYLE, body);
}

export function printInvoice(id) {
  const sale = state.sales.find((s) => s && s.id === id);
  if (!sale) return;
  printInWindow("width=760,height=820", invoiceDocument(sale, state.settings, resolvedLogo(), dueAroundSale(state, sale)));
}
