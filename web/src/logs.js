// Purchases of trees and logs from suppliers: the page, the purchase dialog
// and its save rule. A purchase is a money record; it moves no stock.

const NEW_LOG_PURCHASE = {
  invoice: "",
  date: "",
  supplier: "",
  wood: "সেগুন",
  source: "",
  logs: 0,
  cft: 0,
  rate: 0,
  total: 0,
  paid: 0,
  due: 0,
  vehicle: "",
  image: "",
};

// Only a new purchase charges its supplier; an edit recomputes the purchase's
// own figures and leaves every supplier as it is. `values.image` is the
// settled picture (see settleRecordPicture).
function applyLogPurchase(doc, values, id) {
  refuseNegative(values, ["logs", "cft", "rate", "paid"]);
  const old = findById(doc.logs, id);
  const base = old || NEW_LOG_PURCHASE;
  const volume = num(values.cft);
  const rate = num(values.rate);
  const total = roundMoney(volume * rate);
  const paid = Math.min(total, num(values.paid));
  const due = roundMoney(total - paid);
  const supplier = enteredText(values.supplier);
  if (!old) {
    const party = findRecord(doc.suppliers, (s) => s.name === supplier);
    if (party) {
      party.totalPurchase = roundMoney(num(party.totalPurchase) + total);
      party.due = roundMoney(num(party.due) + due);
    }
  }
  const purchase = {
    ...base,
    id: old ? old.id : uid("L"),
    invoice: enteredText(values.invoice),
    date: enteredText(values.date),
    supplier,
    wood: enteredText(values.wood),
    source: enteredText(values.source),
    logs: num(values.logs),
    cft: volume,
    rate,
    total,
    paid,
    due,
    vehicle: enteredText(values.vehicle),
    image: values.image === undefined ? enteredText(base.image) : enteredText(values.image),
  };
  placeRecord(doc, "logs", purchase);
  return purchase;
}

function logCard(l) {
  return html`<div class="stock-card${isCancelled(l) ? " cancelled" : ""}">
<div class="product-media">${thumb(l)}<span class="product-code">${l.invoice}</span></div>
<b>${l.wood} কাঠের লগ</b>
<div class="small">${fmtDate(l.date)} • ${l.supplier}</div>
<div class="big">${cft(l.cft)}</div>
<div class="small">${l.logs} লগ • ${money(l.rate)}/ঘনফুট • মোট ${money(l.total)}</div>
<div class="small" style="color:var(--gold)">বাকি ${money(l.due)} • ${l.vehicle}</div>
<div class="actionrow" style="margin-top:8px">${correctionButtons(l, { edit: "data-edit-log", cancel: "data-cancel-log", del: "data-del-log" })}</div>
</div>`;
}

function renderLogs(c) {
  setActions(html`<button class="primary" id="addLog">+ গাছ/লগ ক্রয়</button>`);
  drawList(c, "logs", state.logs, { card: logCard });
}

function logForm(id) {
  const old = findById(state.logs, id);
  const l = old || {
    ...NEW_LOG_PURCHASE,
    invoice: nextInvoice("LOG", state.logs),
    date: today(),
    supplier: state.suppliers.length ? state.suppliers[0].name : "",
  };
  // Joined as text: the field builders return ready markup.
  const body = [
    field("চালান/লট", "invoice", l.invoice),
    field("তারিখ", "date", l.date, "date"),
    selectField("সাপ্লায়ার", "supplier", state.suppliers.map((s) => s.name), l.supplier),
    woodField(l.wood),
    field("উৎস/এলাকা", "source", l.source),
    field("লগ সংখ্যা", "logs", l.logs, "number"),
    field("মোট ঘনফুট", "cft", l.cft, "number"),
    field("দর/ঘনফুট", "rate", l.rate, "number"),
    field("পরিশোধ", "paid", l.paid, "number"),
    field("গাড়ি/পরিবহন", "vehicle", l.vehicle),
    imageField("লগ/গাছের ছবি", "imageFile", l.image),
  ].join("");
  modal(old ? "গাছ/লগ ক্রয় সম্পাদনা" : "নতুন গাছ/লগ ক্রয়", body, async (data) => {
    const values = formValues(data);
    values.image = await settleRecordPicture(old ? old.image : "", values);
    return applyLogPurchase(state, values, old ? old.id : "");
  });
}
