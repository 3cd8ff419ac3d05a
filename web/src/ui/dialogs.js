// The one form dialog of the shell: opening it, the save cycle (the change
// through commitChange, the redraw after it, a refusal kept in the dialog),
// closing it, and the deletion every page shares (del).

import { html, raw } from "../core/format.js";
import { commitChange } from "../platform/store.js";
import { formValues } from "../rules/records.js";
import { $, $$, toast } from "./dom.js";
import { bindDialogKeys, noteDialogOpened, returnFocus } from "./keys.js";
import { bindImagePreview } from "./pictures.js";
import { drawPage, renderPage } from "./shell.js";

// After a change is stored, a fault while drawing must not read as a failed
// save: the owner would enter the sale again. It is logged instead.
export function redrawAfterSave() {
  try {
    drawPage();
  } catch (err) {
    console.error(err);
  }
}

export function errorText(err, fallback) {
  const m = err && err.message ? String(err.message).trim() : "";
  return m || fallback;
}

// Each opened dialog gets a number, so a save that finishes after the user
// has closed its dialog and opened another does not close the new one.
let dialogSerial = 0;

// The focus goes back to what opened the dialog; after a save, only once
// the page is drawn anew (`refocus` false until then).
export function closeModal(refocus = true) {
  $("#modal").classList.add("hidden");
  if (refocus) returnFocus();
}

// The first entry of the dialog: where the owner starts typing.
const FIRST_FIELD = "#modalBody input:not([type=hidden]):not([type=file]):not([type=checkbox]), #modalBody select, #modalBody textarea";

// `onSave(data, books)` gets the form's entries and the recording view of
// the books, which it changes through. `onInput(event)`, when given, hears every input and change inside the
// form, for dialogs whose fields follow one another (the sale dialog).
// `options.guide(values)`, for a dialog that moves money, gives { where,
// warning }: where the money goes when it is not the drawer, and a warning
// when the save would take an account below zero. Both show in a line of
// the dialog as the entries change; `where` is also said when it is saved.
export function modal(title, body, onSave, onInput = null, options = {}) {
  const serial = ++dialogSerial;
  noteDialogOpened();
  const form = $("#modalForm");
  const guide = options && options.guide;
  $("#modalTitle").textContent = title;
  $("#modalBody").innerHTML = String(html`<div class="formgrid">${raw(body)}${guide ? raw('<div class="notice full money-guide" id="moneyGuide" aria-live="polite" hidden></div>') : ""}</div>`);
  $("#modal").classList.remove("hidden");
  bindImagePreview($("#modal"));
  const showGuide = () => {
    const line = $("#moneyGuide");
    if (!guide || !line) return;
    let g = { where: "", warning: "" };
    try {
      g = guide(formValues(new FormData(form)));
    } catch (err) {
      // A guide that cannot read half-typed entries says nothing.
    }
    line.innerHTML = String(html`${g.warning ? html`<strong class="sale-due-warning money-warning">${g.warning}</strong>` : ""}${g.where ? html`<span class="money-where">${g.where}</span>` : ""}`);
    line.hidden = !g.warning && !g.where;
  };
  const heard = (event) => {
    if (onInput) onInput(event);
    showGuide();
  };
  form.oninput = heard;
  form.onchange = heard;
  showGuide();
  form.onkeydown = null;
  // A dialog opens at its top, whatever the one before was scrolled to.
  for (const el of [$("#modal"), $("#modal .modalbox")]) if (el) el.scrollTop = 0;
  const first = $(FIRST_FIELD);
  if (first) first.focus({ preventScroll: true });
  let saving = false;
  form.onsubmit = async (e) => {
    e.preventDefault();
    // One save at a time: a second press while the first is still writing
    // would apply the same change (a sale, a payment) twice.
    if (saving) return;
    saving = true;
    const buttons = $$('button[type="submit"], input[type="submit"]', form);
    buttons.forEach((b) => (b.disabled = true));
    try {
      const data = new FormData(form);
      let where = "";
      try {
        if (guide) where = guide(formValues(data)).where;
      } catch (err) {
        where = "";
      }
      try {
        await commitChange((books) => onSave(data, books));
      } catch (err) {
        // The document is as it was before the save; the entries stay.
        toast(errorText(err, "সংরক্ষণ হয়নি"), true);
        return;
      }
      const closing = serial === dialogSerial;
      if (closing) closeModal(false);
      redrawAfterSave();
      if (closing) returnFocus();
      toast(where ? "সংরক্ষণ হয়েছে" + " — " + where : "সংরক্ষণ হয়েছে");
    } finally {
      saving = false;
      buttons.forEach((b) => (b.disabled = false));
    }
  };
}

export function bindDialogButtons() {
  const close = $("#modalClose");
  const cancel = $("#modalCancel");
  if (close) close.addEventListener("click", () => closeModal());
  if (cancel) cancel.addEventListener("click", () => closeModal());
  bindDialogKeys(() => closeModal());
}

// Deletions under way, by collection and id, so a second press on the same
// delete button cannot start another one.
export const deleting = new Set();

export async function del(key, id, question = "এই তথ্য মুছবেন?") {
  const mark = key + "\u0000" + id;
  if (deleting.has(mark)) return;
  if (!confirm(question)) return;
  deleting.add(mark);
  try {
    await commitChange((books) => {
      // Taken out where it stands, so the change is that one record.
      const list = books[key];
      for (let i = list.length - 1; i >= 0; i--) if (list[i] && list[i].id === id) list.splice(i, 1);
    });
  } catch (err) {
    // The record is back in the document; show it again with the reason.
    renderPage();
    toast(errorText(err, "মুছে ফেলা যায়নি"), true);
    return;
  } finally {
    deleting.delete(mark);
  }
  redrawAfterSave();
  toast("মুছে ফেলা হয়েছে");
}
