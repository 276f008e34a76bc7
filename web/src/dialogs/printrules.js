// The print dialog's rules that need no page: the sheet list from the range
// controls, the custom page list, the paper labels and table, the clamps of
// copies and scale, the mock-up's geometry and the suggested PDF file name.
// Kept apart from the dialog so that they run in Node too.
import { baseName } from '../core/text.js';

// The papers when a printer names none (Windows paper numbers, mm).
export const FALLBACK_PAPERS = [
  { id: 9, name: 'A4', w: 210, h: 297 },
  { id: 1, name: 'Letter', w: 215.9, h: 279.4 },
];

// Pixels of the preview stage that the paper mock-up must fit in.
export const STAGE_W = 430;
export const STAGE_H = 520;
// How far a paper may differ from the document's page and still match it.
const MATCH_MM = 3;

const clampInt = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// A field's whole number, or null when it holds none.
function fieldNumber(text) {
  const t = String(text ?? '').trim();
  if (!/^\d+$/.test(t)) return null;
  return Number(t);
}

// Copies 1…99; an empty or unreadable field counts as 1.
export function copiesOf(text) {
  const n = fieldNumber(text);
  return n === null ? 1 : clampInt(n, 1, 99);
}

// The scale as the host takes it: 0 fits the paper, else a percentage
// 10…400 (100 when the field is empty).
export function scalePct(mode, text) {
  if (mode === 'fit') return 0;
  if (mode === '100') return 100;
  const n = fieldNumber(text);
  return n === null ? 100 : clampInt(n, 10, 400);
}

// "1, 3, 5-8": pages within 1…nPages, each once, in the order first named;
// a range runs upwards whichever way it is written; other parts are ignored.
export function parsePageList(text, nPages) {
  const out = [];
  const seen = new Set();
  const add = (p) => {
    if (p >= 1 && p <= nPages && !seen.has(p)) {
      seen.add(p);
      out.push(p);
    }
  };
  for (const raw of String(text ?? '').split(',')) {
    const part = raw.trim();
    if (!part) continue;
    const range = /^(\d+)\s*[-\u2013]\s*(\d+)$/.exec(part);
    if (range) {
      let a = Number(range[1]);
      let b = Number(range[2]);
      if (a > b) [a, b] = [b, a];
      // Only the pages of the document can be added: the loop never runs
      // over more than nPages numbers whatever the text says.
      for (let p = Math.max(a, 1); p <= Math.min(b, nPages); p++) add(p);
    } else if (/^\d+$/.test(part)) {
      add(Number(part));
    }
  }
  return out;
}

// The pages to print, 1-based in print order. `r`: {mode: "all" | "cur" |
// "rng" | "lst", from, to, list, subset: "all" | "odd" | "even", reverse}.
export function pagesList(r, nPages, lastDoc) {
  let pages = [];
  if (r.mode === 'cur') {
    pages = [lastDoc];
  } else if (r.mode === 'rng') {
    const from = fieldNumber(r.from);
    const to = fieldNumber(r.to);
    let a = clampInt(from ?? 1, 1, nPages);
    let b = clampInt(to ?? nPages, 1, nPages);
    if (a > b) [a, b] = [b, a];
    for (let p = a; p <= b; p++) pages.push(p);
  } else if (r.mode === 'lst') {
    pages = parsePageList(r.list, nPages);
  } else {
    for (let p = 1; p <= nPages; p++) pages.push(p);
  }
  if (r.subset === 'odd') pages = pages.filter((p) => p % 2 === 1);
  else if (r.subset === 'even') pages = pages.filter((p) => p % 2 === 0);
  if (r.reverse) pages.reverse();
  return pages;
}

// A size to one decimal, without a trailing ".0".
export function mmText(v) {
  const s = (Math.round(Number(v) * 10) / 10).toFixed(1);
  return s.endsWith('.0') ? s.slice(0, -2) : s;
}

export const paperLabel = (p) => `${p.name} — ${mmText(p.w)} × ${mmText(p.h)} mm`;

// The summary line under the preview.
export function summaryText(n, copies) {
  if (n === 0) return 'Geçerli sayfa seçimi yok';
  let s = `Yazdırılacak: ${n} sayfa`;
  if (copies > 1) s += ` × ${copies} kopya = ${n * copies} yaprak`;
  return s;
}

// The label under the preview for sheet `si` of `sel`.
export function sheetLabel(sel, si, nPages) {
  const whole = sel.length === nPages && sel.every((p, i) => p === i + 1);
  const p = sel[si];
  return whole ? `Sayfa ${p} / ${nPages}` : `Yaprak ${si + 1} / ${sel.length} · Sayfa ${p}`;
}

// The paper to select when the printer's papers arrive.
export function choosePaper(table, { current, touched, defaultPaper }) {
  if (touched && table.has(current)) return current;
  if (defaultPaper != null && table.has(defaultPaper)) return defaultPaper;
  return table.size ? table.keys().next().value : null;
}

// The first paper whose sides each differ from the document's page by less
// than 3 mm, the orientation left aside; null when none does.
export function matchingPaper(table, docMm) {
  for (const [id, p] of table) {
    if (Math.abs(p.w - docMm.w) < MATCH_MM && Math.abs(p.h - docMm.h) < MATCH_MM) return id;
  }
  return null;
}

// The mock-up in pixels: the paper, and the page image centred on it (it
// may stand out over the paper's edges, which cut it).
export function mockup(paperMm, landscape, docMm, pct) {
  const pw = landscape ? paperMm.h : paperMm.w;
  const ph = landscape ? paperMm.w : paperMm.h;
  const s = Math.min(STAGE_W / pw, STAGE_H / ph);
  const k = pct === 0 ? Math.min(pw / docMm.w, ph / docMm.h) : pct / 100;
  const paper = { w: Math.round(pw * s), h: Math.round(ph * s) };
  const img = { w: Math.round(docMm.w * k * s), h: Math.round(docMm.h * k * s) };
  return { paper, img: { ...img, x: Math.round((paper.w - img.w) / 2), y: Math.round((paper.h - img.h) / 2) } };
}

// The suggested name of a PDF: the document's base name without a final
// .udf (in any case), or "Belge", followed by ".pdf".
export function pdfName(path) {
  const base = path ? baseName(path).replace(/\.udf$/i, '') : '';
  return `${base || 'Belge'}.pdf`;
}
