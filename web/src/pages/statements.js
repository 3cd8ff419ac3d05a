// Party statements: one customer's, supplier's or worker's account with a
// running balance over a period, its printed form, and the due reminder
// shared through WhatsApp or the clipboard.
//
// A balance here is always the party's due as the card shows it: what a
// customer owes the mill, or what the mill owes a supplier or a worker.
// Records reach a party by the exact name they carry. The stored due is the
// truth; what the records do not explain (a due typed in the party dialog,
// records deleted, books from older versions) is one line at the start of
// the account, so the statement always ends on the card's figure.

import { state } from "../core/app-state.js";
import { DEFAULT_NAME } from "../core/document.js";
import { countText, fmtDate, html, money, raw, sum, today } from "../core/format.js";
import { periodLabel } from "../core/periods.js";
import { dueText, enteredText } from "../rules/records.js";
import { ADJUSTMENT_TEXT, CANCELLED_TEXT, STATEMENT_KINDS, boishakhChoice, buildStatement, dueReminders, reminderChoice, reminderText, sides, statementRange as datesOfStatement, whatsappLink, whatsappNumber } from "../rules/statements.js";
import { periodChooser, recordTable, reportLine, rowButton, tag } from "../ui/builders.js";
import { openWindow, setActions, toast } from "../ui/dom.js";
import { letterhead, printDocument, printInWindow } from "../ui/print.js";
import { drawPage, openPage, resolvedLogo } from "../ui/shell.js";

export const STATEMENT_BUTTON = "হিসাব বিবরণী";

const STATEMENT_PAGE = "statement";


function openWhatsapp(st) {
  const to = whatsappNumber(st.phone);
  if (!to.number) {
    toast(to.reason, true);
    return;
  }
  const w = openWindow(whatsappLink(to.number, reminderText(st, state.settings)));
  if (!w) return;
  try {
    w.opener = null;
  } catch (e) {
    // The window is already elsewhere; it never had a way back to act on.
  }
}

// The clipboard API, or where it is refused (an older browser, no focus) a
// selected text area and the copy command.
async function copyText(text) {
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch (e) {
    // fall back below
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand("copy");
  } catch (e) {
    done = false;
  }
  area.remove();
  return done;
}

async function copyReminder(st) {
  const done = await copyText(reminderText(st, state.settings));
  toast(done ? "কপি হয়েছে" : "কপি করা যায়নি", !done);
}

/* ---------- the statement sheet, on the page and on paper ---------- */

function statementLine(kind, line) {
  const [debit, credit] = sides(kind, line);
  const amount = (v) => (v ? money(v) : "");
  return html`<tr class="${line.cancelled ? "cancelled" : line.adjustment ? "adjustment" : ""}"><td>${line.date ? fmtDate(line.date) : ""}</td><td>${line.text}${
    line.cancelled ? html` ${tag(CANCELLED_TEXT, "warn")}` : ""
  }</td><td class="num">${amount(debit)}</td><td class="num">${amount(credit)}</td><td class="num">${line.cancelled ? "" : dueText(line.balance)}</td></tr>`;
}

// One party's statement as a sheet: the mill, the party, the period, the
// account and its totals. The first header row repeats the mill, the party
// and the period on every printed page.
function statementSheet(st, settings, logo) {
  const s = settings || {};
  const k = STATEMENT_KINDS[st.kind];
  const mill = enteredText(s.businessName || DEFAULT_NAME);
  const period = periodLabel(st.range);
  return html`<section class="statement-sheet">${letterhead(logo, mill, html`<p>${s.address}${s.phone ? html` • ${s.phone}` : ""}</p>`)}<div class="sheet-party"><h3>${k.title}</h3><p><b>${st.name}</b></p>${st.phone ? html`<p>ফোন: ${st.phone}</p>` : ""}${
    st.address ? html`<p>ঠিকানা: ${st.address}</p>` : ""
  }<p>সময়: ${period}</p></div><div class="tablewrap" tabindex="0" role="region" aria-label="${st.name} — ${period}"><table class="sheet-table"><thead><tr class="running"><th colspan="5">${mill} — ${st.name} — ${period}</th></tr><tr><th>তারিখ</th><th>বিবরণ</th><th class="num">${k.debit}</th><th class="num">${k.credit}</th><th class="num">ব্যালান্স (বাকি)</th></tr></thead><tbody><tr class="opening"><td>${
    st.range.from ? fmtDate(st.range.from) : ""
  }</td><td>প্রারম্ভিক জের${st.adjustmentInOpening ? html` <span class="small">(${ADJUSTMENT_TEXT} ${money(st.adjustment)} সহ)</span>` : ""}</td><td></td><td></td><td class="num">${dueText(
    st.opening
  )}</td></tr>${st.rows.map((line) => statementLine(st.kind, line))}<tr class="closing"><td>${st.range.to ? fmtDate(st.range.to) : ""}</td><td><b>সমাপনী জের</b></td><td></td><td></td><td class="num"><b>${dueText(
    st.closing
  )}</b></td></tr></tbody></table></div><div class="sheet-totals">${k.totals.map((label, i) => reportLine(label, money(st.totals[i])))}${reportLine(
    "সমাপনী জের",
    dueText(st.closing)
  )}</div></section>`;
}

