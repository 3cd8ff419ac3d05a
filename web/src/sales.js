// Sales of finished timber: the sales page, the sale dialog and its rule and
// the printed invoice.

const SALE_INPUT_ERROR = "সঠিক বিক্রয় তথ্য দিন";
const SALE_STOCK_ERROR = "স্টক পর্যাপ্ত নয়";
const SALE_PRECONDITION_ERROR = "আগে গ্রাহক ও কাঠের স্টক যোগ করুন";
const POPUP_BLOCKED_ERROR = "প্রিন্ট উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন";

// A list option submits its text as the browser reads it: surrounding white
// space stripped and inner runs collapsed. A name typed with a trailing space
// (phone keyboards add one after a suggestion) would otherwise never be found
// again, so an exact match wins and the browser's reading of the name is the
// fallback.
function optionReading(name) {
  return String(name == null ? "" : name)
    .replace(/[\t\n\f\r ]+/g, " ")
    .replace(/^ | $/g, "");
}

function lookupByChosenName(list, chosen) {
  const want = chosen == null ? "" : String(chosen);
  const read = optionReading(want);
  const isRow = (r) => r && typeof r === "object";
  return findRecord(list, (r) => isRow(r) && r.name === want) || findRecord(list, (r) => isRow(r) && optionReading(r.name) === read) || null;
}

// The figures of a sale from the dialog's entries, with every test made and
// nothing changed. `giveBack` is what an edited sale returns to its item
// ({ item, cft, pieces }) before the new figures are taken from it.
function planSale(doc, values, giveBack) {
  refuseNegative(values, ["pieces", "cft", "rate", "paid"]);
  const item = lookupByChosenName(doc.products, values.product);
  const customer = lookupByChosenName(doc.customers, values.customer);
  const volume = num(values.cft);
  const pieces = num(values.pieces);
  const rate = num(values.rate);
  const total = roundMoney(volume * rate);
  const paid = Math.min(total, num(values.paid));
  const due = roundMoney(total - paid);

  if (!item || !customer || volume <= 0) throw new Error(SALE_INPUT_ERROR);
  const back = giveBack && giveBack.item === item ? giveBack : { cft: 0, pieces: 0 };
  // The stock is compared as stored to the 0.001 cubic foot, so selling the
  // whole of a volume that carries floating-point noise passes.
  if (volume > roundCft(num(item.cft) + num(back.cft)) || pieces > num(item.pieces) + num(back.pieces)) throw new Error(SALE_STOCK_ERROR);
  return { item, customer, volume, pieces, rate, total, paid, due };
}

// Takes a planned sale out of its item and onto its customer, and gives the
// record's figures. The customer's last purchase date before the sale is kept
// with it, so that cancelling the sale can put it back.
function takeSale(plan, date) {
  const { item, customer } = plan;
  item.cft = roundCft(num(item.cft) - plan.volume) || 0;
  item.pieces = Math.max(0, num(item.pieces) - plan.pieces);
  const lastBuyBefore = customer.lastBuy == null ? "" : customer.lastBuy;
  customer.totalBuy = roundMoney(num(customer.totalBuy) + plan.total);
  customer.due = roundMoney(num(customer.due) + plan.due);
  customer.lastBuy = date;
  return {
    date,
    customer: customer.name,
    productId: item.id,
    product: item.name,
    pieces: plan.pieces,
    cft: plan.volume,
    rate: plan.rate,
    total: plan.total,
    paid: plan.paid,
    due: plan.due,
    lastBuyBefore,
  };
}

// The sale rule. Every test runs before anything is changed, so a refused
// sale leaves the document as it was.
function applySale(doc, values) {
  const plan = planSale(doc, values);
  const figures = takeSale(plan, values.date);
  const sale = { id: uid("S"), invoice: nextInvoice("INV", doc.sales), ...figures };
  doc.sales.unshift(sale);
  return sale;
}

