// The dashboard: the figures of rules/dashboard.js and the money of
// rules/cashbook.js (drawn from what start-up kept until the books are
// read), stock per kind of wood, the low-stock list and the three most
// frequent entry dialogs.

import { bumpBooksVersion, current, setBooks, state } from "../core/app-state.js";
import { seed } from "../core/document.js";
import { bnDigits, cft, countText, fmtDate, html, money, num, pcs, today } from "../core/format.js";
import { keptDashboardOf } from "../platform/kept-dashboard.js";
import { needsBookStart } from "../rules/accounts.js";
import { bookStartPrompt } from "./cashbook.js";
import { moneyBookReady, moneyRecordCount, moneySummary, summaryFromKept } from "../rules/cashbook.js";
import { dashboardFigures, stockByWood, useKeptFigures } from "../rules/dashboard.js";
import { ADVANCE_WORD, isLowStock } from "../rules/records.js";
import { licenceReminder } from "../rules/settings.js";
import { ageDays, needsYardStart, yardSummary } from "../rules/yard.js";
import { reportLine } from "../ui/builders.js";
import { setActions } from "../ui/dom.js";
import { applySettings, openPage, stat } from "../ui/shell.js";
import { BACKUP_DASHBOARD_ACTIONS, backupStatusSlot, putFirstStartBack, showBackupStatus } from "./backup.js";
import { currentYard } from "./yard.js";
import { logForm } from "./logs.js";
import { productionForm } from "./production.js";
import { saleForm } from "./sales.js";
import { openDueReminders } from "./statements.js";

// Draws the dashboard from the kept figures of `revision` while the books
// are read. The document in place meanwhile holds only the settings and the
// stock; every list is empty, and the page cannot be used until the books
// replace it. Returns whether anything was drawn.
// Advances held are shown beside the dues, never netted against them.
const advanceNote = (v) => (num(v) > 0 ? " • " + ADVANCE_WORD + " " + money(v) : "");

export function showKeptDashboard(revision) {
  const kept = keptDashboardOf(revision);
  if (!kept) return false;
  const preview = {};
  for (const [key, value] of Object.entries(seed())) preview[key] = Array.isArray(value) ? [] : value;
  preview.settings = kept.settings;
  preview.products = kept.products;
  setBooks(preview);
  bumpBooksVersion();
  useKeptFigures(preview, kept);
  early = { doc: preview, money: kept.money, yard: kept.yard, bookStart: kept.bookStart };
  applySettings();
  openPage("dashboard");
  return true;
}

// The dashboard's action buttons, by their data-act value. Each page adds
// the line of its own dialog.
export const DASHBOARD_ACTIONS = {
  sale: () => saleForm(),
  log: () => logForm(),
  prod: () => productionForm(),
  dues: () => openDueReminders(),
  cashbook: () => openPage("cashbook"),
  yard: () => openPage("logyard"),
  ...BACKUP_DASHBOARD_ACTIONS,
};

// Where the money is; the early dashboard drawn from kept figures has no
// records to count it from and leaves the row out.
// Long books make their money figures after the dashboard is drawn, so the
// first screen of a start-up costs what it did; the row fills in a moment
// later. Short books make them at once. A start-up that drew the dashboard
// from kept figures shows their money until the books' own are made.
const MONEY_NOW = 20000;

let moneyPending = false;

let early = null;

function fillMoneyLater() {
  if (moneyPending) return;
  moneyPending = true;
  setTimeout(() => {
    moneyPending = false;
    early = null;
    const row = document.querySelector("#content .money-stats");
    if (!row || current !== "dashboard") return;
    moneySummary(state);
    row.outerHTML = String(moneyStats());
  }, 0);
}

function moneyFigures() {
  if (moneyBookReady(state)) return moneySummary(state);
  if (early && early.money) {
    if (state !== early.doc) fillMoneyLater();
    return summaryFromKept(early.money, today());
  }
  if (moneyRecordCount(state) > MONEY_NOW) {
    fillMoneyLater();
    return null;
  }
  return moneySummary(state);
}

function moneyStats() {
  // Old books' drawer reads every record as cash: its figure would mislead.
  // The kept dashboard of a start-up holds no money records to tell by, so
  // it says what the books it was kept from needed.
  if (early && state === early.doc ? early.bookStart : needsBookStart(state)) return html`<div class="money-stats" style="margin-top:10px">${bookStartPrompt()}</div>`;
  const m = moneyFigures();
  const wait = "…";
  return html`<div class="grid g4 money-stats" style="margin-top:10px">${[
    stat("ক্যাশে আছে", m ? money(m.cash) : wait, "ড্রয়ারে এখন", "var(--green)", "cashbook"),
    stat("ব্যাংকে", m ? money(m.bank) : wait, "সব ব্যাংক হিসাব", "var(--purple)", "cashbook"),
    stat("মোবাইল ওয়ালেটে", m ? money(m.wallet) : wait, "বিকাশ/নগদ/রকেট", "var(--pink)", "cashbook"),
    stat("অপেক্ষমাণ চেক", m ? countText(m.chequesWaiting) + " টি" : wait, m ? "আজ বা আগের " + countText(m.chequesDue) + " টি" : "", "var(--gold)", "cashbook"),
  ]}</div>`;
}

