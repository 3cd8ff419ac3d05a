// Party statements: one customer's, supplier's or worker's account with a
// running balance over a period, its printed form, and the due reminder
// shared through WhatsApp or the clipboard.
//
// A balance here is always the party's due as the card shows it: what a
// customer owes the mill, or what the mill owes a supplier or a worker.
// Records reach a party by the exact name they carry. The stored due is the
// truth; what the records do not explain (a due typed in the party dialog,
// records deleted, books from older versions) is one line at the start of
// the account, so the statement always ends on the card's figure.

const STATEMENT_BUTTON = "হিসাব বিবরণী";
const ADJUSTMENT_TEXT = "আগের জের / সমন্বয়";
const CANCELLED_TEXT = "বাতিল";
const STATEMENT_PAGE = "statement";
const WINDOW_BLOCKED_ERROR = "উইন্ডো খোলা যায়নি — ব্রাউজারে পপ-আপ চালু করুন";

// Per kind of party: where the parties live, which records charge them
// (raise the due) with their amount and the part paid at once, and the
// words of the page. `debitIsCharge` says on which side of the account a
// charge stands: a customer's purchases are debits, a supplier's or a
// worker's bills are credits to them.
const STATEMENT_KINDS = {
  customer: {
    list: "customers",
    page: "customers",
    payment: "customer",
    debitIsCharge: true,
    title: "গ্রাহকের হিসাব বিবরণী",
    debit: "ডেবিট (বিক্রয়)",
    credit: "ক্রেডিট (জমা)",
    totals: ["মোট বিক্রয়", "বিক্রয়ে নগদ", "আদায়"],
    charges: (doc, name) =>
      listOf(doc.sales)
        .filter((s) => s.customer === name)
        .map((s) => ({
          record: s,
          date: s.date,
          text: "বিক্রয় " + entryText(s.invoice) + " — " + entryText(s.product) + ", " + cft(s.cft),
          charge: num(s.total),
          settle: num(s.paid),
        })),
  },
  supplier: {
    list: "suppliers",
    page: "suppliers",
    payment: "supplier",
    debitIsCharge: false,
    title: "সাপ্লায়ারের হিসাব বিবরণী",
    debit: "ডেবিট (পরিশোধ)",
    credit: "ক্রেডিট (লগ ক্রয়)",
    totals: ["মোট লগ ক্রয়", "ক্রয়ে পরিশোধ", "পরে পরিশোধ"],
    charges: (doc, name) =>
      listOf(doc.logs)
        .filter((l) => l.supplier === name)
        .map((l) => ({
          record: l,
          date: l.date,
          text: "লগ ক্রয় " + entryText(l.invoice) + " — " + entryText(l.wood) + ", " + cft(l.cft),
          charge: num(l.total),
          settle: num(l.paid),
        })),
  },
  worker: {
    list: "workers",
    page: "workers",
    payment: "worker",
    debitIsCharge: false,
    title: "শ্রমিকের হিসাব বিবরণী",
    debit: "ডেবিট (পরিশোধ)",
    credit: "ক্রেডিট (মজুরি)",
    totals: ["মোট মজুরি", "মজুরিতে পরিশোধ", "পরে পরিশোধ"],
    charges: (doc, name) =>
      listOf(doc.wages)
        .filter((g) => g.worker === name)
        .map((g) => ({
          record: g,
          date: g.date,
          text: "মজুরি — " + num(g.days).toLocaleString("bn-BD") + " দিন/ইউনিট" + (entryText(g.note) ? " (" + entryText(g.note) + ")" : ""),
          charge: num(g.amount),
          settle: num(g.paid),
        })),
  },
};

function listOf(v) {
  return (Array.isArray(v) ? v : []).filter((r) => r && typeof r === "object");
}

// A record's place in time: its date, or "" (the start of the account) for
// a record without a readable date, so it counts before every period.
// Only the form is checked: a date in that form sorts rightly as text, and
// this runs once per record of long lists.
function entryKey(date) {
  return typeof date === "string" && ISO_DAY.test(date) ? date : "";
}

