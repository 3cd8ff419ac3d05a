// Yards and stores, and the stock of finished timber: the two pages and
// their dialogs. What a save does is decided by the rules of
// rules/operations.js, plain functions of the books and the form's values.

import { state } from "../core/app-state.js";
import { cft, html, money, pcs } from "../core/format.js";
import { NEW_PRODUCT, NEW_YARD, TIMBER_GRADES, WOOD_TYPES, YARD_STATUSES, applyProduct, applyYard, yardStock } from "../rules/operations.js";
import { findById, formValues, isLowStock } from "../rules/records.js";
import { itemSize } from "../rules/sizes.js";
import { field, imageField, recordTable, rowButtons, selectField, tag, thumb } from "../ui/builders.js";
import { modal } from "../ui/dialogs.js";
import { setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { settleRecordPicture } from "../ui/pictures.js";

export function renderYards(c) {
  setActions(html`<button class="primary" id="addYard">+ ইয়ার্ড/গুদাম যোগ</button>`);
  c.innerHTML = recordTable(
    [
      ["নাম", (y) => html`<b>${y.name}</b>`],
      ["ঠিকানা", (y) => y.location],
      ["দায়িত্বপ্রাপ্ত", (y) => y.manager],
      ["ধারণক্ষমতা", (y) => cft(y.capacity)],
      ["বর্তমান স্টক", (y) => cft(yardStock(state, y.name))],
      ["অবস্থা", (y) => tag(y.status, y.status === "চালু" ? "ok" : "warn")],
      ["অ্যাকশন", (y) => rowButtons("data-edit-y", "data-del-y", y.id)],
    ],
    state.yards
  );
}

export function yardForm(id) {
  const old = findById(state.yards, id);
  const y = old || NEW_YARD;
  // Joined as text: the field builders return ready markup.
  const body = [
    field("নাম", "name", y.name),
    field("ঠিকানা", "location", y.location),
    field("দায়িত্বপ্রাপ্ত", "manager", y.manager),
    field("ধারণক্ষমতা (ঘনফুট)", "capacity", y.capacity, "number"),
    selectField("অবস্থা", "status", YARD_STATUSES, y.status),
  ].join("");
  modal(old ? "ইয়ার্ড/গুদাম সম্পাদনা" : "নতুন ইয়ার্ড/গুদাম", body, (data, books) =>
    applyYard(books, formValues(data), old ? old.id : "")
  );
}

function stockCard(p, threshold) {
  const low = isLowStock(p, threshold);
  return html`<div class="${low ? "stock-card low" : "stock-card"}">
<div class="product-media">${thumb(p)}<span class="product-code">${p.code}</span></div>
<div style="display:flex;justify-content:space-between;align-items:center;gap:8px"><b>${p.name}</b>${low ? tag("LOW", "warn") : tag("STOCK", "ok")}</div>
<div class="small">${p.category} • গ্রেড ${p.grade} • ${p.size}</div>
<div class="big">${cft(p.cft)}</div>
<div class="small">${pcs(p.pieces)} • ক্রয়/কস্ট ${money(p.buyRate)} • বিক্রয় ${money(p.saleRate)}/ঘনফুট</div>
<div class="small" style="color:var(--gold)">${p.yard}</div>
<div class="actionrow" style="margin-top:8px">${rowButtons("data-edit-p", "data-del-p", p.id)}</div>
</div>`;
}

export function renderProducts(c) {
  setActions(html`<button class="primary" id="addProduct">+ প্রস্তুত কাঠ যোগ</button>`);
  const threshold = state.settings.lowStock;
  drawList(c, "products", state.products, { card: (p) => stockCard(p, threshold) });
}

// The item's size in figures, read from its text where it is written as a
// size, so a sale of n pieces takes their cft.
function sizeFields(p) {
  const s = itemSize(p) || {};
  const v = (k) => (s[k] ? s[k] : "");
  return String(
    html`<fieldset class="full size-box"><legend>মাপ (কাঠের সাইজ থেকে ঘনফুট)</legend><div class="size-grid">${field("পুরুত্ব (ইঞ্চি)", "thickness", v("thickness"), "number")}${field("চওড়া (ইঞ্চি)", "width", v("width"), "number")}${field(
      "লম্বা (ফুট)",
      "lengthFt",
      v("lengthFt"),
      "number"
    )}${field("লম্বা (ইঞ্চি)", "lengthIn", s.lengthFt ? s.lengthIn : "", "number")}</div></fieldset>`
  );
}

export function productForm(id) {
  const old = findById(state.products, id);
  const p = old || { ...NEW_PRODUCT, yard: state.yards.length ? state.yards[0].name : "" };
  // Joined as text: the field builders return ready markup.
  const body = [
    field("কোড/SKU", "code", p.code),
    field("কাঠ/পণ্যের নাম", "name", p.name),
    selectField("কাঠের ধরন", "category", WOOD_TYPES, p.category),
    selectField("গ্রেড", "grade", TIMBER_GRADES, p.grade),
    field("সাইজ/মাত্রা", "size", p.size),
    sizeFields(p),
    selectField("ইয়ার্ড/গুদাম", "yard", state.yards.map((y) => y.name), p.yard),
    field("পিস", "pieces", p.pieces, "number"),
    field("মোট ঘনফুট", "cft", p.cft, "number"),
    field("কস্ট/ঘনফুট", "buyRate", p.buyRate, "number"),
    field("বিক্রয় দর/ঘনফুট", "saleRate", p.saleRate, "number"),
    imageField("কাঠের ছবি", "imageFile", p.image),
  ].join("");
  modal(old ? "প্রস্তুত কাঠ সম্পাদনা" : "প্রস্তুত কাঠ যোগ", body, async (data, books) => {
    const values = formValues(data);
    values.image = await settleRecordPicture(old ? old.image : "", values);
    return applyProduct(books, values, old ? old.id : "");
  });
}