// The yard's logs, cft and value, and the licence when it is due. The
// kept dashboard of a start-up has no purchases yet and leaves them out.
function yardStats() {
  const y = early && state === early.doc ? early.yard : yardSummary(currentYard(), needsYardStart(state));
  const due = licenceReminder(state.settings, today());
  const licence = due
    ? html`<div class="notice" role="status" style="margin-top:10px">⚠️ স মিল লাইসেন্স${state.settings.millLicence ? html` ${state.settings.millLicence}` : ""}: ${
        due.expired ? html`মেয়াদ ${fmtDate(due.expiry)} তারিখে শেষ হয়েছে — নবায়ন করুন` : html`মেয়াদ শেষ ${fmtDate(due.expiry)} (${bnDigits(due.days)} দিন বাকি) — নবায়ন করুন`
      }</div>`
    : "";
  const wait = "…";
  if (y && y.pending) {
    return html`<div class="grid g4 yard-stats" style="margin-top:10px">${stat("লগ ইয়ার্ড", "গণনা বাকি", "ইয়ার্ডে কী আছে গুনে লিখুন", "var(--gold)", "yard")}</div>${licence}`;
  }
  return html`<div class="grid g4 yard-stats" style="margin-top:10px">${[
    stat("ইয়ার্ডে লগ", y ? bnDigits(y.logs) + " টি" : wait, y ? bnDigits(y.lots) + " টি লট অপেক্ষায়" : "", "var(--gold)", "yard"),
    stat("ইয়ার্ডে ঘনফুট", y ? cft(y.cft) : wait, "করাতের অপেক্ষায়", "var(--pink)", "yard"),
    stat("লগের মূল্য", y ? money(y.value) : wait, "ক্রয় দরে", "var(--purple)", "yard"),
    stat("সবচেয়ে পুরনো লট", y && y.oldestDate ? bnDigits(ageDays(y.oldestDate)) + " দিন" : "—", y ? y.oldestInvoice || "ইয়ার্ড খালি" : "", "var(--green)", "yard"),
  ]}</div>${licence}`;
}

export function renderDashboard(c) {
  const f = dashboardFigures();
  const threshold = state.settings ? state.settings.lowStock : undefined;
  const low = state.products.filter((p) => isLowStock(p, threshold));

  setActions(
    html`<button class="primary" data-act="sale">+ বিক্রয়</button><button class="secondary" data-act="log">+ লগ ক্রয়</button><button class="secondary" data-act="prod">+ চেরাই</button>`
  );

  c.innerHTML = String(html`${backupStatusSlot()}<div class="grid g4">${[
    stat("আজকের বিক্রয়", money(f.todaySales), countText(f.todayCount) + "টি চালান", "var(--gold)"),
    stat("প্রস্তুত কাঠ স্টক", cft(f.volume), pcs(f.pieces), "var(--pink)"),
    stat("গাছ/লগ ক্রয়", money(f.logs), countText(f.logCount) + "টি লট", "var(--purple)"),
    stat("গ্রাহকের বাকি", money(f.customerDue), countText(f.customersOwing) + " জন" + advanceNote(f.customerAdvance), "var(--gold)", "dues"),
  ]}</div><div class="grid g4" style="margin-top:10px">${[
    stat("মোট বিক্রয়", money(f.sales), "সব চালান", "var(--purple)"),
    stat("চেরাই ব্যাচ", countText(f.batches) + " টি", cft(f.output) + " উৎপাদন", "var(--pink)"),
    stat("আনুমানিক মার্জিন", money(f.margin), "বিক্রয় - লগ ক্রয় - খরচ/মজুরি", "var(--green)"),
    stat("সাপ্লায়ার বাকি", money(f.supplierDue), countText(f.suppliersOwed) + " জন" + advanceNote(f.supplierAdvance), "var(--gold)"),
  ]}</div>${yardStats()}${moneyStats()}<div class="grid g2" style="margin-top:10px"><div class="card"><h3>কাঠের ধরন অনুযায়ী স্টক</h3>${stockByWood().map((r) =>
    reportLine(r.category, cft(r.volume))
  )}</div><div class="card"><h3>স্টক সতর্কতা</h3>${
    low.length
      ? low.map((p) => html`<div class="notice" style="margin-bottom:6px">⚠️ ${p.name} — ${cft(p.cft)}</div>`)
      : html`<div class="empty">কোন Low Stock নেই</div>`
  }</div></div>`);
  putFirstStartBack(c);
  showBackupStatus();
}
