// Sawing batches: the page, the batch dialog and its save rule. A new batch
// adds its output to the timber stock item it names.

const NEW_BATCH = {
  batch: "",
  date: "",
  wood: "সেগুন",
  inputCft: 0,
  outputCft: 0,
  wasteCft: 0,
  product: "",
  pieces: 0,
  worker: "",
  machine: "ব্যান্ড স",
  note: "",
};

// "BATCH-" and the count of batches plus one, at least three digits; a
// number a batch still carries (after a deletion) is passed over.
function nextBatch(list) {
  const used = new Set(list.map((b) => b.batch));
  let n = list.length + 1;
  while (used.has("BATCH-" + String(n).padStart(3, "0"))) n++;
  return "BATCH-" + String(n).padStart(3, "0");
}

// Only a new batch adds to stock; an edit or a deletion leaves the item as
// the first save left it.
function applyBatch(doc, values, id) {
  refuseNegative(values, ["inputCft", "outputCft", "wasteCft", "pieces"]);
  const old = findById(doc.production, id);
  const output = num(values.outputCft);
  const pieces = num(values.pieces);
  const product = enteredText(values.product);
  if (!old) {
    const item = findRecord(doc.products, (p) => p.name === product);
    if (item) {
      item.cft = roundCft(num(item.cft) + output);
      // Pieces are counts, but the field takes fractions; 0.001 keeps an
      // entered fraction and drops the binary noise of the sum.
      item.pieces = roundCft(num(item.pieces) + pieces);
    }
  }
  const batch = {
    ...(old || NEW_BATCH),
    id: old ? old.id : uid("PR"),
    batch: enteredText(values.batch),
    date: enteredText(values.date),
    wood: enteredText(values.wood),
    inputCft: num(values.inputCft),
    outputCft: output,
    wasteCft: num(values.wasteCft),
    product,
    pieces,
    worker: enteredText(values.worker),
    machine: enteredText(values.machine),
    note: enteredText(values.note),
  };
  placeRecord(doc, "production", batch);
  return batch;
}

function renderProduction(c) {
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

function productionForm(id) {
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
  modal(old ? "চেরাই ব্যাচ সম্পাদনা" : "নতুন চেরাই/উৎপাদন ব্যাচ", body, (data) =>
    applyBatch(state, formValues(data), old ? old.id : "")
  );
}