// An edited sale: the old sale's effect undone and the new one's applied in
// one step, the record kept in its place with its id and, unless the owner
// changed it, its invoice number. Refused, with nothing changed, for the
// reasons a cancellation or a new sale would be.
function editSale(doc, id, values) {
  const old = liveRecord(doc.sales, id);
  const targets = CORRECTIONS.sales.targets(doc, old);
  const plan = planSale(doc, values, { item: targets.item, cft: old.cft, pieces: old.pieces });
  CORRECTIONS.sales.undo(doc, old, targets);
  const figures = takeSale(plan, values.date);
  const invoice = values.invoice == null || String(values.invoice).trim() === "" ? old.invoice : String(values.invoice);
  const sale = { ...old, ...figures, id: old.id, invoice };
  placeRecord(doc, "sales", sale);
  return sale;
}

// Bengali digits typed into a search box read as their Latin twins.
function latinDigits(text) {
  return String(text == null ? "" : text).replace(/[\u09E6-\u09EF]/g, (d) => String(d.charCodeAt(0) - 0x09e6));
}

// Whether a list entry answers what was typed: part of its name or code, or,
// for a query of digits, part of its phone number.
function narrowMatch(query, entry) {
  const q = latinDigits(query).trim().toLowerCase();
  if (!q) return true;
  if (latinDigits(entry.name).toLowerCase().includes(q)) return true;
  if (latinDigits(entry.code).toLowerCase().includes(q)) return true;
  const digits = q.replace(/[\s-]/g, "");
  return /^\d+$/.test(digits) && latinDigits(entry.phone).replace(/\D/g, "").includes(digits);
}

