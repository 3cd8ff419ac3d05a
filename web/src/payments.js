// Dues settled: collections from customers, payments to suppliers, and the
// ledger of both. A payment lowers the party's due only; the sales and log
// purchases keep the due recorded with them.

const PAYMENT_AMOUNT_ERROR = "সঠিক পরিমাণ দিন";

const PAYMENT_KINDS = {
  customer: { list: "customers", title: "বাকি আদায়", amountLabel: "আদায়ের পরিমাণ", ledger: "গ্রাহক থেকে আদায়" },
  supplier: { list: "suppliers", title: "সাপ্লায়ারকে পরিশোধ", amountLabel: "পরিশোধের পরিমাণ", ledger: "সাপ্লায়ারকে পরিশোধ" },
};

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

function paymentForm(type, id) {
  const kind = PAYMENT_KINDS[type];
  const party = partyById(state[kind.list], id);
  if (!party) return;
  const body = html`<div class="notice full">${party.name} — বর্তমান বাকি ${money(party.due)}</div>${field(
    "তারিখ",
    "date",
    today(),
    "date"
  )}${field(kind.amountLabel, "amount", num(party.due), "number")}${field("নোট", "note", "")}`;
  modal(kind.title, body, (data) => {
    applyPayment(state, type, id, formValues(data));
  });
}

function customerPaymentForm(id) {
  paymentForm("customer", id);
}

function supplierPaymentForm(id) {
  paymentForm("supplier", id);
}

// The ledger's words for a payment's kind; a kind this version does not
// know reads as a payment made.
function paymentKindLabel(p) {
  const kind = p && Object.prototype.hasOwnProperty.call(PAYMENT_KINDS, p.type) ? PAYMENT_KINDS[p.type] : PAYMENT_KINDS.supplier;
  return kind.ledger;
}

function renderPayments(c) {
  drawList(c, "payments", state.payments, {
    head: dueRemindersSection,
    columns: [
      ["তারিখ", (p) => fmtDate(p.date)],
      ["ধরন", (p) => paymentKindLabel(p)],
      ["পার্টি", (p) => p.party, "wrap"],
      ["পরিমাণ", (p) => html`<b>${money(p.amount)}</b>`, "num"],
      ["নোট", (p) => p.note, "wrap"],
    ],
  });
}
