// The small helpers every layer uses: escaping and the html template,
// numbers read from forms, money, volume and piece formats, dates, ids and
// rounding.

const ESC_MAP = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function esc(v) {
  return String(v == null ? "" : v).replace(/[&<>"']/g, (ch) => ESC_MAP[ch]);
}

// Markup that is already safe to put into the page. Every other value that
// reaches a template is text and is escaped, so a renderer cannot forget to.
export class Markup {
  constructor(text) {
    this.text = String(text);
  }
  toString() {
    return this.text;
  }
}

// Marks a fixed, trusted text as markup. Never for values from the document.
export function raw(text) {
  return text instanceof Markup ? text : new Markup(text == null ? "" : text);
}

function markupOf(v) {
  if (v instanceof Markup) return v.text;
  if (v == null || v === false) return "";
  if (Array.isArray(v)) return v.map(markupOf).join("");
  return esc(v);
}

// Tagged template: html`<td>${name}</td>`. Substitutions are escaped unless
// they are Markup; arrays are joined; null, undefined and false give nothing,
// so `${cond && html`...`}` reads naturally.
export function html(strings, ...values) {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) out += markupOf(values[i]) + strings[i + 1];
  return new Markup(out);
}

// Numbers read from forms and documents: blank, non-numeric and non-finite
// values count as 0, so a stray "1e999" can never become Infinity (which JSON
// would store as null).
export function num(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

// One formatter each, made once: toLocaleString builds a new one on every
// call, which costs tens of microseconds in Chromium, and a statement or a
// long list formats thousands of figures. Same output as toLocaleString.
const NUMBER_FORMAT = new Intl.NumberFormat("bn-BD");

const VOLUME_FORMAT = new Intl.NumberFormat("bn-BD", { maximumFractionDigits: 2 });

export function money(v) {
  return NUMBER_FORMAT.format(num(v)) + " ৳";
}

export function cft(v) {
  return VOLUME_FORMAT.format(num(v)) + " ঘনফুট";
}

export function rft(v) {
  return VOLUME_FORMAT.format(num(v)) + " রানিং ফুট";
}

export function pcs(v) {
  return NUMBER_FORMAT.format(num(v)) + " পিস";
}

// Digits in the texts this app adds beside the quoted ones. A Bengali text
// writes its numbers in Bengali digits, as money and dates already are; an
// English text (a file name, "USB", "GB") keeps 0 to 9. The quoted formats
// that write 0 to 9 inside Bengali (the report cards' counts, the recovery
// percent, invoice numbers) do not come through here.
const BN_DIGITS = "০১২৩৪৫৬৭৮৯";

export function bnDigits(text) {
  return String(text == null ? "" : text).replace(/[0-9]/g, (d) => BN_DIGITS[d]);
}

// Bengali digits typed into a box read as their Latin twins. A walk by
// character code, not a replace with a callback per digit: the search folds
// the texts of years of records through it.
export function latinDigits(text) {
  const s = String(text == null ? "" : text);
  let out = "";
  let last = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c >= 0x09e6 && c <= 0x09ef) {
      out += s.slice(last, i) + (c - 0x09e6);
      last = i + 1;
    }
  }
  return last ? out + s.slice(last) : s;
}

// A count in a Bengali text, grouped as money is: "১,২৩৪".
export function countText(n) {
  return NUMBER_FORMAT.format(num(n));
}

const pad2 = (n) => String(n).padStart(2, "0");

// The mill's calendar day, yyyy-mm-dd, from the local date. The UTC date would
// still be yesterday between local midnight and 6 a.m. in Bangladesh.
export function today() {
  const d = new Date();
  return d.getFullYear() + "-" + pad2(d.getMonth() + 1) + "-" + pad2(d.getDate());
}

function freshUid(prefix) {
  return prefix + "-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 7);
}

// While a change is applied on behalf of a dialog, its ids come from the
// dialog's own table: the n-th id of a prefix is the same in every save of
// one opening, so a save pressed again after an outcome nobody knew makes
// the very record the first one made, never a second.
let idScope = null;

