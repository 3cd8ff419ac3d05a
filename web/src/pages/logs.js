// Purchases of trees and logs from suppliers: the page and the purchase
// dialog, over the purchase rule of rules/operations.js. A purchase is a
// money record; it moves no stock.

import { state } from "../core/app-state.js";
import { cft, fmtDate, html, money, num, raw, today } from "../core/format.js";
import { NEW_LOG_PURCHASE, applyLogPurchase, passShortfall } from "../rules/operations.js";
import { findById, formValues, isCancelled, nextInvoice } from "../rules/records.js";
import { field, imageField, selectField, thumb, woodField } from "../ui/builders.js";
import { correctionButtons } from "../ui/corrections.js";
import { modal } from "../ui/dialogs.js";
import { moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { setActions } from "../ui/dom.js";
import { PICTURE_PLACEHOLDER, rowButton } from "../ui/builders.js";
import { drawList } from "../ui/lists.js";
import { settleRecordPicture } from "../ui/pictures.js";
import { bindTallyEditor, tallyEditor } from "../ui/tally.js";
import { $ } from "../ui/dom.js";

function logCard(l) {
  return html`<div class="stock-card${isCancelled(l) ? " cancelled" : ""}">
<div class="product-media">${thumb(l)}<span class="product-code">${l.invoice}</span></div>
<b>${l.wood} কাঠের লগ</b>
<div class="small">${fmtDate(l.date)} • ${l.supplier}</div>
<div class="big">${cft(l.cft)}</div>
<div class="small">${l.logs} লগ • ${money(l.rate)}/ঘনফুট • মোট ${money(l.total)}</div>
<div class="small" style="color:var(--gold)">বাকি ${money(l.due)} • ${l.vehicle}</div>
${passShortfall(l) > 0 ? html`<div class="small pass-warning">⚠️ পাসের চেয়ে ${cft(passShortfall(l))} বেশি</div>` : ""}<div class="actionrow" style="margin-top:8px">${correctionButtons(l, { edit: "data-edit-log", cancel: "data-cancel-log", del: "data-del-log", lead: isCancelled(l) ? "" : html`${rowButton("secondary", "data-lot-open", l.id, "লট")} ${rowButton("secondary", "data-print-tally", l.id, "মাপ প্রিন্ট")}` })}</div>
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
    field("লগ সংখ্যা", "logs", l.logs, "number", "", { id: "logCount" }),
    field("মোট ঘনফুট", "cft", l.cft, "number", "", { id: "logCft" }),
    tallyEditor(l.tally || null),
    field("দর/ঘনফুট", "rate", l.rate, "number"),
    field("পরিশোধ", "paid", l.paid, "number"),
    moneyChooser(state, "log", old),
    field("গাড়ি/পরিবহন", "vehicle", l.vehicle),
    imageField("লগ/গাছের ছবি", "imageFile", l.image),
    passFields(l.pass),
  ].join("");
  modal(
    old ? "গাছ/লগ ক্রয় সম্পাদনা" : "নতুন গাছ/লগ ক্রয়",
    body,
    async (data, books) => {
      const values = formValues(data);
      values.image = await settleRecordPicture(old ? old.image : "", values);
      const pass = old && old.pass ? old.pass.image : "";
      values.passImage = await settleRecordPicture(pass, { removeImage: values.removePassImage, imageFile: values.passImageFile });
      return applyLogPurchase(books, values, old ? old.id : "");
    },
    () => warnAbovePass(),
    { guide: moneyGuideOf(state, "log", (values) => Math.min(num(values.paid), num(values.cft) * num(values.rate)), old) }
  );
  bindTallyEditor($("#modalBody"), (totals) => {
    const count = $("#logCount");
    const volume = $("#logCft");
    // With rows typed, the count and the cft are the tally's.
    count.readOnly = volume.readOnly = !!totals;
    if (totals) {
      count.value = String(totals.logs);
      volume.value = String(totals.cft);
    }
    warnAbovePass();
  });
}

// The transit pass that came with the logs, below the Part's fields.
function passFields(pass) {
  const p = pass || {};
  const image = p.image || "";
  return String(html`<fieldset class="full pass-box"><legend>চলাচল পাস (TP)</legend><div class="pass-grid">${raw(
    [field("পাস নম্বর", "passNo", p.number || ""), field("পাসের তারিখ", "passDate", p.date || "", "date"), field("ইস্যুকারী অফিস", "passOffice", p.office || ""), field("পাসে অনুমোদিত ঘনফুট", "passCft", p.cft || 0, "number", "", { id: "passCft" })].join("")
  )}<div class="field full"><label for="passImageFile">পাসের ছবি</label><div class="image-picker"><img class="image-preview" src="${image || PICTURE_PLACEHOLDER}" alt="পাসের ছবি"><div class="image-picker-actions"><input id="passImageFile" type="file" name="passImageFile" accept="image/*" capture="environment"><label class="checkline"><input type="checkbox" name="removePassImage" value="1"> ছবি মুছুন</label></div></div></div></div><p class="small pass-warning" id="passWarning" role="status"></p></fieldset>`);
}

// A warning, not a refusal: the tally may be above what the pass allows.
function warnAbovePass() {
  const out = $("#passWarning");
  if (!out) return;
  const shortBy = passShortfall({ cft: $("#logCft").value, pass: { cft: $("#passCft").value } });
  out.textContent = shortBy > 0 ? "সতর্কতা: মাপের ঘনফুট পাসে অনুমোদিত ঘনফুটের চেয়ে " + String(cft(shortBy)) + " বেশি" : "";
}
