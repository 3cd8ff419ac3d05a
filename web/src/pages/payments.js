// Dues settled: collections from customers, payments to suppliers, wages
// paid to workers, and the ledger of them all. A payment lowers the party's
// due only; the sales, log purchases and wage lines keep the due recorded
// with them.

import { state } from "../core/app-state.js";
import { fmtDate, html, money, num, roundMoney, today } from "../core/format.js";
import { paymentDefaultKind } from "../rules/money-guide.js";
import { CORRECTIONS } from "../rules/corrections.js";
import { PAYMENT_AMOUNT_ERROR, applyPayment, editPayment, periodPaymentTotals } from "../rules/people.js";
import { PAYMENT_KINDS, formValues, isCancelled, partyById, paymentKind } from "../rules/records.js";
import { field } from "../ui/builders.js";
import { cancelledRowClass, correctionButtons } from "../ui/corrections.js";
import { errorText, modal } from "../ui/dialogs.js";
import { followChequeChoice, moneyChooser, moneyGuideOf } from "../ui/money-fields.js";
import { toast } from "../ui/dom.js";
import { drawList } from "../ui/lists.js";
import { stat } from "../ui/shell.js";
import { dueRemindersSection } from "./statements.js";

function paymentFields(type, kind, party, due, values, record = null) {
  return html`<div class="notice full">${party.name} — বর্তমান বাকি ${money(due)}</div>${field("তারিখ", "date", values.date, "date")}${field(
    kind.amountLabel,
    "amount",
    values.amount,
    "number"
  )}${moneyChooser(state, paymentDefaultKind(type), record, true)}${field("নোট", "note", values.note)}`;
}

function paymentForm(type, id) {
  const kind = PAYMENT_KINDS[type];
  const party = partyById(state[kind.list], id);
  if (!party) return;
  const body = paymentFields(type, kind, party, party.due, { date: today(), amount: num(party.due), note: "" });
  modal(
    kind.title,
    body,
    (data, books) => {
      const values = formValues(data);
      applyPayment(books, type, id, values);
    },
    followChequeChoice,
    { guide: moneyGuideOf(state, paymentDefaultKind(type), (values) => num(values.amount)) }
  );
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
  const body = paymentFields(p.type, kind, party, roundMoney(num(party.due) + num(p.amount)), { date: p.date, amount: num(p.amount), note: p.note }, p);
  const guide = moneyGuideOf(state, paymentDefaultKind(p.type), (values) => num(values.amount), p);
  modal(kind.title + " সম্পাদনা", body, (data, books) => editPayment(books, id, formValues(data)), followChequeChoice, { guide });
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
      ["ধরন", (p) => paymentKind(p.type).ledger],
      ["পার্টি", (p) => p.party, "wrap"],
      ["পরিমাণ", (p) => html`<b>${money(p.amount)}</b>`, "num"],
      ["নোট", (p) => p.note, "wrap"],
      ["অ্যাকশন", (p) => correctionButtons(p, { edit: "data-edit-pay", cancel: "data-cancel-pay" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}
