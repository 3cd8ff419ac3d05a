// Yards and stores, and the stock of finished timber: the two pages, their
// dialogs, and the save rules those dialogs apply. The rules are plain
// functions of a document and the form's values, so they run without a page.

const WOOD_TYPES = ["সেগুন", "মেহগনি", "গামারি", "কাঁঠাল", "আকাশমনি", "শাল", "রেইনট্রি", "কড়ই", "চাম্বল", "অন্যান্য"];

// Every wood name the books know: the built-in list, then the woods of the
// purchases, batches and stock items, each once.
function woodChoices(doc) {
  const names = new Set(WOOD_TYPES);
  for (const key of ["logs", "production"]) for (const r of doc[key]) if (r && typeof r.wood === "string" && r.wood.trim()) names.add(r.wood);
  for (const p of doc.products) if (p && typeof p.category === "string" && p.category.trim()) names.add(p.category);
  return Array.from(names);
}

// The wood of a purchase or a batch: any name, with the known ones offered.
function woodField(value) {
  return html`<div class="field"><label>কাঠের ধরন</label><input name="wood" type="text" value="${value}" list="woodChoices" autocomplete="off"><datalist id="woodChoices">${woodChoices(state).map(
    (w) => html`<option value="${w}"></option>`
  )}</datalist></div>`;
}
const TIMBER_GRADES = ["A", "B", "C", "মিশ্র"];
const YARD_STATUSES = ["চালু", "বন্ধ"];

// A text entry as the form gave it, untrimmed; a list without options
// submits nothing, which is stored as empty text.
function enteredText(v) {
  return v == null ? "" : String(v);
}

// Insert-or-replace on the given document: an edited record keeps its place,
// a new one goes to the front so lists read newest first.
function placeRecord(doc, key, record) {
  const list = doc[key];
  const i = recordIndex(list, (r) => r.id === record.id);
  if (i >= 0) list[i] = record;
  else list.unshift(record);
}

// The picture a saved record keeps: its current one, emptied by the remove
// box, replaced by a newly chosen file, which wins over the box. The log
// purchase dialog uses it too. In desktop mode the write that follows posts
// a new picture to the host and keeps its name instead (pictures.js).
async function settleRecordPicture(current, values) {
  let picture = values.removeImage === "1" ? "" : enteredText(current);
  const file = values.imageFile;
  if (file && file.size) picture = await fileToDataURL(file);
  return picture;
}

const NEW_YARD = { name: "", location: "", manager: "", capacity: 0, status: "চালু" };

function applyYard(doc, values, id) {
  refuseNegative(values, ["capacity"]);
  const old = findById(doc.yards, id);
  const yard = {
    ...(old || NEW_YARD),
    id: old ? old.id : uid("Y"),
    name: enteredText(values.name),
    location: enteredText(values.location),
    manager: enteredText(values.manager),
    capacity: num(values.capacity),
    status: enteredText(values.status),
  };
  placeRecord(doc, "yards", yard);
  return yard;
}

const NEW_PRODUCT = { code: "", name: "", category: "সেগুন", grade: "A", size: "", yard: "", pieces: 0, cft: 0, buyRate: 0, saleRate: 0, image: "" };

// `values.image` is the settled picture (see settleRecordPicture).
function applyProduct(doc, values, id) {
  refuseNegative(values, ["pieces", "cft", "buyRate", "saleRate"]);
  const old = findById(doc.products, id);
  const base = old || NEW_PRODUCT;
  const item = {
    ...base,
    id: old ? old.id : uid("W"),
    code: enteredText(values.code),
    name: enteredText(values.name),
    category: enteredText(values.category),
    grade: enteredText(values.grade),
    size: enteredText(values.size),
    yard: enteredText(values.yard),
    pieces: num(values.pieces),
    cft: num(values.cft),
    buyRate: num(values.buyRate),
    saleRate: num(values.saleRate),
    image: values.image === undefined ? enteredText(base.image) : enteredText(values.image),
  };
  placeRecord(doc, "products", item);
  return item;
}

// The stock lying in a yard: items name their yard by its name, exactly.
function yardStock(doc, name) {
  return roundCft(sum(doc.products.filter((p) => p.yard === name), (p) => p.cft));
}

function renderYards(c) {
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

function yardForm(id) {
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
  modal(old ? "ইয়ার্ড/গুদাম সম্পাদনা" : "নতুন ইয়ার্ড/গুদাম", body, (data) =>
    applyYard(state, formValues(data), old ? old.id : "")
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

function renderProducts(c) {
  setActions(html`<button class="primary" id="addProduct">+ প্রস্তুত কাঠ যোগ</button>`);
  const threshold = state.settings.lowStock;
  drawList(c, "products", state.products, { card: (p) => stockCard(p, threshold) });
}

function productForm(id) {
  const old = findById(state.products, id);
  const p = old || { ...NEW_PRODUCT, yard: state.yards.length ? state.yards[0].name : "" };
  // Joined as text: the field builders return ready markup.
  const body = [
    field("কোড/SKU", "code", p.code),
    field("কাঠ/পণ্যের নাম", "name", p.name),
    selectField("কাঠের ধরন", "category", WOOD_TYPES, p.category),
    selectField("গ্রেড", "grade", TIMBER_GRADES, p.grade),
    field("সাইজ/মাত্রা", "size", p.size),
    selectField("ইয়ার্ড/গুদাম", "yard", state.yards.map((y) => y.name), p.yard),
    field("পিস", "pieces", p.pieces, "number"),
    field("মোট ঘনফুট", "cft", p.cft, "number"),
    field("কস্ট/ঘনফুট", "buyRate", p.buyRate, "number"),
    field("বিক্রয় দর/ঘনফুট", "saleRate", p.saleRate, "number"),
    imageField("কাঠের ছবি", "imageFile", p.image),
  ].join("");
  modal(old ? "প্রস্তুত কাঠ সম্পাদনা" : "প্রস্তুত কাঠ যোগ", body, async (data) => {
    const values = formValues(data);
    values.image = await settleRecordPicture(old ? old.image : "", values);
    return applyProduct(state, values, old ? old.id : "");
  });
}
