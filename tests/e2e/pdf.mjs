// The text of a printed document as it lands on paper: the print window's
// page made into an A4 PDF by Chromium, then read back by pdftotext. The
// page's own text cannot show what the PDF lost (a clipped column, a glyph
// the font lacks, a row pushed off the page), so the tests read the PDF too.
//
// What Chromium's PDF gives back through pdftotext, tried on the printed
// documents: ASCII, Bengali digits, ৳, ″ ′ × − → and the Bengali words come
// out letter for letter, conjuncts and reph included, with two quirks of
// glyph placement that tests write as they come: a space after the vowel
// sign ু before a consonant (ঘনফুট reads "ঘনফু ট", ফুট "ফু ট") and after
// র্ক in সতর্কতা ("সতর্ক তা"); and the space before ৳ lost after a lone ০
// ("০৳"). The single letters U+09DF and U+09DC come out as themselves.
import { spawn } from 'node:child_process';

// Runs pdftotext on the bytes (stdin) and resolves with its output. The
// child is always awaited, so nothing outlives the test.
function pdftotext(bytes) {
  return new Promise((resolve, reject) => {
    let child;
    try {
      child = spawn('pdftotext', ['-layout', '-enc', 'UTF-8', '-', '-'], { stdio: ['pipe', 'pipe', 'pipe'] });
    } catch (e) {
      reject(e);
      return;
    }
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', (e) => {
      reject(e.code === 'ENOENT' ? new Error('pdftotext is missing: install Debian\'s poppler-utils (scripts/setup.sh test)') : e);
    });
    child.on('close', (code) => {
      if (code === 0) resolve(Buffer.concat(out).toString('utf8'));
      else reject(new Error(`pdftotext exited ${code}: ${Buffer.concat(err).toString('utf8')}`));
    });
    // A write after pdftotext died (EPIPE) reports through 'error'/'close'.
    child.stdin.on('error', () => {});
    child.stdin.end(bytes);
  });
}

// Whitespace only: runs of spaces collapse to one, lines are trimmed, blank
// lines dropped, form feeds become line ends. Letters are left exactly as
// extracted (no Unicode normalisation), so a test sees what a copy from the
// PDF would give.
export function normaliseText(text) {
  return text
    .replace(/\f/g, '\n')
    .split('\n')
    .map((l) => l.replace(/[ \t\u00a0]+/g, ' ').trim())
    .filter((l) => l !== '')
    .join('\n');
}

// The PDF of the print window `page` and its text. Returns { pdf, text,
// lines }: the bytes, the normalised text, and its lines.
export async function printedPdf(page) {
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ format: 'A4', printBackground: true });
  const text = normaliseText(await pdftotext(pdf));
  return { pdf, text, lines: text.split('\n') };
}

// The wanted lines that the paper lacks, in the paper's order: each want
// (a whole line as a string, or a RegExp tried on each line) is looked for
// below the line the previous want matched, so a row out of place counts
// as missing too. An empty list means every want is there, in order.
export function missingLines(paper, wants) {
  const missing = [];
  let at = 0;
  for (const want of wants) {
    const i = paper.lines.findIndex((l, k) => k >= at && (typeof want === 'string' ? l === want : want.test(l)));
    if (i < 0) missing.push(want);
    else at = i + 1;
  }
  return missing;
}

// The PDF's page count, from its page objects.
export const pageCount = (pdf) => (pdf.toString('latin1').match(/\/Type\s*\/Page\b(?!s)/g) ?? []).length;
