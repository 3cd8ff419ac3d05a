// The page shell: the menu and page switching, the language buttons, quick
// actions and clock, and the pieces that fill the brand bar and the status
// panels from the state document.

import { IS_DESKTOP, current, setCurrentPage, setLanguage, state, storageMode } from "../core/app-state.js";
import { DEFAULT_NAME } from "../core/document.js";
import { cft, html, money, pcs } from "../core/format.js";
import { dashboardFigures } from "../rules/dashboard.js";
import { $, $$, DEFAULT_LOGO, setActions, toast } from "./dom.js";
import { forgetActiveList } from "./lists.js";
import { menuLabel, menuPages, pageById, quickActions, shownPage } from "./page-table.js";

export function runAction(table, name) {
  if (Object.prototype.hasOwnProperty.call(table, name)) table[name]();
}

export function renderNav() {
  // A page outside the menu lights the menu page it was opened from.
  const shown = pageById(current);
  const active = shown && shown.parent ? shown.parent() : current;
  $("#sidebar").innerHTML = String(
    html`${menuPages.map(
      (p) => html`<button class="navbtn${p.id === active ? " active" : ""}" data-page="${p.id}"><span>${p.icon}</span><span>${menuLabel(p.id)}</span></button>`
    )}<div class="side-note"><b>🔒 Local Data Only</b><br>ব্যবসার হিসাব, ছবি ও লেনদেন আপনার ডিভাইসেই থাকবে।</div>`
  );
}

export function openPage(page) {
  setCurrentPage(page);
  renderNav();
  const title = menuLabel(page);
  $("#pageTitle").textContent = title;
  const name = (state && state.settings && state.settings.businessName) || DEFAULT_NAME;
  $("#windowTitle").textContent = name + " — " + title;
  renderPage();
}

// On a phone the menu stands as a grid above the content: a tap brings
// the page's head into view, so the tap visibly opens the page.
function showPageHead() {
  if (typeof window.matchMedia !== "function" || !window.matchMedia("(max-width: 720px)").matches) return;
  const head = $(".pagehead");
  if (head && typeof head.scrollIntoView === "function") head.scrollIntoView({ block: "start" });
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

export function renderPage() {
  updateStatusUI();
  drawPage();
}

// The page alone, without the status panels: after a save, whose write has
// just brought the panels up to date.
export function drawPage() {
  // A list left behind no longer answers its controls.
  forgetActiveList();
  setActions();
  pageRenderer(current)($("#content"));
}

export function resolvedLogo() {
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
export function stat(label, value, sub, color = "var(--purple)", act = "") {
  return html`<div class="card stat${act ? " link" : ""}"${act ? html` data-act="${act}" role="button" tabindex="0"` : ""}><div class="label">${label}</div><div class="value">${value}</div><div class="sub">${sub}</div><div class="bar"><i style="width:78%;background:${color}"></i></div></div>`;
}

export function updateStatusUI() {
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

export function applySettings() {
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

export function setLang(next) {
  setLanguage(next);
  $("#bnBtn").classList.toggle("active", next === "bn");
  $("#enBtn").classList.toggle("active", next === "en");
  openPage(current);
}

// Called once at load: the menu, the language buttons, the quick actions
// and the page regions, each with one listener for good.
export function bindShellControls() {
  $("#sidebar").addEventListener("click", (event) => {
    const button = event.target.closest("[data-page]");
    if (button) {
      openPage(button.getAttribute("data-page"));
      showPageHead();
    }
  });
  $("#bnBtn").addEventListener("click", () => setLang("bn"));
  $("#enBtn").addEventListener("click", () => setLang("en"));
  $$("[data-quick]").forEach((el) => {
    el.addEventListener("click", () => runAction(quickActions, el.getAttribute("data-quick")));
  });
  bindPageClicks();
}

function tickClock() {
  const c = $("#clock");
  if (c) c.textContent = new Date().toLocaleString("bn-BD", { hour: "2-digit", minute: "2-digit", day: "2-digit", month: "short" });
}

let clockTimer = null;

export function startClock() {
  if (clockTimer === null) clockTimer = setInterval(tickClock, 1000);
}

// Shell and page follow the stored settings; a fault while redrawing must
// not be taken for a failed save, which is already on disk.
export function showSavedSettings(message) {
  try {
    applySettings();
    renderPage();
  } catch (err) {
    console.error(err);
  }
  toast(message);
}