// Every record of the party, oldest first. On one day the bills come before
// the payments; records of one kind keep the order they were made in (the
// lists are newest first).
function partyEntries(doc, kind, name) {
  const k = STATEMENT_KINDS[kind];
  const bills = k.charges(doc, name).map((e, i, all) => ({ ...e, phase: 0, seq: all.length - i }));
  const paid = listOf(doc.payments).filter((p) => p.type === k.payment && p.party === name);
  const payments = paid.map((p, i) => ({
    record: p,
    date: p.date,
    text: (kind === "customer" ? "আদায়" : "পরিশোধ") + (entryText(p.note) ? " — " + entryText(p.note) : ""),
    charge: 0,
    settle: num(p.amount),
    phase: 1,
    seq: paid.length - i,
  }));
  const all = bills.concat(payments).map((e) => ({ ...e, key: entryKey(e.date), cancelled: isCancelled(e.record) }));
  all.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.phase - b.phase || a.seq - b.seq));
  return all;
}

const movement = (e) => (e.cancelled ? 0 : e.charge - e.settle);

// The statement of the party with that id over a range (periods.js). Null
// when there is no such party.
function buildStatement(doc, kind, id, range) {
  const k = STATEMENT_KINDS[kind];
  const party = k ? partyById(doc[k.list], id) : null;
  if (!party) return null;
  const r = range || { kind: "all", from: null, to: null };
  const name = party.name;
  const entries = partyEntries(doc, kind, name);
  const due = roundMoney(num(party.due));
  const adjustment = roundMoney(due - entries.reduce((t, e) => t + movement(e), 0));
  const live = entries.filter((e) => !e.cancelled);
  // The account starts at its first record; without records, before any period.
  const start = live.length ? live[0].key : null;
  let adjustmentAt = "before";
  if (!r.from) adjustmentAt = "in";
  else if (start && start >= r.from) adjustmentAt = r.to && start > r.to ? "after" : "in";

  let opening = adjustmentAt === "before" ? adjustment : 0;
  const rows = [];
  if (r.from) for (const e of entries) if (e.key < r.from) opening += movement(e);
  opening = roundMoney(opening);
  let balance = opening;
  if (adjustmentAt === "in" && adjustment !== 0) {
    balance = roundMoney(balance + adjustment);
    rows.push({ adjustment: true, date: "", text: ADJUSTMENT_TEXT, charge: Math.max(adjustment, 0), settle: Math.max(-adjustment, 0), cancelled: false, balance });
  }
  const totals = [0, 0, 0];
  for (const e of entries) {
    // "" (no readable date) sorts before every day: it belongs to the start.
    if ((r.from && e.key < r.from) || (r.to && e.key > r.to)) continue;
    if (!e.cancelled) {
      balance = roundMoney(balance + movement(e));
      if (e.phase === 0) {
        totals[0] += e.charge;
        totals[1] += e.settle;
      } else totals[2] += e.settle;
    }
    rows.push({ record: e.record, date: e.date, text: e.text, charge: e.charge, settle: e.settle, cancelled: e.cancelled, balance });
  }
  return {
    kind,
    party,
    name: entryText(name),
    phone: entryText(party.phone),
    address: entryText(party.address),
    range: r,
    opening,
    adjustment,
    adjustmentInOpening: adjustmentAt === "before" && adjustment !== 0 && !!r.from,
    rows,
    closing: balance,
    due,
    totals: totals.map(roundMoney),
    recent: live.slice(-3),
  };
}

// The debit and credit cells of a line, by the side a charge stands on.
function sides(kind, line) {
  const k = STATEMENT_KINDS[kind];
  return k.debitIsCharge ? [line.charge, line.settle] : [line.settle, line.charge];
}

/* ---------- WhatsApp and the reminder text ---------- */

const BN_DIGITS = "০১২৩৪৫৬৭৮৯";

// A Bangladeshi mobile number in the international form WhatsApp's address
// takes (8801XXXXXXXXX), from 01XXXXXXXXX, +8801..., 8801... or 008801...,
// typed with spaces, dashes, dots or brackets and in either script.
// Otherwise the reason the button is off.
function whatsappNumber(phone) {
  const typed = entryText(phone).replace(/[০-৯]/g, (d) => String(BN_DIGITS.indexOf(d)));
  const bare = typed.replace(/[\s\-.()]/g, "");
  if (!bare) return { number: "", reason: "ফোন নম্বর নেই" };
  const m = /^(?:\+88|0088|88)?(01[3-9]\d{8})$/.exec(bare);
  if (!m) return { number: "", reason: "মোবাইল নম্বর নয়: " + typed.trim() };
  return { number: "88" + m[1], reason: "" };
}

