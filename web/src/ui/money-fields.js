// The "মাধ্যম" chooser of every dialog that moves money: the drawer or an
// open bank account or wallet (a payment may also be a cheque), and the
// reference of a bank slip or a wallet's TrxID. A new entry starts on the
// account set for its kind (the drawer unless the owner chose otherwise in
// the settings), never on the one used last: one wallet sale must not send
// the next cash sale to the wallet.

import { html, raw } from "../core/format.js";
import { CASH, CHEQUE, accountName, accountOf, offeredAccounts } from "../rules/accounts.js";
import { defaultAccount, moneyGuide } from "../rules/money-guide.js";
import { enteredText } from "../rules/records.js";
import { field, selectWith } from "./builders.js";

export function accountOptions(books, chosen, keep, extra = []) {
  const list = offeredAccounts(books, keep).map((a) => [a.id, accountName(books, a.id)]).concat(extra);
  const want = list.some(([id]) => id === chosen) ? chosen : CASH;
  return html`${list.map(([id, label]) => html`<option value="${id}"${id === want ? raw(" selected") : ""}>${label}</option>`)}`;
}

export function accountSelect(label, name, books, chosen, keep = null, cls = "") {
  return selectWith(label, name, accountOptions(books, chosen, keep), cls);
}

// `kind` names the entry (see MONEY_DEFAULT_KINDS); `record` is the record
// being edited (null for a new one); `cheque` offers the cheque and its
// fields (collections and payments), which are only ever chosen by hand.
export function moneyChooser(books, kind, record, cheque = false) {
  const isCheque = !!(record && record.method === CHEQUE);
  const chosen = record ? (isCheque ? CHEQUE : accountOf(record)) : defaultAccount(books, kind);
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

// The guide a money dialog hands to `modal`: `amountOf(values)` is the money
// the entry moves as the rule will store it.
export function moneyGuideOf(books, kind, amountOf, old = null) {
  return (values) => moneyGuide(books, { kind, account: values.account, cheque: values.account === CHEQUE, amount: amountOf(values), date: values.date, old });
}