// The print window's own style sheet: A4, the table header on every page.
const STATEMENT_PRINT_STYLE =
  "@page{size:A4;margin:12mm}" +
    "body{margin:0;font-size:12px}" +
    ".statement-sheet{break-after:page}" +
    ".statement-sheet:last-child{break-after:auto}" +
    ".head{gap:14px;padding-bottom:10px;margin-bottom:10px}" +
    ".head img{width:64px;height:64px}" +
    "h2{margin:0 0 4px}h3{margin:0 0 4px}p{margin:2px 0}" +
    ".sheet-party{margin-bottom:10px}" +
    "table{width:100%;border-collapse:collapse}" +
    "thead{display:table-header-group}" +
    "tr{break-inside:avoid}" +
    "th,td{border:1px solid #bbb;padding:5px 6px;text-align:left;vertical-align:top}" +
    "th{background:#f3f3f3}" +
    ".running th{background:#fff;border:0;border-bottom:1px solid #222;font-weight:normal;font-size:11px}" +
    ".num{text-align:right;white-space:nowrap}" +
    ".cancelled td{color:#777;text-decoration:line-through}" +
    ".cancelled .tag{text-decoration:none;display:inline-block;border:1px solid #999;padding:0 4px;margin-left:4px}" +
    ".opening td,.closing td{background:#fafafa}" +
    ".small{font-size:10px;color:#444}" +
    ".sheet-totals{margin-top:10px;max-width:340px;margin-left:auto}" +
    ".reportline{display:flex;justify-content:space-between;border-bottom:1px dashed #bbb;padding:3px 0}";

// The whole print document for one or more statements, each from a new page.
export function statementDocument(statements, settings, logo) {
  const list = statements.filter(Boolean);
  const title = list.length === 1 ? list[0].name : "হিসাব বিবরণী";
  return printDocument(title, STATEMENT_PRINT_STYLE, list.map((st) => statementSheet(st, settings, logo)));
}

function printStatements(statements) {
  printInWindow("width=900,height=820", statementDocument(statements, state.settings, resolvedLogo()));
}

/* ---------- the statement page ---------- */

// Which party the statement page shows, the page it was opened from and the
// chosen period. Reset each time a statement is opened.
export let statementView = { kind: "customer", id: "", back: "customers", choice: { period: "month", from: "", to: "" } };

export function openStatement(kind, id, back, choice) {
  if (!STATEMENT_KINDS[kind]) return;
  statementView = { kind, id, back: back || STATEMENT_KINDS[kind].page, choice: choice || { period: "month", from: "", to: "" } };
  openPage(STATEMENT_PAGE);
}

function statementRange(choice) {
  return datesOfStatement(choice, today());
}

// A customer's statement opened from a due reminder shows the sales that
// make the due.
export function openReminderStatement(id) {
  openStatement("customer", id, "payments", reminderChoice(state, id, today()));
}

export function shownStatement() {
  return buildStatement(state, statementView.kind, statementView.id, statementRange(statementView.choice));
}

const STATEMENT_IDS = { period: "stmtPeriod", from: "stmtFrom", to: "stmtTo" };

export function renderStatement(c) {
  if (statementView.all) {
    renderAllStatements(c);
    return;
  }
  const st = shownStatement();
  const back = html`<button class="secondary" id="stmtBack">← ফিরে যান</button>`;
  if (!st) {
    setActions(back);
    c.innerHTML = String(html`<div class="card empty">এই পার্টি আর খাতায় নেই</div>`);
    return;
  }
  const to = whatsappNumber(st.phone);
  setActions(
    html`${back}<button class="primary" id="stmtPrint">প্রিন্ট</button><button class="secondary" id="stmtWhatsapp"${to.number ? "" : raw(" disabled")} title="${
      to.reason
    }">হোয়াটসঅ্যাপে পাঠান</button><button class="secondary" id="stmtCopy">কপি করুন</button>`
  );
  c.innerHTML = String(
    html`<div class="card statement"><div class="statement-tools">${periodChooser(statementView.choice, STATEMENT_IDS)}${
      to.reason ? html`<span class="small muted" id="stmtWhatsappReason">হোয়াটসঅ্যাপ: ${to.reason}</span>` : ""
    }</div><div class="statement-wrap">${statementSheet(st, state.settings, resolvedLogo())}</div></div>`
  );
}

