// Purchases of trees and logs from suppliers: the page and the purchase
// dialog, over the purchase rule of rules/operations.js. A purchase is a
// money record; it moves no stock.

import { state } from "../core/app-state.js";
import { cft, fmtDate, html, money, num, today } from "../core/format.js";
import { NEW_LOG_PURCHASE, applyLogPurchase } from "../rules/operations.js";
import { findById, formValues, isCancelled, nextInvoice } from "../rules/records.js";
import { field, imageField, selectField, thumb, woodField } from "../ui/builders.js";
import { correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { settleRecordPicture } from "../ui/pictures.js";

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

export function renderLogs(c) {
  setActions(html`<button class="primary" id="addLog">+ গাছ/লগ ক্রয়</button>`);
  drawList(c, "logs", state.logs, { card: logCard });
}

export function logForm(id) {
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
    moneyChooser(state, "log", old),
    field("গাড়ি/পরিবহন", "vehicle", l.vehicle),
    imageField("লগ/গাছের ছবি", "imageFile", l.image),
  ].join("");
  modal(old ? "গাছ/লগ ক্রয় সম্পাদনা" : "নতুন গাছ/লগ ক্রয়", body, async (data, books) => {
    const values = formValues(data);
    values.image = await settleRecordPicture(old ? old.image : "", values);
    return applyLogPurchase(books, values, old ? old.id : "");
  }, null, { guide: moneyGuideOf(state, "log", (values) => Math.min(num(values.paid), num(values.cft) * num(values.rate)), old) });
}
