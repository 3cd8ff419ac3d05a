// The page's small helpers: element lookup, the toast and the page actions.

import { fmtDate } from "../core/format.js";

export const DEFAULT_LOGO = "brand-logo.webp";

export const $ = (sel, root = document) => root.querySelector(sel);

export const $$ = (sel, root = document) => Array.from(root.querySelectorAll(sel));

let toastTimer = null;

export function toast(message, error = false) {
  const t = $("#toast");
  if (!t) return;
  t.textContent = message;
  t.className = error ? "toast err" : "toast";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.add("hidden"), 2600);
}

// A page's new-record button (id "add…") names its key in its tooltip.
export function setActions(markup = "") {
  const a = $("#pageActions");
  if (!a) return;
  a.innerHTML = String(markup);
  for (const b of $$("button[id^=add]", a)) {
    if (!b.title) b.title = "নতুন এন্ট্রি (Alt+N)";
    b.setAttribute("aria-keyshortcuts", "Alt+N");
  }
}

// Resolves once the browser has drawn what the page holds now.
export function nextFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

// A window of the page's own (a print, a WhatsApp message); null, with the
// owner told why, when the browser blocks pop-ups.
export function openWindow(url, features, blocked = "উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন") {
  const w = window.open(url, "_blank", features);
  if (!w) toast(blocked, true);
  return w;
}

// A print window: its blocked message names the print.
export function openPrintWindow(features) {
  return openWindow("", features, "প্রিন্ট উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন");
}

// Every date box's Bengali day beside it (builders' dateEcho) follows what
// is chosen, wherever the box is: one listener for the whole page.
export function followDateEchoes(root = document) {
  const follow = (event) => {
    const box = event.target;
    if (!box || box.type !== "date" || !box.id) return;
    const echo = root.getElementById ? root.getElementById(box.id + "-bn") : null;
    if (echo) echo.textContent = String(fmtDate(box.value));
  };
  root.addEventListener("input", follow, true);
  root.addEventListener("change", follow, true);
}
