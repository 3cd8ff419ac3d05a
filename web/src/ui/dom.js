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

export function setActions(markup = "") {
  const a = $("#pageActions");
  if (a) a.innerHTML = String(markup);
}

// Resolves once the browser has drawn what the page holds now.
export function nextFrame() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}
