// The page's small helpers: element lookup, the toast and the page actions.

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