// encodeURIComponent leaves ! ' ( ) * as they are; they are encoded too, so
// no character of a name can end or change the address.
function encodeQueryText(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, (ch) => "%" + ch.charCodeAt(0).toString(16).toUpperCase());
}

function whatsappLink(number, text) {
  return "https://wa.me/" + number + "?text=" + encodeQueryText(text);
}

const DUE_WORDS = {
  customer: ["আপনার বর্তমান বাকি", "আপনার কোনো বাকি নেই।"],
  supplier: ["আমাদের কাছে আপনার পাওনা", "আমাদের কাছে আপনার কোনো পাওনা নেই।"],
  worker: ["আপনার পাওনা মজুরি", "আপনার কোনো পাওনা নেই।"],
};

// The reminder as plain text: it is never markup, wherever it goes.
function reminderText(st, settings) {
  const s = settings || {};
  const words = DUE_WORDS[st.kind];
  const lines = [entryText(s.businessName || DEFAULT_NAME), "", "প্রিয় " + st.name + ","];
  lines.push(st.due > 0 ? words[0] + ": " + money(st.due) : words[1]);
  if (st.recent.length) {
    lines.push("", "সাম্প্রতিক লেনদেন:");
    for (const e of st.recent.slice().reverse()) {
      const amount = e.phase === 0 ? money(e.charge) + (e.settle ? ", পরিশোধ " + money(e.settle) : "") : money(e.settle);
      lines.push("• " + String(fmtDate(e.date)) + " — " + e.text + ": " + amount);
    }
  }
  const phone = entryText(s.phone).trim();
  lines.push("", phone ? "যোগাযোগ: " + phone : "", "ধন্যবাদ।");
  return lines.filter((l, i, all) => !(l === "" && all[i - 1] === "")).join("\n");
}

function openWhatsapp(st) {
  const to = whatsappNumber(st.phone);
  if (!to.number) {
    toast(to.reason, true);
    return;
  }
  const w = window.open(whatsappLink(to.number, reminderText(st, state.settings)), "_blank");
  if (!w) {
    toast(WINDOW_BLOCKED_ERROR, true);
    return;
  }
  try {
    w.opener = null;
  } catch (e) {
    // The window is already elsewhere; it never had a way back to act on.
  }
}

// The clipboard API, or where it is refused (an older browser, no focus) a
// selected text area and the copy command.
async function copyText(text) {
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch (e) {
    // fall back below
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand("copy");
  } catch (e) {
    done = false;
  }
  area.remove();
  return done;
}

async function copyReminder(st) {
  const done = await copyText(reminderText(st, state.settings));
  toast(done ? "কপি হয়েছে" : "কপি করা যায়নি", !done);
}

/* ---------- the statement sheet, on the page and on paper ---------- */

function statementLine(kind, line) {
  const [debit, credit] = sides(kind, line);
  const amount = (v) => (v ? money(v) : "");
  return html`<tr class="${line.cancelled ? "cancelled" : line.adjustment ? "adjustment" : ""}"><td>${line.date ? fmtDate(line.date) : ""}</td><td>${line.text}${
    line.cancelled ? html` ${tag(CANCELLED_TEXT, "warn")}` : ""
  }</td><td class="num">${amount(debit)}</td><td class="num">${amount(credit)}</td><td class="num">${line.cancelled ? "" : money(line.balance)}</td></tr>`;
}

// One party's statement as a sheet: the mill, the party, the period, the
// account and its totals. The first header row repeats the mill, the party
// and the period on every printed page.
function statementSheet(st, settings, logo) {
  const s = settings || {};
  const k = STATEMENT_KINDS[st.kind];
  const mill = entryText(s.businessName || DEFAULT_NAME);
  const period = periodLabel(st.range);
  return html`<section class="statement-sheet"><div class="sheet-head"><img src="${logo}" alt=""><div><h2>${mill}</h2><p>${s.address}${
    s.phone ? html` • ${s.phone}` : ""
  }</p></div></div><div class="sheet-party"><h3>${k.title}</h3><p><b>${st.name}</b></p>${st.phone ? html`<p>ফোন: ${st.phone}</p>` : ""}${
    st.address ? html`<p>ঠিকানা: ${st.address}</p>` : ""
  }<p>সময়: ${period}</p></div><div class="tablewrap"><table class="sheet-table"><thead><tr class="running"><th colspan="5">${mill} — ${st.name} — ${period}</th></tr><tr><th>তারিখ</th><th>বিবরণ</th><th class="num">${k.debit}</th><th class="num">${k.credit}</th><th class="num">ব্যালান্স (বাকি)</th></tr></thead><tbody><tr class="opening"><td>${
    st.range.from ? fmtDate(st.range.from) : ""
  }</td><td>প্রারম্ভিক জের${st.adjustmentInOpening ? html` <span class="small">(${ADJUSTMENT_TEXT} ${money(st.adjustment)} সহ)</span>` : ""}</td><td></td><td></td><td class="num">${money(
    st.opening
  )}</td></tr>${st.rows.map((line) => statementLine(st.kind, line))}<tr class="closing"><td>${st.range.to ? fmtDate(st.range.to) : ""}</td><td><b>সমাপনী জের</b></td><td></td><td></td><td class="num"><b>${money(
    st.closing
  )}</b></td></tr></tbody></table></div><div class="sheet-totals">${k.totals.map((label, i) => reportLine(label, money(st.totals[i])))}${reportLine(
    "সমাপনী জের",
    money(st.closing)
  )}</div></section>`;
}

