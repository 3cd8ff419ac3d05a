// Dues settled: collections from customers, payments to suppliers, wages
// paid to workers, and the ledger of them all. A payment lowers the party's
// due only; the sales, log purchases and wage lines keep the due recorded
// with them.

const PAYMENT_AMOUNT_ERROR = "সঠিক পরিমাণ দিন";

const PAYMENT_KINDS = {
  customer: { list: "customers", title: "বাকি আদায়", amountLabel: "আদায়ের পরিমাণ", ledger: "গ্রাহক থেকে আদায়" },
  supplier: { list: "suppliers", title: "সাপ্লায়ারকে পরিশোধ", amountLabel: "পরিশোধের পরিমাণ", ledger: "সাপ্লায়ারকে পরিশোধ" },
  worker: { list: "workers", title: "মজুরি পরিশোধ", amountLabel: "পরিশোধের পরিমাণ", ledger: "শ্রমিককে মজুরি পরিশোধ" },
};

// A record of an unknown type reads as a supplier payment, as it always has.
function paymentKind(type) {
  return Object.prototype.hasOwnProperty.call(PAYMENT_KINDS, type) ? PAYMENT_KINDS[type] : PAYMENT_KINDS.supplier;
}

// The party is looked up by id when the payment is saved, so the change lands
// on the record of the document being written.
function applyPayment(doc, type, partyId, values) {
  const party = partyById(doc[PAYMENT_KINDS[type].list], partyId);
  const amount = num(values.amount);
  if (!party || amount <= 0 || amount > roundMoney(num(party.due))) throw new Error(PAYMENT_AMOUNT_ERROR);
  party.due = roundMoney(num(party.due) - amount);
  const record = {
    id: uid("PAY"),
    type,
    party: party.name,
    date: values.date,
    amount,
    note: values.note == null ? "" : values.note,
  };
  doc.payments.unshift(record);
  return record;
}

// An edited payment: its amount goes back onto the party's due and the new
// amount comes off, with the refusals of a new payment against the due as it
// was before this payment.
function editPayment(doc, id, values) {
  const old = liveRecord(doc.payments, id);
  const { party } = CORRECTIONS.payments.targets(doc, old);
  const amount = num(values.amount);
  const dueBefore = roundMoney(num(party.due) + num(old.amount));
  if (amount <= 0 || amount > dueBefore) throw new Error(PAYMENT_AMOUNT_ERROR);
  party.due = roundMoney(dueBefore - amount);
  const record = { ...old, date: values.date, amount, note: values.note == null ? "" : values.note };
  placeRecord(doc, "payments", record);
  return record;
}

function paymentFields(kind, party, due, values) {
  return html`<div class="notice full">${party.name} — বর্তমান বাকি ${money(due)}</div>${field("তারিখ", "date", values.date, "date")}${field(
    kind.amountLabel,
    "amount",
    values.amount,
    "number"
  )}${field("নোট", "note", values.note)}`;
}

function paymentForm(type, id) {
  const kind = PAYMENT_KINDS[type];
  const party = partyById(state[kind.list], id);
  if (!party) return;
  const body = paymentFields(kind, party, party.due, { date: today(), amount: num(party.due), note: "" });
  modal(kind.title, body, (data) => {
    applyPayment(state, type, id, formValues(data));
  });
}

// The dialog of a recorded payment, filled with it; the due shown is the
// party's due before this payment.
function paymentEditForm(id) {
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
  const body = paymentFields(kind, party, roundMoney(num(party.due) + num(p.amount)), { date: p.date, amount: num(p.amount), note: p.note });
  modal(kind.title + " সম্পাদনা", body, (data) => editPayment(state, id, formValues(data)));
}

function customerPaymentForm(id) {
  paymentForm("customer", id);
}

function supplierPaymentForm(id) {
  paymentForm("supplier", id);
}

function workerPaymentForm(id) {
  paymentForm("worker", id);
}

// Money received from customers and paid to suppliers and workers, cancelled
// payments left out.
function paymentTotals(payments) {
  const totals = { customer: 0, supplier: 0, worker: 0 };
  for (const p of liveRecords(payments)) {
    const type = Object.prototype.hasOwnProperty.call(totals, p.type) ? p.type : "supplier";
    totals[type] = roundMoney(totals[type] + num(p.amount));
  }
  return totals;
}

function paymentTotalsMarkup(payments) {
  const t = paymentTotals(payments);
  return html`<div class="grid g3 payment-totals">${[
    stat("গ্রাহক থেকে আদায়", money(t.customer), "মোট আদায়", "var(--green)"),
    stat("সাপ্লায়ারকে পরিশোধ", money(t.supplier), "মোট পরিশোধ", "var(--gold)"),
    stat("শ্রমিককে মজুরি পরিশোধ", money(t.worker), "মোট পরিশোধ", "var(--purple)"),
  ]}</div>`;
}

function renderPayments(c) {
  drawList(c, "payments", state.payments, {
    head: () => html`${paymentTotalsMarkup(state.payments)}${dueRemindersSection()}`,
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
