// The names the page has always offered outside code (the browser tests,
// checks run in the page, the console) are handed on to `window`. The
// modules themselves never read them from there. Each is a named import, so
// the build refuses a name its module no longer defines. Names that are
// reassigned are accessors over the module that owns them, so a check that
// sets `state` or `current` sets the app's own.

import { IS_DESKTOP, booksVersion, current, lang, setBooks, setBooksVersion, setCurrentPage, setLanguage, setStorageMode, state, storageMode } from "./core/app-state.js";
import { COLLECTIONS, normalize, seed } from "./core/document.js";
import { Markup, cft, countText, esc, fmtDate, html, money, num, pcs, raw, refuseNegative, roundCft, roundMoney, sum, today, uid } from "./core/format.js";
import { inRange, periodRange, previousRange } from "./core/periods.js";
import { applyPatch } from "./core/apply-patch.js";
import { findRecord, patchText, recordChange, recordIndex, unwrapped } from "./core/recorder.js";
import { BN_NUMBER_WORDS, amountInWords } from "./core/words.js";
import { login, logout, register } from "./pages/account.js";
import { accountForm, cashBookDocument, chequeBounceForm, chequeClearForm, chequeDepositForm, chooseCashView, drawerForm, moveForm, shownCashBook } from "./pages/cashbook.js";
import { DASHBOARD_ACTIONS, renderDashboard } from "./pages/dashboard.js";
import { expenseForm, renderExpenses } from "./pages/expenses.js";
import { EN, MENUS, PAGES, QUICK_ACTIONS } from "./pages/index.js";
import { logForm, renderLogs } from "./pages/logs.js";
import { customerForm, renderCustomers, renderSuppliers, supplierForm } from "./pages/parties.js";
import { advanceForm, customerPaymentForm, paymentEditForm, renderPayments, supplierPaymentForm, workerPaymentForm } from "./pages/payments.js";
import { productionForm, renderProduction } from "./pages/production.js";
import { axisTicks, changeText, exportCSV, renderReports, reportChoice, reportDateTimer, setReportChoiceValue, showChartMonth } from "./pages/reports.js";
import { invoiceDocument, printInvoice, renderSales, saleForm } from "./pages/sales.js";
import { renderSettings, saveSettings, settingsLogo } from "./pages/settings.js";
import { dueRemindersSection, openStatement, printShownStatement, shownStatement, statementDocument, statementView } from "./pages/statements.js";
import { productForm, renderProducts, renderYards, yardForm } from "./pages/stock.js";
import { renderWorkers, wageForm, workerForm } from "./pages/workers.js";
import { ACCOUNT_KEY, SESSION_KEY, digest, fnv1a, getAccount, isValidMobile, saveAccount } from "./platform/account.js";
import { DB_KEY } from "./platform/browser-store.js";
import { api } from "./platform/host-api.js";
import { movePicturesOut } from "./platform/pictures.js";
import { changeBeingApplied, commitChange, foldJournal, journalQuietMs, journalWaiting, persist, refreshFromStorage, setJournalQuietMs, setJournalWaiting, stateRevision, storageReadOk, syncChannel, webSave } from "./platform/store.js";
import { cancelRecord } from "./rules/corrections.js";
import { dashboardFigures } from "./rules/dashboard.js";
import { csvFileName, csvOf, salesCSV } from "./rules/exports.js";
import { listTotals } from "./rules/list-totals.js";
import { selectRows } from "./rules/lists.js";
import { applyBatch, applyExpense, applyLogPurchase, applyProduct, applyYard, nextBatch } from "./rules/operations.js";
import { applyCustomer, applyPayment, applySupplier, applyWage, applyWorker, editPayment, editWage } from "./rules/people.js";
import { formValues, nextInvoice, upsert } from "./rules/records.js";
import { changePercent, chartMonthKeys, recoveryText, reportData, reportFigures } from "./rules/reports.js";
import { applySettingsForm } from "./rules/settings.js";
import { boishakhChoice, buildStatement, dueAroundSale, dueReminders, oldestUnpaidSale, reminderText, sides, whatsappLink, whatsappNumber } from "./rules/statements.js";
import { applySale, editSale, saleSummary } from "./rules/trade.js";
import { cardGrid, field, imageField, periodChooser, recordTable, reportLine, rowButtons, selectField, tag, thumb } from "./ui/builders.js";
import { cancelEntry, cancelling, deleteEntry } from "./ui/corrections.js";
import { closeModal, del, deleting, modal } from "./ui/dialogs.js";
import { $, $$, DEFAULT_LOGO, setActions, toast } from "./ui/dom.js";
import { afterPrintingRows, drawList, printChosenRows } from "./ui/lists.js";
import { bindImagePreview, fileToDataURL, settleRecordPicture } from "./ui/pictures.js";
import { applySettings, drawPage, openPage, renderNav, renderPage, resolvedLogo, setLang, stat, updateStatusUI } from "./ui/shell.js";