// The print window's own style sheet: A4, the table header on every page.
const STATEMENT_PRINT_STYLE = raw(
  "@page{size:A4;margin:12mm}" +
    "body{font-family:Arial,'Noto Sans Bengali',sans-serif;color:#111;margin:0;font-size:12px}" +
    ".statement-sheet{break-after:page}" +
    ".statement-sheet:last-child{break-after:auto}" +
    ".sheet-head{display:flex;align-items:center;gap:14px;border-bottom:2px solid #222;padding-bottom:10px;margin-bottom:10px}" +
    ".sheet-head img{width:64px;height:64px;object-fit:contain}" +
    "h2{margin:0 0 4px}h3{margin:0 0 4px}p{margin:2px 0}" +
    ".sheet-party{margin-bottom:10px}" +
    "table{width:100%;border-collapse:collapse}" +
    "thead{display:table-header-group}" +
    "tr{break-inside:avoid}" +
    "th,td{border:1px solid #bbb;padding:5px 6px;text-align:left;vertical-align:top}" +
    "th{background:#f3f3f3}" +
    ".running th{background:#fff;border:0;border-bottom:1px solid #222;font-weight:normal;font-size:11px}" +
    ".num{text-align:right;white-space:nowrap}" +
    ".cancelled td{color:#777;text-decoration:line-through}" +
    ".cancelled .tag{text-decoration:none;display:inline-block;border:1px solid #999;padding:0 4px;margin-left:4px}" +
    ".opening td,.closing td{background:#fafafa}" +
    ".small{font-size:10px;color:#444}" +
    ".sheet-totals{margin-top:10px;max-width:340px;margin-left:auto}" +
    ".reportline{display:flex;justify-content:space-between;border-bottom:1px dashed #bbb;padding:3px 0}"
);

// The whole print document for one or more statements, each from a new page.
function statementDocument(statements, settings, logo) {
  const list = statements.filter(Boolean);
  const title = list.length === 1 ? list[0].name : "হিসাব বিবরণী";
  return html`<!doctype html><html><head><meta charset="utf-8"><title>${title}</title><style>${STATEMENT_PRINT_STYLE}</style></head><body>${list.map((st) =>
    statementSheet(st, settings, logo)
  )}<script>setTimeout(function(){window.print()},350)</script></body></html>`;
}

function printStatements(statements) {
  const w = window.open("", "_blank", "width=900,height=820");
  if (!w) {
    toast(WINDOW_BLOCKED_ERROR, true);
    return;
  }
  w.document.write(String(statementDocument(statements, state.settings, resolvedLogo())));
  w.document.close();
}

/* ---------- the statement page ---------- */

// Which party the statement page shows, the page it was opened from and the
// chosen period. Reset each time a statement is opened.
let statementView = { kind: "customer", id: "", back: "customers", choice: { period: "month", from: "", to: "" } };

function openStatement(kind, id, back) {
  if (!STATEMENT_KINDS[kind]) return;
  statementView = { kind, id, back: back || STATEMENT_KINDS[kind].page, choice: { period: "month", from: "", to: "" } };
  openPage(STATEMENT_PAGE);
}

function statementRange(choice) {
  return periodRange(choice.period, today(), choice.from, choice.to);
}

function shownStatement() {
  return buildStatement(state, statementView.kind, statementView.id, statementRange(statementView.choice));
}

