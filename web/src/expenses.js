// The mill's running expenses: the page, its dialog and the save rule. An
// expense changes no other record.

const EXPENSE_CATEGORIES = ["বিদ্যুৎ/ডিজেল", "পরিবহন", "মেশিন মেরামত", "ব্লেড/যন্ত্রাংশ", "ভাড়া", "অফিস", "লাইসেন্স", "অন্যান্য"];

const NEW_EXPENSE = { date: "", category: "বিদ্যুৎ/ডিজেল", title: "", amount: 0, note: "" };

function applyExpense(doc, values, id) {
  refuseNegative(values, ["amount"]);
  const old = findById(doc.expenses, id);
  const expense = {
    ...(old || NEW_EXPENSE),
    id: old ? old.id : uid("E"),
    date: entryText(values.date),
    category: entryText(values.category),
    title: entryText(values.title),
    amount: num(values.amount),
    note: entryText(values.note),
  };
  putRecord(doc, "expenses", expense);
  return expense;
}

function renderExpenses(c) {
  setActions(html`<button class="primary" id="addExpense">+ খরচ যোগ</button>`);
  drawList(c, "expenses", state.expenses, {
    columns: [
      ["তারিখ", (e) => fmtDate(e.date)],
      ["ক্যাটাগরি", (e) => e.category],
      ["বিবরণ", (e) => e.title, "wrap"],
      ["পরিমাণ", (e) => html`<b>${money(e.amount)}</b>`, "num"],
      ["নোট", (e) => e.note, "wrap"],
      ["অ্যাকশন", (e) => rowButtons("data-edit-e", "data-del-e", e.id), "act"],
    ],
  });
}

function expenseForm(id) {
  const old = findById(state.expenses, id);
  const e = old || { ...NEW_EXPENSE, date: today() };
  modal(
    old ? "খরচ সম্পাদনা" : "খরচ যোগ",
    fieldsMarkup(
      field("তারিখ", "date", e.date, "date"),
      selectField("ক্যাটাগরি", "category", EXPENSE_CATEGORIES, e.category),
      field("বিবরণ", "title", e.title, "text", "full"),
      field("পরিমাণ", "amount", e.amount, "number"),
      field("নোট", "note", e.note, "text", "full"),
    ),
    (data) => applyExpense(state, formValues(data), old ? old.id : undefined),
  );
}
