// Amounts in Bengali words, as a চালান writes them: "এক লক্ষ পঁচিশ হাজার টাকা
// মাত্র". Bengali names every number below a hundred with a word of its own,
// so they are listed whole rather than built from tens and units.

import { num, roundMoney } from "./format.js";

export const BN_NUMBER_WORDS = [
  "শূন্য", "এক", "দুই", "তিন", "চার", "পাঁচ", "ছয়", "সাত", "আট", "নয়",
  "দশ", "এগারো", "বারো", "তেরো", "চৌদ্দ", "পনেরো", "ষোলো", "সতেরো", "আঠারো", "উনিশ",
  "বিশ", "একুশ", "বাইশ", "তেইশ", "চব্বিশ", "পঁচিশ", "ছাব্বিশ", "সাতাশ", "আঠাশ", "ঊনত্রিশ",
  "ত্রিশ", "একত্রিশ", "বত্রিশ", "তেত্রিশ", "চৌত্রিশ", "পঁয়ত্রিশ", "ছত্রিশ", "সাঁইত্রিশ", "আটত্রিশ", "ঊনচল্লিশ",
  "চল্লিশ", "একচল্লিশ", "বিয়াল্লিশ", "তেতাল্লিশ", "চুয়াল্লিশ", "পঁয়তাল্লিশ", "ছেচল্লিশ", "সাতচল্লিশ", "আটচল্লিশ", "ঊনপঞ্চাশ",
  "পঞ্চাশ", "একান্ন", "বাহান্ন", "তিপ্পান্ন", "চুয়ান্ন", "পঞ্চান্ন", "ছাপ্পান্ন", "সাতান্ন", "আটান্ন", "ঊনষাট",
  "ষাট", "একষট্টি", "বাষট্টি", "তেষট্টি", "চৌষট্টি", "পঁয়ষট্টি", "ছেষট্টি", "সাতষট্টি", "আটষট্টি", "ঊনসত্তর",
  "সত্তর", "একাত্তর", "বাহাত্তর", "তিয়াত্তর", "চুয়াত্তর", "পঁচাত্তর", "ছিয়াত্তর", "সাতাত্তর", "আটাত্তর", "ঊনআশি",
  "আশি", "একাশি", "বিরাশি", "তিরাশি", "চুরাশি", "পঁচাশি", "ছিয়াশি", "সাতাশি", "অষ্টাশি", "ঊননব্বই",
  "নব্বই", "একানব্বই", "বিরানব্বই", "তিরানব্বই", "চুরানব্বই", "পঁচানব্বই", "ছিয়ানব্বই", "সাতানব্বই", "আটানব্বই", "নিরানব্বই",
];

// A whole number above zero in words, by the Indian grouping: crore (10^7),
// lakh (10^5), thousand, hundred. Crores above 99 are themselves spoken as a
// number ("একশত কোটি").
function numberWords(n) {
  const parts = [];
  const crore = Math.floor(n / 10000000);
  let rest = n % 10000000;
  if (crore) parts.push(numberWords(crore) + " কোটি");
  const lakh = Math.floor(rest / 100000);
  rest %= 100000;
  if (lakh) parts.push(BN_NUMBER_WORDS[lakh] + " লক্ষ");
  const thousand = Math.floor(rest / 1000);
  rest %= 1000;
  if (thousand) parts.push(BN_NUMBER_WORDS[thousand] + " হাজার");
  const hundred = Math.floor(rest / 100);
  rest %= 100;
  if (hundred) parts.push(BN_NUMBER_WORDS[hundred] + "শত");
  if (rest) parts.push(BN_NUMBER_WORDS[rest]);
  return parts.join(" ");
}

// Taka and paisa in words, ending in "মাত্র"; the paisa are rounded to the
// nearest one and left out when there are none.
export function amountInWords(amount) {
  const value = roundMoney(num(amount));
  const negative = value < 0;
  const paisaTotal = Math.round(Math.abs(value) * 100);
  const taka = Math.floor(paisaTotal / 100);
  const paisa = paisaTotal % 100;
  const words = [];
  if (taka || !paisa) words.push((taka ? numberWords(taka) : BN_NUMBER_WORDS[0]) + " টাকা");
  if (paisa) words.push(BN_NUMBER_WORDS[paisa] + " পয়সা");
  return (negative ? "ঋণাত্মক " : "") + words.join(" ") + " মাত্র";
}