export function useIdsOf(ids) {
  idScope = ids ? { ids, seen: new Map() } : null;
}

export function uid(prefix) {
  if (!idScope) return freshUid(prefix);
  const n = (idScope.seen.get(prefix) || 0) + 1;
  idScope.seen.set(prefix, n);
  const key = prefix + "#" + n;
  if (!idScope.ids.has(key)) idScope.ids.set(key, freshUid(prefix));
  return idScope.ids.get(key);
}

// One formatter per time zone: building one costs far more than formatting,
// and a page of ten thousand sales formats ten thousand dates. The zone is
// told apart by its offsets in winter and summer, so a change of the
// computer's zone while the page is open still takes effect.
let dateFormatter = null;

let dateFormatterZone = "";

function dateFormat() {
  const zone = new Date(2026, 0, 1).getTimezoneOffset() + "/" + new Date(2026, 6, 1).getTimezoneOffset();
  if (!dateFormatter || zone !== dateFormatterZone) {
    dateFormatter = new Intl.DateTimeFormat("bn-BD", { day: "2-digit", month: "short", year: "numeric" });
    dateFormatterZone = zone;
  }
  return dateFormatter;
}

// yyyy-mm-dd taken as local midnight (a bare ISO date would parse as UTC and
// show the previous day west of Greenwich). Text that is no such date is
// shown as it is, escaped and marked as markup, so it is safe both in a
// template and where a caller builds markup by hand.
export function fmtDate(d) {
  if (d == null || d === "") return "";
  const text = String(d);
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (m) {
    const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    // "2026-02-30" would roll over into March: show such a text unchanged.
    if (date.getMonth() === Number(m[2]) - 1 && date.getDate() === Number(m[3])) {
      try {
        return dateFormat().format(date);
      } catch (e) {
        // fall through: shown as it came
      }
    }
  }
  return raw(esc(text));
}

// A stored time stamp ("2026-12-15T10:12:00") as the owner reads it:
// "১৫ ডিসে, ২০২৬ ১০:১২". Anything else keeps its text, in Bengali digits.
export function stampText(stamp) {
  const t = String(stamp == null ? "" : stamp);
  const m = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2})/.exec(t);
  return m ? String(fmtDate(m[1])) + " " + bnDigits(m[2]) : bnDigits(t.slice(0, 16));
}

export function sum(list, fn) {
  return (Array.isArray(list) ? list : []).reduce((t, x) => t + num(fn(x)), 0);
}

// Computed figures are rounded where they are computed, so that 4.35 × 100
// is stored as 435 and a running balance never drifts by floating-point
// noise. Entered values are stored as entered. Rounding goes through the
// decimal text, so 1.005 becomes 1.01 as a person would expect.
export function roundTo(v, places) {
  const n = num(v);
  const a = Math.abs(n);
  const text = String(a);
  const r = text.includes("e") ? Number(a.toFixed(places)) : Number(Math.round(Number(text + "e" + places)) + "e-" + places);
  return n < 0 && r !== 0 ? -r : r;
}

export function roundMoney(v) {
  return roundTo(v, 2);
}

export function roundCft(v) {
  return roundTo(v, 3);
}

const NEGATIVE_MESSAGE = "ঋণাত্মক সংখ্যা দেওয়া যাবে না";

// Quantities and amounts that cannot be below zero; the save stops before
// anything is changed.
export function refuseNegative(values, names) {
  for (const name of names) {
    if (num(values ? values[name] : undefined) < 0) throw new Error(NEGATIVE_MESSAGE);
  }
}

// A text that a spreadsheet would take for a formula gets a leading
// apostrophe, so a customer named "=HYPERLINK(...)" stays a name.
const CSV_FORMULA_START = /^[=+\-@\t\r]/;

export function csvText(v) {
  const t = v == null ? "" : String(v);
  return CSV_FORMULA_START.test(t) ? "'" + t : t;
}
