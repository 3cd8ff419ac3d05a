// The two lists of business parties: customers, who buy timber, and
// suppliers of trees and logs. Their dialogs set every figure directly, which
// is how opening balances are entered and mistakes corrected.

import { state } from "../core/app-state.js";
import { fmtDate, html, money, num, today } from "../core/format.js";
import { CUSTOMER_TYPES, applyCustomer, applySupplier } from "../rules/people.js";
import { ADVANCE_WORD, dueText, formValues, partyById } from "../rules/records.js";
import { field, rowButton, rowButtons, selectField } from "../ui/builders.js";
import { modal } from "../ui/dialogs.js";
import { setActions } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { STATEMENT_BUTTON } from "./statements.js";

export function customerForm(id) {
  const c = (id && partyById(state.customers, id)) || null;
  const r = c || { name: "", phone: "", type: CUSTOMER_TYPES[0], totalBuy: 0, due: 0, lastBuy: today() };
  const body = html`${field("নাম", "name", r.name)}${field("ফোন", "phone", r.phone)}${selectField(
    "ধরন",
    "type",
    CUSTOMER_TYPES,
    r.type
  )}${field("মোট ক্রয়", "totalBuy", num(r.totalBuy), "number")}${field("বাকি", "due", num(r.due), "number")}${field(
    "শেষ ক্রয়",
    "lastBuy",
    r.lastBuy,
    "date"
  )}`;
  const key = c ? c.id : null;
  modal(c ? "গ্রাহক সম্পাদনা" : "নতুন গ্রাহক", body, (data, books) => {
    applyCustomer(books, key, formValues(data));
  });
}

export function supplierForm(id) {
  const s = (id && partyById(state.suppliers, id)) || null;
  const r = s || { name: "", phone: "", address: "", totalPurchase: 0, due: 0 };
  const body = html`${field("নাম", "name", r.name)}${field("ফোন", "phone", r.phone)}${field(
    "ঠিকানা",
    "address",
    r.address,
    "text",
    "full"
  )}${field("মোট ক্রয়", "totalPurchase", num(r.totalPurchase), "number")}${field("বাকি", "due", num(r.due), "number")}`;
  const key = s ? s.id : null;
  modal(s ? "সাপ্লায়ার সম্পাদনা" : "নতুন লগ সাপ্লায়ার", body, (data, books) => {
    applySupplier(books, key, formValues(data));
  });
}

export function renderCustomers(c) {
  setActions(html`<button class="primary" id="addCustomer">+ গ্রাহক যোগ</button><button class="secondary" id="printAllStatements">সব বাকির বিবরণী প্রিন্ট</button>`);
  drawList(c, "customers", state.customers, {
    columns: [
      ["নাম", (r) => html`<b>${r.name}</b>`, "wrap"],
      ["ফোন", (r) => r.phone],
      ["ধরন", (r) => r.type, "wrap"],
      ["মোট ক্রয়", (r) => money(r.totalBuy), "num"],
      ["বাকি", (r) => html`<b>${dueText(r.due)}</b>`, "num"],
      ["শেষ ক্রয়", (r) => fmtDate(r.lastBuy)],
      ["অ্যাকশন", (r) => html`${rowButton("secondary", "data-stmt-c", r.id, STATEMENT_BUTTON)} ${rowButton("secondary", "data-pay-c", r.id, "বাকি আদায়")} ${rowButton("secondary", "data-adv-c", r.id, ADVANCE_WORD)} ${rowButtons("data-edit-c", "data-del-c", r.id)}`, "act"],
    ],
  });
}

export function renderSuppliers(c) {
  setActions(html`<button class="primary" id="addSupplier">+ সাপ্লায়ার যোগ</button>`);
  drawList(c, "suppliers", state.suppliers, {
    columns: [
      ["নাম", (r) => html`<b>${r.name}</b>`, "wrap"],
      ["ফোন", (r) => r.phone],
      ["ঠিকানা", (r) => r.address, "wrap"],
      ["মোট লগ ক্রয়", (r) => money(r.totalPurchase), "num"],
      ["বাকি", (r) => html`<b>${dueText(r.due)}</b>`, "num"],
      ["অ্যাকশন", (r) => html`${rowButton("secondary", "data-stmt-sp", r.id, STATEMENT_BUTTON)} ${rowButton("secondary", "data-pay-sp", r.id, "পরিশোধ")} ${rowButton("secondary", "data-adv-sp", r.id, ADVANCE_WORD)} ${rowButtons("data-edit-sp", "data-del-sp", r.id)}`, "act"],
    ],
  });
}
