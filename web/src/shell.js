// The page shell: the menu and page switching, the language buttons, quick
// actions and clock, and the pieces that fill the brand bar and the status
// panels from the state document.

const DEFAULT_NAME = "স মিল ম্যানেজমেন্ট";

// Every page in menu order: its id, menu icon, Bengali and English menu
// texts, renderer and button table. A page without a renderer yet draws the
// dashboard. `clicks` maps an attribute name (or "#id") to the handler of
// the buttons that carry it; one listener on the content area and one on the
// page actions dispatch to the current page's table, so no renderer binds
// anything.
const PAGES = [
  { id: "dashboard", icon: "\u2302", bn: "ড্যাশবোর্ড", en: "Dashboard", render: renderDashboard, clicks: { "data-act": (act) => runAction(DASHBOARD_ACTIONS, act) } },
  { id: "yards", icon: "\u25A6", bn: "ইয়ার্ড ও গুদাম", en: "Yards & Stores", render: renderYards, clicks: { "#addYard": () => yardForm(), "data-edit-y": (id) => yardForm(id), "data-del-y": (id) => del("yards", id) } },
  { id: "logs", icon: "\u{1F333}", bn: "গাছ/লগ ক্রয়", en: "Log Purchases", render: renderLogs, clicks: { "#addLog": () => logForm(), "data-edit-log": (id) => logForm(id), "data-cancel-log": (id) => cancelEntry("logs", id), "data-del-log": (id) => deleteEntry("logs", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "production", icon: "\u2699", bn: "চেরাই ও উৎপাদন", en: "Sawing & Production", render: renderProduction, clicks: { "#addProd": () => productionForm(), "data-edit-pr": (id) => productionForm(id), "data-cancel-pr": (id) => cancelEntry("production", id), "data-del-pr": (id) => deleteEntry("production", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "products", icon: "\u{1FAB5}", bn: "প্রস্তুত কাঠ স্টক", en: "Timber Stock", render: renderProducts, clicks: { "#addProduct": () => productForm(), "data-edit-p": (id) => productForm(id), "data-del-p": (id) => del("products", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "sales", icon: "\u09F3", bn: "বিক্রয় হিসাব", en: "Sales", render: renderSales, clicks: { "#addSale": () => saleForm(), "data-print": (id) => printInvoice(id), "data-edit-s": (id) => saleForm(id), "data-cancel-s": (id) => cancelEntry("sales", id), "data-del-s": (id) => deleteEntry("sales", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "customers", icon: "\u2659", bn: "গ্রাহক/ক্রেতা", en: "Customers", render: renderCustomers, clicks: { "#addCustomer": () => customerForm(), "#printAllStatements": () => openAllStatements(), "data-stmt-c": (id) => openStatement("customer", id), "data-pay-c": (id) => customerPaymentForm(id), "data-edit-c": (id) => customerForm(id), "data-del-c": (id) => del("customers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "suppliers", icon: "\u265F", bn: "গাছ/লগ সাপ্লায়ার", en: "Suppliers", render: renderSuppliers, clicks: { "#addSupplier": () => supplierForm(), "data-stmt-sp": (id) => openStatement("supplier", id), "data-pay-sp": (id) => supplierPaymentForm(id), "data-edit-sp": (id) => supplierForm(id), "data-del-sp": (id) => del("suppliers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "payments", icon: "\u2713", bn: "বাকি আদায়/পরিশোধ", en: "Payments", render: renderPayments, clicks: { "data-stmt-c": (id) => openStatement("customer", id, "payments"), "data-wa-c": (id) => whatsappCustomer(id), "data-edit-pay": (id) => paymentEditForm(id), "data-cancel-pay": (id) => cancelEntry("payments", id), "#dueRemindersAll": () => { dueRemindersAll = true; drawPage(); }, ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "workers", icon: "\u265C", bn: "শ্রমিক ও মজুরি", en: "Workers & Wages", render: renderWorkers, clicks: { "#addWorker": () => workerForm(), "#addWage": () => wageForm(), "data-pay-w": (id) => workerPaymentForm(id), "data-edit-wg": (id) => wageForm(id), "data-cancel-wg": (id) => cancelEntry("wages", id), "data-stmt-w": (id) => openStatement("worker", id), "data-edit-w": (id) => workerForm(id), "data-del-w": (id) => del("workers", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "expenses", icon: "\u25A5", bn: "খরচ হিসাব", en: "Expenses", render: renderExpenses, clicks: { "#addExpense": () => expenseForm(), "data-edit-e": (id) => expenseForm(id), "data-del-e": (id) => del("expenses", id), ...LIST_CLICKS }, inputs: LIST_INPUTS },
  { id: "reports", icon: "\u25EB", bn: "রিপোর্ট", en: "Reports", render: renderReports, clicks: { "#csvBtn": () => exportCSV(), "data-print-report": () => window.print(), "data-csv": (kind) => downloadCSV(kind, reportRange()), "data-chart-month": (i) => showChartMonth(i) }, inputs: { "#reportPeriod": (v) => setReportChoice("period", v), "#reportFrom": (v) => setReportChoice("from", v), "#reportTo": (v) => setReportChoice("to", v) } },
  // Reached from the party pages' buttons only, never from the menu.
  { id: "statement", icon: "\u2630", bn: "হিসাব বিবরণী", en: "Party Statement", menu: false, parent: () => statementView.back, render: renderStatement,
    clicks: { "#stmtBack": () => openPage(statementView.back), "#stmtPrint": () => printShownStatement(), "#stmtWhatsapp": () => whatsappShownStatement(), "#stmtCopy": () => copyShownStatement() },
    inputs: { "#stmtPeriod": (v) => chooseStatementPeriod("period", v), "#stmtFrom": (v) => chooseStatementPeriod("from", v), "#stmtTo": (v) => chooseStatementPeriod("to", v) } },
  { id: "settings", icon: "\u2699", bn: "সেটিংস", en: "Settings", render: renderSettings, clicks: { "#saveSettings": (id, button, event) => submitSettings(button, event), "#resetBtn": () => resetDemo(), "data-restore-version": (id) => restoreVersion(id), ...LIST_CLICKS } },
];

// The menu rows (id, icon, Bengali label) and the English labels, as views
// of the page table; a page marked `menu: false` is opened from other pages.
const MENU_PAGES = PAGES.filter((p) => p.menu !== false);
const MENUS = MENU_PAGES.map((p) => [p.id, p.icon, p.bn]);
const EN = Object.fromEntries(PAGES.map((p) => [p.id, p.en]));

// The quick actions of the right bar; a form that is not part of the build has no entry.
const QUICK_ACTIONS = {
  sale: () => saleForm(),
  purchase: () => logForm(),
  report: () => openPage("reports"),
};

function runAction(table, name) {
  if (Object.prototype.hasOwnProperty.call(table, name)) table[name]();
}

function pageById(page) {
  return PAGES.find((p) => p.id === page) || null;
}

function menuLabel(page) {
  const row = pageById(page);
  if (!row) return page;
  return lang === "en" ? row.en : row.bn;
}

function renderNav() {
  // A page outside the menu lights the menu page it was opened from.
  const shown = pageById(current);
  const active = shown && shown.parent ? shown.parent() : current;
  $("#sidebar").innerHTML = String(
    html`${MENU_PAGES.map(
      (p) => html`<button class="navbtn${p.id === active ? " active" : ""}" data-page="${p.id}"><span>${p.icon}</span><span>${menuLabel(p.id)}</span></button>`
    )}<div class="side-note"><b>🔒 Local Data Only</b><br>ব্যবসার হিসাব, ছবি ও লেনদেন আপনার ডিভাইসেই থাকবে।</div>`
  );
}

function openPage(page) {
  current = page;
  renderNav();
  const title = menuLabel(page);
  $("#pageTitle").textContent = title;
  const name = (state && state.settings && state.settings.businessName) || DEFAULT_NAME;
  $("#windowTitle").textContent = name + " — " + title;
  renderPage();
}

// The page drawn for an id: unknown ids and pages whose renderer is not part
// of this build draw the dashboard.
function shownPage(page) {
  const row = pageById(page);
  return row && row.render ? row : PAGES[0];
}

function pageRenderer(page) {
  return shownPage(page).render;
}

// The one click listener of a page region: the nearest element from the
// click's target up to the region that carries a key of the shown page's
// table gets its handler, with the attribute's value (the id for "#id" keys).
function dispatchPageClick(region, event) {
  const table = shownPage(current).clicks || {};
  const keys = Object.keys(table);
  if (!keys.length) return;
  for (let el = event.target; el && el.nodeType === 1; el = el.parentElement) {
    for (const key of keys) {
      const value = key.startsWith("#") ? (el.id === key.slice(1) ? el.id : null) : el.getAttribute(key);
      if (value !== null) {
        table[key](value, el, event);
        return;
      }
    }
    if (el === region) return;
  }
}

// Typing and choosing in a page's controls (a search box, a period chooser)
// reach the shown page's `inputs` table, keyed like `clicks`, with the
// control's value. A select or date field fires both "input" and "change"
// for one choice; the second is dropped so a choice redraws once.
let lastPageInput = null;
function dispatchPageInput(event) {
  const el = event.target;
  if (!el || el.nodeType !== 1) return;
  const table = shownPage(current).inputs || {};
  const value = el.value;
  if (event.type === "change" && lastPageInput && lastPageInput.el === el && lastPageInput.value === value) return;
  for (const key of Object.keys(table)) {
    const hit = key.startsWith("#") ? el.id === key.slice(1) : el.hasAttribute(key);
    if (hit) {
      lastPageInput = { el, value };
      table[key](value, el, event);
      return;
    }
  }
}

function bindPageClicks() {
  for (const id of ["content", "pageActions"]) {
    const region = document.getElementById(id);
    if (!region) continue;
    region.addEventListener("click", (event) => dispatchPageClick(region, event));
    region.addEventListener("input", dispatchPageInput);
    region.addEventListener("change", dispatchPageInput);
  }
}

function renderPage() {
  updateStatusUI();
  drawPage();
}

// The page alone, without the status panels: after a save, whose write has
// just brought the panels up to date.
function drawPage() {
  // A list left behind no longer answers its controls.
  activeList = null;
  setActions();
  pageRenderer(current)($("#content"));
}

function resolvedLogo() {
  const logo = String((state && state.settings && state.settings.logo) || "").trim();
  if (!logo) return new URL(DEFAULT_LOGO, location.href).href;
  if (logo.startsWith("data:")) return logo;
  try {
    return new URL(logo, location.href).href;
  } catch (e) {
    // A text no URL can be made of would otherwise stop start-up; it shows
    // as a broken picture, like any logo that does not load.
    return logo;
  }
}

// `act`, when given, makes the whole card a button of the page's data-act table.
function stat(label, value, sub, color = "var(--purple)", act = "") {
  return html`<div class="card stat${act ? " link" : ""}"${act ? html` data-act="${act}" role="button" tabindex="0"` : ""}><div class="label">${label}</div><div class="value">${value}</div><div class="sub">${sub}</div><div class="bar"><i style="width:78%;background:${color}"></i></div></div>`;
}

function updateStatusUI() {
  const f = dashboardFigures();
  $("#footerState").textContent = String(storageMode).toUpperCase() + " • " + pcs(f.pieces) + " • " + cft(f.volume);

  const row = (label, value, color) => html`<div><span class="muted">${label}</span><b${color ? html` style="color:${color}"` : ""}>${value}</b></div>`;
  $("#rightSummary").innerHTML = String(
    html`${row("আজকের বিক্রয়", money(f.todaySales), "var(--gold)")}${row("মোট বিক্রয়", money(f.sales), "")}${row("মোট খরচ", money(f.expenses), "var(--red)")}${row("গ্রাহকের বাকি", money(f.customerDue), "#bef264")}`
  );

  $("#storageNote").innerHTML = String(
    html`<b>ডেটা স্টোরেজ</b><br>${IS_DESKTOP ? "Windows App: সব ব্যবসার ডেটা এই PC-র Local AppData-তে।" : "Web/PWA: সব ব্যবসার ডেটা এই ব্রাউজারের IndexedDB-তে।"}<br><br><b>সার্ভারে ব্যবসার ডেটা: NONE</b>`
  );
}

function setShellText(sel, text) {
  const el = $(sel);
  if (el) el.textContent = text;
}

function applySettings() {
  const s = state.settings || {};
  const logo = resolvedLogo();
  setShellText("#brandName", s.businessName == null ? "" : String(s.businessName));
  setShellText("#brandTagline", s.tagline || "SAW MILL MANAGEMENT");
  setShellText("#profilePhone", s.phone || "—");
  setShellText("#profilePlace", s.address || "—");
  setShellText("#profileOwner", s.owner ? "মালিক: " + s.owner : "ব্যবসার মালিক");
  for (const id of ["brandLogo", "profileLogo", "mobileAuthLogo"]) {
    const img = document.getElementById(id);
    if (img) img.src = logo;
  }
  setShellText("#authBusinessName", s.businessName == null ? "" : String(s.businessName));
  setShellText("#authBusinessTagline", s.tagline || "স মিল ব্যবস্থাপনা");
  document.title = (s.businessName || DEFAULT_NAME) + " — Quillvane";
}

function setLang(next) {
  lang = next;
  $("#bnBtn").classList.toggle("active", next === "bn");
  $("#enBtn").classList.toggle("active", next === "en");
  openPage(current);
}

// Called once at load: the menu, the language buttons, the quick actions
// and the page regions, each with one listener for good.
function bindShellControls() {
  $("#sidebar").addEventListener("click", (event) => {
    const button = event.target.closest("[data-page]");
    if (button) openPage(button.getAttribute("data-page"));
  });
  $("#bnBtn").addEventListener("click", () => setLang("bn"));
  $("#enBtn").addEventListener("click", () => setLang("en"));
  $$("[data-quick]").forEach((el) => {
    el.addEventListener("click", () => runAction(QUICK_ACTIONS, el.getAttribute("data-quick")));
  });
  bindPageClicks();
}

function tickClock() {
  const c = $("#clock");
  if (c) c.textContent = new Date().toLocaleString("bn-BD", { hour: "2-digit", minute: "2-digit", day: "2-digit", month: "short" });
}

let clockTimer = null;
function startClock() {
  if (clockTimer === null) clockTimer = setInterval(tickClock, 1000);
}
