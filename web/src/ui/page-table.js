// The page table (pages/index.js) and the quick actions, handed over once
// by main.js, so that the shell and the lists draw and dispatch pages
// without importing them.

import { lang } from "../core/app-state.js";

export let pageTable = [];
export let menuPages = [];
export let quickActions = {};

export function useShellPages(pages, actions) {
  pageTable = pages;
  menuPages = pages.filter((p) => p.menu !== false);
  quickActions = actions;
}

export function pageById(page) {
  return pageTable.find((p) => p.id === page) || null;
}

export function menuLabel(page) {
  const row = pageById(page);
  if (!row) return page;
  return lang === "en" ? row.en : row.bn;
}

// The page drawn for an id: unknown ids and pages whose renderer is not part
// of this build draw the dashboard.
export function shownPage(page) {
  const row = pageById(page);
  return row && row.render ? row : pageTable[0];
}
