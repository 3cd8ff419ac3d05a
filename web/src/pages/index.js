// The page table: every page in menu order with its id, menu icon, Bengali
// and English menu texts, renderer and the tables of its buttons and
// controls, and the quick actions of the right bar. main.js hands both to
// the shell.

import { cancelEntry, deleteEntry } from "../ui/corrections.js";
import { del } from "../ui/dialogs.js";
import { LIST_CLICKS, LIST_INPUTS } from "../ui/lists.js";
import { openPage, resolvedLogo, runAction } from "../ui/shell.js";
import { accountForm, bookStartForm, chequeBounceForm, chequeClearForm, chequeDepositForm, chooseCashView, downloadCashBookCSV, drawerForm, moveForm, printCashBook, renderCashBook, showMoreCashRows, toggleCashMenu } from "./cashbook.js";
import { BACKUP_SETTINGS_CLICKS } from "./backup.js";
import { DASHBOARD_ACTIONS, renderDashboard } from "./dashboard.js";
import { expenseForm, renderExpenses } from "./expenses.js";
import { restoreVersion } from "./history.js";
import { logForm, renderLogs } from "./logs.js";
import { customerForm, renderCustomers, renderSuppliers, supplierForm } from "./parties.js";
import { advanceForm, customerPaymentForm, paymentEditForm, renderPayments, supplierPaymentForm, workerPaymentForm } from "./payments.js";
import { productionForm, renderProduction } from "./production.js";
import { LOT_CLICKS, YARD_CLICKS, lotView, openLot, printTally, renderLot, renderYard } from "./yard.js";
import { downloadCSV, exportCSV, renderReports, reportRange, setReportChoice, showChartMonth } from "./reports.js";
import { printInvoice, renderSales, saleForm } from "./sales.js";
import { renderSettings, resetDemo, submitSettings } from "./settings.js";
import { chooseStatementPeriod, copyShownStatement, openAllStatements, openReminderStatement, openStatement, printShownStatement, renderStatement, showAllDueReminders, statementView, whatsappCustomer, whatsappShownStatement } from "./statements.js";
import { productForm, renderProducts, renderYards, yardForm } from "./stock.js";
import { renderWorkers, wageForm, workerForm } from "./workers.js";