// Customers for the sale dialog: those sold to most recently first (the
// sales list reads newest first), then the rest in their own order.
function customersByRecentSale(doc) {
  const rank = new Map();
  for (const s of doc.sales) {
    if (s && !isCancelled(s) && !rank.has(s.customer)) rank.set(s.customer, rank.size);
  }
  const at = (c) => (rank.has(c.name) ? rank.get(c.name) : Infinity);
  return doc.customers
    .filter((c) => c && typeof c === "object")
    .map((c, i) => ({ c, i, r: at(c) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map(({ c }) => c);
}

// The rate the dialog shows after the item changes: the item's sale rate,
// unless the owner has typed a rate in this dialog.
function rateAfterItemChange(doc, productName, currentRate, rateTyped) {
  if (rateTyped) return currentRate;
  const item = lookupByChosenName(doc.products, productName);
  return item ? num(item.saleRate) : currentRate;
}

// What the sale would do, as the dialog's live line shows it before saving:
// figures rounded as the sale will store them, the item's stock after it
// and the customer's due before and after. For an edited sale (`oldId`),
// the old sale's volume, pieces and due count as given back.
function saleSummary(doc, values, oldId) {
  const item = lookupByChosenName(doc.products, values.product);
  const customer = lookupByChosenName(doc.customers, values.customer);
  const volume = num(values.cft);
  const pieces = num(values.pieces);
  const total = roundMoney(volume * num(values.rate));
  const paid = Math.max(0, Math.min(total, num(values.paid)));
  const due = roundMoney(total - paid);
  const old = oldId ? doc.sales.find((s) => s && s.id === oldId && !isCancelled(s)) : null;
  let back = null;
  if (old) {
    try {
      back = CORRECTIONS.sales.targets(doc, old);
    } catch (e) {
      back = null;
    }
  }
  const sameItem = !!(back && item && back.item === item);
  const sameCustomer = !!(back && customer && back.customer === customer);
  const stock = item ? roundCft(num(item.cft) + (sameItem ? num(old.cft) : 0)) : 0;
  const stockPieces = item ? num(item.pieces) + (sameItem ? num(old.pieces) : 0) : 0;
  const dueBefore = customer ? roundMoney(num(customer.due) - (sameCustomer ? num(old.due) : 0)) : 0;
  return {
    total,
    paid,
    due,
    stockAfter: roundCft(stock - volume),
    piecesAfter: stockPieces - pieces,
    over: !!item && (volume > stock || pieces > stockPieces),
    dueBefore,
    dueAfter: roundMoney(dueBefore + due),
  };
}

function saleSummaryMarkup(f) {
  return html`<span>মোট <b>${money(f.total)}</b></span><span>নগদ <b>${money(f.paid)}</b></span><span>বাকি <b>${money(f.due)}</b></span><span class="${
    f.over ? "over" : ""
  }">বিক্রির পর স্টক <b>${cft(f.stockAfter)}</b> · <b>${pcs(f.piecesAfter)}</b></span><span>ক্রেতার বাকি <b>${money(f.dueBefore)}</b> → <b>${money(f.dueAfter)}</b></span>`;
}

// The options of a list, the first whose text is `selected` chosen.
function optionsMarkup(names, selected) {
  let chosen = false;
  return html`${names.map((n) => {
    const mark = !chosen && String(n) === String(selected);
    if (mark) chosen = true;
    return html`<option${mark ? raw(" selected") : ""}>${n}</option>`;
  })}`;
}

// A list with a box above it that narrows the list as the owner types. The
// box has no name, so the form submits the list's choice alone.
function narrowSelectField(label, name, options, selected, hint) {
  return html`<div class="field narrow"><label>${label}</label><input type="search" data-narrow="${name}" placeholder="${hint}" autocomplete="off" aria-label="${hint}"><select name="${name}">${optionsMarkup(
    options,
    selected
  )}</select></div>`;
}

// The sale dialog: a new sale, or with an id the recorded sale filled in.
function saleForm(id) {
  const old = id ? state.sales.find((s) => s && s.id === id) : null;
  if (id && (!old || isCancelled(old))) return;
  if (!state.customers.length || !state.products.length) {
    toast(SALE_PRECONDITION_ERROR, true);
    return;
  }
  // Worked out once per opening: typing in the boxes only filters these.
  const lists = {
    customer: customersByRecentSale(state).map((c) => ({ name: enteredText(c.name), phone: c.phone, code: "" })),
    product: state.products.map((p) => ({ name: enteredText(p.name), phone: "", code: p.code })),
  };
  const first = state.products[0];
  const s = old || { date: today(), customer: lists.customer[0].name, product: enteredText(first.name), pieces: 0, cft: 0, rate: num(first.saleRate), paid: 0 };
  const body = html`${old ? field("চালান", "invoice", old.invoice) : ""}${field("তারিখ", "date", s.date, "date")}${narrowSelectField(
    "ক্রেতা",
    "customer",
    lists.customer.map((c) => c.name),
    s.customer,
    "নাম বা ফোন দিয়ে খুঁজুন"
  )}${narrowSelectField("কাঠ/পণ্য", "product", lists.product.map((p) => p.name), s.product, "নাম বা কোড দিয়ে খুঁজুন")}${field("পিস", "pieces", s.pieces, "number")}${field(
    "ঘনফুট",
    "cft",
    s.cft,
    "number"
  )}${field("দর/ঘনফুট", "rate", s.rate, "number")}${field("নগদ/পরিশোধ", "paid", s.paid, "number")}<div class="notice full sale-live" id="saleLive" aria-live="polite"></div>`;

  let rateTyped = false;
  const form = $("#modalForm");
  const input = (name) => form.querySelector(`[name="${name}"]`);
  const showLine = () => {
    const line = $("#saleLive");
    if (line) line.innerHTML = String(saleSummaryMarkup(saleSummary(state, formValues(new FormData(form)), old ? old.id : "")));
  };
  const followItem = () => {
    const rate = input("rate");
    rate.value = String(rateAfterItemChange(state, input("product").value, rate.value, rateTyped));
  };
  const narrow = (box) => {
    const name = box.getAttribute("data-narrow");
    const select = input(name);
    const before = select.value;
    select.innerHTML = String(optionsMarkup(lists[name].filter((e) => narrowMatch(box.value, e)).map((e) => e.name), before));
    if (name === "product" && select.value !== before) followItem();
  };
  const onInput = (event) => {
    const el = event.target;
    if (el.hasAttribute("data-narrow")) {
      if (event.type === "input") narrow(el);
    } else if (el.name === "rate") {
      if (event.type === "input") rateTyped = true;
    } else if (el.name === "product") {
      followItem();
    }
    showLine();
  };
  const save = (data) => (old ? editSale(state, old.id, formValues(data)) : applySale(state, formValues(data)));
  modal(old ? "বিক্রয় সম্পাদনা" : "নতুন কাঠ বিক্রয়", body, save, onInput);
  showLine();
}

function renderSales(c) {
  setActions(html`<button class="primary" id="addSale">+ নতুন বিক্রয়</button>`);
  drawList(c, "sales", state.sales, {
    columns: [
      ["চালান", (s) => html`<b>${s.invoice}</b>`],
      ["তারিখ", (s) => fmtDate(s.date)],
      ["ক্রেতা", (s) => s.customer, "wrap"],
      ["কাঠ", (s) => s.product, "wrap"],
      ["পিস", (s) => pcs(s.pieces), "num"],
      ["ঘনফুট", (s) => cft(s.cft), "num"],
      ["দর", (s) => money(s.rate), "num"],
      ["মোট", (s) => html`<b>${money(s.total)}</b>`, "num"],
      ["বাকি", (s) => money(s.due), "num"],
      ["অ্যাকশন", (s) => correctionButtons(s, { lead: rowButton("secondary", "data-print", s.id, "প্রিন্ট"), edit: "data-edit-s", cancel: "data-cancel-s", del: "data-del-s" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

// The invoice window's own style sheet: it is a separate document and does not
// see the page's styles.
const INVOICE_STYLE = raw(
  "body{font-family:Arial,'Noto Sans Bengali',sans-serif;padding:30px;color:#111}" +
    ".head{display:flex;align-items:center;gap:16px;border-bottom:2px solid #222;padding-bottom:14px;margin-bottom:18px}" +
    ".head img{width:84px;height:84px;object-fit:contain;border-radius:12px}" +
    "h2{margin:0 0 5px}" +
    ".head p{margin:2px 0;font-size:12px}" +
    "table{width:100%;border-collapse:collapse}" +
    "th,td{border:1px solid #bbb;padding:9px}" +
    "th{width:32%;text-align:left;background:#f5f5f5}" +
    ".note{margin-top:18px;padding:10px;border:1px solid #ddd;font-size:11px}" +
    "td.num{text-align:right}" +
    ".words{margin-top:12px;font-size:13px}" +
    ".signs{display:flex;justify-content:space-between;margin-top:64px}" +
    ".signs div{width:38%;border-top:1px solid #222;padding-top:6px;text-align:center;font-size:12px}"
);

// The whole invoice document for one sale. The business details are read now,
// so a reprint shows the current name and note; the figures are the sale's own.
// `around` is the customer with the due before and after the sale
// (dueAroundSale); without it those rows are left blank.
function invoiceDocument(sale, settings, logo, around) {
  const s = settings || {};
  const a = around || null;
  const rows = [
    ["ক্রেতা", sale.customer],
    ["ফোন", a ? a.customer.phone : ""],
    ["তারিখ", fmtDate(sale.date)],
    ["কাঠ/পণ্য", sale.product],
    ["পিস", pcs(sale.pieces)],
    ["ঘনফুট", cft(sale.cft)],
    ["দর", money(sale.rate) + "/ঘনফুট"],
    ["মোট", money(sale.total), true],
    ["পরিশোধ", money(sale.paid), true],
    ["বাকি", money(sale.due), true],
    ["পূর্বের বাকি", a ? money(a.before) : "", true],
    ["মোট বাকি", a ? money(a.after) : "", true],
  ];
  const note = s.invoiceNote == null ? "" : String(s.invoiceNote);
  return html`<!doctype html><html><head><meta charset="utf-8"><title>${sale.invoice}</title><style>${INVOICE_STYLE}</style></head><body><div class="head"><img src="${logo}" alt=""><div><h2>${s.businessName}</h2><p>${s.tagline}</p><p>${s.address}<br>${s.phone}</p></div></div><h3>বিক্রয় চালান ${sale.invoice}</h3><table>${rows.map(
    ([h, v, isAmount]) => html`<tr><th>${h}</th><td${isAmount ? raw(' class="num"') : ""}>${v}</td></tr>`
  )}</table><p class="words">কথায়: ${amountInWords(sale.total)}</p>${note ? html`<div class="note">${note}</div>` : ""}<div class="signs"><div>ক্রেতার স্বাক্ষর</div><div>বিক্রেতার স্বাক্ষর</div></div><script>setTimeout(function(){window.print()},350)</script></body></html>`;
}

function printInvoice(id) {
  const sale = state.sales.find((s) => s && s.id === id);
  if (!sale) return;
  const w = window.open("", "_blank", "width=760,height=820");
  if (!w) {
    toast(POPUP_BLOCKED_ERROR, true);
    return;
  }
  w.document.write(String(invoiceDocument(sale, state.settings, resolvedLogo(), dueAroundSale(state, sale))));
  w.document.close();
}