const STATEMENT_IDS = { period: "stmtPeriod", from: "stmtFrom", to: "stmtTo" };

function renderStatement(c) {
  if (statementView.all) {
    renderAllStatements(c);
    return;
  }
  const st = shownStatement();
  const back = html`<button class="secondary" id="stmtBack">← ফিরে যান</button>`;
  if (!st) {
    setActions(back);
    c.innerHTML = String(html`<div class="card empty">এই পার্টি আর খাতায় নেই</div>`);
    return;
  }
  const to = whatsappNumber(st.phone);
  setActions(
    html`${back}<button class="primary" id="stmtPrint">প্রিন্ট</button><button class="secondary" id="stmtWhatsapp"${to.number ? "" : raw(" disabled")} title="${
      to.reason
    }">হোয়াটসঅ্যাপে পাঠান</button><button class="secondary" id="stmtCopy">কপি করুন</button>`
  );
  c.innerHTML = String(
    html`<div class="card statement"><div class="statement-tools">${periodChooser(statementView.choice, STATEMENT_IDS)}${
      to.reason ? html`<span class="small muted" id="stmtWhatsappReason">হোয়াটসঅ্যাপ: ${to.reason}</span>` : ""
    }</div><div class="statement-wrap">${statementSheet(st, state.settings, resolvedLogo())}</div></div>`
  );
}

// The period chooser: a choice redraws the statement.
function chooseStatementPeriod(key, value) {
  statementView.choice = { ...statementView.choice, [key]: value };
  drawPage();
}

// The page's buttons act on the statement as it is drawn now.
function printShownStatement() {
  if (statementView.all) {
    printStatements(allDueStatements());
    return;
  }
  const st = shownStatement();
  if (st) printStatements([st]);
}

function whatsappShownStatement() {
  const st = shownStatement();
  if (st) openWhatsapp(st);
}

function copyShownStatement() {
  const st = shownStatement();
  if (st) return copyReminder(st);
}

/* ---------- the due around one sale, for its invoice ---------- */

// The customer's due just before a sale and just after it, read from the
// customer's account as the statement draws it (the reconciling line at its
// start, every record in date order), so an invoice reprinted months later
// shows the figures of its own day and the newest sale ends on the card's
// due. Null when no customer carries the sale's name any more.
function dueAroundSale(doc, sale) {
  const customer = listOf(doc.customers).find((c) => c.name === sale.customer);
  if (!customer) return null;
  const st = buildStatement(doc, "customer", customer.id, { kind: "all", from: null, to: null });
  let before = st.opening;
  for (const line of st.rows) {
    if (line.record === sale) {
      return { customer, before, after: line.cancelled ? before : line.balance };
    }
    if (!line.cancelled) before = line.balance;
  }
  return { customer, before: st.closing, after: st.closing };
}

/* ---------- বাকি তাগাদা: who owes, and since when ---------- */

// The date of the customer's oldest sale whose unpaid part is still in the
// due, taking collections as paying the oldest dues first: the due is made
// of the newest unpaid parts, so they are added from the newest back until
// they reach it. Null when the due reaches back past every sale (to the
// balance the account started with) or there is no due.
function oldestUnpaidSale(sales, due) {
  if (!(due > 0)) return null;
  const list = sales.filter((s) => !isCancelled(s)).map((s, i, all) => ({ s, key: entryKey(s.date), seq: all.length - i }));
  list.sort((a, b) => (a.key < b.key ? 1 : a.key > b.key ? -1 : b.seq - a.seq));
  let covered = 0;
  for (const { s, key } of list) {
    covered = roundMoney(covered + Math.max(0, num(s.total) - num(s.paid)));
    if (covered >= due) return key || null;
  }
  return null;
}

// Customers with a due, largest first, each with the oldest unpaid sale
// and the days since it; with a limit, only the first so many, whose sales
// alone are then read. The sales are walked once, grouped by name.
function dueReminders(doc, todayText, limit = Infinity) {
  const owing = listOf(doc.customers)
    .map((c) => ({ c, due: roundMoney(num(c.due)) }))
    .filter((r) => r.due > 0)
    .sort((a, b) => b.due - a.due);
  const total = owing.length;
  const shown = owing.slice(0, limit);
  const names = new Set(shown.map((r) => r.c.name));
  const byName = new Map();
  for (const s of listOf(doc.sales)) {
    if (!names.has(s.customer)) continue;
    if (!byName.has(s.customer)) byName.set(s.customer, []);
    byName.get(s.customer).push(s);
  }
  const now = dayNumber(todayText);
  const rows = shown.map(({ c, due }) => {
    const since = oldestUnpaidSale(byName.get(c.name) || [], due);
    const days = since && now !== null && dayNumber(since) !== null ? Math.max(0, now - dayNumber(since)) : null;
    return { customer: c, due, since, days };
  });
  rows.total = total;
  return rows;
}

