// Sawing batches: the page and the batch dialog, over the batch rule of
// rules/operations.js. A new batch adds its output to the timber stock item
// it names.

import { state } from "../core/app-state.js";
import { cft, fmtDate, html, num, pcs, today } from "../core/format.js";
import { NEW_BATCH, applyBatch, nextBatch } from "../rules/operations.js";
import { findById, formValues } from "../rules/records.js";
import { itemSize, sizeCft } from "../rules/sizes.js";
import { field, selectField, woodField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";

export function renderProduction(c) {
  setActions(html`<button class="primary" id="addProd">+ নতুন চেরাই ব্যাচ</button>`);
  drawList(c, "production", state.production, {
    columns: [
      ["ব্যাচ", (b) => html`<b>${b.batch}</b>`],
      ["তারিখ", (b) => fmtDate(b.date)],
      ["কাঠ", (b) => b.wood],
      ["ইনপুট", (b) => cft(b.inputCft), "num"],
      ["আউটপুট", (b) => cft(b.outputCft), "num"],
      ["বর্জ্য/করাত", (b) => cft(b.wasteCft), "num"],
      ["পণ্য", (b) => b.product, "wrap"],
      ["পিস", (b) => pcs(b.pieces), "num"],
      ["শ্রমিক", (b) => b.worker, "wrap"],
      ["অ্যাকশন", (b) => correctionButtons(b, { edit: "data-edit-pr", cancel: "data-cancel-pr", del: "data-del-pr" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

export function productionForm(id) {
  const old = findById(state.production, id);
  const b = old || {
    ...NEW_BATCH,
    batch: nextBatch(state.production),
    date: today(),
    product: state.products.length ? state.products[0].name : "",
  };
  // Joined as text: the field builders return ready markup.
  const body = [
    field("ব্যাচ নম্বর", "batch", b.batch),
    field("তারিখ", "date", b.date, "date"),
    woodField(b.wood),
    field("ইনপুট লগ (ঘনফুট)", "inputCft", b.inputCft, "number"),
    field("আউটপুট কাঠ (ঘনফুট)", "outputCft", b.outputCft, "number"),
    field("বর্জ্য/করাত (ঘনফুট)", "wasteCft", b.wasteCft, "number"),
    selectField("উৎপাদিত কাঠ", "product", state.products.map((p) => p.name), b.product),
    field("উৎপাদিত পিস", "pieces", b.pieces, "number"),
    field("শ্রমিক/দল", "worker", b.worker),
    field("মেশিন", "machine", b.machine),
    field("নোট", "note", b.note, "text", "full"),
  ].join("");
  // Pieces of a sized item bring their cft, until the owner types the output.
  let outputTyped = !!old;
  const followSize = (event) => {
    const form = event.target.form;
    if (event.target.name === "outputCft") outputTyped = true;
    if (outputTyped || !form || !["pieces", "product"].includes(event.target.name)) return;
    const item = state.products.find((p) => p && p.name === form.elements.product.value);
    const size = itemSize(item);
    if (size) form.elements.outputCft.value = String(sizeCft(size, num(form.elements.pieces.value)));
  };
  modal(old ? "চেরাই ব্যাচ সম্পাদনা" : "নতুন চেরাই/উৎপাদন ব্যাচ", body, (data, books) => applyBatch(books, formValues(data), old ? old.id : ""), followSize);
}
