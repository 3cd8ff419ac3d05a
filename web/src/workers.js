// Workers and their wages: the page with its two tables, the worker and wage
// dialogs, and the two save rules. A wage entry names its worker by name and
// adds its unpaid part to that worker's running due.

const WORKER_ROLES = ["স মেশিন অপারেটর", "সহকারী শ্রমিক", "লোডিং শ্রমিক", "ড্রাইভার", "মিস্ত্রি", "অন্যান্য"];
const WAGE_TYPES = ["দৈনিক", "মাসিক", "কাজভিত্তিক"];
const WORKER_STATUSES = ["কর্মরত", "ছুটিতে", "বন্ধ"];

const NEW_WORKER = { name: "", phone: "", role: "সহকারী শ্রমিক", wageType: "দৈনিক", rate: 0, due: 0, status: "কর্মরত" };

// A text entry as the form gave it, untrimmed; an absent one is empty text.
function entryText(v) {
  return v == null ? "" : String(v);
}

// Insert-or-replace on the given document: an edited record keeps its place,
// a new one goes to the front so lists read newest first.
function putRecord(doc, key, record) {
  const list = doc[key];
  const i = recordIndex(list, (r) => r && r.id === record.id);
  if (i >= 0) list[i] = record;
  else list.unshift(record);
}

// The field builders' markup joined into one dialog or form body.
function fieldsMarkup(...parts) {
  return html`${parts}`;
}

function findById(list, id) {
  if (id == null || id === "") return undefined;
  return findRecord(list, (r) => r && r.id === id);
}

// The due is left open to any figure: an advance paid to a worker is
// entered as a negative due.
function applyWorker(doc, values, id) {
  refuseNegative(values, ["rate"]);
  const old = findById(doc.workers, id);
  const worker = {
    ...(old || NEW_WORKER),
    id: old ? old.id : uid("WK"),
    name: entryText(values.name),
    phone: entryText(values.phone),
    role: entryText(values.role),
    wageType: entryText(values.wageType),
    rate: num(values.rate),
    due: num(values.due),
    status: entryText(values.status),
  };
  putRecord(doc, "workers", worker);
  return worker;
}

// A wage line's own figures from the dialog's entries; nothing is changed.
function wageFigures(values) {
  refuseNegative(values, ["days", "amount", "paid"]);
  const amount = num(values.amount);
  const paid = roundMoney(Math.min(amount, num(values.paid)));
  return {
    date: entryText(values.date),
    worker: entryText(values.worker),
    days: num(values.days),
    amount,
    paid,
    due: roundMoney(amount - paid),
    note: entryText(values.note),
  };
}

function chargeWage(doc, figures) {
  const worker = findRecord(doc.workers, (w) => w && w.name === figures.worker);
  if (worker) worker.due = roundMoney(num(worker.due) + figures.due);
}

function applyWage(doc, values) {
  const figures = wageFigures(values);
  chargeWage(doc, figures);
  const entry = { id: uid("WG"), ...figures };
  doc.wages.unshift(entry);
  return entry;
}

// An edited wage line: its due comes off the worker it charged and the new
// due goes onto the worker now chosen, the line kept in its place.
function editWage(doc, id, values) {
  const old = liveRecord(doc.wages, id);
  const targets = CORRECTIONS.wages.targets(doc, old);
  const figures = wageFigures(values);
  CORRECTIONS.wages.undo(doc, old, targets);
  chargeWage(doc, figures);
  const entry = { ...old, ...figures, id: old.id };
  putRecord(doc, "wages", entry);
  return entry;
}

function renderWorkers(c) {
  setActions(html`<button class="primary" id="addWorker">+ শ্রমিক যোগ</button><button class="secondary" id="addWage">+ মজুরি এন্ট্রি</button>`);
  // The workers are few: the search narrows them and all that match are
  // drawn, above the wage lines, which grow with time.
  const workers = (choice) =>
    recordTable(
      [
        ["শ্রমিক", (w) => html`<b>${w.name}</b><br><span class="small">${w.phone}</span>`, "wrap"],
        ["কাজ", (w) => w.role, "wrap"],
        ["মজুরি", (w) => html`${money(w.rate)} / ${w.wageType}`, "num"],
        ["বাকি", (w) => money(w.due), "num"],
        ["অবস্থা", (w) => w.status],
        ["অ্যাকশন", (w) => html`${num(w.due) > 0 ? html`${rowButton("primary", "data-pay-w", w.id, "মজুরি পরিশোধ")} ` : ""}${rowButton("secondary", "data-stmt-w", w.id, STATEMENT_BUTTON)} ${rowButtons("data-edit-w", "data-del-w", w.id)}`, "act"],
      ],
      selectRows("workers", state.workers, { q: choice.q }, today()),
    );
  drawList(c, "wages", state.wages, {
    lead: workers,
    title: "মজুরি",
    columns: [
      ["তারিখ", (g) => fmtDate(g.date)],
      ["শ্রমিক", (g) => g.worker, "wrap"],
      ["দিন/ইউনিট", (g) => g.days, "num"],
      ["মজুরি", (g) => money(g.amount), "num"],
      ["পরিশোধ", (g) => money(g.paid), "num"],
      ["বাকি", (g) => html`<b>${money(g.due)}</b>`, "num"],
      ["অ্যাকশন", (g) => correctionButtons(g, { edit: "data-edit-wg", cancel: "data-cancel-wg" }), "act"],
    ],
    rowClass: cancelledRowClass,
  });
}

function workerForm(id) {
  const old = findById(state.workers, id);
  const w = old || NEW_WORKER;
  modal(
    old ? "শ্রমিক সম্পাদনা" : "নতুন শ্রমিক",
    fieldsMarkup(
      field("নাম", "name", w.name),
      field("ফোন", "phone", w.phone),
      selectField("কাজ", "role", WORKER_ROLES, w.role),
      selectField("মজুরি ধরন", "wageType", WAGE_TYPES, w.wageType),
      field("মজুরি হার", "rate", w.rate, "number"),
      field("বর্তমান বাকি", "due", w.due, "number"),
      selectField("অবস্থা", "status", WORKER_STATUSES, w.status),
    ),
    (data) => applyWorker(state, formValues(data), old ? old.id : undefined),
  );
}

// The wage dialog: a new line, or with an id the recorded line filled in.
function wageForm(id) {
  const old = id ? state.wages.find((g) => g && g.id === id) : null;
  if (id && (!old || isCancelled(old))) return;
  if (!state.workers.length) {
    toast("আগে শ্রমিক যোগ করুন", true);
    return;
  }
  const first = state.workers[0];
  const names = state.workers.map((w) => entryText(w.name));
  // The amount is proposed once, from the first worker; choosing another
  // worker leaves it alone.
  const g = old || { date: today(), worker: names[0], days: 1, amount: num(first.rate), paid: 0, note: "" };
  modal(
    old ? "মজুরি এন্ট্রি সম্পাদনা" : "মজুরি এন্ট্রি",
    fieldsMarkup(
      field("তারিখ", "date", g.date, "date"),
      selectField("শ্রমিক", "worker", names, g.worker),
      field("দিন/ইউনিট", "days", g.days, "number"),
      field("মোট মজুরি", "amount", g.amount, "number"),
      field("পরিশোধ", "paid", g.paid, "number"),
      field("নোট", "note", g.note),
    ),
    (data) => (old ? editWage(state, old.id, formValues(data)) : applyWage(state, formValues(data))),
  );
}
