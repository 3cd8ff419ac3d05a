// The "মাধ্যম" chooser of every dialog that moves money: the drawer or an
// open bank account or wallet (a payment may also be a cheque), and the
// reference of a bank slip or a wallet's TrxID. Each dialog offers first the
// account used last in it during this session.

import { html, raw } from "../core/format.js";
import { CASH, CHEQUE, accountName, accountOf, offeredAccounts } from "../rules/accounts.js";
import { enteredText } from "../rules/records.js";
import { field, selectWith } from "./builders.js";

const lastUsed = new Map();

export function rememberAccount(dialog, values) {
  if (values && values.account !== undefined) lastUsed.set(dialog, String(values.account));
}

export function accountOptions(books, chosen, keep, extra = []) {
  const list = offeredAccounts(books, keep).map((a) => [a.id, accountName(books, a.id)]).concat(extra);
  const want = list.some(([id]) => id === chosen) ? chosen : CASH;
  return html`${list.map(([id, label]) => html`<option value="${id}"${id === want ? raw(" selected") : ""}>${label}</option>`)}`;
}

export function accountSelect(label, name, books, chosen, keep = null, cls = "") {
  return selectWith(label, name, accountOptions(books, chosen, keep), cls);
}

// `record` is the record being edited (null for a new one); `cheque` offers
// the cheque and its fields (collections and payments).
export function moneyChooser(books, dialog, record, cheque = false) {
  const isCheque = !!(record && record.method === CHEQUE);
  const chosen = record ? (isCheque ? CHEQUE : accountOf(record)) : lastUsed.get(dialog) || CASH;
  const extra = cheque ? [[CHEQUE, "চেক"]] : [];
  const r = record || {};
  const chooser = html`${selectWith("মাধ্যম", "account", accountOptions(books, chosen, record ? accountOf(record) : null, extra), "money-account")}${field(
    "রেফারেন্স (TrxID/স্লিপ নং)",
    "ref",
    enteredText(r.ref)
  )}`;
  if (!cheque) return chooser;
  return html`${chooser}<div class="cheque-fields full formgrid"${chosen === CHEQUE ? "" : raw(' style="display:none"')}>${field("চেকের ব্যাংক", "chequeBank", enteredText(r.chequeBank))}${field(
    "চেক নম্বর",
    "chequeNo",
    enteredText(r.chequeNo)
  )}${field("চেকের তারিখ", "chequeDate", enteredText(r.chequeDate), "date")}</div>`;
}

// The cheque fields show only while "চেক" is chosen.
export function followChequeChoice(event) {
  const form = event && event.target ? event.target.form : null;
  if (!form || event.target.name !== "account") return;
  const box = form.querySelector(".cheque-fields");
  // The grid's display would win over a hidden attribute.
  if (box) box.style.display = event.target.value === CHEQUE ? "" : "none";
}
