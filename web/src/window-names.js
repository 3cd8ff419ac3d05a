// The names the page has always offered outside code (the browser tests,
// checks run in the page, the console) are handed on to `window`. The
// modules themselves never read them from there. Names that are reassigned
// are accessors over the module that owns them, so a check that sets
// `state` or `current` sets the app's own.

import * as coreApplyPatch from "./core/apply-patch.js";
import * as coreAppState from "./core/app-state.js";
import * as coreDocument from "./core/document.js";
import * as coreFormat from "./core/format.js";
import * as corePeriods from "./core/periods.js";
import * as coreRecorder from "./core/recorder.js";
import * as coreWords from "./core/words.js";
import * as pagesAccount from "./pages/account.js";
import * as pagesCashbook from "./pages/cashbook.js";
import * as pagesDashboard from "./pages/dashboard.js";
import * as pagesExpenses from "./pages/expenses.js";
import * as pagesIndex from "./pages/index.js";
import * as pagesLogs from "./pages/logs.js";
import * as pagesParties from "./pages/parties.js";
import * as pagesPayments from "./pages/payments.js";
import * as pagesProduction from "./pages/production.js";
import * as pagesReports from "./pages/reports.js";
import * as pagesSales from "./pages/sales.js";
import * as pagesSettings from "./pages/settings.js";
import * as pagesStatements from "./pages/statements.js";
import * as pagesStock from "./pages/stock.js";
import * as pagesWorkers from "./pages/workers.js";
import * as platformAccount from "./platform/account.js";
import * as platformBrowserStore from "./platform/browser-store.js";
import * as platformHostApi from "./platform/host-api.js";
import * as platformPictures from "./platform/pictures.js";
import * as platformStore from "./platform/store.js";
import * as rulesCorrections from "./rules/corrections.js";
import * as rulesDashboard from "./rules/dashboard.js";
import * as rulesExports from "./rules/exports.js";
import * as rulesListTotals from "./rules/list-totals.js";
import * as rulesLists from "./rules/lists.js";
import * as rulesOperations from "./rules/operations.js";
import * as rulesPeople from "./rules/people.js";
import * as rulesRecords from "./rules/records.js";
import * as rulesReports from "./rules/reports.js";
import * as rulesSettings from "./rules/settings.js";
import * as rulesStatements from "./rules/statements.js";
import * as rulesTrade from "./rules/trade.js";
import * as uiBuilders from "./ui/builders.js";
import * as uiCorrections from "./ui/corrections.js";
import * as uiDialogs from "./ui/dialogs.js";
import * as uiDom from "./ui/dom.js";
import * as uiLists from "./ui/lists.js";
import * as uiPictures from "./ui/pictures.js";
import * as uiShell from "./ui/shell.js";

