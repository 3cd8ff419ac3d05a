// The totals of a long list's chosen rows, and those of each whole list
// kept per version of the books and moved by each change.

import { booksVersion, followTouched, state } from "../core/app-state.js";
import { cft, money, num, pcs, roundTo } from "../core/format.js";
import { LIST_KINDS, recovery } from "./list-kinds.js";
import { isCancelled } from "./records.js";

// The summary figures of chosen rows: how many, how many of them cancelled,
// and the list's totals over the others.
export function listTotals(kind, rows) {
  const spec = LIST_KINDS[kind] || {};
  const list = Array.isArray(rows) ? rows : [];
  const counted = list.filter((r) => !isCancelled(r));
  return { count: list.length, cancelled: list.length - counted.length, figures: spec.totals ? spec.totals(counted) : [] };
}

export const FIGURE_FORMATS = {
  money: (v) => money(v),
  cft: (v) => cft(v),
  pieces: (v) => pcs(v),
  percent: (v) => num(v).toLocaleString("bn-BD", { maximumFractionDigits: 1 }) + "%",
};

// The totals of a whole list (no search, no period), kept per version of
// the books: a page opened again, or drawn again with nothing changed, sums
// nothing anew, and a change moves them by the records it touched.
const wholeListTotals = new Map();

const PLACES = { money: 2, cft: 3, pieces: 3 };

// A record's part in its list's totals: whether it is in the list, whether
// it counts, and its figures.
function partOf(spec, record) {
  if (!record) return { in: 0, cancelled: 0, figures: null };
  const cancelled = isCancelled(record) ? 1 : 0;
  return { in: 1, cancelled, figures: !cancelled && spec.totals ? spec.totals([record]) : null };
}

// The whole lists' totals follow a change: each record it touched takes off
// what it added before and adds what it adds now. A change they cannot
// follow leaves them to be summed anew.
export function followListChange(change) {
  if (!change) return;
  for (const [kind, kept] of wholeListTotals) {
    if (kept.version !== booksVersion - 1 || kept.list !== change.root[kind]) {
      wholeListTotals.delete(kind);
      continue;
    }
    kept.version = booksVersion;
  }
  const followed = followTouched(change, null, (record, key, before, gone) => {
    const kept = wholeListTotals.get(key);
    if (!kept) return;
    const spec = LIST_KINDS[key] || {};
    const was = partOf(spec, before);
    const now = partOf(spec, gone ? null : record);
    const totals = kept.totals;
    kept.count += now.in - was.in;
    totals.count += now.in - was.in;
    totals.cancelled += now.cancelled - was.cancelled;
    totals.figures.forEach((figure, i) => {
      if (figure[2] === "percent") return;
      const delta = (now.figures ? num(now.figures[i][1]) : 0) - (was.figures ? num(was.figures[i][1]) : 0);
      figure[1] = roundTo(num(figure[1]) + delta, PLACES[figure[2]] ?? 2);
    });
    if (key === "production") totals.figures[2][1] = recovery(totals.figures[0][1], totals.figures[1][1]);
  });
  if (!followed) wholeListTotals.clear();
}

export function chosenTotals(kind, chosen, whole) {
  if (!whole) return listTotals(kind, chosen);
  const kept = wholeListTotals.get(kind);
  if (kept && kept.list === state[kind] && kept.version === booksVersion && kept.count === chosen.length) return kept.totals;
  const totals = listTotals(kind, chosen);
  wholeListTotals.set(kind, { list: state[kind], version: booksVersion, count: chosen.length, totals });
  return totals;
}
