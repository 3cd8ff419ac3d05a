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
  const rows = (Array.isArray(list) ? list : []).filter((r) => r && typeof r === "object");
  const want = chosen == null ? "" : String(chosen);
  return rows.find((r) => r.name === want) || rows.find((r) => optionReading(r.name) === optionReading(want)) || null;
}

// The sale rule. Every test runs before anything is changed, so a refused
// sale leaves the document as it was.
function applySale(doc, values) {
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
  // The stock is compared as stored to the 0.001 cubic foot, so selling the
  // whole of a volume that carries floating-point noise passes.
  if (volume > roundCft(num(item.cft)) || pieces > num(item.pieces)) throw new Error(SALE_STOCK_ERROR);

  item.cft = roundCft(num(item.cft) - volume) || 0;
  item.pieces = Math.max(0, num(item.pieces) - pieces);

  customer.totalBuy = roundMoney(num(customer.totalBuy) + total);
  customer.due = roundMoney(num(customer.due) + due);
  customer.lastBuy = values.date;

  const sale = {
    id: uid("S"),
    invoice: nextInvoice("INV", doc.sales),
    date: values.date,
    customer: customer.name,
    productId: item.id,
    product: item.name,
    pieces,
    cft: volume,
    rate,
    total,
    paid,
    due,
  };
  doc.sales.unshift(sale);
  return sale;
}

function saleForm() {
  if (!state.customers.length || !state.products.length) {
    toast(SALE_PRECONDITION_ERROR, true);
    return;
  }
  const first = state.products[0];
  const body = html`${field("তারিখ", "date", today(), "date")}${selectField(
    "ক্রেতা",
    "customer",
    state.customers.map((c) => c.name),
    state.customers[0].name
  )}${selectField("কাঠ/পণ্য", "product", state.products.map((p) => p.name), first.name)}${field(
    "পিস",
    "pieces",
    0,
    "number"
  )}${field("ঘনফুট", "cft", 0, "number")}${field("দর/ঘনফুট", "rate", num(first.saleRate), "number")}${field(
    "নগদ/পরিশোধ",
    "paid",
    0,
    "number"
  )}`;
  modal("নতুন কাঠ বিক্রয়", body, (data) => {
    applySale(state, formValues(data));
  });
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
      ["অ্যাকশন", (s) => html`${rowButton("secondary", "data-print", s.id, "প্রিন্ট")} ${rowButton("danger", "data-del-s", s.id, "মুছুন")}`, "act"],
    ],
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
