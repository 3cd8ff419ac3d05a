// Rule tests written as code over `state`, run on the client's own modules
// without a page: `state` is the test's copy of the books, and the names
// given are in scope. What a rule returns comes back as plain data.
import { normalize } from '../../web/src/core/document.js';

const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

export function rulesScope(names) {
  let books = null;
  const call = (body) => new Function('state', ...Object.keys(names), body)(books, ...Object.values(names));
  return {
    // Takes a copy of `doc` as the books, repaired as start-up would.
    load(doc) {
      books = copy(doc);
      normalize(books);
    },
    doc: () => copy(books),
    books: () => books,
    // Statements; gives nothing back.
    run(code) {
      call(code);
    },
    // An expression's value, as plain data.
    expr(code) {
      return copy(call(`return (${code});`));
    },
    // An expression run as a rule; a refusal comes back as { error }.
    attempt(code) {
      try {
        const r = call(`return (${code});`);
        return { result: r === undefined ? null : copy(r) };
      } catch (e) {
        return { error: e.message };
      }
    },
  };
}
