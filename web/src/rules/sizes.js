// Sawn timber by its size: an item's thickness and width in inches and its
// length in feet and inches, read from its own fields or from the free-text
// size where it is written as such ("২×৪×১০ ফুট", 2"x4"x10'6"), and a sale
// line's volume, running feet and amount from it. Every figure is rounded
// where it is made, so the paper's figures add up on the customer's
// calculator: a line's cft and rft to two decimals, its amount to the poisha.

import { latinDigits, num, roundMoney, roundTo } from "../core/format.js";

export const LINE_UNITS = {
  cft: { label: "ঘনফুট", rateLabel: "দর/ঘনফুট" },
  rft: { label: "রানিং ফুট", rateLabel: "দর/রানিং ফুট" },
  piece: { label: "পিস", rateLabel: "দর/পিস" },
};

export function lineUnit(unit) {
  return Object.prototype.hasOwnProperty.call(LINE_UNITS, unit) ? unit : "cft";
}

const NUMBER = "(\\d+(?:\\.\\d+)?)";
const INCH = "(?:\"|″|ইঞ্চি|ইঞ্চ|in(?:ch(?:es)?)?)?";
const FOOT = "(?:'|′|ফুট|ফিট|ft|feet)?";
const TIMES = "\\s*[xX*×]\\s*";
// thickness × width × length, the length in feet with inches after it if any.
const SIZE_TEXT = new RegExp(
  "^\\s*" + NUMBER + "\\s*" + INCH + TIMES + NUMBER + "\\s*" + INCH + TIMES + NUMBER + "\\s*" + FOOT + "(?:\\s*" + NUMBER + "\\s*(?:\"|″|ইঞ্চি|ইঞ্চ|in(?:ch(?:es)?)?))?\\s*$",
  "i"
);

// { thickness, width, lengthFt, lengthIn } from a text, or null when the
// text is not a size of three figures (a bundle, "মিশ্র", blank).
export function parseSize(text) {
  const m = SIZE_TEXT.exec(latinDigits(text == null ? "" : String(text)));
  if (!m) return null;
  const size = { thickness: Number(m[1]), width: Number(m[2]), lengthFt: Number(m[3]), lengthIn: m[4] === undefined ? 0 : Number(m[4]) };
  return size.thickness > 0 && size.width > 0 && size.lengthFt + size.lengthIn > 0 ? size : null;
}

// The size of a stock item: its own fields when it has all three, else its
// size text read as a size, else null (an item sold by a typed cft).
export function itemSize(item) {
  if (!item || typeof item !== "object") return null;
  const t = num(item.thickness);
  const w = num(item.width);
  const lf = num(item.lengthFt);
  const li = num(item.lengthIn);
  if (t > 0 && w > 0 && lf + li > 0) return { thickness: t, width: w, lengthFt: lf, lengthIn: li };
  return parseSize(item.size);
}

export function lengthInFeet(size) {
  return num(size.lengthFt) + num(size.lengthIn) / 12;
}

// cft = length (ft) × width (in) × thickness (in) × pieces ÷ 144.
export function sizeCft(size, pieces) {
  return roundTo((lengthInFeet(size) * num(size.width) * num(size.thickness) * num(pieces)) / 144, 2);
}

// rft = length (ft) × pieces.
export function sizeRft(size, pieces) {
  return roundTo(lengthInFeet(size) * num(pieces), 2);
}

// The quantity a line is priced by.
export function lineQuantity(line) {
  const unit = lineUnit(line.unit);
  if (unit === "rft") return num(line.rft);
  if (unit === "piece") return num(line.pieces);
  return num(line.cft);
}

export function lineAmount(line) {
  return roundMoney(lineQuantity(line) * num(line.rate));
}

// A line's figures from the item and what was typed: a sized item's cft
// and rft follow its pieces; an item without a size keeps the typed cft
// (a mixed bundle) and has no running feet.
export function figureLine(item, typed) {
  const unit = lineUnit(typed.unit);
  const pieces = num(typed.pieces);
  const size = itemSize(item);
  const cftValue = size && pieces > 0 ? sizeCft(size, pieces) : roundTo(num(typed.cft), 2);
  const rft = size ? sizeRft(size, pieces) : 0;
  const line = { unit, pieces, cft: cftValue, rft, rate: num(typed.rate) };
  line.amount = lineAmount(line);
  return line;
}

// The size as the চালান writes it: 2″ × 4″ × 10′ 6″, in Bengali digits
// by the caller's formatter.
export function sizeText(size) {
  if (!size) return "";
  const len = num(size.lengthFt) + "′" + (num(size.lengthIn) ? " " + num(size.lengthIn) + "″" : "");
  return num(size.thickness) + "″ × " + num(size.width) + "″ × " + len;
}
