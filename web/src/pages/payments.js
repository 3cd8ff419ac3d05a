// Dues settled: collections from customers, payments to suppliers, wages
// paid to workers, and the ledger of them all. A payment lowers the party's
// due only; the sales, log purchases and wage lines keep the due recorded
// with them.

import { state } from "../core/app-state.js";
import { fmtDate, html, money, num, roundMoney, today } from "../core/format.js";
import { paymentDefaultKind } from "../rules/money-guide.js";
import { CORRECTIONS } from "../rules/corrections.js";
import { PAYMENT_AMOUNT_ERROR, applyAdvance, applyPayment, editPayment, periodPaymentTotals } from "../rules/people.js";
import { ADVANCE_TITLES, PAYMENT_KINDS, dueText, formValues, isAdvance, isCancelled, partyById, paymentKind, paymentLedgerText } from "../rules/records.js";
import { field } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { errorText, modal } from "../ui/dialogs.js";
import { followChequeChoice, moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { toast } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { stat } from "../ui/shell.js";
import { dueRemindersSection } from "./statements.js";

function paymentFields(type, kind, party, due, values, record = null, offerAdvance = false) {
  return html`<div class="notice full">${party.name} — বর্তমান বাকি ${dueText(due)}</div>${field("তারিখ", "date", values.date, "date")}${field(
    kind.amountLabel,
    "amount",
    values.amount,
    "number"
  )}${moneyChooser(state, paymentDefaultKind(type), record, true)}${field("নোট", "note", values.note)}${
    offerAdvance ? html`<label class="checkline full advance-rest" style="display:none"><input type="checkbox" name="restAsAdvance" value="1"> <span></span></label>` : ""
  }`;
}

// Above the due the payment is refused, as ever; the dialog then offers the
// rest as an advance, a record of its own, and says how much.
function followAdvanceOffer(form, due) {
  const box = form.querySelector(".advance-rest");
  if (!box) return;
  const amount = roundMoney(num(form.querySelector("[name=amount]").value));
  const rest = roundMoney(amount - Math.max(due, 0));
  // The line's own display would win over a hidden attribute.
  box.style.display = rest > 0 ? "" : "none";
  if (rest > 0) box.querySelector("span").textContent = "বাকির বেশি " + money(rest) + " অগ্রিম হিসেবে রাখুন";
  else box.querySelector("input").checked = false;
}

function paymentForm(type, id) {
  const kind = PAYMENT_KINDS[type];
  const party = partyById(state[kind.list], id);
  if (!party) return;
  const due = roundMoney(num(party.due));
  const body = paymentFields(type, kind, party, due, { date: today(), amount: Math.max(0, due), note: "" }, null, true);
  modal(
    kind.title,
    body,
    (data, books) => {
      const values = formValues(data);
      applyPayment(books, type, id, values);
    },
    (event) => {
      followChequeChoice(event);
      if (event && event.target && event.target.form) followAdvanceOffer(event.target.form, due);
    },
    { guide: moneyGuideOf(state, paymentDefaultKind(type), (values) => num(values.amount)) }
  );
}

// An advance to a worker or a supplier, or from a customer: its own record
// through a money account, which may take the balance past nothing.
export function advanceForm(type, id) {
  const kind = PAYMENT_KINDS[type];
  const party = kind ? partyById(state[kind.list], id) : null;
  if (!party) return;
  const body = advanceFields(type, party, null, { date: today(), amount: "", note: "" });
  const guide = moneyGuideOf(state, paymentDefaultKind(type), (values) => num(values.amount));
  modal(ADVANCE_TITLES[type], body, (data, books) => applyAdvance(books, type, id, formValues(data)), null, { guide });
}

function advanceFields(type, party, record, values) {
  return html`<div class="notice full">${party.name} — বর্তমান ${isAdvance(party.due) ? "" : "বাকি "}${dueText(party.due)}</div>${field("তারিখ", "date", values.date, "date")}${field(
    "অগ্রিমের পরিমাণ",
    "amount",
    values.amount,
    "number"
  )}${moneyChooser(state, paymentDefaultKind(type), record)}${field("নোট", "note", values.note)}`;
}

// The dialog of a recorded payment, filled with it; the due shown is the
// party's due before this payment.
export function paymentEditForm(id) {
  const p = state.payments.find((r) => r && r.id === id);
  if (!p || isCancelled(p)) return;
  const kind = paymentKind(p.type);
  let party;
  try {
    party = CORRECTIONS.payments.targets(state, p).party;
  } catch (err) {
    toast(errorText(err, PAYMENT_AMOUNT_ERROR), true);
    return;
  }
  const advance = p.advance === true;
  const title = advance ? ADVANCE_TITLES[p.type] || kind.title : kind.title;
  const body = advance
    ? advanceFields(p.type, party, p, { date: p.date, amount: num(p.amount), note: p.note })
    : paymentFields(p.type, kind, party, roundMoney(num(party.due) + num(p.amount)), { date: p.date, amount: num(p.amount), note: p.note }, p);
  const guide = moneyGuideOf(state, paymentDefaultKind(p.type), (values) => num(values.amount), p);
  modal(title + " সম্পাদনা", body, (data, books) => editPayment(books, id, formValues(data)), followChequeChoice, { guide });
}

export function customerPaymentForm(id) {
  paymentForm("customer", id);
}

export function supplierPaymentForm(id) {
  paymentForm("supplier", id);
}

export function workerPaymentForm(id) {
  paymentForm("worker", id);
}

// The cards total the period the list is set to, and say which.
function paymentTotalsMarkup(payments, choice) {
  const { label, totals: t } = periodPaymentTotals(payments, choice, today());
  return html`<div class="small muted payment-period" id="paymentPeriod">${label}</div><div class="grid g3 payment-totals">${[
    stat("গ্রাহক থেকে আদায়", money(t.customer), "মোট আদায়", "var(--green)"),
    stat("সাপ্লায়ারকে পরিশোধ", money(t.supplier), "মোট পরিশোধ", "var(--gold)"),
    stat("শ্রমিককে মজুরি পরিশোধ", money(t.worker), "মোট পরিশোধ", "var(--purple)"),
  ]}</div>`;
}

export function renderPayments(c) {
  drawList(c, "payments", state.payments, {
    head: (choice) => html`${paymentTotalsMarkup(state.payments, choice)}${dueRemindersSection()}`,
    headFollowsPeriod: true,
    columns: [
      ["তারিখ", (p) => fmtDate(p.date)],
      ["ধরন", (p) => paymentLedgerText(p)],
      ["পার্টি", (p) => p.party, "wrap"],
      ["পরিমাণ", (p) => html`<b>${money(p.amount)}</b>`, "num"],
      ["নোট", (p) => p.note, "wrap"],
      ["অ্যাকশন", (p) => correctionButtons(p, { edit: "data-edit-pay", cancel: "data-cancel-pay" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}
