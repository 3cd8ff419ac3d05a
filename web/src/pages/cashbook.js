// The cash book: where the money is. A day (today unless another is chosen)
// or any period, one account or all: the opening balance, each movement in
// entry order with its running balance, the closing balance and the money
// in and out by kind; the cheques waiting; the accounts; the drawer counted
// against the book. The page reads the kept figures of rules/cashbook.js, so
// drawing today's page walks today's records, not the whole books.

import { state } from "../core/app-state.js";
import { countText, fmtDate, html, money, num, raw, roundMoney, today } from "../core/format.js";
import { isDayText, periodLabel, periodRange } from "../core/periods.js";
import { ACCOUNT_KINDS, CASH, CHEQUE, CHEQUE_STATES, MOVE_KINDS, MOVE_TYPES, NOTE_VALUES, accountList, accountName, allAccounts, chequeAmount, chequeState, chequeStateText, moneyMovesOf, needsBookStart } from "../rules/accounts.js";
import { balanceAfter, cashBook, cashBookPaper, chequeKey, moneyBook, moneyByKind, recentlyCleared, staleCount, waitingCheques } from "../rules/cashbook.js";
import { cashBookCSV } from "../rules/exports.js";
import { LIST_PAGE_SIZE } from "../rules/list-kinds.js";
import { START_ROWS, applyBookStart, applyDrawerCount, closeHoldsMoneyText, applyMoneyAccount, applyMoneyMove, chequeIssued, clearCheque, countNotes, depositCheque, drawerDifference, editMoneyMove, returnCheque } from "../rules/money.js";
import { belowZeroWarning } from "../rules/money-guide.js";
import { enteredText, formValues, isCancelled } from "../rules/records.js";
import { downloadBlob } from "../platform/files.js";
import { dateInput, field, periodChooser, recordTable, rowButton, selectField } from "../ui/builders.js";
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

// The day and its year apart, so that a phone can leave the year out.
function dayCell(date) {
  const t = String(fmtDate(date));
  const i = t.lastIndexOf(", ");
  return i > 0 ? html`${t.slice(0, i)}<span class="cb-year">${t.slice(i)}</span>` : t;
}