// Names whose value never changes after load.
const FIXED = {
  IS_DESKTOP, COLLECTIONS, normalize, seed, Markup, cft, esc, fmtDate, html,
  money, num, pcs, raw, refuseNegative, roundCft, roundMoney, sum, today,
  uid, inRange, periodRange, previousRange, applyPatch, findRecord,
  patchText, recordChange, recordIndex, unwrapped, BN_NUMBER_WORDS,
  amountInWords, login, logout, register, accountForm, cashBookDocument,
  chequeBounceForm, chequeClearForm, chequeDepositForm, chooseCashView, drawerForm, moveForm,
  shownCashBook, DASHBOARD_ACTIONS, renderDashboard, expenseForm,
  renderExpenses, EN, MENUS, PAGES, QUICK_ACTIONS, logForm, renderLogs,
  customerForm, renderCustomers, renderSuppliers, supplierForm,
  advanceForm, customerPaymentForm, paymentEditForm, renderPayments, supplierPaymentForm,
  workerPaymentForm, productionForm, renderProduction, axisTicks, changeText,
  exportCSV, renderReports, showChartMonth, invoiceDocument, printInvoice,
  renderSales, saleForm, renderSettings, saveSettings, settingsLogo,
  dueRemindersSection, openStatement, printShownStatement, shownStatement,
  statementDocument, productForm, renderProducts, renderYards, yardForm,
  renderWorkers, wageForm, workerForm, ACCOUNT_KEY, SESSION_KEY, digest,
  fnv1a, getAccount, isValidMobile, saveAccount, DB_KEY, api,
  movePicturesOut, commitChange, foldJournal, persist, refreshFromStorage,
  webSave, cancelRecord, dashboardFigures, csvFileName, csvOf, salesCSV,
  countText, listTotals, selectRows, applyBatch, applyExpense,
  applyLogPurchase, applyProduct, applyYard, nextBatch, applyCustomer,
  applyPayment, applySupplier, applyWage, applyWorker, editPayment, editWage,
  formValues, nextInvoice, upsert, changePercent, chartMonthKeys,
  recoveryText, reportData, reportFigures, applySettingsForm, boishakhChoice,
  buildStatement, dueAroundSale, dueReminders, oldestUnpaidSale,
  reminderText, sides, whatsappLink, whatsappNumber, applySale, editSale,
  saleSummary, cardGrid, field, imageField, periodChooser, recordTable,
  reportLine, rowButtons, selectField, tag, thumb, cancelEntry, cancelling,
  deleteEntry, closeModal, del, deleting, modal, $, $$, DEFAULT_LOGO,
  setActions, toast, afterPrintingRows, drawList, printChosenRows,
  bindImagePreview, fileToDataURL, settleRecordPicture, applySettings,
  drawPage, openPage, renderNav, renderPage, resolvedLogo, setLang, stat,
  updateStatusUI,
};

// Names whose value a module changes as the page runs; read through.
const LIVE = {
  reportDateTimer: () => reportDateTimer,
  statementView: () => statementView,
  stateRevision: () => stateRevision,
  storageReadOk: () => storageReadOk,
  syncChannel: () => syncChannel,
};

function accessor(name, get, set) {
  Object.defineProperty(window, name, { get, set, configurable: true, enumerable: true });
}

// `extra`: names of main.js, which cannot be imported here.
export function exposeWindowNames(extra = {}) {
  for (const [name, value] of Object.entries(FIXED)) window[name] = value;
  for (const [name, get] of Object.entries(LIVE)) accessor(name, get);
  for (const [name, value] of Object.entries(extra)) window[name] = value;
  // Code outside the modules reaches the books by name: while a change is
  // applied that name is the change's recording view, so what such code
  // writes is recorded too, and setting it then puts other books in place.
  accessor(
    "state",
    () => {
      const change = changeBeingApplied();
      return change ? change.view : state;
    },
    (doc) => {
      const change = changeBeingApplied();
      if (change) change.replace(doc);
      else setBooks(doc);
    }
  );
  accessor("current", () => current, setCurrentPage);
  accessor("lang", () => lang, setLanguage);
  accessor("storageMode", () => storageMode, setStorageMode);
  accessor("booksVersion", () => booksVersion, setBooksVersion);
  accessor("reportChoice", () => reportChoice, setReportChoiceValue);
  accessor("journalWaiting", () => journalWaiting, setJournalWaiting);
  accessor("journalQuietMs", () => journalQuietMs, setJournalQuietMs);
}
