// Globals shared by every part of the client script, and the small helpers
// that every page uses. All parts are concatenated into one classic script,
// so these declarations are visible everywhere.

let state = null; // the state document; main.js sets it to seed() at load
let current = "dashboard"; // id of the page shown
let lang = "bn"; // menu language: "bn" or "en"; never stored
let storageMode = "Browser Local Database"; // storage label shown in the footer

// Desktop mode: served by the host on the loopback interface, whatever the port.
const IS_DESKTOP = location.protocol === "http:" && (location.hostname === "127.0.0.1" || location.hostname === "localhost");
const DEFAULT_LOGO = "brand-logo.webp";

const $ = (sel, root = document) => root.querySelector(sel);
const $$ = (sel, root = document) => Array.from(root.querySelectorAll(sel));

const ESC_MAP = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
function esc(v) {
  return String(v == null ? "" : v).replace(/[&<>"']/g, (ch) => ESC_MAP[ch]);
}

// Numbers read from forms and documents: blank, non-numeric and non-finite
// values count as 0, so a stray "1e999" can never become Infinity (which JSON
// would store as null).
function num(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

function money(v) {
  return num(v).toLocaleString("bn-BD") + " ৳";
}
function cft(v) {
  return num(v).toLocaleString("bn-BD", { maximumFractionDigits: 2 }) + " ঘনফুট";
}
function pcs(v) {
  return num(v).toLocaleString("bn-BD") + " পিস";
}

const pad2 = (n) => String(n).padStart(2, "0");

// The mill's calendar day, yyyy-mm-dd, from the local date. The UTC date would
// still be yesterday between local midnight and 6 a.m. in Bangladesh.
function today() {
  const d = new Date();
  return d.getFullYear() + "-" + pad2(d.getMonth() + 1) + "-" + pad2(d.getDate());
}

function uid(prefix) {
  return prefix + "-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 7);
}

// yyyy-mm-dd taken as local midnight (a bare ISO date would parse as UTC and
// show the previous day west of Greenwich). Anything unreadable is shown as is.
// The formatter is made per call so that it follows the zone the dates are
// built in, even if the computer's zone changes while the page is open.
function fmtDate(d) {
  if (d == null || d === "") return "";
  try {
    const DATE_FMT = new Intl.DateTimeFormat("bn-BD", { day: "2-digit", month: "short", year: "numeric" });
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(d));
    if (!m) return DATE_FMT.format(new Date(d));
    const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    // "2026-02-30" would roll over into March: show such a text unchanged.
    if (date.getMonth() !== Number(m[2]) - 1 || date.getDate() !== Number(m[3])) return d;
    return DATE_FMT.format(date);
  } catch (e) {
    return d;
  }
}

function sum(list, fn) {
  return (Array.isArray(list) ? list : []).reduce((t, x) => t + num(fn(x)), 0);
}

// Document number: prefix, local year and the record count plus 101. After a
// deletion the count can point at a number still in use; that number is
// skipped so two documents never share one.
function nextInvoice(prefix, list) {
  const rows = Array.isArray(list) ? list : [];
  const year = new Date().getFullYear();
  const used = new Set(rows.map((r) => (r && typeof r === "object" ? r.invoice : undefined)));
  let n = rows.length + 101;
  while (used.has(prefix + "-" + year + "-" + n)) n++;
  return prefix + "-" + year + "-" + n;
}

// The low-stock rule: an item is low when its volume is at or below the
// threshold. An item without a volume is not flagged.
function isLowStock(item, threshold) {
  const v = item ? item.cft : undefined;
  if (v === undefined || v === null || v === "") return false;
  const n = Number(v);
  return !Number.isNaN(n) && n <= num(threshold);
}

let toastTimer = null;
function toast(message, error = false) {
  const t = $("#toast");
  if (!t) return;
  t.textContent = message;
  t.className = error ? "toast err" : "toast";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.add("hidden"), 2600);
}

function setActions(html = "") {
  const a = $("#pageActions");
  if (a) a.innerHTML = html;
}
