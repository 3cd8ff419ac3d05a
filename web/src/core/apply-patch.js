// Applies a JSON Patch (the six RFC 6902 operations) to a document. Browser
// mode keeps recent changes as patches beside the stored document and
// applies them when it reads the books. A patch that does not apply throws,
// and `doc` may then be half changed, so callers apply to a document of
// their own.

const isObject = (v) => v !== null && typeof v === "object";

function pointerSegmentsOf(path) {
  if (path === "") return [];
  if (typeof path !== "string" || path[0] !== "/") throw patchFault("a path that is not a JSON Pointer", path);
  return path
    .slice(1)
    .split("/")
    .map((s) => s.replace(/~1/g, "/").replace(/~0/g, "~"));
}

function patchFault(what, path) {
  return new Error("patch does not apply: " + what + " at " + JSON.stringify(path));
}

const hasOwn = (o, key) => Object.prototype.hasOwnProperty.call(o, key);

// The array index a segment names: an existing element, or with `end` also
// the place after the last one ("-" or the length).
function patchIndex(list, segment, end, path) {
  if (end && segment === "-") return list.length;
  if (!/^(0|[1-9][0-9]*)$/.test(segment)) throw patchFault("not an index", path);
  const i = Number(segment);
  if (i > list.length || (!end && i === list.length)) throw patchFault("no such element", path);
  return i;
}

// The container a pointer's last segment is in, and that segment.
function patchParent(root, segments, path) {
  let node = root;
  for (const s of segments.slice(0, -1)) {
    if (Array.isArray(node)) node = node[patchIndex(node, s, false, path)];
    else if (isObject(node) && hasOwn(node, s)) node = node[s];
    else throw patchFault("no such member", path);
  }
  if (!isObject(node)) throw patchFault("no such member", path);
  return { node, key: segments[segments.length - 1] };
}

function patchValueAt(root, path) {
  const segments = pointerSegmentsOf(path);
  if (!segments.length) return root;
  const { node, key } = patchParent(root, segments, path);
  if (Array.isArray(node)) return node[patchIndex(node, key, false, path)];
  if (!hasOwn(node, key)) throw patchFault("no such member", path);
  return node[key];
}

// A member set as data even where its name is one the language treats
// specially ("__proto__").
function setMember(o, key, value) {
  if (key === "__proto__") Object.defineProperty(o, key, { value, writable: true, enumerable: true, configurable: true });
  else o[key] = value;
}

// Applies `ops` to `doc` in order; gives the document after (a new one when
// an operation replaces the whole).
export function applyPatch(doc, ops) {
  let root = doc;
  const add = (path, value) => {
    const segments = pointerSegmentsOf(path);
    if (!segments.length) return void (root = value);
    const { node, key } = patchParent(root, segments, path);
    if (Array.isArray(node)) node.splice(patchIndex(node, key, true, path), 0, value);
    else setMember(node, key, value);
  };
  const remove = (path) => {
    const segments = pointerSegmentsOf(path);
    if (!segments.length) throw patchFault("the whole document removed", path);
    const { node, key } = patchParent(root, segments, path);
    if (Array.isArray(node)) return node.splice(patchIndex(node, key, false, path), 1)[0];
    if (!hasOwn(node, key)) throw patchFault("no such member", path);
    const value = node[key];
    delete node[key];
    return value;
  };
  for (const op of Array.isArray(ops) ? ops : []) {
    const path = op && op.path;
    if (op && op.op === "add") add(path, op.value);
    else if (op && op.op === "remove") remove(path);
    else if (op && op.op === "replace") {
      const segments = pointerSegmentsOf(path);
      if (!segments.length) root = op.value;
      else {
        const { node, key } = patchParent(root, segments, path);
        if (Array.isArray(node)) node[patchIndex(node, key, false, path)] = op.value;
        else if (hasOwn(node, key)) setMember(node, key, op.value);
        else throw patchFault("no such member", path);
      }
    } else if (op && op.op === "move") {
      if (path !== op.from && String(path).startsWith(op.from + "/")) throw patchFault("a member moved into itself", path);
      if (path !== op.from) add(path, remove(op.from));
    } else if (op && op.op === "copy") add(path, JSON.parse(JSON.stringify(patchValueAt(root, op.from))));
    else if (op && op.op === "test") {
      if (JSON.stringify(patchValueAt(root, path)) !== JSON.stringify(op.value)) throw patchFault("a test that failed", path);
    } else throw patchFault("an unknown operation " + JSON.stringify(op && op.op), path);
  }
  return root;
}