// Names whose value never changes after load.
const FIXED = [
  [coreAppState, ["IS_DESKTOP"]],
  [coreDocument, ["COLLECTIONS", "normalize", "seed"]],
  [coreFormat, ["Markup", "cft", "esc", "fmtDate", "html", "money", "num", "pcs", "raw", "refuseNegative", "roundCft", "roundMoney", "sum", "today", "uid"]],
  [corePeriods, ["inRange", "periodRange", "previousRange"]],
  [coreApplyPatch, ["applyPatch"]],
  [coreRecorder, ["findRecord", "patchText", "recordChange", "recordIndex", "unwrapped"]],
  [coreWords, ["BN_NUMBER_WORDS", "amountInWords"]],
  [pagesAccount, ["login", "logout", "register"]],
  [pagesCashbook, ["accountForm", "cashBookDocument", "chequeBounceForm", "chequeClearForm", "chooseCashView", "drawerForm", "moveForm", "shownCashBook"]],
  [pagesDashboard, ["DASHBOARD_ACTIONS", "renderDashboard"]],
  [pagesExpenses, ["expenseForm", "renderExpenses"]],
  [pagesIndex, ["EN", "MENUS", "PAGES", "QUICK_ACTIONS"]],
  [pagesLogs, ["logForm", "renderLogs"]],
  [pagesParties, ["customerForm", "renderCustomers", "renderSuppliers", "supplierForm"]],
  [pagesPayments, ["customerPaymentForm", "paymentEditForm", "renderPayments", "supplierPaymentForm", "workerPaymentForm"]],
  [pagesProduction, ["productionForm", "renderProduction"]],
  [pagesReports, ["axisTicks", "changeText", "exportCSV", "renderReports", "showChartMonth"]],
  [pagesSales, ["invoiceDocument", "printInvoice", "renderSales", "saleForm"]],
  [pagesSettings, ["renderSettings", "saveSettings", "settingsLogo"]],
  [pagesStatements, ["dueRemindersSection", "openStatement", "printShownStatement", "shownStatement", "statementDocument"]],
  [pagesStock, ["productForm", "renderProducts", "renderYards", "yardForm"]],
  [pagesWorkers, ["renderWorkers", "wageForm", "workerForm"]],
  [platformAccount, ["ACCOUNT_KEY", "SESSION_KEY", "digest", "fnv1a", "getAccount", "isValidMobile", "saveAccount"]],
  [platformBrowserStore, ["DB_KEY"]],
  [platformHostApi, ["api"]],
  [platformPictures, ["movePicturesOut"]],
  [platformStore, ["commitChange", "foldJournal", "persist", "refreshFromStorage", "webSave"]],
  [rulesCorrections, ["cancelRecord"]],
  [rulesDashboard, ["dashboardFigures"]],
  [rulesExports, ["csvFileName", "csvOf", "salesCSV"]],
  [rulesListTotals, ["listTotals"]],
  [rulesLists, ["countText", "selectRows"]],
  [rulesOperations, ["applyBatch", "applyExpense", "applyLogPurchase", "applyProduct", "applyYard", "nextBatch"]],
  [rulesPeople, ["applyCustomer", "applyPayment", "applySupplier", "applyWage", "applyWorker", "editPayment", "editWage"]],
  [rulesRecords, ["formValues", "nextInvoice", "upsert"]],
  [rulesReports, ["changePercent", "chartMonthKeys", "recoveryText", "reportData", "reportFigures"]],
  [rulesSettings, ["applySettingsForm"]],
  [rulesStatements, ["boishakhChoice", "buildStatement", "dueAroundSale", "dueReminders", "oldestUnpaidSale", "reminderText", "sides", "whatsappLink", "whatsappNumber"]],
  [rulesTrade, ["applySale", "editSale", "saleSummary"]],
  [uiBuilders, ["cardGrid", "field", "imageField", "periodChooser", "recordTable", "reportLine", "rowButtons", "selectField", "tag", "thumb"]],
  [uiCorrections, ["cancelEntry", "cancelling", "deleteEntry"]],
  [uiDialogs, ["closeModal", "del", "deleting", "modal"]],
  [uiDom, ["$", "$$", "DEFAULT_LOGO", "setActions", "toast"]],
  [uiLists, ["afterPrintingRows", "drawList", "printChosenRows"]],
  [uiPictures, ["bindImagePreview", "fileToDataURL", "settleRecordPicture"]],
  [uiShell, ["applySettings", "drawPage", "openPage", "renderNav", "renderPage", "resolvedLogo", "setLang", "stat", "updateStatusUI"]],
];

// Names whose value a module changes as the page runs; read through.
const LIVE = [
  [pagesReports, ["reportDateTimer"]],
  [pagesStatements, ["statementView"]],
  [platformStore, ["stateRevision","storageReadOk","syncChannel"]],
];

function accessor(name, get, set) {
  Object.defineProperty(window, name, { get, set, configurable: true, enumerable: true });
}

// `extra`: names of main.js, which cannot be imported here.
export function exposeWindowNames(extra = {}) {
  for (const [mod, names] of FIXED) for (const name of names) window[name] = mod[name];
  for (const [mod, names] of LIVE) for (const name of names) accessor(name, () => mod[name]);
  for (const [name, value] of Object.entries(extra)) window[name] = value;
  // Code outside the modules reaches the books by name: while a change is
  // applied that name is the change's recording view, so what such code
  // writes is recorded too, and setting it then puts other books in place.
  accessor(
    "state",
    () => {
      const change = platformStore.changeBeingApplied();
      return change ? change.view : coreAppState.state;
    },
    (doc) => {
      const change = platformStore.changeBeingApplied();
      if (change) change.replace(doc);
      else coreAppState.setBooks(doc);
    }
  );
  accessor("current", () => coreAppState.current, coreAppState.setCurrentPage);
  accessor("lang", () => coreAppState.lang, coreAppState.setLanguage);
  accessor("storageMode", () => coreAppState.storageMode, coreAppState.setStorageMode);
  accessor("booksVersion", () => coreAppState.booksVersion, coreAppState.setBooksVersion);
  accessor("reportChoice", () => pagesReports.reportChoice, pagesReports.setReportChoiceValue);
  accessor("journalWaiting", () => platformStore.journalWaiting, platformStore.setJournalWaiting);
  accessor("journalQuietMs", () => platformStore.journalQuietMs, platformStore.setJournalQuietMs);
}
