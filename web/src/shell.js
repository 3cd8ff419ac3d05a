// The page shell: the menu and page switching, the language buttons, quick
// actions and clock, and the pieces that fill the brand bar and the status
// panels from the state document.

const DEFAULT_NAME = "স মিল ম্যানেজমেন্ট";

// Page id, icon, Bengali label, in menu order.
const MENUS = [
  ["dashboard", "\u2302", "ড্যাশবোর্ড"],
  ["yards", "\u25A6", "ইয়ার্ড ও গুদাম"],
  ["logs", "\u{1F333}", "গাছ/লগ ক্রয়"],
  ["production", "\u2699", "চেরাই ও উৎপাদন"],
  ["products", "\u{1FAB5}", "প্রস্তুত কাঠ স্টক"],
  ["sales", "\u09F3", "বিক্রয় হিসাব"],
  ["customers", "\u2659", "গ্রাহক/ক্রেতা"],
  ["suppliers", "\u265F", "গাছ/লগ সাপ্লায়ার"],
  ["payments", "\u2713", "বাকি আদায়/পরিশোধ"],
  ["workers", "\u265C", "শ্রমিক ও মজুরি"],
  ["expenses", "\u25A5", "খরচ হিসাব"],
  ["reports", "\u25EB", "রিপোর্ট"],
  ["settings", "\u2699", "সেটিংস"],
];

const EN = {
  dashboard: "Dashboard",
  yards: "Yards & Stores",
  logs: "Log Purchases",
  production: "Sawing & Production",
  products: "Timber Stock",
  sales: "Sales",
  customers: "Customers",
  suppliers: "Suppliers",
  payments: "Payments",
  workers: "Workers & Wages",
  expenses: "Expenses",
  reports: "Reports",
  settings: "Settings",
};

// Renderer of each page. The business pages, reports and settings come from
// later parts of the script; each is looked up when a page is drawn, so a
// page whose renderer is not part of the build shows the dashboard.
const PAGE_RENDERERS = {
  dashboard: () => renderDashboard,
  yards: () => (typeof renderYards === "function" ? renderYards : null),
  logs: () => (typeof renderLogs === "function" ? renderLogs : null),
  production: () => (typeof renderProduction === "function" ? renderProduction : null),
  products: () => (typeof renderProducts === "function" ? renderProducts : null),
  sales: () => (typeof renderSales === "function" ? renderSales : null),
  customers: () => (typeof renderCustomers === "function" ? renderCustomers : null),
  suppliers: () => (typeof renderSuppliers === "function" ? renderSuppliers : null),
  payments: () => (typeof renderPayments === "function" ? renderPayments : null),
  workers: () => (typeof renderWorkers === "function" ? renderWorkers : null),
  expenses: () => (typeof renderExpenses === "function" ? renderExpenses : null),
  reports: () => (typeof renderReports === "function" ? renderReports : null),
  settings: () => (typeof renderSettings === "function" ? renderSettings : null),
};

function menuLabel(page) {
  if (lang === "en") return Object.prototype.hasOwnProperty.call(EN, page) ? EN[page] : page;
  const row = MENUS.find((m) => m[0] === page);
  return row ? row[2] : page;
}

function renderNav() {
  const side = $("#sidebar");
  side.innerHTML =
    MENUS.map(
      ([id, icon]) =>
        `<button class="navbtn${id === current ? " active" : ""}" data-page="${esc(id)}"><span>${icon}</span><span>${esc(menuLabel(id))}</span></button>`
    ).join("") +
    `<div class="side-note"><b>🔒 Local Data Only</b><br>ব্যবসার হিসাব, ছবি ও লেনদেন আপনার ডিভাইসেই থাকবে।</div>`;
  $$("[data-page]").forEach((el) => {
    el.onclick = () => openPage(el.getAttribute("data-page"));
  });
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

// The renderer for a page id; unknown ids and pages whose renderer is not
// part of this build draw the dashboard.
function pageRenderer(page) {
  const lookup = Object.prototype.hasOwnProperty.call(PAGE_RENDERERS, page) ? PAGE_RENDERERS[page] : null;
  return (lookup && lookup()) || renderDashboard;
}

function renderPage() {
  updateStatusUI();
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

function stat(label, value, sub, color = "var(--purple)") {
  return `<div class="card stat"><div class="label">${label}</div><div class="value">${value}</div><div class="sub">${sub}</div><div class="bar"><i style="width:78%;background:${esc(color)}"></i></div></div>`;
}

function updateStatusUI() {
  const d = today();
  const products = state.products;
  const volume = sum(products, (p) => p.cft);
  const pieces = sum(products, (p) => p.pieces);
  const todaySales = sum(state.sales.filter((s) => s.date === d), (s) => s.total);
  const allSales = sum(state.sales, (s) => s.total);
  const expenses = sum(state.expenses, (e) => e.amount);
  const due = sum(state.customers, (c) => c.due);

  $("#footerState").textContent = String(storageMode).toUpperCase() + " • " + pcs(pieces) + " • " + cft(volume);

  const row = (label, value, color) =>
    `<div><span class="muted">${label}</span><b${color ? ` style="color:${color}"` : ""}>${value}</b></div>`;
  $("#rightSummary").innerHTML =
    row("আজকের বিক্রয়", money(todaySales), "var(--gold)") +
    row("মোট বিক্রয়", money(allSales), "") +
    row("মোট খরচ", money(expenses), "var(--red)") +
    row("গ্রাহকের বাকি", money(due), "#bef264");

  $("#storageNote").innerHTML =
    "<b>ডেটা স্টোরেজ</b><br>" +
    (IS_DESKTOP ? "Windows App: সব ব্যবসার ডেটা এই PC-র Local AppData-তে।" : "Web/PWA: সব ব্যবসার ডেটা এই ব্রাউজারের IndexedDB-তে।") +
    "<br><br><b>সার্ভারে ব্যবসার ডেটা: NONE</b>";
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

// Called once at load: the language buttons and the quick actions. The sale
// and purchase dialogs belong to later parts of the script and are opened
// only when present.
function bindShellControls() {
  $("#bnBtn").addEventListener("click", () => setLang("bn"));
  $("#enBtn").addEventListener("click", () => setLang("en"));
  $$("[data-quick]").forEach((el) => {
    el.addEventListener("click", () => {
      const what = el.getAttribute("data-quick");
      if (what === "sale" && typeof saleForm === "function") saleForm();
      else if (what === "purchase" && typeof logForm === "function") logForm();
      else if (what === "report") openPage("reports");
    });
  });
}

function tickClock() {
  const c = $("#clock");
  if (c) c.textContent = new Date().toLocaleString("bn-BD", { hour: "2-digit", minute: "2-digit", day: "2-digit", month: "short" });
}

let clockTimer = null;
function startClock() {
  if (clockTimer === null) clockTimer = setInterval(tickClock, 1000);
}
