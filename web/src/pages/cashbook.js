// The cash book: where the money is. A day (today unless another is chosen)
// or any period, one account or all: the opening balance, each movement in
// entry order with its running balance, the closing balance and the money
// in and out by kind; the cheques waiting; the accounts; the drawer counted
// against the book. The page reads the kept figures of rules/cashbook.js, so
// drawing today's page walks today's records, not the whole books.

import { state } from "../core/app-state.js";
import { countText, fmtDate, html, money, num, raw, today } from "../core/format.js";
import { isDayText, periodLabel, periodRange } from "../core/periods.js";
import { ACCOUNT_KINDS, CASH, CHEQUE_STATES, MOVE_KINDS, MOVE_TYPES, NOTE_VALUES, accountName, allAccounts, moneyMovesOf } from "../rules/accounts.js";
import { balanceAfter, cashBook, moneyBook, moneyByKind, waitingCheques } from "../rules/cashbook.js";
import { cashBookCSV } from "../rules/exports.js";
import { LIST_PAGE_SIZE } from "../rules/list-kinds.js";
import { applyDrawerCount, applyMoneyAccount, applyMoneyMove, bounceCheque, clearCheque, countNotes, drawerDifference, editMoneyMove } from "../rules/money.js";
import { enteredText, formValues, isCancelled } from "../rules/records.js";
import { downloadBlob } from "../platform/files.js";
import { field, periodChooser, recordTable, rowButton, selectField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { $, setActions } from "../ui/dom.js";
import { pagedTable, showMorePaged } from "../ui/lists.js";
import { accountSelect } from "../ui/money-fields.js";
import { letterhead, printDocument, printInWindow } from "../ui/print.js";
import { drawPage, resolvedLogo, stat } from "../ui/shell.js";
import { lotTieField } from "./yard.js";


// The page's choice: a period of the shared chooser ("today" at first) and
// the account ("" for all).
export let cashView = { choice: { period: "today", from: "", to: "" }, account: "" };

export function cashRange(view = cashView) {
  return periodRange(view.choice.period, today(), view.choice.from, view.choice.to);
}

// How many of the period's rows are drawn: a year or the whole books holds
// thousands, and the page shows them a hundred at a time, as the long lists
// do (printing and the CSV take every row). A new choice starts again.
const cashRows = { columns: [], rows: [], shown: LIST_PAGE_SIZE, name: "ক্যাশ বই", ids: { rows: "cbRows", count: "cbRowsCount", more: "cbMore" } };

export function showMoreCashRows() {
  showMorePaged(cashRows);
}

export function chooseCashView(what, value) {
  cashRows.shown = LIST_PAGE_SIZE;
  if (what === "account") cashView = { ...cashView, account: value };
  else if (what === "day") {
    if (!isDayText(value)) return;
    cashView = { ...cashView, choice: value === today() ? { period: "today", from: "", to: "" } : { period: "custom", from: value, to: value } };
  } else cashView = { ...cashView, choice: { ...cashView.choice, [what]: value } };
  drawPage();
}

export function shownCashBook() {
  return cashBook(moneyBook(state), cashView.account || null, cashRange());
}

const kindName = (k) => MOVE_KINDS[k] || k;

function bookColumns(all) {
  const cols = [
    ["তারিখ", (r) => fmtDate(r.date)],
    ["সময়", (r) => r.time],
    ["ধরন", (r) => kindName(r.kind)],
  ];
  if (all) cols.push(["হিসাব", (r) => accountName(state, r.account)]);
  cols.push(
    ["পার্টি/বিবরণ", (r) => r.party, "wrap"],
    ["চালান/রেফারেন্স", (r) => r.ref, "wrap"],
    ["জমা", (r) => (r.amount > 0 ? money(r.amount) : ""), "num"],
    ["খরচ", (r) => (r.amount < 0 ? money(-r.amount) : ""), "num"],
    ["ব্যালেন্স", (r) => html`<b>${money(r.balance)}</b>`, "num"]
  );
  return cols;
}

const TOTALS_HEADING = "ধরন অনুযায়ী জমা ও খরচ";

function totalsTable(book) {
  const rows = Object.keys(MOVE_KINDS)
    .filter((k) => book.totals[k])
    .map((k) => ({ kind: k, ...book.totals[k] }));
  return recordTable(
    [
      ["ধরন", (t) => kindName(t.kind)],
      ["জমা", (t) => money(t.in), "num"],
      ["খরচ", (t) => money(t.out), "num"],
    ],
    rows,
    null,
    TOTALS_HEADING
  );
}

function chequeTable(list, day, name) {
  return recordTable(
    [
      ["চেকের তারিখ", (p) => html`${fmtDate(p.chequeDate)}${p.chequeDate <= day ? html` <span class="tag warn">আজ/আগে</span>` : ""}`],
      ["ধরন", (p) => (p.type === "customer" ? "প্রাপ্ত চেক" : "প্রদত্ত চেক")],
      ["পার্টি", (p) => p.party, "wrap"],
      ["ব্যাংক", (p) => p.chequeBank, "wrap"],
      ["চেক নম্বর", (p) => p.chequeNo],
      ["পরিমাণ", (p) => html`<b>${money(p.amount)}</b>`, "num"],
      ["অবস্থা", () => CHEQUE_STATES.waiting],
      ["অ্যাকশন", (p) => html`<span class="rowactions">${rowButton("secondary", "data-cheque-clear", p.id, "জমা হয়েছে")} ${rowButton("danger", "data-cheque-bounce", p.id, "ফেরত এসেছে")}</span>`, "act"],
    ],
    list
  );
}

function accountsTable(day) {
  const made = moneyBook(state);
  return recordTable(
    [
      ["হিসাব", (a) => html`<b>${a.id === CASH ? a.name : accountName(state, a.id)}</b>${a.closed ? html` <span class="tag warn">বন্ধ</span>` : ""}`, "wrap"],
      ["ধরন", (a) => ACCOUNT_KINDS[a.kind] || ""],
      ["শাখা", (a) => a.branch, "wrap"],
      ["প্রারম্ভিক", (a) => html`${money(a.opening)} ${a.openingDate ? fmtDate(a.openingDate) : ""}`, "num"],
      ["ব্যালেন্স", (a) => html`<b>${money(balanceAfter(made, a.id, day))}</b>`, "num"],
      ["অ্যাকশন", (a) => rowButton("secondary", "data-edit-acct", a.id, "সম্পাদনা"), "act"],
    ],
    allAccounts(state),
    null,
    "টাকার হিসাব"
  );
}

function movesTable(list, adjust, name) {
  const cols = adjust
    ? [
        ["তারিখ", (m) => fmtDate(m.date)],
        ["গণনা", (m) => money(m.counted), "num"],
        ["বই অনুযায়ী", (m) => money(m.book), "num"],
        ["পার্থক্য", (m) => differenceText(num(m.amount)), "num"],
        ["নোট", (m) => m.note, "wrap"],
      ]
    : [
        ["তারিখ", (m) => fmtDate(m.date)],
        ["ধরন", (m) => MOVE_TYPES[m.type] || ""],
        ["হিসাব", (m) => (m.type === "transfer" ? accountName(state, m.from) + " → " + accountName(state, m.to) : accountName(state, m.account)), "wrap"],
        ["পরিমাণ", (m) => html`<b>${money(m.amount)}</b>${num(m.fee) ? html` (চার্জ ${money(m.fee)})` : ""}`, "num"],
        ["রেফারেন্স", (m) => m.ref, "wrap"],
        ["নোট", (m) => m.note, "wrap"],
      ];
  cols.push(["অ্যাকশন", (m) => correctionButtons(m, adjust ? { cancel: "data-cancel-mv" } : { edit: "data-edit-mv", cancel: "data-cancel-mv" }), "act"]);
  return recordTable(cols, list, cancelledRowClass, name);
}

// The newest transfers, owner's movements and drawer counts the page lists.
const MOVES_SHOWN = 20;

export function differenceText(d) {
  if (!d) return "মিলেছে";
  return d < 0 ? "কম " + money(-d) : "বেশি " + money(d);
}

export function renderCashBook(c) {
  const day = today();
  const range = cashRange();
  const book = shownCashBook();
  const all = !cashView.account;
  const cheques = waitingCheques(moneyBook(state), day);
  setActions(
    html`<button class="primary" id="cbCount">ক্যাশ মিলান</button><button class="secondary" id="cbTransfer">ট্রান্সফার</button><button class="secondary" id="cbOwnerIn">মালিকের বিনিয়োগ</button><button class="secondary" id="cbOwnerOut">মালিকের উত্তোলন</button><button class="secondary" id="cbIncome">অন্যান্য আয়</button><button class="secondary" id="cbAddAccount">+ নতুন হিসাব</button><button class="secondary" id="cbPrint">প্রিন্ট</button><button class="secondary" id="cbCsv">CSV</button>`
  );
  const shownDay = range.from && range.from === range.to ? range.from : "";
  const chequesHeading = "অপেক্ষমাণ চেক (" + countText(cheques.list.length) + ")";
  cashRows.columns = bookColumns(all);
  cashRows.rows = book.rows;
  // The figures come first: on a phone the balance is what the first
  // screen must show. The tables below each take the page's width: in half
  // of it their last columns, the buttons, ran under the card beside.
  c.innerHTML = String(html`<div class="grid g4 cashbook-figures">${[
    stat("সমাপনী ব্যালেন্স", money(book.closing), shownDay === day ? "এখন" : "শেষে", "var(--pink)"),
    stat("প্রারম্ভিক ব্যালেন্স", money(book.opening), all ? "সব হিসাব" : accountName(state, cashView.account), "var(--purple)"),
    stat("মোট জমা", money(book.totalIn), countText(book.rows.filter((r) => r.amount > 0).length) + "টি লেনদেন", "var(--green)"),
    stat("মোট খরচ", money(book.totalOut), countText(book.rows.filter((r) => r.amount < 0).length) + "টি লেনদেন", "var(--gold)"),
  ]}</div><div class="card cashbook-controls" style="margin-top:10px"><div class="list-toolbar"><label class="period-chooser"><span>দিন</span><input type="date" id="cbDay" value="${shownDay}" aria-label="দিন"></label>${periodChooser(cashView.choice, {
    period: "cbPeriod",
    from: "cbFrom",
    to: "cbTo",
  })}<label class="period-chooser"><span>হিসাব</span><select id="cbAccount" aria-label="হিসাব"><option value=""${all ? raw(" selected") : ""}>সব হিসাব</option>${allAccounts(state).map(
    (a) => html`<option value="${a.id}"${a.id === cashView.account ? raw(" selected") : ""}>${accountName(state, a.id)}</option>`
  )}</select></label></div><p class="muted">${periodLabel(range)}</p></div><div class="card" style="margin-top:10px"><h3>ক্যাশ বই</h3>${pagedTable(cashRows)}</div><div class="card" style="margin-top:10px"><h3>ধরন অনুযায়ী জমা ও খরচ</h3>${totalsTable(book)}</div><div class="card" style="margin-top:10px"><h3>${chequesHeading}</h3>${
    cheques.list.length ? chequeTable(cheques.list, day, chequesHeading) : html`<div class="empty">কোন চেক অপেক্ষমাণ নেই</div>`
  }</div><div class="card" style="margin-top:10px"><h3>টাকার হিসাব</h3>${accountsTable(day)}</div><div class="card" style="margin-top:10px"><h3>ট্রান্সফার ও মালিকের লেনদেন</h3>${movesTable(
    moneyMovesOf(state, "", MOVES_SHOWN),
    false,
    "ট্রান্সফার ও মালিকের লেনদেন"
  )}</div><div class="card" style="margin-top:10px"><h3>ক্যাশ মিলান</h3>${movesTable(moneyMovesOf(state, "adjust", MOVES_SHOWN), true, "ক্যাশ মিলান")}</div>`);
}

/* ---------- dialogs ---------- */

// A transfer, the owner's money or other income; with `id`, the dialog of
// that record, filled with it, whose save is its edit.
export function moveForm(type, id) {
  const old = id ? (state.moneyMoves || []).find((m) => m && m.id === id && m.type !== "adjust" && !isCancelled(m)) : null;
  if (id && !old) return;
  const kind = old ? old.type : type;
  const transfer = kind === "transfer";
  const m = old || { date: today(), from: CASH, to: "", account: CASH, amount: "", fee: "", ref: "", note: "" };
  const keep = (a) => (old ? enteredText(a) || CASH : null);
  const body = html`${field("তারিখ", "date", enteredText(m.date), "date")}${
    transfer
      ? html`${accountSelect("যেখান থেকে", "from", state, enteredText(m.from) || CASH, keep(m.from))}${accountSelect("যেখানে", "to", state, enteredText(m.to), keep(m.to))}`
      : accountSelect("মাধ্যম", "account", state, enteredText(m.account) || CASH, keep(m.account))
  }${field("পরিমাণ", "amount", old ? num(m.amount) : "", "number")}${transfer ? field("চার্জ (খরচ)", "fee", old && num(m.fee) ? num(m.fee) : "", "number") : ""}${field("রেফারেন্স (TrxID/স্লিপ নং)", "ref", enteredText(m.ref))}${field(
    "নোট",
    "note",
    enteredText(m.note),
    "text",
    "full"
  )}${kind === "income" ? raw(lotTieField(enteredText(m.lot))) : ""}`;
  modal(MOVE_TYPES[kind] + (old ? " সম্পাদনা" : ""), body, (data, books) => (old ? editMoneyMove(books, old.id, formValues(data)) : applyMoneyMove(books, { ...formValues(data), type: kind })));
}

export function accountForm(id) {
  const old = id ? allAccounts(state).find((a) => a.id === id) : null;
  const a = old || { kind: "bank", name: "", branch: "", number: "", opening: 0, openingDate: today(), closed: false };
  const isCash = a.id === CASH;
  const kinds = [
    ["bank", "ব্যাংক"],
    ["wallet", "মোবাইল ওয়ালেট"],
  ];
  const body = isCash
    ? html`${field("প্রারম্ভিক ব্যালেন্স", "opening", a.opening, "number")}${field("প্রারম্ভিক তারিখ", "openingDate", a.openingDate, "date")}`
    : html`${selectField("ধরন", "kind", kinds, a.kind)}${field("নাম (ব্যাংক বা বিকাশ/নগদ/রকেট)", "name", enteredText(a.name), "text", "", { list: "walletNames" })}<datalist id="walletNames"><option value="বিকাশ"></option><option value="নগদ"></option><option value="রকেট"></option></datalist>${field("শাখা", "branch", enteredText(a.branch))}${field(
        "হিসাব/ওয়ালেট নম্বর",
        "number",
        enteredText(a.number)
      )}${field("প্রারম্ভিক ব্যালেন্স", "opening", a.opening, "number")}${field("প্রারম্ভিক তারিখ", "openingDate", a.openingDate, "date")}${
        old ? html`<label class="checkline full"><input type="checkbox" name="closed" value="1"${a.closed ? raw(" checked") : ""}> হিসাব বন্ধ (আর দেখানো হবে না)</label>` : ""
      }`;
  modal(old ? "হিসাব সম্পাদনা" : "নতুন টাকার হিসাব", body, (data, books) => {
    const values = formValues(data);
    if (!isCash && values.closed === undefined) values.closed = false;
    return applyMoneyAccount(books, values, old ? old.id : "");
  });
}

function countLine(form, day) {
  const values = formValues(new FormData(form));
  const notes = countNotes(values);
  const counted = notes.total > 0 ? notes.total : num(values.counted);
  const d = drawerDifference(state, values.date || day, counted);
  return html`<span>নোটে গণনা <b>${money(notes.total)}</b></span><span>বই অনুযায়ী <b>${money(d.book)}</b></span><span>গণনা <b>${money(d.counted)}</b></span><span class="${d.difference < 0 ? "over" : ""}"><b>${differenceText(d.difference)}</b></span>`;
}

export function drawerForm() {
  const day = today();
  const body = html`${field("তারিখ", "date", day, "date")}${field("গণনা করা নগদ (মোট)", "counted", "", "number")}<div class="notice full">অথবা নোট গুনে লিখুন (পিস):</div>${NOTE_VALUES.map((v) =>
    field("৳" + countText(v), "note" + v, "", "number")
  )}${field("নোট", "note", "", "text", "full")}<div class="notice full sale-live" id="drawerLive" aria-live="polite"></div>`;
  const show = () => {
    const line = $("#drawerLive");
    if (line) line.innerHTML = String(countLine($("#modalForm"), day));
  };
  modal("ক্যাশ মিলান", body, (data, books) => applyDrawerCount(books, formValues(data)), show);
  show();
}

export function chequeClearForm(id) {
  const p = state.payments.find((r) => r && r.id === id);
  if (!p || isCancelled(p)) return;
  const firstBank = allAccounts(state).find((a) => a.kind === "bank" && !a.closed);
  const body = html`<div class="notice full">${p.party} — চেক ${p.chequeNo} — ${money(p.amount)}</div>${field("জমার তারিখ", "date", today(), "date")}${accountSelect("যে হিসাবে জমা", "account", state, firstBank ? firstBank.id : CASH)}`;
  modal("চেক জমা হয়েছে", body, (data, books) => clearCheque(books, id, formValues(data)));
}

export function chequeBounceForm(id) {
  const p = state.payments.find((r) => r && r.id === id);
  if (!p || isCancelled(p)) return;
  const body = html`<div class="notice full">${p.party} — চেক ${p.chequeNo} — ${money(p.amount)}। পার্টির বাকি আবার ${money(p.amount)} বাড়বে।</div>${field("তারিখ", "date", today(), "date")}${field("কারণ", "reason", "", "text", "full")}`;
  modal("চেক ফেরত এসেছে", body, (data, books) => bounceCheque(books, id, formValues(data)));
}

/* ---------- print and CSV ---------- */

const CASH_BOOK_PRINT_STYLE =
  "@page{size:A4;margin:14mm}body{font-size:12px}" +
  ".head{gap:14px;padding-bottom:10px;margin-bottom:12px}.head img{width:64px;height:64px}" +
  "h2{margin:0 0 4px}h3{margin:10px 0 6px}table{width:100%;border-collapse:collapse}th,td{border:1px solid #bbb;padding:5px;text-align:left}td.num,th.num{text-align:right}.figs td{font-weight:bold}";

export function cashBookDocument(book, settings, logo, label, accountLabel) {
  const s = settings || {};
  const rows = book.rows.map(
    (r) =>
      html`<tr><td>${fmtDate(r.date)}</td><td>${r.time}</td><td>${kindName(r.kind)}</td><td>${accountName(state, r.account)}</td><td>${r.party}</td><td>${r.ref}</td><td class="num">${
        r.amount > 0 ? money(r.amount) : ""
      }</td><td class="num">${r.amount < 0 ? money(-r.amount) : ""}</td><td class="num">${money(r.balance)}</td></tr>`
  );
  const body = html`${letterhead(logo, s.businessName, html`<p>${s.address}<br>${s.phone}</p>`)}<h3>ক্যাশ বই — ${accountLabel} — ${label}</h3><table class="figs"><tr><td>প্রারম্ভিক ব্যালেন্স ${money(
    book.opening
  )}</td><td>মোট জমা ${money(book.totalIn)}</td><td>মোট খরচ ${money(book.totalOut)}</td><td>সমাপনী ব্যালেন্স ${money(book.closing)}</td></tr></table><h3>লেনদেন</h3><table><thead><tr><th>তারিখ</th><th>সময়</th><th>ধরন</th><th>হিসাব</th><th>পার্টি/বিবরণ</th><th>রেফারেন্স</th><th class="num">জমা</th><th class="num">খরচ</th><th class="num">ব্যালেন্স</th></tr></thead><tbody>${rows}</tbody></table>`;
  return printDocument("ক্যাশ বই", CASH_BOOK_PRINT_STYLE, body);
}

export function printCashBook() {
  const label = periodLabel(cashRange());
  const accountLabel = cashView.account ? accountName(state, cashView.account) : "সব হিসাব";
  printInWindow("width=900,height=820", cashBookDocument(shownCashBook(), state.settings, resolvedLogo(), label, accountLabel));
}

export function downloadCashBookCSV() {
  const range = cashRange();
  const blob = new Blob([cashBookCSV(state, shownCashBook())], { type: "text/csv;charset=utf-8" });
  downloadBlob(blob, "sawmill-cash-book-" + (range.from || "start") + "-" + (range.to || "end") + ".csv");
}

// The reports page's money: in and out by kind over its period, and each
// account's closing balance at the period's end (today for an open end).
export function moneyReportCard(range) {
  const made = moneyBook(state);
  const book = moneyByKind(made, range);
  const end = range.to || today();
  const kinds = Object.keys(MOVE_KINDS).filter((k) => book.totals[k]);
  return html`<div class="grid g2 report-money" style="margin-top:10px"><div class="card"><h3>টাকার আসা-যাওয়া</h3>${kinds.map(
    (k) => html`<div class="reportline"><span>${kindName(k)}</span><b>${book.totals[k].in ? html`+${money(book.totals[k].in)} ` : ""}${book.totals[k].out ? html`−${money(book.totals[k].out)}` : ""}</b></div>`
  )}<div class="reportline"><span>মোট জমা / খরচ</span><b>${money(book.totalIn)} / ${money(book.totalOut)}</b></div></div><div class="card"><h3>হিসাবের সমাপনী ব্যালেন্স (${fmtDate(end)})</h3>${allAccounts(state).map(
    (a) => html`<div class="reportline"><span>${accountName(state, a.id)}</span><b>${money(balanceAfter(made, a.id, end))}</b></div>`
  )}</div></div>`;
}
