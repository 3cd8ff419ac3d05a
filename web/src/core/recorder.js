// The change being made, recorded as it is made. A change's apply is handed
// a recording view over the real document:
// every write goes through to the real objects and is noted twice, once as
// what it replaced (so a failed change is undone exactly, on the same
// objects a form may still hold) and once as a JSON Patch operation (so the
// host is sent what changed, not the whole books). Both cost what the change
// costs: nothing walks the document. Code outside an apply reads the real
// document and pays nothing.
//
// Records are reached through the view (looked up inside the apply). An
// object the view never handed out, such as one held from before the
// change, is changed behind its back: neither undone nor sent.

const RAW = Symbol("raw document object");

// Array methods that change the array in place. Each is done on the real
// array in one step and noted as one operation per element added or removed,
// not as one per element that moved.
const SPLICING_METHODS = new Set(["push", "pop", "shift", "unshift", "splice"]);

const REORDERING_METHODS = new Set(["sort", "reverse", "fill", "copyWithin"]);

const isObject = (v) => v !== null && typeof v === "object";

function pointerOf(segments) {
  return segments.map((s) => "/" + String(s).replace(/~/g, "~0").replace(/\//g, "~1")).join("");
}

export function unwrapped(v) {
  return (isObject(v) && v[RAW]) || v;
}

// Where in `list` the first record passing `test` is, or -1. Inside a change
// `list` is a view, and walking it makes a view of every record passed over,
// which costs far more than the test: a sale would pay for every sale of ten
// years. So the test reads the real records; it must not write them.
export function recordIndex(list, test) {
  if (!Array.isArray(list)) return -1;
  const rows = unwrapped(list);
  for (let i = 0; i < rows.length; i++) if (test(rows[i])) return i;
  return -1;
}

// The first record of `list` passing `test` (read as for recordIndex), taken
// through `list`, so that what the change writes into it is recorded.
export function findRecord(list, test) {
  const i = recordIndex(list, test);
  return i < 0 ? undefined : list[i];
}

// Starts recording a change of `root`. Gives the change: `view` (what the
// apply sees as `state`; writes made through it later are recorded too),
// `ops` (the patch so far: each with its path also as `segments`, and for a
// written key the real `holder` and `key`), `undo()`, `finish()` once the
// apply is over, and `whole` once the patch cannot be trusted (the whole
// document must be written instead).
export function recordChange(root) {
  return new Recording(root).change;
}

// One change being recorded: what the view handed out and where, what was
// written, and how to put it back.
class Recording {
  constructor(root) {
    this.root = root;
    // Where each object the view handed out was reached: its parent and key
    // (for an array element the index it had then; looked for again if it moved).
    this.places = new WeakMap();
    this.views = new WeakMap();
    // Objects written in this change. The patch carries each whole, as it is
    // when the change ends, so later writes inside them are not sent again.
    this.fresh = new WeakSet();
    // Objects of the document written at a second place (moved), with the
    // place they came from: still there at the end means one object at two
    // places, which a patch cannot say.
    this.moved = [];
    this.undoLog = [];
    this.change = { root, ops: [], whole: false, view: null, undo: () => this.undo(), touched: new Map(), touchedUnknown: false };
    this.handler = trapsOf(this);
    this.change.finish = () => this.finish();
    this.change.view = this.viewOf(root);
  }

  // ---- the records the change touched ----
  // For figures kept over the books that follow a change instead of walking
  // every list again: each record (by identity) with its collection, a
  // shallow copy of it from before its first write (null for one the change
  // added) and whether it has left its list. A change that writes a whole
  // list or reorders one in a way this cannot follow sets `touchedUnknown`.

  touchRecord(key, record) {
    if (!isObject(record)) return;
    const touched = this.change.touched;
    const seen = touched.get(record);
    if (seen) return seen;
    const entry = { key, before: { ...record }, gone: false };
    touched.set(record, entry);
    return entry;
  }

  recordLeaves(key, record) {
    const entry = this.touchRecord(key, record);
    if (entry) entry.gone = true;
  }

  recordArrives(key, record) {
    if (!isObject(record)) return;
    const seen = this.change.touched.get(record);
    if (seen) seen.gone = false;
    else this.change.touched.set(record, { key, before: null, gone: false });
  }

  // Before `target` is written: note the record it belongs to. A
  // collection itself (a list of the books) is noted by its writers.
  touchHolder(target) {
    if (target === this.root) return;
    const where = this.placeOf(target);
    if (where === null || where === "fresh") return;
    if (where.length >= 2) this.touchRecord(where[0], this.root[where[0]][where[1]]);
  }

  // The name of the books' list `target` is, or null.
  collectionKey(target) {
    if (target === this.root) return null;
    const at = this.places.get(target);
    return at && at.parent === this.root && this.root[at.key] === target ? at.key : null;
  }

  // ---- places and views ----

  viewOf(target, parent, key) {
    if (parent) this.places.set(target, { parent, key });
    let v = this.views.get(target);
    if (!v) {
      v = new Proxy(target, this.handler);
      this.views.set(target, v);
    }
    return v;
  }

  // The JSON Pointer segments of an object's place now; "fresh" when it sits
  // inside something this change writes whole; null when it is no longer
  // reachable from the document.
  placeOf(target) {
    const segments = [];
    let o = target;
    while (o !== this.root) {
      if (this.fresh.has(o)) return "fresh";
      const at = this.places.get(o);
      if (!at) return null;
      const p = at.parent;
      if (Array.isArray(p)) {
        if (p[at.key] !== o) {
          const i = p.indexOf(o);
          if (i < 0) return null;
          at.key = i;
        }
      } else if (p[at.key] !== o) {
        return null;
      }
      segments.push(at.key);
      o = p;
    }
    return segments.reverse();
  }

  // A value about to be written: views inside it become the real objects
  // again, and everything in it is marked as written whole.
  adopt(value, holder, seen = new Set()) {
    if (!isObject(value)) return value;
    const real = value[RAW];
    if (real) {
      const from = this.places.get(real);
      if (from) this.moved.push([real, { ...from }, holder]);
      this.fresh.add(real);
      return real;
    }
    if (seen.has(value)) return value;
    seen.add(value);
    this.fresh.add(value);
    for (const key of Object.keys(value)) {
      const v = value[key];
      if (isObject(v)) {
        const a = this.adopt(v, value, seen);
        if (a !== v) value[key] = a;
      }
    }
    return value;
  }

  // An element taken out of an array stays a view: a change made to it
  // before it is put back somewhere is still undone.
  taken(v) {
    return isObject(v) ? this.viewOf(v) : v;
  }

  // ---- the patch ----

  // One patch operation on `holder` (the object written in), unless it sits
  // inside something already sent whole.
  emit(holder, op, key, value, hasValue) {
    const change = this.change;
    if (change.whole) return;
    const where = this.placeOf(holder);
    if (where === "fresh") return;
    if (where === null) {
      change.whole = true;
      return;
    }
    const segments = [...where, key];
    const entry = { op, path: pointerOf(segments), segments };
    if (hasValue) entry.value = value;
    change.ops.push(entry);
    return entry;
  }

  // ---- the writes ----

  writeKey(target, key, value) {
    const change = this.change;
    const had = Object.prototype.hasOwnProperty.call(target, key);
    const old = target[key];
    const isArray = Array.isArray(target);
    if (isArray && key === "length") return this.setLength(target, value);
    if (isArray && !/^(0|[1-9][0-9]*)$/.test(key)) {
      // A named property on an array is not part of the JSON.
      this.undoLog.push(() => (had ? (target[key] = old) : delete target[key]));
      target[key] = value;
      return;
    }
    if (target === this.root) change.touchedUnknown = true;
    else {
      const list = this.collectionKey(target);
      if (list !== null) {
        if (had) this.recordLeaves(list, old);
        this.recordArrives(list, value);
      } else this.touchHolder(target);
    }
    let op = had ? "replace" : "add";
    let segment = key;
    if (isArray) {
      const i = Number(key);
      if (i > target.length) change.whole = true; // a hole: JSON would say null
      segment = i;
      if (i >= target.length) op = "add";
    }
    const length = isArray ? target.length : 0;
    this.undoLog.push(() => {
      if (had) target[key] = old;
      else delete target[key];
      if (isArray) target.length = length;
    });
    target[key] = value;
    const entry = this.emit(target, op, segment, value, true);
    if (entry) {
      entry.holder = target;
      entry.key = key;
    }
  }

  setLength(target, value) {
    const n = Number(value);
    const removed = target.slice(n);
    const list = this.collectionKey(target);
    if (list !== null) for (const r of removed) this.recordLeaves(list, r);
    else this.touchHolder(target);
    const length = target.length;
    this.undoLog.push(() => {
      target.length = length;
      for (let i = 0; i < removed.length; i++) target[n + i] = removed[i];
    });
    if (n > length) this.change.whole = true;
    for (let i = length - 1; i >= n; i--) this.emit(target, "remove", i, undefined, false);
    target.length = n;
  }

  deleteKey(target, key) {
    const change = this.change;
    if (typeof key === "symbol" || !Object.prototype.hasOwnProperty.call(target, key)) return delete target[key];
    if (target === this.root) change.touchedUnknown = true;
    else if (this.collectionKey(target) !== null) this.recordLeaves(this.collectionKey(target), target[key]);
    else this.touchHolder(target);
    const old = target[key];
    // Put back at its place among the keys, so the document reads as before.
    const after = Object.keys(target);
    after.splice(0, after.indexOf(key) + 1);
    this.undoLog.push(() => {
      const later = after.map((k) => [k, target[k]]);
      for (const [k] of later) delete target[k];
      target[key] = old;
      for (const [k, v] of later) target[k] = v;
    });
    if (Array.isArray(target)) change.whole = true; // a hole: JSON would say null
    else this.emit(target, "remove", key, undefined, false);
    delete target[key];
    return true;
  }

  defineKey(target, key, descriptor) {
    this.change.touchedUnknown = true;
    // Not how the rules write; kept correct by writing the whole document.
    const had = Object.prototype.hasOwnProperty.call(target, key);
    const old = Object.getOwnPropertyDescriptor(target, key);
    this.undoLog.push(() => (had ? Object.defineProperty(target, key, old) : delete target[key]));
    this.change.whole = true;
    return Reflect.defineProperty(target, key, descriptor);
  }

  // ---- arrays changed in place ----

  spliceArray(target, start, count, items) {
    const list = this.collectionKey(target);
    if (list !== null) for (let i = start; i < start + count && i < target.length; i++) this.recordLeaves(list, target[i]);
    else this.touchHolder(target);
    const added = items.map((v) => this.adopt(v, target));
    if (list !== null) for (const v of added) this.recordArrives(list, v);
    const removed = target.splice(start, count, ...added);
    this.undoLog.push(() => target.splice(start, added.length, ...removed));
    for (let i = 0; i < removed.length; i++) this.emit(target, "remove", start, undefined, false);
    added.forEach((v, i) => this.emit(target, "add", start + i, v, true));
    return removed;
  }

  // push, pop, shift, unshift and splice, each one splice of the real array.
  splicingMethod(target, name) {
    return (...args) => {
      const n = target.length;
      if (name === "push") return this.spliceArray(target, n, 0, args), target.length;
      if (name === "unshift") return this.spliceArray(target, 0, 0, args), target.length;
      if (name === "pop") return n ? this.taken(this.spliceArray(target, n - 1, 1, [])[0]) : undefined;
      if (name === "shift") return n ? this.taken(this.spliceArray(target, 0, 1, [])[0]) : undefined;
      // splice(start, deleteCount, ...items) with the language's own reading of its arguments.
      let start = Math.trunc(Number(args[0])) || 0;
      start = start < 0 ? Math.max(n + start, 0) : Math.min(start, n);
      let count = args.length < 2 ? n - start : Math.trunc(Number(args[1])) || 0;
      count = Math.min(Math.max(count, 0), n - start);
      if (args.length === 0) count = 0;
      return this.spliceArray(target, start, count, args.slice(2)).map((v) => this.taken(v));
    };
  }

  // sort, reverse, fill and copyWithin: reordered or refilled in place, and
  // sent as the whole array.
  reorderingMethod(target, name) {
    return (...args) => {
      const change = this.change;
      const copy = target.slice();
      this.undoLog.push(() => {
        target.length = 0;
        for (const v of copy) target.push(v);
      });
      if (name !== "sort" && name !== "reverse") change.touchedUnknown = true;
      if (this.collectionKey(target) === null) this.touchHolder(target);
      Array.prototype[name].apply(target, args.map(unwrapped));
      for (let i = 0; i < target.length; i++) target[i] = this.adopt(target[i], target);
      const where = target === this.root ? null : this.placeOf(target);
      if (where === null) change.whole = true;
      else if (where !== "fresh" && !change.whole) change.ops.push({ op: "replace", path: pointerOf(where), value: target, segments: where });
      this.fresh.add(target);
      return this.viewOf(target);
    };
  }

  // ---- reading through the view ----

  read(target, key) {
    if (key === RAW) return target;
    if (Array.isArray(target) && typeof key === "string") {
      if (SPLICING_METHODS.has(key)) return this.splicingMethod(target, key);
      if (REORDERING_METHODS.has(key)) return this.reorderingMethod(target, key);
    }
    const v = target[key];
    if (typeof key !== "string" || !isObject(v) || !Object.prototype.hasOwnProperty.call(target, key)) return v;
    return this.viewOf(v, target, Array.isArray(target) ? Number(key) : key);
  }

  write(target, key, value) {
    if (typeof key === "symbol") target[key] = value;
    else this.writeKey(target, key, this.adopt(value, target));
    return true;
  }

  // ---- the end of the change ----

  // Puts every object back as it was, last write first.
  undo() {
    const undoLog = this.undoLog;
    for (let i = undoLog.length - 1; i >= 0; i--) undoLog[i]();
    undoLog.length = 0;
    this.change.ops.length = 0;
  }

  // Called when the apply is over: an object written at a new place and
  // still at its old one would be one object at two places. (Moved within
  // one list, it is there once.)
  finish() {
    for (const [obj, from, holder] of this.moved) {
      const p = from.parent;
      let still;
      if (!Array.isArray(p)) still = p[from.key] === obj;
      else {
        let count = 0;
        for (const v of p) if (v === obj) count++;
        still = count > (p === holder ? 1 : 0);
      }
      if (still && this.placeOf(p) !== null) this.change.whole = true;
    }
  }
}

// The view's traps, each handed to the recording.
function trapsOf(recording) {
  return {
    get: (target, key) => recording.read(target, key),
    set: (target, key, value) => recording.write(target, key, value),
    deleteProperty: (target, key) => recording.deleteKey(target, key),
    defineProperty: (target, key, descriptor) => recording.defineKey(target, key, descriptor),
  };
}

// The patch as the host takes it: values as they are now (an object written
// in the change is sent as it ended up).
export function patchText(ops) {
  return JSON.stringify(patchOps(ops));
}

// The patch as it is sent or kept: the operations only, without the
// recorder's notes.
export function patchOps(ops) {
  return ops.map((o) => (o.op === "remove" ? { op: o.op, path: o.path } : { op: o.op, path: o.path, value: o.value }));
}
