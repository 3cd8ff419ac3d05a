// The party box of a long list: what the owner typed read as one party or
// the few it narrows to, and the parties a choice means.

import { state } from "../core/app-state.js";
import { LIST_KINDS, partyKey } from "./list-kinds.js";
import { searchFold } from "./list-search.js";

const PARTY_LISTS = { customer: "customers", supplier: "suppliers", worker: "workers" };

function partyOf(type, r) {
  return { key: partyKey(type, r.name), type, name: String(r.name), phone: r.phone == null ? "" : String(r.phone) };
}

export const PARTY_NOUNS = { customer: "ক্রেতা", supplier: "সাপ্লায়ার", worker: "শ্রমিক" };

// A party as the party box shows it: its name, with its kind in front
// when the list holds more than one kind (the payments list: a customer and
// a supplier may share a name).
export function partyBoxText(p, several) {
  return (several ? PARTY_NOUNS[p.type] + ": " : "") + p.name;
}

// Whether the list's parties are of more than one kind.
export function severalPartyKinds(kind) {
  const spec = LIST_KINDS[kind] || {};
  return !!(spec.party && spec.party.lists.length > 1);
}

// What the owner typed in the party box, read: the party whose shown text,
// name or phone it is exactly (`party`), else the parties it narrows to,
// by part of a name or phone, at most `limit` of them (`matches`). An empty
// box means no party. Parties are offered as the owner types, so the page
// never draws a list of every party of the books.
export function readPartyBox(kind, text, doc = state, limit = 12) {
  const typed = searchFold(String(text == null ? "" : text).trim());
  const spec = LIST_KINDS[kind] || {};
  if (!typed || !spec.party) return { party: null, matches: [] };
  const several = severalPartyKinds(kind);
  const digits = typed.replace(/[\s-]/g, "");
  const phoneTyped = /^\+?\d{3,}$/.test(digits);
  const named = [];
  const phoned = [];
  const matches = [];
  for (const type of spec.party.lists) {
    const list = doc && Array.isArray(doc[PARTY_LISTS[type]]) ? doc[PARTY_LISTS[type]] : [];
    const noun = several ? searchFold(PARTY_NOUNS[type] + ": ") : "";
    for (const r of list) {
      if (!r || typeof r !== "object" || r.name == null || r.name === "") continue;
      const f = foldedParty(r);
      const exact = f.name === typed || (several && noun + f.name === typed);
      const byPhone = phoneTyped && f.phone !== "" && f.phone === digits;
      const near = exact || f.name.includes(typed) || (several && (noun + f.name).includes(typed)) || (phoneTyped && f.phone.includes(digits));
      if (!exact && !byPhone && !(near && matches.length < limit)) continue;
      const p = partyOf(type, r);
      if (exact) named.push(p);
      if (byPhone) phoned.push(p);
      if (near && matches.length < limit) matches.push(p);
    }
  }
  // The kind written in front names one of two parties that share a name.
  const shown = named.filter((p) => several && searchFold(partyBoxText(p, true)) === typed);
  const one = shown.length === 1 ? shown[0] : named.length === 1 ? named[0] : !named.length && phoned.length === 1 ? phoned[0] : null;
  return { party: one, matches };
}

// A party's name and phone folded for the party box, kept per record while
// its name and phone stay the same, so a keystroke folds no name it folded
// before.
const partyFolds = new WeakMap();

function foldedParty(r) {
  let f = partyFolds.get(r);
  if (!f || f.rawName !== r.name || f.rawPhone !== r.phone) {
    f = { rawName: r.name, rawPhone: r.phone, name: searchFold(String(r.name).trim()), phone: searchFold(r.phone == null ? "" : String(r.phone)).replace(/[\s-]/g, "") };
    partyFolds.set(r, f);
  }
  return f;
}

// The parties a choice means: the one chosen in the party filter, or, when
// the whole search reads as a party's full name or phone (typed, or picked
// from the suggestions), that party and no record that only shares its
// words. Null when no party is meant.
export function chosenParties(kind, choice, doc = state) {
  const spec = LIST_KINDS[kind] || {};
  const c = choice || {};
  if (!spec.party) return null;
  const lists = (type) => (spec.party.lists.includes(type) && doc && Array.isArray(doc[PARTY_LISTS[type]]) ? doc[PARTY_LISTS[type]] : []);
  if (c.party) {
    const type = c.party.split(":")[0];
    const name = c.party.slice(c.party.indexOf(":") + 1);
    const r = lists(type).find((x) => x && typeof x === "object" && x.name != null && String(x.name) === name);
    return { parties: [r ? partyOf(type, r) : { key: c.party, type, name, phone: "" }], byName: false };
  }
  const q = searchFold(String(c.q || "").trim());
  if (!q) return null;
  const digits = q.replace(/[\s-]/g, "");
  const phone = /^\+?\d{6,}$/.test(digits);
  const found = [];
  for (const type of spec.party.lists) {
    for (const r of lists(type)) {
      if (!r || typeof r !== "object" || r.name == null || r.name === "") continue;
      const f = foldedParty(r);
      if (f.name === q || (phone && f.phone === digits)) found.push(partyOf(type, r));
    }
  }
  return found.length ? { parties: found, byName: true } : null;
}
