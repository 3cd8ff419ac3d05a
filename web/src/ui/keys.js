// The keyboard of a day of entries: a key opens the page's new-record
// dialog, Ctrl+Enter saves from any field, Escape closes (asking first when
// something was typed), Tab stays inside the open dialog, Enter in a
// narrowing box takes its first match and moves on, and after a save or a
// close the focus goes back to the button that opened the dialog.

import { $, $$ } from "./dom.js";

// Alt+N (N for new; no browser menu takes it) opens the page's
// new-record dialog; the buttons name it in their tooltip (ui/dom.js).
const DISCARD_QUESTION = "লেখা তথ্য সংরক্ষণ হয়নি। তবুও বন্ধ করবেন?";

// What a dialog knows about its own keys: the element that opened it (by
// itself and by id, as a save redraws the page's buttons) and whether
// anything was typed since.
const dialog = { opener: null, openerId: "", openerMark: null, typed: false, close: null };

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const isOpen = () => {
  const m = $("#modal");
  return !!m && !m.classList.contains("hidden");
};

// The page's button that opens a new record: the first primary button of
// the page's actions whose id starts with "add".
function newRecordButton() {
  return $$("#pageActions button.primary[id^=add], #pageActions button[id^=add]").find((b) => !b.disabled) || null;
}

// Called by the dialog as it opens: notes who opened it. A dialog opened
// from within another keeps the first one's opener.
export function noteDialogOpened() {
  const active = document.activeElement;
  const inside = active && active.closest && active.closest("#modal");
  if (!inside || !isOpen()) {
    const opener = active && active !== document.body && !inside ? active : null;
    dialog.opener = opener;
    dialog.openerId = opener && opener.id ? opener.id : "";
    dialog.openerMark = opener ? rowMark(opener) : null;
  }
  dialog.typed = false;
}

export function noteDialogTyped() {
  dialog.typed = true;
}

// A row's button has no id: its action attribute and the record's id find
// it again once the rows are drawn anew.
function rowMark(el) {
  const a = Array.from(el.attributes || []).find((x) => x.name.startsWith("data-"));
  return a ? [a.name, a.value] : null;
}

function markedButton(mark) {
  if (!mark) return null;
  return $$(`[${mark[0]}]`).find((el) => el.getAttribute(mark[0]) === mark[1]) || null;
}

// Called once the dialog is closed: the focus goes back where it came from,
// or to the same button drawn anew, or, when the save took its row away (a
// cheque cleared), to the page's new-record button or its first action.
export function returnFocus() {
  let target = dialog.opener && dialog.opener.isConnected ? dialog.opener : null;
  if (!target && dialog.openerId) target = document.getElementById(dialog.openerId);
  if (!target) target = markedButton(dialog.openerMark);
  if (!target) target = newRecordButton() || $("#pageActions button");
  dialog.opener = null;
  dialog.openerId = "";
  dialog.openerMark = null;
  if (target && typeof target.focus === "function") target.focus({ preventScroll: true });
}

function tabInside(event) {
  const box = $("#modal .modalbox");
  if (!box) return;
  const items = $$(FOCUSABLE, box).filter((el) => !el.hidden && el.offsetParent !== null);
  if (!items.length) return;
  const first = items[0];
  const last = items[items.length - 1];
  const at = document.activeElement;
  if (event.shiftKey && (at === first || !box.contains(at))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (at === last || !box.contains(at))) {
    event.preventDefault();
    first.focus();
  }
}

// Enter in a narrowing box: its list takes the first match, and the focus
// moves to the next field after the list.
function pickFirstMatch(box) {
  const field = box.closest(".field");
  const select = field && $("select", field);
  if (!select) return;
  if (select.options.length) {
    select.selectedIndex = 0;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }
  const items = $$(FOCUSABLE, $("#modalForm")).filter((el) => !el.hidden && el.offsetParent !== null);
  const after = items.filter((el) => select.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING && el !== select);
  if (after.length) {
    after[0].focus();
    // As Tab does: what is typed next replaces the field's value.
    if (typeof after[0].select === "function" && after[0].tagName === "INPUT") after[0].select();
  }
}

function onKey(event) {
  const key = event.key;
  if (isOpen()) {
    const form = $("#modalForm");
    if (key === "Escape") {
      event.preventDefault();
      if (!dialog.typed || confirm(DISCARD_QUESTION)) dialog.close && dialog.close();
    } else if (key === "Tab") {
      tabInside(event);
    } else if (key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      if (form && typeof form.requestSubmit === "function") form.requestSubmit();
    } else if (key === "Enter" && event.target && event.target.hasAttribute && event.target.hasAttribute("data-narrow")) {
      event.preventDefault();
      pickFirstMatch(event.target);
    }
    return;
  }
  if (event.altKey && !event.ctrlKey && !event.metaKey && (event.code === "KeyN" || String(key).toLowerCase() === "n")) {
    const b = newRecordButton();
    if (b) {
      event.preventDefault();
      b.focus();
      b.click();
    }
  }
}

// Bound once at start-up; `close` closes the dialog.
export function bindDialogKeys(close) {
  dialog.close = close;
  document.addEventListener("keydown", onKey, true);
  const form = $("#modalForm");
  if (form) form.addEventListener("input", noteDialogTyped, true);
}