function bookColumns(all) {
  const cols = [
    ["তারিখ", (r) => dayCell(r.date)],
    ["সময়", (r) => r.time],
    // On a phone the party goes under the kind: its own column is hidden
    // there, so that the amounts and the balance fit the screen's width.
    ["ধরন", (r) => html`${kindName(r.kind)}${r.party ? html`<small class="cb-party">${r.party}</small>` : ""}`],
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

// Own money moved between the mill's accounts, and openings, are no money
// in or out: their rows say so and the totals leave them out.
export const OWN_MONEY_NOTE = "নিজের হিসাবের মধ্যে, মোটে ধরা হয়নি";

export function ownMoneyLine(book) {
  const parts = Object.keys(book.apart || {}).map((k) => kindName(k) + " " + money(book.apart[k].in));
  return parts.length ? html`<p class="muted own-money">${parts.join(" · ")} (${OWN_MONEY_NOTE})</p>` : "";
}

function totalsTable(book) {
  const rows = Object.keys(MOVE_KINDS)
    .filter((k) => book.totals[k])
    .map((k) => ({ kind: k, ...book.totals[k] }));
  return recordTable(
    [
      ["ধরন", (t) => html`${kindName(t.kind)}${book.apart && book.apart[t.kind] ? html` <span class="tag">${OWN_MONEY_NOTE}</span>` : ""}`],
      ["জমা", (t) => money(t.in), "num"],
      ["খরচ", (t) => money(t.out), "num"],
    ],
    rows,
    null,
    TOTALS_HEADING
  );
}

const chequeParty = (r) => enteredText(r.party != null ? r.party : r.customer);

// The actions a cheque offers in its state: one received is deposited, then
// clears; the mill's own passes; either may come back.
function chequeActions(key, r) {
  const issued = chequeIssued(key, r);
  const st = chequeState(r);
  const next =
    st === "cleared"
      ? ""
      : issued
      ? rowButton("secondary", "data-cheque-clear", r.id, CHEQUE_STATES.passed)
      : st === "waiting"
      ? rowButton("secondary", "data-cheque-deposit", r.id, CHEQUE_STATES.deposited)
      : rowButton("secondary", "data-cheque-clear", r.id, CHEQUE_STATES.cleared);
  return html`<span class="rowactions">${next}${next ? " " : ""}${rowButton("danger", "data-cheque-bounce", r.id, CHEQUE_STATES.returned)}</span>`;
}

function chequeTable(entries, day, name) {
  return recordTable(
    [
      ["চেকের তারিখ", ({ record: p }) => html`${fmtDate(p.chequeDate)}${p.chequeState !== "cleared" && p.chequeDate <= day ? html` <span class="tag warn">আজ/আগে</span>` : ""}`],
      ["ধরন", ({ key, record: p }) => (chequeIssued(key, p) ? "প্রদত্ত চেক" : key === "sales" ? "বিক্রয়ে প্রাপ্ত চেক" : "প্রাপ্ত চেক")],
      ["পার্টি", ({ record: p }) => chequeParty(p), "wrap"],
      ["ব্যাংক", ({ record: p }) => p.chequeBank, "wrap"],
      ["চেক নম্বর", ({ record: p }) => p.chequeNo],
      ["পরিমাণ", ({ key, record: p }) => html`<b>${money(chequeAmount(key, p))}</b>`, "num"],
      ["অবস্থা", ({ key, record: p }) => chequeStateLine(key, p), "wrap"],
      ["অ্যাকশন", ({ key, record: p }) => chequeActions(key, p), "act"],
    ],
    entries,
    null,
    name
  );
}

// The state with its day and bank: "জমা দেওয়া হয়েছে ০৩ জানু — সোনালী".
function chequeStateLine(key, p) {
  const st = chequeState(p);
  const words = chequeStateText(p, chequeIssued(key, p));
  if (st === "deposited") return html`${words} ${fmtDate(p.depositedOn)} — ${accountName(state, p.depositedAccount)}`;
  if (st === "cleared") return html`${words} ${fmtDate(p.clearedOn)} — ${accountName(state, p.clearedAccount)}`;
  return words;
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
        ["অবস্থা", (m) => staleMark(m), "wrap"],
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

export const STALE_TEXT = "গণনার পরে হিসাব বদলেছে: বই এখন ";

function staleMark(m) {
  const stale = staleCount(moneyBook(state), m);
  return stale ? html`<span class="tag warn">${STALE_TEXT}${money(stale.bookNow)}</span> ${rowButton("secondary", "data-recount", m.date, "আবার গণনা করুন")}` : "";
}

// The newest count of the drawer, when its day changed after it, is said
// above the book: the owner counts every evening and trusts the last one.
function staleNotice(counts) {
  const last = counts.find((m) => !isCancelled(m));
  const stale = last ? staleCount(moneyBook(state), last) : null;
  return stale
    ? html`<div class="notice warn-notice stale-count">${fmtDate(last.date)} — ${STALE_TEXT}${money(stale.bookNow)}, গণনায় ছিল ${money(last.book)}। <button type="button" class="secondary" data-recount="${last.date}">আবার গণনা করুন</button></div>`
    : "";
}

export function differenceText(d) {
  if (!d) return "মিলেছে";
  return d < 0 ? "কম " + money(-d) : "বেশি " + money(d);
}

// Old books are asked for their start once a session: the owner who puts
// the dialog away still reads his lists, and the page says what is missing.
let startAsked = false;

export const START_NOTICE = "পুরনো হিসাবের সব টাকা ক্যাশে ধরা আছে, তাই ব্যালেন্স ঠিক নয়। আজ কোথায় কত আছে আর ক্যাশ বই কোন দিন থেকে শুরু তা লিখুন।";

export function bookStartPrompt() {
  return html`<div class="notice warn-notice book-start">${START_NOTICE} <button type="button" class="primary" data-book-start="1">ক্যাশ বই শুরু করুন</button></div>`;
}

export function bookStartForm() {
  const day = today();
  const kinds = [
    ["bank", "ব্যাংক"],
    ["wallet", "মোবাইল ওয়ালেট"],
  ];
  const rows = [];
  for (let n = 1; n <= START_ROWS; n++)
    rows.push(html`${selectField("নতুন হিসাবের ধরন " + countText(n), "newKind" + n, kinds, n === 1 ? "bank" : "wallet")}${field("নাম " + countText(n), "newName" + n, "")}${field("নম্বর " + countText(n), "newNumber" + n, "")}${field("আজ আছে " + countText(n), "newAmount" + n, "", "number")}`);
  const body = html`<div class="notice full">${START_NOTICE} এই দিনের আগের লেনদেন কোনো ব্যালেন্সে ধরা হবে না, তবে সব তালিকা ও রিপোর্টে থাকবে।</div>${field("ক্যাশ বই শুরুর দিন", "start", day, "date", "", { max: day })}${field(
    "আজ ড্রয়ারে (ক্যাশ) আছে",
    "cash",
    "",
    "number"
  )}${accountList(state)
    .filter((a) => !a.closed)
    .map((a) => field("আজ " + accountName(state, a.id) + " হিসাবে আছে", "acct" + a.id, "", "number"))}<div class="notice full">ব্যাংক ও ওয়ালেট (যেমন বিকাশ, নগদ (ওয়ালেট), রকেট): নাম ও আজকের ব্যালেন্স</div>${rows}`;
  modal("ক্যাশ বইয়ের শুরু", body, (data, books) => applyBookStart(books, formValues(data)));
}

export function renderCashBook(c) {
  const day = today();
  if (needsBookStart(state)) {
    setActions(html`<button class="primary" data-book-start="1">ক্যাশ বই শুরু করুন</button>`);
    c.innerHTML = String(bookStartPrompt());
    if (!startAsked) {
      startAsked = true;
      bookStartForm();
    }
    return;
  }
  const range = cashRange();
  const book = shownCashBook();
  const all = !cashView.account;
  const made = moneyBook(state);
  const cheques = waitingCheques(made, day);
  const chequeRows = cheques.list.map((record) => ({ record, key: chequeKey(made, record) })).concat(recentlyCleared(made, day));
  const counts = moneyMovesOf(state, "adjust", MOVES_SHOWN);
  setActions(
    // On a phone the two buttons of every evening stay, the rest open from
    // a menu; eight buttons held a fifth of the screen.
    html`<button class="primary" id="cbCount">ক্যাশ মিলান</button><button class="secondary" id="cbTransfer">ট্রান্সফার</button><button class="secondary cb-menu" id="cbMenu" aria-expanded="false">আরও ▾</button><button class="secondary cb-extra" id="cbOwnerIn">মালিকের বিনিয়োগ</button><button class="secondary cb-extra" id="cbOwnerOut">মালিকের উত্তোলন</button><button class="secondary cb-extra" id="cbIncome">অন্যান্য আয়</button><button class="secondary cb-extra" id="cbAddAccount">+ নতুন হিসাব</button><button class="secondary cb-extra" id="cbPrint">প্রিন্ট</button><button class="secondary cb-extra" id="cbCsv">CSV</button>`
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
    stat("মোট জমা", money(book.totalIn), countText(book.rows.filter((r) => r.amount > 0 && !book.apart[r.kind]).length) + "টি লেনদেন", "var(--green)"),
    stat("মোট খরচ", money(book.totalOut), countText(book.rows.filter((r) => r.amount < 0 && !book.apart[r.kind]).length) + "টি লেনদেন", "var(--gold)"),
  ]}</div>${ownMoneyLine(book)}${staleNotice(counts)}<div class="card cashbook-controls" style="margin-top:10px"><div class="list-toolbar"><label class="period-chooser"><span>দিন</span>${dateInput("cbDay", shownDay, ' aria-label="দিন"')}</label>${periodChooser(cashView.choice, {
    period: "cbPeriod",
    from: "cbFrom",
    to: "cbTo",
  })}<label class="period-chooser"><span>হিসাব</span><select id="cbAccount" aria-label="হিসাব"><option value=""${all ? raw(" selected") : ""}>সব হিসাব</option>${allAccounts(state).map(
    (a) => html`<option value="${a.id}"${a.id === cashView.account ? raw(" selected") : ""}>${accountName(state, a.id)}</option>`
  )}</select></label></div><p class="muted">${periodLabel(range)}</p></div><div class="card" style="margin-top:10px"><h3>ক্যাশ বই</h3><div class="cb-rows ${all ? "cb-all" : "cb-one"}">${pagedTable(cashRows)}</div></div><div class="card" style="margin-top:10px"><h3>ধরন অনুযায়ী জমা ও খরচ</h3>${totalsTable(book)}</div><div class="card" style="margin-top:10px"><h3>${chequesHeading}</h3>${
    chequeRows.length ? chequeTable(chequeRows, day, chequesHeading) : html`<div class="empty">কোন চেক অপেক্ষমাণ নেই</div>`
  }</div><div class="card" style="margin-top:10px"><h3>টাকার হিসাব</h3>${accountsTable(day)}</div><div class="card" style="margin-top:10px"><h3>ট্রান্সফার ও মালিকের লেনদেন</h3>${movesTable(
    moneyMovesOf(state, "", MOVES_SHOWN),
    false,
    "ট্রান্সফার ও মালিকের লেনদেন"
  )}</div><div class="card" style="margin-top:10px"><h3>ক্যাশ মিলান</h3>${movesTable(counts, true, "ক্যাশ মিলান")}</div>`);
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
  // Money that leaves an account warns when it would take it below zero.
  const out = transfer || kind === "ownerOut";
  const guide = out ? (values) => ({ where: "", warning: belowZeroWarning(state, (transfer ? values.from : values.account) || CASH, -(num(values.amount) + (transfer ? num(values.fee) : 0)), values.date, "moneyMoves", old) }) : null;
  modal(MOVE_TYPES[kind] + (old ? " সম্পাদনা" : ""), body, (data, books) => (old ? editMoneyMove(books, old.id, formValues(data)) : applyMoneyMove(books, { ...formValues(data), type: kind })), null, { guide });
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
  }, null, { guide: old && !isCash ? closingGuide(old) : null });
}

// Ticking "closed" on an account that holds money asks, before the save,
// for the transfer that must come first.
function closingGuide(old) {
  // The page's kept figures, which follow every stored change.
  const held = balanceAfter(moneyBook(state), old.id, "9999-12-31");
  return (values) => ({ where: "", warning: values.closed && !old.closed && roundMoney(held + num(values.opening) - num(old.opening)) !== 0 ? closeHoldsMoneyText(held + num(values.opening) - num(old.opening)) : "" });
}

function countLine(form, day) {
  const values = formValues(new FormData(form));
  const notes = countNotes(values);
  const counted = notes.total > 0 ? notes.total : num(values.counted);
  const d = drawerDifference(state, values.date || day, counted);
  return html`<span>নোটে গণনা <b>${money(notes.total)}</b></span><span>বই অনুযায়ী <b>${money(d.book)}</b></span><span>গণনা <b>${money(d.counted)}</b></span><span class="${d.difference < 0 ? "over" : ""}"><b>${differenceText(d.difference)}</b></span>`;
}

export function drawerForm(on) {
  const day = isDayText(on) ? on : today();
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

// The cheque of a payment or of a sale paid by cheque, with its list.
function chequeOf(id) {
  for (const key of ["payments", "sales"]) {
    const r = (state[key] || []).find((x) => x && x.id === id && x.method === CHEQUE);
    if (r && !isCancelled(r)) return { key, r };
  }
  return null;
}

// Cheques go through banks only: the drawer and the wallets are not offered.
function bankSelect(label, chosen) {
  const banks = allAccounts(state).filter((a) => a.kind === "bank" && !a.closed);
  if (!banks.length) return html`<div class="notice full">আগে একটি ব্যাংক হিসাব যোগ করুন (+ নতুন হিসাব)</div>`;
  const want = banks.some((a) => a.id === chosen) ? chosen : banks[0].id;
  return selectField(label, "account", banks.map((a) => [a.id, accountName(state, a.id)]), want);
}

function chequeNotice(key, r, more = "") {
  return html`<div class="notice full">${chequeParty(r)} — চেক ${enteredText(r.chequeNo)}${enteredText(r.chequeBank) ? html` (${enteredText(r.chequeBank)})` : ""} — ${money(chequeAmount(key, r))}${more ? html`। ${more}` : ""}</div>`;
}

export function chequeDepositForm(id) {
  const found = chequeOf(id);
  if (!found) return;
  const body = html`${chequeNotice(found.key, found.r)}${field("জমার তারিখ", "date", today(), "date")}${bankSelect("যে ব্যাংকে জমা দেওয়া হয়েছে", "")}`;
  modal("চেক " + CHEQUE_STATES.deposited, body, (data, books) => depositCheque(books, id, formValues(data)));
}

export function chequeClearForm(id) {
  const found = chequeOf(id);
  if (!found) return;
  const { key, r } = found;
  const issued = chequeIssued(key, r);
  const body = html`${chequeNotice(key, r)}${field(issued ? "পাস হওয়ার তারিখ" : "ক্লিয়ারের তারিখ", "date", today(), "date")}${bankSelect(issued ? "যে ব্যাংক হিসাব থেকে" : "যে ব্যাংক হিসাবে", enteredText(r.depositedAccount))}`;
  modal("চেক " + (issued ? CHEQUE_STATES.passed : CHEQUE_STATES.cleared), body, (data, books) => clearCheque(books, id, formValues(data)));
}

// A cheque came back: on its own day, with the bank's charge; a cleared one
// leaves the bank that day, and the day it cleared stays as it was.
export function chequeBounceForm(id) {
  const found = chequeOf(id);
  if (!found) return;
  const { key, r } = found;
  const amount = chequeAmount(key, r);
  const cleared = r.chequeState === "cleared";
  const more = html`পার্টির বাকি আবার ${money(amount)} বাড়বে${cleared ? html`; ${accountName(state, r.clearedAccount)} থেকে ফেরতের দিনে ${money(amount)} বাদ যাবে (${fmtDate(r.clearedOn)}-এর হিসাব বদলাবে না)` : ""}`;
  const charged = cleared || r.chequeState === "deposited";
  const body = html`${chequeNotice(key, r, more)}${field("ফেরতের তারিখ", "date", today(), "date")}${charged ? field("ব্যাংকের চার্জ", "charge", "", "number") : ""}${field("কারণ", "reason", "", "text", "full")}`;
  modal("চেক " + CHEQUE_STATES.returned, body, (data, books) => returnCheque(books, id, formValues(data)));
}

/* ---------- print and CSV ---------- */

// Rows one line high, as the paper book was kept: a month of cash fits on a
// few pages, and a long name is cut rather than making a row three lines.
const CASH_BOOK_PRINT_STYLE =
  "@page{size:A4;margin:10mm}body{font-size:10px}" +
  ".head{gap:10px;padding-bottom:6px;margin-bottom:8px}.head img{width:44px;height:44px}.head p{margin:0}" +
  "h2{margin:0 0 2px;font-size:16px}h3{margin:8px 0 4px;font-size:12px}" +
  "table{width:100%;border-collapse:collapse;table-layout:fixed}th,td{border:1px solid #bbb;padding:1px 4px;text-align:left;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;line-height:1.3}" +
  "td.num,th.num{text-align:right}tr.day td{background:#eee;font-weight:bold}tr.close td{font-weight:bold;border-bottom:2px solid #444}tr.count td{font-style:italic}" +
  "col.t{width:9%}col.k{width:12%}col.r{width:12%}.sums{width:60%;margin-top:8px}" +
  ".signs{display:flex;justify-content:space-between;margin-top:36px}.signs div{width:30%;border-top:1px solid #111;text-align:center;padding-top:3px}";

const WIDE_PRINT_STYLE = "@page{size:A4 landscape;margin:8mm}";

const signed = (v) => (v > 0 ? "+" + money(v) : v < 0 ? "−" + money(-v) : "");

function countLineText(c) {
  const notes = c.notes.map(([v, n]) => "৳" + countText(v) + "×" + countText(n)).join(", ");
  return "গণনা " + money(c.counted) + (notes ? " (" + notes + ")" : "") + " · বই অনুযায়ী " + money(c.book) + " · " + differenceText(c.difference);
}

function paperRowText(r) {
  return r.count ? countLineText(r.count) + (r.party ? " · " + r.party : "") : r.party;
}

// One account: time, kind, what, reference, in, out, balance. All: time,
// kind, what, and one column per account with the money in (+) or out (−).
export function cashBookDocument(book, settings, logo, label, accountLabel) {
  const s = settings || {};
  const paper = cashBookPaper(moneyBook(state), state, book);
  const one = !!book.account;
  const accounts = paper.accounts;
  const wide = !one && accounts.length > 4;
  const cols = one
    ? html`<colgroup><col class="t"><col class="k"><col><col class="r"><col class="r"><col class="r"><col class="r"></colgroup>`
    : html`<colgroup><col class="t"><col class="k"><col>${accounts.map(() => html`<col class="r">`)}</colgroup>`;
  const head = one
    ? html`<tr><th>সময়</th><th>ধরন</th><th>পার্টি/বিবরণ</th><th>রেফারেন্স</th><th class="num">জমা</th><th class="num">খরচ</th><th class="num">ব্যালেন্স</th></tr>`
    : html`<tr><th>সময়</th><th>ধরন</th><th>পার্টি/বিবরণ</th>${accounts.map((id) => html`<th class="num">${accountName(state, id)}</th>`)}</tr>`;
  const span = one ? 4 : 3;
  const figures = (title, cls, values) =>
    one
      ? html`<tr class="${cls}"><td colspan="6">${title}</td><td class="num">${money(values[book.account] || 0)}</td></tr>`
      : html`<tr class="${cls}"><td colspan="${span - 1 + 1}">${title}</td>${accounts.map((id) => html`<td class="num">${money(values[id] || 0)}</td>`)}</tr>`;
  const line = (r) => {
    const text = paperRowText(r);
    if (one) {
      const v = r.cells[book.account] || 0;
      return html`<tr class="${r.count ? "count" : ""}"><td>${r.time}</td><td>${kindName(r.kind)}</td><td title="${text}">${text}</td><td>${r.ref}</td><td class="num">${v > 0 ? money(v) : ""}</td><td class="num">${v < 0 ? money(-v) : ""}</td><td class="num">${r.balance == null ? "" : money(r.balance)}</td></tr>`;
    }
    const what = [text, r.ref].filter(Boolean).join(" · ");
    return html`<tr class="${r.count ? "count" : ""}"><td>${r.time}</td><td>${kindName(r.kind)}</td><td title="${what}">${what}</td>${accounts.map((id) => html`<td class="num">${signed(r.cells[id] || 0)}</td>`)}</tr>`;
  };
  const days = paper.days.map(
    (d) => html`${figures(fmtDate(d.date) + " — প্রারম্ভিক ব্যালেন্স", "day", d.opening)}${d.rows.map(line)}${figures(fmtDate(d.date) + " — সমাপনী ব্যালেন্স", "close", d.closing)}`
  );
  const kinds = Object.keys(MOVE_KINDS).filter((k) => book.totals[k]);
  const sums = html`<table class="sums"><thead><tr><th>ধরন অনুযায়ী মোট</th><th class="num">জমা</th><th class="num">খরচ</th></tr></thead><tbody>${kinds.map(
    (k) => html`<tr><td>${kindName(k)}${book.apart[k] ? html` (${OWN_MONEY_NOTE})` : ""}</td><td class="num">${money(book.totals[k].in)}</td><td class="num">${money(book.totals[k].out)}</td></tr>`
  )}<tr class="close"><td>মোট জমা / খরচ</td><td class="num">${money(book.totalIn)}</td><td class="num">${money(book.totalOut)}</td></tr></tbody></table>`;
  const body = html`${letterhead(logo, s.businessName, html`<p>${s.address}${s.phone ? html` · ${s.phone}` : ""}</p>`)}<h3>ক্যাশ বই — ${accountLabel} — ${label}</h3><p>প্রারম্ভিক ব্যালেন্স ${money(book.opening)} · মোট জমা ${money(
    book.totalIn
  )} · মোট খরচ ${money(book.totalOut)} · সমাপনী ব্যালেন্স ${money(book.closing)}</p><table class="book">${cols}<thead>${head}</thead><tbody>${days}</tbody></table>${sums}<div class="signs"><div>হিসাবরক্ষকের স্বাক্ষর</div><div>মালিকের স্বাক্ষর</div><div>তারিখ</div></div>`;
  return printDocument("ক্যাশ বই", CASH_BOOK_PRINT_STYLE + (wide ? WIDE_PRINT_STYLE : ""), body);
}

export function toggleCashMenu() {
  const b = $("#cbMenu");
  if (b) b.setAttribute("aria-expanded", b.getAttribute("aria-expanded") === "true" ? "false" : "true");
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
  if (needsBookStart(state)) return html`<div class="report-money" style="margin-top:10px">${bookStartPrompt()}</div>`;
  const made = moneyBook(state);
  const book = moneyByKind(made, range);
  const end = range.to || today();
  const kinds = Object.keys(MOVE_KINDS).filter((k) => book.totals[k]);
  return html`<div class="grid g2 report-money" style="margin-top:10px"><div class="card"><h3>টাকার আসা-যাওয়া</h3>${kinds.map(
    (k) => html`<div class="reportline${book.apart[k] ? " own" : ""}"><span>${kindName(k)}${book.apart[k] ? html` <small>(${OWN_MONEY_NOTE})</small>` : ""}</span><b>${book.totals[k].in ? html`+${money(book.totals[k].in)} ` : ""}${book.totals[k].out ? html`−${money(book.totals[k].out)}` : ""}</b></div>`
  )}<div class="reportline"><span>মোট জমা / খরচ</span><b>${money(book.totalIn)} / ${money(book.totalOut)}</b></div>${ownMoneyLine(book)}</div><div class="card"><h3>হিসাবের সমাপনী ব্যালেন্স (${fmtDate(end)})</h3>${allAccounts(state).map(
    (a) => html`<div class="reportline"><span>${accountName(state, a.id)}</span><b>${money(balanceAfter(made, a.id, end))}</b></div>`
  )}</div></div>`;
}
