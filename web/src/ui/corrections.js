// The buttons that put entries right (বাতিল, edit, delete) and their
// questions, over the cancellation rule.

import { state } from "../core/app-state.js";
import { html, today } from "../core/format.js";
import { commitChange } from "../platform/store.js";
import { CANCEL_ALREADY, CORRECTIONS, cancelRecord } from "../rules/corrections.js";
import { isCancelled } from "../rules/records.js";
import { refuseDrawnLot } from "../rules/yard.js";
import { rowButton, tag } from "./builders.js";
import { del, errorText, redrawAfterSave } from "./dialogs.js";
import { toast } from "./dom.js";
import { renderPage } from "./shell.js";

// Cancellations under way, so a second press cannot start another.
export const cancelling = new Set();

export async function cancelEntry(key, id) {
  const kind = CORRECTIONS[key];
  const mark = key + "\u0000" + id;
  if (!kind || cancelling.has(mark)) return;
  const record = state[key].find((r) => r && r.id === id);
  if (!record) return;
  // The reason a cancellation is refused is told before the question.
  try {
    if (isCancelled(record)) throw new Error(CANCEL_ALREADY);
    kind.targets(state, record);
  } catch (err) {
    toast(errorText(err, "বাতিল করা যায়নি"), true);
    return;
  }
  if (!confirm("এই এন্ট্রি বাতিল করবেন?\n" + kind.label(record) + "\n" + kind.effect + "\nএন্ট্রিটি তালিকায় \u201Cবাতিল\u201D চিহ্ন নিয়ে থাকবে।")) return;
  cancelling.add(mark);
  try {
    await commitChange((books) => {
      cancelRecord(books, key, id, today());
    });
  } catch (err) {
    renderPage();
    toast(errorText(err, "বাতিল করা যায়নি"), true);
    return;
  } finally {
    cancelling.delete(mark);
  }
  redrawAfterSave();
  toast("বাতিল করা হয়েছে");
}

// Deleting one of these records: the question names it and says that its
// stock and dues stay, and that "বাতিল" is the way to put them right.
export function deleteEntry(key, id) {
  const kind = CORRECTIONS[key];
  const record = state[key].find((r) => r && r.id === id);
  if (!kind || !record) return del(key, id);
  // A lot that standing batches drew from would leave their draws naming nothing.
  if (key === "logs") {
    try {
      refuseDrawnLot(state, record, "মুছে ফেলা");
    } catch (err) {
      toast(errorText(err, "মুছে ফেলা যায়নি"), true);
      return undefined;
    }
  }
  const rest = isCancelled(record) ? "" : "\nস্টক ও বাকি যেমন আছে তেমনই থাকবে; সেগুলো ঠিক করতে মুছবেন না, \u201Cবাতিল\u201D চাপুন।";
  return del(key, id, "এই তথ্য মুছবেন?\n" + kind.label(record) + rest);
}

// The buttons of a correctable record: `lead` (markup put first, such as the
// print button), edit (when it has an edit attribute), cancel and delete; a
// cancelled record shows the mark and delete alone. They wrap onto two lines
// rather than widen their table.
export function correctionButtons(record, attrs) {
  const del = attrs.del ? html` ${rowButton("danger", attrs.del, record.id, "মুছুন")}` : "";
  if (isCancelled(record)) return html`<span class="rowactions">${tag("বাতিল", "warn cancel-mark")}${del}</span>`;
  return html`<span class="rowactions">${attrs.lead ? html`${attrs.lead} ` : ""}${attrs.edit ? html`${rowButton("secondary", attrs.edit, record.id, "সম্পাদনা")} ` : ""}${rowButton(
    "secondary",
    attrs.cancel,
    record.id,
    "বাতিল"
  )}${del}</span>`;
}

// A table row's class: struck through when the record is cancelled.
export function cancelledRowClass(record) {
  return isCancelled(record) ? "cancelled" : "";
}
