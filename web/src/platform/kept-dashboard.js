// The dashboard's figures kept for the revision last stored or read, so a
// start-up can draw the dashboard before the books are read.

import { state } from "../core/app-state.js";
import { today } from "../core/format.js";
import { dashboardFigures, figuresMemo } from "../rules/dashboard.js";
import { keptMoney, readKeptMoney } from "../rules/cashbook.js";
import { needsBookStart } from "../rules/accounts.js";
import { needsYardStart, readKeptYard, yardSummary, yardView } from "../rules/yard.js";
import { changesPending, stateRevision, storageReadOk } from "./store.js";

// What start-up needs to draw the dashboard and the status panels before it
// has read the books: the figures, the settings and the stock of one stored
// revision. The books of ten years take a second or more to read; these take
// a few kilobytes, so the owner sees the dashboard at once and the page
// takes the books behind it (held inert until then). Kept in the page's own
// storage, for the last revision this window stored or read; a revision or a
// day that does not match, or anything unreadable, draws nothing early.
const KEPT_DASHBOARD_KEY = "tovin_sawmill_dashboard_v1";

const KEPT_FIGURES = ["sales", "logs", "logCount", "expenses", "wages", "batches", "output", "cost", "volume", "pieces", "customerDue", "customersOwing", "supplierDue", "suppliersOwed", "margin", "customerAdvance", "supplierAdvance"];

const KEPT_LOGO_LIMIT = 64 * 1024;

let keptRevision = null;

let keepTimer = null;

// Kept at an idle moment after the books were read or stored: the write
// must not lengthen a save, and of several quick saves only the last counts.
export function keepDashboardSoon() {
  if (keepTimer !== null) return;
  const run = () => {
    keepTimer = null;
    keepDashboard();
  };
  keepTimer = typeof requestIdleCallback === "function" ? requestIdleCallback(run, { timeout: 5000 }) : setTimeout(run, 0);
}

function keepDashboard() {
  // Books ahead of their stored revision must not be kept as its figures;
  // the write that stores them keeps them when it is done.
  if (!storageReadOk || !stateRevision || stateRevision === keptRevision || changesPending) return;
  try {
    dashboardFigures();
    const made = figuresMemo;
    const figures = {};
    for (const key of KEPT_FIGURES) figures[key] = made.figures[key];
    // Only what the dashboard shows of the stock, without pictures (in the
    // browser they are inside the books); a logo held as a large data URL
    // stays out too, and the default one shows until the books are in. The
    // origin's storage also holds the browser's copy of the books.
    const products = state.products.map((p) => ({ name: p.name, category: p.category, cft: p.cft }));
    const settings = Object.assign({}, state.settings);
    if (typeof settings.logo === "string" && settings.logo.length > KEPT_LOGO_LIMIT) delete settings.logo;
    const kept = { revision: stateRevision, day: made.day, figures, salesOn: [...made.salesOn], settings, products, bookStart: needsBookStart(state), money: needsBookStart(state) ? null : keptMoney(state, made.day), yard: yardSummary(yardView(state), needsYardStart(state)) };
    localStorage.setItem(KEPT_DASHBOARD_KEY, JSON.stringify(kept));
    keptRevision = stateRevision;
  } catch (e) {
    // A full or missing storage only costs the early dashboard.
  }
}

// The kept figures of `revision`, for today; null when there are none.
export function keptDashboardOf(revision) {
  let kept;
  try {
    kept = JSON.parse(localStorage.getItem(KEPT_DASHBOARD_KEY));
  } catch (e) {
    return null;
  }
  const d = today();
  if (!kept || typeof kept !== "object" || !revision || kept.revision !== revision) return null;
  if (typeof kept.day !== "string" || kept.day > d || !kept.settings || typeof kept.settings !== "object" || !Array.isArray(kept.products)) return null;
  if (!kept.figures || KEPT_FIGURES.some((key) => !Number.isFinite(kept.figures[key])) || !Array.isArray(kept.salesOn)) return null;
  const salesOn = new Map();
  for (const entry of kept.salesOn) {
    if (!Array.isArray(entry) || !Array.isArray(entry[1]) || !Number.isFinite(entry[1][0]) || !Number.isFinite(entry[1][1])) return null;
    salesOn.set(String(entry[0]), [entry[1][0], entry[1][1]]);
  }
  // Figures kept before the money was kept draw the dashboard without it.
  return { day: d, figures: Object.assign({}, kept.figures), salesOn, settings: kept.settings, products: kept.products, bookStart: kept.bookStart === true, money: readKeptMoney(kept.money), yard: readKeptYard(kept.yard) };
}
