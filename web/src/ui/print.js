// Print documents: each is a page of its own in a window of its own, so it
// carries its style sheet, the mill's letterhead and the call that prints
// it once its pictures have had a moment to load.

import { html, raw } from "../core/format.js";
import { openPrintWindow } from "./dom.js";

// What every print document shares; each adds its own sizes after it.
const PRINT_BASE_STYLE =
  "body{font-family:Arial,'Noto Sans Bengali',sans-serif;color:#111}" +
  ".head{display:flex;align-items:center;border-bottom:2px solid #222}" +
  ".head img{object-fit:contain}";

const PRINT_CALL = raw("<script>setTimeout(function(){window.print()},350)</script>");

// The whole document: `style` is the document's own rules, `body` its markup.
export function printDocument(title, style, body) {
  return html`<!doctype html><html><head><meta charset="utf-8"><title>${title}</title><style>${raw(PRINT_BASE_STYLE)}${raw(
    style
  )}</style></head><body>${body}${PRINT_CALL}</body></html>`;
}

// The mill's logo and name over the lines given (address, phone, ...).
export function letterhead(logo, name, lines) {
  return html`<div class="head"><img src="${logo}" alt=""><div><h2>${name}</h2>${lines}</div></div>`;
}

// Opens the print window and writes the document into it; where the browser
// blocks the window the owner is told and nothing is written.
export function printInWindow(features, doc) {
  const w = openPrintWindow(features);
  if (!w) return;
  w.document.write(String(doc));
  w.document.close();
}
