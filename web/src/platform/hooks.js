// What the store tells the page, set once by main.js. The store sits below
// the page's layers and never calls into them by name.
export const hooks = {
  // The books in memory changed: a recorded change (marked `undone` when it
  // is about to be put back), or null for books taken whole from outside.
  changed(change) {},
  // What is in memory is stored now.
  stored() {},
  // Books another window stored were taken and should be drawn.
  adopted() {},
  // A line of progress for the owner during a long write (pictures moved out).
  notice(text) {},
};

export function setHooks(table) {
  Object.assign(hooks, table);
}
