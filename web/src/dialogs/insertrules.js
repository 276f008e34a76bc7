// The pure rules of the symbol and the barcode dialogs: the gallery's
// characters without repeats, the search by name or code point, the recent
// list, the code point texts, the QR capacity search and what the barcode
// dialog says about a text. Plain values only, so the Node unit tests run
// them directly.

// The characters of a space-separated list, without repeats, first kept.
export function distinctChars(list) {
  const seen = new Set();
  const out = [];
  for (const ch of String(list ?? '').split(' ')) {
    if (ch && !seen.has(ch)) {
      seen.add(ch);
      out.push(ch);
    }
  }
  return out;
}

// Every character of the categories, in the order of first appearance.
export const symbolUniverse = (cats) => distinctChars(cats.map(([, chars]) => chars).join(' '));

const dropMarks = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '');

// Lower case by Turkish rules (İ → i, I → ı), decomposed, combining marks
// dropped: "kok" finds "kök".
export const foldTr = (s) => dropMarks(String(s).replace(/İ/g, 'i').replace(/I/g, 'ı').toLowerCase());
// The same without the Turkish dotless rule: "SIGMA" is written by people
// who mean "sigma" as often as by those who mean "sıgma".
export const foldPlain = (s) => dropMarks(String(s).toLowerCase());

// A code point a UDF can hold: XML 1.0 characters from the space on,
// without the C1 controls (and DEL), the surrogates and the two
// non-characters.
export function xmlCarries(cp) {
  if (!Number.isInteger(cp) || cp < 0x20 || cp > 0x10ffff) return false;
  if (cp >= 0x7f && cp <= 0x9f) return false;
  if (cp >= 0xd800 && cp <= 0xdfff) return false;
  return cp !== 0xfffe && cp !== 0xffff;
}

// The code point a query names, or null. "U+2192", "u2192", "0x2192" and
// "2192" are hexadecimal; a word of the letters a–f alone ("cafe", "bed")
// is a word, not a code, unless it is written as one ("U+…", "0x…").
// Otherwise 1 to 7 decimal digits are read in decimal.
export function codeOf(query) {
  const q = String(query ?? '').trim();
  let rest = q;
  let marked = false;
  const m = /^(u\+|0x)/i.exec(q);
  if (m) {
    rest = q.slice(m[0].length);
    marked = true;
  } else if (/^u/i.test(q)) {
    rest = q.slice(1);
  }
  let cp = null;
  if (/^[0-9a-f]{1,6}$/i.test(rest) && (marked || /[0-9]/.test(rest))) cp = Number.parseInt(rest, 16);
  else if (!marked && /^[0-9]{1,7}$/.test(q)) cp = Number.parseInt(q, 10);
  return cp !== null && xmlCarries(cp) ? cp : null;
}

// The search of the symbol dialog: the characters of `universe` that are
// the query, or whose folded keywords hold the folded query (at least two
// characters), then the character the query names by its code, without
// repeats. An empty query gives null (the dialog shows its "Son" tab).
const foldedNames = new WeakMap();
function foldedOf(names) {
  let m = foldedNames.get(names);
  if (!m) {
    m = new Map(Object.entries(names).map(([ch, words]) => [ch, foldTr(words)]));
    foldedNames.set(names, m);
  }
  return m;
}

export function searchSymbols(query, universe, names) {
  const q = String(query ?? '').trim();
  if (!q) return null;
  const folds = [...new Set([foldTr(q), foldPlain(q)])];
  const byName = folds[0].length >= 2;
  const folded = foldedOf(names);
  const out = [];
  for (const ch of universe) {
    const words = folded.get(ch);
    if (ch === q || (byName && words && folds.some((f) => words.includes(f)))) out.push(ch);
  }
  const cp = codeOf(q);
  if (cp !== null) {
    const ch = String.fromCodePoint(cp);
    if (!out.includes(ch)) out.push(ch);
  }
  return out;
}

// "U+" and the code point in upper-case hexadecimal, at least four digits.
export const codeText = (ch) => `U+${ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;

export const RECENT_MAX = 24;

// The recent list with `ch` in front, repeats removed, cut to 24.
export const withRecent = (list, ch) => [ch, ...list.filter((c) => c !== ch)].slice(0, RECENT_MAX);

// The stored recent list: an array of texts, anything else reads as empty.
export function parseRecent(text) {
  try {
    const v = JSON.parse(text ?? '[]');
    return Array.isArray(v) ? v.filter((c) => typeof c === 'string' && c).slice(0, RECENT_MAX) : [];
  } catch {
    return [];
  }
}

// The longest Code 39 text that still fits the text width of an A4 page.
export const BARCODE_MAX = 30;
// The side lengths offered for a QR Code: points (centimetres × 28.35,
// rounded) and label.
export const QR_SIZES = [
  [14, '0,5 cm'],
  [28, '1 cm'],
  [43, '1,5 cm'],
  [57, '2 cm'],
  [85, '3 cm'],
  [113, '4 cm'],
  [142, '5 cm'],
];
export const QR_DEFAULT_PT = 57;

// The QR byte capacity: the longest text of repeated "a" that `ok`
// accepts, by a binary search that assumes acceptance falls off with
// length (a failing encoder gives 1).
export function qrMaxBytes(ok) {
  let low = 1;
  let high = 400;
  while (low < high) {
    const middle = Math.floor((low + high + 1) / 2);
    if (ok('a'.repeat(middle))) low = middle;
    else high = middle - 1;
  }
  return low;
}

// Code 39 holds capitals only, and upper-cases with the plain rules: "i"
// becomes "I", never the Turkish "İ", which Code 39 cannot carry.
export const code39Upper = (text) => String(text).replace(/[a-z]/g, (c) => c.toUpperCase());

export const utf8Length = (text) => new TextEncoder().encode(String(text)).length;

// What the barcode dialog shows for a trimmed text: the counter, whether
// "Ekle" may insert it, and which hint (empty, ready, refused, too long).
// `ok` is the engine's check of the kind.
export function codeState(kind, text, ok, qrMax) {
  if (!text) return { count: '', valid: false, hint: 'empty' };
  if (kind === 'qr') {
    const valid = !!ok(text);
    return { count: `${utf8Length(text)} / ${qrMax} bayt`, valid, hint: valid ? 'ready' : 'long' };
  }
  const n = Array.from(text).length;
  const count = `${n} / ${BARCODE_MAX} karakter`;
  if (!ok(text)) return { count, valid: false, hint: 'chars' };
  if (n > BARCODE_MAX) return { count, valid: false, hint: 'long' };
  return { count, valid: true, hint: 'ready' };
}