// Every page in menu order: its id, menu icon, Bengali and English menu
// texts, renderer and button table. A page without a renderer yet draws the
// dashboard. `clicks` maps an attribute name (or "#id") to the handler of
// the buttons that carry it; one listener on the content area and one on the
// page actions dispatch to the current page's table, so no renderer binds
// anything.
export const PAGES = [
  { id: "dashboard", icon: "\u2302", bn: "ড্যাশবোর্ড", en: "Dashboard", render: renderDashboard, clicks: { "data-act": (act) => runAction(DASHBOARD_ACTIONS, act), "data-book-start": () => bookStartForm() } },
  { id: "yards", icon: "\u25A6", bn: "ইয়ার্ড ও গুদাম", en: "Yards & Stores", render: renderYards, clicks: { "#addYard": () => yardForm(), "data-edit-y": (id) => yardForm(id), "data-del-y": (id) => del("yards", id) } },
  { id: "logs", icon: "\u{1F333}", bn: "গাছ/লগ ক্রয়", en: "Log Purchases", render: renderLogs, clicks: { "#addLog": () => logForm(), "data-edit-log": (id) => logForm(id), "data-print-tally": (id) => printTally(id, resolvedLogo()), "data-lot-open": (id) => openLot(id, "logs"), "data-cancel-log": (id) => cancelEntry("logs", id), "data-del-log": (id) => deleteEntry("logs", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "production", icon: "\u2699", bn: "চেরাই ও উৎপাদন", en: "Sawing & Production", render: renderProduction, clicks: { "#addProd": () => productionForm(), "data-edit-pr": (id) => productionForm(id), "data-cancel-pr": (id) => cancelEntry("production", id), "data-del-pr": (id) => deleteEntry("production", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "logyard", icon: "\u25A4", bn: "লগ ইয়ার্ড", en: "Log Yard", render: renderYard, clicks: { ...YARD_CLICKS, "data-yard-act": (act) => (act === "log" ? logForm() : productionForm()) } },
  // A lot's own page, reached from the yard and the purchases.
  { id: "lot", icon: "\u25A4", bn: "লট", en: "Lot", menu: false, parent: () => lotView.back, render: renderLot, clicks: { ...LOT_CLICKS, "data-print-tally": (id) => printTally(id, resolvedLogo()) } },
  { id: "products", icon: "\u{1FAB5}", bn: "প্রস্তুত কাঠ স্টক", en: "Timber Stock", render: renderProducts, clicks: { "#addProduct": () => productForm(), "data-edit-p": (id) => productForm(id), "data-del-p": (id) => del("products", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "sales", icon: "\u09F3", bn: "বিক্রয় হিসাব", en: "Sales", render: renderSales, clicks: { "#addSale": () => saleForm(), "data-print": (id) => printInvoice(id), "data-edit-s": (id) => saleForm(id), "data-cancel-s": (id) => cancelEntry("sales", id), "data-del-s": (id) => deleteEntry("sales", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "customers", icon: "\u2659", bn: "গ্রাহক/ক্রেতা", en: "Customers", render: renderCustomers, clicks: { "#addCustomer": () => customerForm(), "#printAllStatements": () => openAllStatements(), "data-stmt-c": (id) => openStatement("customer", id), "data-pay-c": (id) => customerPaymentForm(id), "data-adv-c": (id) => advanceForm("customer", id), "data-edit-c": (id) => customerForm(id), "data-del-c": (id) => del("customers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "suppliers", icon: "\u265F", bn: "গাছ/লগ সাপ্লায়ার", en: "Suppliers", render: renderSuppliers, clicks: { "#addSupplier": () => supplierForm(), "data-stmt-sp": (id) => openStatement("supplier", id), "data-pay-sp": (id) => supplierPaymentForm(id), "data-adv-sp": (id) => advanceForm("supplier", id), "data-edit-sp": (id) => supplierForm(id), "data-del-sp": (id) => del("suppliers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "payments", icon: "\u2713", bn: "বাকি আদায়/পরিশোধ", en: "Payments", render: renderPayments, clicks: { "data-stmt-c": (id) => openReminderStatement(id), "data-wa-c": (id) => whatsappCustomer(id), "data-edit-pay": (id) => paymentEditForm(id), "data-cancel-pay": (id) => cancelEntry("payments", id), "#dueRemindersAll": () => showAllDueReminders(), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "workers", icon: "\u265C", bn: "শ্রমিক ও মজুরি", en: "Workers & Wages", render: renderWorkers, clicks: { "#addWorker": () => workerForm(), "#addWage": () => wageForm(), "data-pay-w": (id) => workerPaymentForm(id), "data-adv-w": (id) => advanceForm("worker", id), "data-edit-wg": (id) => wageForm(id), "data-cancel-wg": (id) => cancelEntry("wages", id), "data-stmt-w": (id) => openStatement("worker", id), "data-edit-w": (id) => workerForm(id), "data-del-w": (id) => del("workers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "expenses", icon: "\u25A5", bn: "খরচ হিসাব", en: "Expenses", render: renderExpenses, clicks: { "#addExpense": () => expenseForm(), "data-edit-e": (id) => expenseForm(id), "data-del-e": (id) => del("expenses", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "cashbook", icon: "\u{1F4B0}", bn: "ক্যাশ বই", en: "Cash Book", render: renderCashBook,
    clicks: { "data-book-start": () => bookStartForm(), "#cbCount": () => drawerForm(), "data-recount": (day) => drawerForm(day), "#cbTransfer": () => moveForm("transfer"), "#cbOwnerIn": () => moveForm("ownerIn"), "#cbOwnerOut": () => moveForm("ownerOut"), "#cbIncome": () => moveForm("income"), "#cbAddAccount": () => accountForm(), "#cbMenu": () => toggleCashMenu(), "#cbPrint": () => printCashBook(), "#cbCsv": () => downloadCashBookCSV(), "#cbMore": () => showMoreCashRows(), "data-edit-acct": (id) => accountForm(id), "data-cheque-deposit": (id) => chequeDepositForm(id), "data-cheque-clear": (id) => chequeClearForm(id), "data-cheque-bounce": (id) => chequeBounceForm(id), "data-edit-mv": (id) => moveForm("", id), "data-cancel-mv": (id) => cancelEntry("moneyMoves", id) },
    inputs: { "#cbDay": (v) => chooseCashView("day", v), "#cbPeriod": (v) => chooseCashView("period", v), "#cbFrom": (v) => chooseCashView("from", v), "#cbTo": (v) => chooseCashView("to", v), "#cbAccount": (v) => chooseCashView("account", v) } },
  { id: "reports", icon: "\u25EB", bn: "রিপোর্ট", en: "Reports", render: renderReports, clicks: { "data-book-start": () => bookStartForm(), "#csvBtn": () => exportCSV(), "data-print-report": () => window.print(), "data-csv": (kind) => downloadCSV(kind, reportRange()), "data-chart-month": (i) => showChartMonth(i) }, inputs: { "#reportPeriod": (v) => setReportChoice("period", v), "#reportFrom": (v) => setReportChoice("from", v), "#reportTo": (v) => setReportChoice("to", v) } },
  // Reached from the party pages' buttons only, never from the menu.
  { id: "statement", icon: "\u2630", bn: "হিসাব বিবরণী", en: "Party Statement", menu: false, parent: () => statementView.back, render: renderStatement,
    clicks: { "#stmtBack": () => openPage(statementView.back), "#stmtPrint": () => printShownStatement(), "#stmtWhatsapp": () => whatsappShownStatement(), "#stmtCopy": () => copyShownStatement() },
    inputs: { "#stmtPeriod": (v) => chooseStatementPeriod("period", v), "#stmtFrom": (v) => chooseStatementPeriod("from", v), "#stmtTo": (v) => chooseStatementPeriod("to", v) } },
  { id: "settings", icon: "\u2699", bn: "সেটিংস", en: "Settings", render: renderSettings, clicks: { "#saveSettings": (id, button, event) => submitSettings(button, event), "#resetBtn": () => resetDemo(), "data-restore-version": (id) => restoreVersion(id), ...BACKUP_SETTINGS_CLICKS, ...LIST_CLICKS } },
];

// The menu rows (id, icon, Bengali label) and the English labels, as views
// of the page table; a page marked `menu: false` is opened from other pages.
const MENU_PAGES = PAGES.filter((p) => p.menu !== false);

export const MENUS = MENU_PAGES.map((p) => [p.id, p.icon, p.bn]);

export const EN = Object.fromEntries(PAGES.map((p) => [p.id, p.en]));

// The quick actions of the right bar; a form that is not part of the build has no entry.
export const QUICK_ACTIONS = {
  sale: () => saleForm(),
  purchase: () => logForm(),
  report: () => openPage("reports"),
};
