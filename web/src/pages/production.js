// Sawing batches: the page and the batch dialog, over the batch rule of
// rules/operations.js. A new batch adds its output to the timber stock item
// it names, and takes its logs from the lots of the yard it names.

import { state } from "../core/app-state.js";
import { bnDigits, cft, fmtDate, html, num, pcs, raw, today } from "../core/format.js";
import { NEW_BATCH, applyBatch, nextBatch } from "../rules/operations.js";
import { findById, formValues } from "../rules/records.js";
import { field, selectField, woodField } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { $, $$, setActions } from "../ui/dom.js";
import { defaultDrawCft, drawsOf, lotsToDraw } from "../rules/yard.js";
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
    field("ইনপুট লগ (ঘনফুট)", "inputCft", b.inputCft, "number", "", { id: "batchInput" }),
    String(html`<fieldset class="full draw-box" id="drawBox"><legend>কোন লট থেকে (পুরনো আগে)</legend><div id="drawLots">${drawRows(b.wood, old)}</div><input type="hidden" name="draws" id="drawsValue" value=""></fieldset>`),
    field("আউটপুট কাঠ (ঘনফুট)", "outputCft", b.outputCft, "number"),
    field("বর্জ্য/করাত (ঘনফুট)", "wasteCft", b.wasteCft, "number"),
    selectField("উৎপাদিত কাঠ", "product", state.products.map((p) => p.name), b.product),
    field("উৎপাদিত পিস", "pieces", b.pieces, "number"),
    field("শ্রমিক/দল", "worker", b.worker),
    field("মেশিন", "machine", b.machine),
    field("নোট", "note", b.note, "text", "full"),
  ].join("");
  let wood = b.wood;
  modal(
    old ? "চেরাই ব্যাচ সম্পাদনা" : "নতুন চেরাই/উৎপাদন ব্যাচ",
    body,
    (data, books) => applyBatch(books, formValues(data), old ? old.id : ""),
    (e) => {
      const t = e.target;
      if (t && t.name === "wood" && t.value !== wood) {
        wood = t.value;
        $("#drawLots").innerHTML = String(drawRows(wood, old));
      }
      if (t && t.dataset && t.dataset.drawLogs !== undefined) fillDrawCft(t);
      if (t && t.dataset && t.dataset.drawCft !== undefined) t.dataset.typed = "1";
      collectDraws();
    }
  );
  $("#drawBox").addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || e.ctrlKey || e.metaKey || !e.target.matches("input")) return;
    // Enter walks the lots' boxes, then leaves them for the output.
    e.preventDefault();
    const boxes = $$("#drawBox input:not([type=hidden])");
    const next = boxes[boxes.indexOf(e.target) + 1] || $('#modalForm [name="outputCft"]');
    next.focus();
    if (typeof next.select === "function") next.select();
  });
  collectDraws();
}

// The lots of the wood with logs waiting, oldest first, each with boxes
// for the logs and cft this batch takes; an edited batch's own draws are
// given back to their lots and shown in the boxes.
function drawRows(wood, old) {
  const mine = new Map(drawsOf(old).map((d) => [d.lot, d]));
  const lots = lotsToDraw(state, wood, old ? old.id : "");
  for (const l of lotsToDraw(state, "", old ? old.id : "")) if (mine.has(l.id) && !lots.includes(l)) lots.push(l);
  if (!lots.length) return html`<p class="small">এই কাঠের কোনো লগ ইয়ার্ডে অপেক্ষায় নেই; ইনপুট ঘনফুট হাতে লিখুন।</p>`;
  return html`<div class="tablewrap draw-wrap"><table class="draw-table"><thead><tr><th scope="col">লট</th><th scope="col">সাপ্লায়ার</th><th scope="col" class="num">দিন</th><th scope="col" class="num">অপেক্ষায়</th><th scope="col">লগ</th><th scope="col">ঘনফুট</th></tr></thead><tbody>${lots.map((l) => {
    const d = mine.get(l.id);
    return html`<tr data-lot="${l.id}" data-left-logs="${l.waitingLogs}" data-left-cft="${l.waitingCft}" data-all-logs="${l.logs}"><td><b>${l.invoice}</b></td><td>${l.supplier}</td><td class="num">${bnDigits(l.age)}</td><td class="num">${bnDigits(l.waitingLogs)} লগ • ${cft(l.waitingCft)}</td><td><input type="number" min="0" step="1" data-draw-logs aria-label="${l.invoice}: কত লগ" value="${d ? d.logs : ""}"></td><td><input type="number" min="0" step="any" data-draw-cft aria-label="${l.invoice}: কত ঘনফুট" value="${d ? d.cft : ""}"${d ? raw(' data-typed="1"') : ""}></td></tr>`;
  })}</tbody></table></div>`;
}

function fillDrawCft(input) {
  const tr = input.closest("tr");
  const box = $("[data-draw-cft]", tr);
  const lot = { logs: num(tr.dataset.allLogs), waitingLogs: num(tr.dataset.leftLogs), waitingCft: num(tr.dataset.leftCft) };
  box.value = input.value === "" ? "" : String(defaultDrawCft(lot, input.value));
  delete box.dataset.typed;
}

// The draws as the save reads them; with any, the input is their sum.
function collectDraws() {
  const draws = $$("#drawLots tr[data-lot]")
    .map((tr) => ({ lot: tr.dataset.lot, logs: $("[data-draw-logs]", tr).value, cft: $("[data-draw-cft]", tr).value }))
    .filter((d) => d.logs !== "" || d.cft !== "");
  $("#drawsValue").value = draws.length ? JSON.stringify(draws) : "";
  const input = $("#batchInput");
  input.readOnly = draws.length > 0;
  if (draws.length) input.value = String(Math.round(draws.reduce((t, d) => t + num(d.cft), 0) * 100) / 100);
}
