// The rows of a long list a choice selects: by period, party and search.

import { state } from "../core/app-state.js";
import { inRange, periodRange } from "../core/periods.js";
import { LIST_KINDS } from "./list-kinds.js";
import { searchMatcher, searchTerms } from "./list-search.js";
import { chosenParties } from "./party-box.js";

// The rows of a list that a choice { q, party, period, from, to } selects,
// in the list's own order (newest first). `doc` is the document the
// parties' phones are read from.
export function selectRows(kind, rows, choice, todayText, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const list = (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === "object");
  const c = choice || {};
  const range = spec.date ? periodRange(c.period || "all", todayText, c.from, c.to) : null;
  const dated = range && (range.from || range.to);
  const meant = chosenParties(kind, c, doc);
  const keys = meant ? new Set(meant.parties.map((p) => p.key)) : null;
  // A search that named a party is that party, not its words.
  const terms = spec.search && !(meant && meant.byName) ? searchTerms(c.q) : [];
  if (!dated && !terms.length && !keys) return list;
  const book = terms.length && spec.book ? spec.book(doc || {}) : null;
  const matches = terms.length ? searchMatcher(kind, terms, book) : null;
  return list.filter(
    (r) =>
      (!keys || keys.has(spec.party.of(r))) &&
      (!dated || inRange(spec.date(r), range)) &&
      (!matches || matches(r))
  );
}