const DUE_REMINDERS_SHOWN = 10;
let dueRemindersAll = false;

function dueRemindersSection() {
  const shown = dueReminders(state, today(), dueRemindersAll ? Infinity : DUE_REMINDERS_SHOWN);
  const count = shown.total;
  const table = recordTable(
    [
      ["গ্রাহক", (r) => html`<b>${r.customer.name}</b><br><span class="small">${r.customer.phone}</span>`],
      ["বাকি", (r) => html`<b>${money(r.due)}</b>`],
      ["পুরনো বাকি", (r) => (r.since ? fmtDate(r.since) : ADJUSTMENT_TEXT)],
      ["দিন", (r) => (r.days === null ? "" : r.days.toLocaleString("bn-BD") + " দিন")],
      [
        "অ্যাকশন",
        (r) => {
          const to = whatsappNumber(r.customer.phone);
          return html`${rowButton("secondary", "data-stmt-c", r.customer.id, STATEMENT_BUTTON)} <button class="secondary" data-wa-c="${r.customer.id}"${
            to.number ? "" : raw(" disabled")
          } title="${to.reason}">হোয়াটসঅ্যাপ</button>`;
        },
      ],
    ],
    shown
  );
  return html`<section class="card due-reminders" id="dueReminders"><h3>বাকি তাগাদা</h3>${
    count ? table : html`<div class="empty">কোনো গ্রাহকের বাকি নেই</div>`
  }${shown.length < count ? html`<button class="secondary" id="dueRemindersAll">সব দেখুন (${count.toLocaleString("bn-BD")})</button>` : ""}</section>`;
}

function openDueReminders() {
  openPage("payments");
  const section = document.getElementById("dueReminders");
  if (section && section.scrollIntoView) section.scrollIntoView({ block: "start" });
}

function whatsappCustomer(id) {
  const st = buildStatement(state, "customer", id, statementRange({ period: "month" }));
  if (st) openWhatsapp(st);
}

/* ---------- every customer's statement at once, for হালখাতা ---------- */

// The mill's year of accounts runs from পহেলা বৈশাখ (14 April) to the next;
// the printed statements cover the current one up to today unless another
// period is chosen.
function boishakhChoice(todayText) {
  const t = isDayText(todayText) ? todayText : today();
  const y = Number(t.slice(0, 4));
  const from = t >= y + "-04-14" ? y + "-04-14" : y - 1 + "-04-14";
  return { period: "custom", from, to: t };
}

function openAllStatements() {
  statementView = { kind: "customer", id: "", all: true, back: "customers", choice: boishakhChoice(today()) };
  openPage(STATEMENT_PAGE);
}

// The statements of every customer with a due, largest due first.
function allDueStatements() {
  const range = statementRange(statementView.choice);
  return dueReminders(state, today()).map((r) => buildStatement(state, "customer", r.customer.id, range));
}

function renderAllStatements(c) {
  const rows = dueReminders(state, today());
  setActions(html`<button class="secondary" id="stmtBack">← ফিরে যান</button><button class="primary" id="stmtPrint"${rows.length ? "" : raw(" disabled")}>সব প্রিন্ট</button>`);
  c.innerHTML = String(
    html`<div class="card statement"><h3>বাকি থাকা সব গ্রাহকের হিসাব বিবরণী</h3><div class="statement-tools">${periodChooser(statementView.choice, STATEMENT_IDS)}</div><p class="small">প্রত্যেক গ্রাহকের বিবরণী আলাদা A4 পাতায় শুরু হবে।</p>${reportLine(
      "গ্রাহক",
      rows.length.toLocaleString("bn-BD") + " জন"
    )}${reportLine("মোট বাকি", money(sum(rows, (r) => r.due)))}${recordTable(
      [
        ["গ্রাহক", (r) => html`<b>${r.customer.name}</b>`],
        ["ফোন", (r) => r.customer.phone],
        ["বাকি", (r) => money(r.due)],
      ],
      rows
    )}</div>`
  );
}