// The period chooser: a choice redraws the statement.
export function chooseStatementPeriod(key, value) {
  statementView.choice = { ...statementView.choice, [key]: value };
  drawPage();
}

// The page's buttons act on the statement as it is drawn now.
export function printShownStatement() {
  if (statementView.all) {
    printStatements(allDueStatements());
    return;
  }
  const st = shownStatement();
  if (st) printStatements([st]);
}

export function whatsappShownStatement() {
  const st = shownStatement();
  if (st) openWhatsapp(st);
}

export function copyShownStatement() {
  const st = shownStatement();
  if (st) return copyReminder(st);
}

const DUE_REMINDERS_SHOWN = 10;

export let dueRemindersAll = false;

export function showAllDueReminders() {
  dueRemindersAll = true;
  drawPage();
}

export function dueRemindersSection() {
  const shown = dueReminders(state, today(), dueRemindersAll ? Infinity : DUE_REMINDERS_SHOWN);
  const count = shown.total;
  const table = recordTable(
    [
      ["গ্রাহক", (r) => html`<b>${r.customer.name}</b><br><span class="small">${r.customer.phone}</span>`],
      ["বাকি", (r) => html`<b>${money(r.due)}</b>`],
      ["পুরনো বাকি", (r) => (r.since ? fmtDate(r.since) : ADJUSTMENT_TEXT)],
      ["দিন", (r) => (r.days === null ? "" : countText(r.days) + " দিন")],
      [
        "অ্যাকশন",
        (r) => {
          const to = whatsappNumber(r.customer.phone);
          return html`${rowButton("secondary", "data-stmt-c", r.customer.id, STATEMENT_BUTTON)} <button class="secondary" data-wa-c="${r.customer.id}"${
            to.number ? "" : raw(" disabled")
          } title="${to.reason}">হোয়াটসঅ্যাপ</button>`;
        },
      ],
    ],
    shown,
    null,
    "বাকি তাগাদা"
  );
  return html`<section class="card due-reminders" id="dueReminders"><h3>বাকি তাগাদা</h3>${
    count ? table : html`<div class="empty">কোনো গ্রাহকের বাকি নেই</div>`
  }${shown.length < count ? html`<button class="secondary" id="dueRemindersAll">সব দেখুন (${countText(count)})</button>` : ""}</section>`;
}

export function openDueReminders() {
  openPage("payments");
  const section = document.getElementById("dueReminders");
  if (section && section.scrollIntoView) section.scrollIntoView({ block: "start" });
}

export function whatsappCustomer(id) {
  const st = buildStatement(state, "customer", id, statementRange(reminderChoice(state, id, today())));
  if (st) openWhatsapp(st);
}

export function openAllStatements() {
  statementView = { kind: "customer", id: "", all: true, back: "customers", choice: boishakhChoice(today()) };
  openPage(STATEMENT_PAGE);
}

// The statements of every customer with a due, largest due first.
function allDueStatements() {
  const range = statementRange(statementView.choice);
  return dueReminders(state, today()).map((r) => buildStatement(state, "customer", r.customer.id, range));
}

function renderAllStatements(c) {
  const rows = dueReminders(state, today());
  setActions(html`<button class="secondary" id="stmtBack">← ফিরে যান</button><button class="primary" id="stmtPrint"${rows.length ? "" : raw(" disabled")}>সব প্রিন্ট</button>`);
  c.innerHTML = String(
    html`<div class="card statement"><h3>বাকি থাকা সব গ্রাহকের হিসাব বিবরণী</h3><div class="statement-tools">${periodChooser(statementView.choice, STATEMENT_IDS)}</div><p class="small">প্রত্যেক গ্রাহকের বিবরণী আলাদা A4 পাতায় শুরু হবে।</p>${reportLine(
      "গ্রাহক",
      countText(rows.length) + " জন"
    )}${reportLine("মোট বাকি", money(sum(rows, (r) => r.due)))}${recordTable(
      [
        ["গ্রাহক", (r) => html`<b>${r.customer.name}</b>`],
        ["ফোন", (r) => r.customer.phone],
        ["বাকি", (r) => money(r.due)],
      ],
      rows,
      null,
      "বাকি থাকা সব গ্রাহকের হিসাব বিবরণী"
    )}</div>`
  );
}
