// Page geometry of both editing paths: points to CSS pixels and to render
// pixels, the view widths of the modes, the canvas bitmap size, the grid
// variables and the visibility tests. Pure functions over plain numbers, so
// the tables below are tested without a browser.

export const PT_PER_CM = 28.346457;
export const CM_PER_PT = 1 / PT_PER_CM;
export const MAX_SCALE = 6.0;
// The engine's bounds of a render scale (pixels per point).
export const ENGINE_MIN_SCALE = 0.3;
export const ENGINE_MAX_SCALE = 6.0;

export const cm = (pt) => pt * CM_PER_PT;

// Centimetres with one decimal and a decimal comma: 28.346457 pt → "1,0".
export const fmtCm = (pt) => cm(pt).toFixed(1).replace('.', ',');

// Page width at 96 dpi in CSS pixels; 794 without a document.
export const a4At96 = (d) => (d ? (d.page_w_pt * 96) / 72 : 794);

// Display width of a native page record `d` in CSS pixels; `stage` is
// {clientWidth, clientHeight}.
export function dispWidth(d, stage) {
  if (!d) return 800;
  if (d.__wasm) return d.displayW;
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  if (d.fitMode === 'width') return Math.max(140, w - 8);
  if (d.fitMode === 'page') {
    const byH = ((h - 20) * d.page_w_pt) / d.page_h_pt;
    return Math.max(140, Math.floor(Math.min(w - 8, byH)));
  }
  if (d.fitMode === 'multi') {
    const byH = (h * 0.47 * d.page_w_pt) / d.page_h_pt;
    return Math.max(120, Math.floor(Math.min(w - 8, byH)));
  }
  return Math.max(140, Math.round(a4At96(d) * d.zoom));
}

// Render pixels per point: up to the next half, at most MAX_SCALE.
export function neededScale(d, stage, dpr) {
  return renderPx(dispWidth(d, stage), dpr || 1, d.page_w_pt);
}

// CSS width of one page element of the engine path for a view mode.
export function modeDisplayWidth(mode, { stageW, stageH, pageWpt, pageHpt, zoom }) {
  const a4 = (pageWpt * 96) / 72;
  const avail = Math.max(240, stageW - 48);
  switch (mode) {
    case 'actual':
      return a4;
    case 'zoom':
      return a4 * zoom;
    case 'multi':
      return Math.max(240, (avail - 24) / 2);
    case 'single':
      return Math.min(avail, (Math.max(200, stageH - 48) / pageHpt) * pageWpt);
    default:
      return avail;
  }
}

// Render pixels per point for a CSS width, rounded up to a half: the scale
// of the native path's page images.
export function renderPx(displayW, dpr, pageWpt) {
  return Math.min(MAX_SCALE, Math.ceil(((displayW * dpr) / pageWpt) * 2) / 2);
}

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);
// The 32-bit float next to positive float `v`, up (dir 1) or down (-1).
function nextFloat(v, dir) {
  f32[0] = v;
  u32[0] += dir;
  return f32[0];
}

// How an engine-path page of mode width `displayW` CSS pixels is shown.
// Where the scale allows, the bitmap is exactly the page's width in device
// pixels and the element is the bitmap's size over the device pixel ratio,
// so the compositor puts each bitmap pixel on one screen pixel: a bitmap
// drawn a little larger and scaled down loses whole pixel rows of the text
// where the compositor samples without filtering. `px` is a 32-bit float
// at which the engine's strips are exactly that wide. At the scale's bounds
// (a very large zoom, a tiny page) the bitmap is stretched to the mode width
// instead (`exact` false).
export function pageFit(displayW, dpr, pageWpt, pageHpt) {
  const wd = Math.max(1, Math.round(displayW * (dpr || 1)));
  const want = wd / pageWpt;
  if (!(want >= ENGINE_MIN_SCALE && want <= MAX_SCALE)) {
    const px = engineScale(Math.min(MAX_SCALE, want));
    const scale = displayW / pageWpt;
    return { px, bitmap: pagePixelSize(pageWpt, pageHpt, px), cssW: displayW, cssH: Math.round(pageHpt * scale), exact: false };
  }
  const width = (s) => Math.ceil(Math.fround(s * Math.fround(pageWpt)));
  let px = Math.fround(want);
  while (width(px) > wd) px = nextFloat(px, -1);
  while (width(px) < wd) px = nextFloat(px, 1);
  const bitmap = pagePixelSize(pageWpt, pageHpt, px);
  const d = dpr || 1;
  return { px, bitmap, cssW: bitmap.width / d, cssH: bitmap.height / d, exact: true };
}

// The scale the engine keeps for a requested one: a 32-bit float clamped
// into the engine's bounds.
export function engineScale(px) {
  const s = Math.fround(px);
  return Math.fround(Math.min(ENGINE_MAX_SCALE, Math.max(ENGINE_MIN_SCALE, s)));
}

// Bitmap size of a page at render scale `px`, computed as the engine
// computes its strip width and page rows: the product of two 32-bit floats,
// rounded to a 32-bit float, then rounded up. The product in double
// precision can land just above a whole number that the float product
// meets exactly, which gives a canvas one pixel larger than the strips and
// stretches every strip.
export function pagePixelSize(pageWpt, pageHpt, px) {
  const s = engineScale(px);
  const side = (pt) => {
    const v = Math.ceil(Math.fround(s * Math.fround(pt)));
    return Number.isFinite(v) && v > 0 ? Math.min(v, 0xffffffff) : 0;
  };
  return { width: side(pageWpt), height: side(pageHpt) };
}

// Number of 64-row strips of a page of `rows` pixel rows.
export const stripCount = (rows, stripH) => Math.ceil(rows / stripH);

// The custom properties of the grid overlay on one page element.
export function gridVars(scale, ml, mt, mr, mb, inlineWidthPx) {
  const cell = 14.173 * scale;
  const mm = cell / 5;
  const pageW = inlineWidthPx > 0 ? inlineWidthPx : 595 * scale;
  return {
    '--grid-size': `${cell.toFixed(2)}px`,
    '--grid-mm': `${mm.toFixed(3)}px`,
    '--grid-mm-on': mm >= 6 ? 'var(--grid-line-mm)' : 'transparent',
    '--grid-ox': `${(ml * scale).toFixed(2)}px`,
    '--grid-oy': `${(mt * scale).toFixed(2)}px`,
    '--grid-ox2': `${(mr * scale).toFixed(2)}px`,
    '--grid-oy2': `${(mb * scale).toFixed(2)}px`,
    '--ha-k': Math.min(2.4, Math.max(0.5, pageW / 330)).toFixed(3),
  };
}

// The pages [first, last] whose rectangles overlap the band (top, bottom)
// of viewport y, found by halving: `rectOf(i)` gives page i's rectangle, and
// tops and bottoms do not decrease with the page index (one column, or rows
// of equal pages). first > last when none overlaps. Reads O(log n)
// rectangles, so that no refresh touches every page of a long document.
export function bandRange(n, rectOf, top, bottom) {
  const first = firstWhere(n, (i) => rectOf(i).bottom > top);
  const after = firstWhere(n, (i) => rectOf(i).top >= bottom);
  return [first, Math.max(first, after) - 1];
}

// The first index in 0..n-1 for which `holds` (false before it, true from
// it on) is true; n when there is none.
function firstWhere(n, holds) {
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (holds(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The page nearest to viewport y (distance 0 inside it; the lower page on
// equal distance), by halving as bandRange does; -1 without pages.
export function nearestIndex(n, rectOf, y) {
  if (n <= 0) return -1;
  // The first page whose bottom lies below y: y is inside it, above it (a
  // gap), or beyond the last page.
  const lo = firstWhere(n, (i) => rectOf(i).bottom > y);
  const dist = (i) => {
    const r = rectOf(i);
    return y < r.top ? r.top - y : y > r.bottom ? y - r.bottom : 0;
  };
  let best = lo < n ? lo : n - 1;
  if (lo > 0 && lo < n && dist(lo - 1) <= dist(lo)) best = lo - 1;
  // Pages of one row lie at the same distance: the row's first one wins.
  const d = dist(best);
  while (best > 0 && dist(best - 1) === d) best--;
  return best;
}

// Which pages keep a bitmap. `live`: the pages that have one; `inView`,
// `near`, `keep`: [first, last] ranges, each inside the next; `perPage`:
// the pixels of one bitmap; `budget`: the pixels all bitmaps may take.
// Pages in view always have one; pages near the view get one while the
// budget allows, nearest first; a bitmap outside the keep range goes, and
// over the budget the ones farthest from the view go first.
export function bitmapPlan(live, inView, near, keep, perPage, budget) {
  const inside = (i, [a, b]) => i >= a && i <= b;
  const dist = (i) => (i < inView[0] ? inView[0] - i : i > inView[1] ? i - inView[1] : 0);
  const byDist = (a, b) => dist(a) - dist(b) || a - b;
  const max = Math.max(inView[1] - inView[0] + 1, Math.floor(budget / Math.max(1, perPage)));
  const kept = [...live].filter((i) => inside(i, keep)).sort(byDist);
  const wanted = [];
  for (let i = near[0]; i <= near[1]; i++) wanted.push(i);
  wanted.sort(byDist);
  const keepSet = new Set();
  // The near pages first (they are about to be seen), then the other kept
  // ones, each nearest first, up to the budget.
  for (const i of [...wanted, ...kept]) {
    if (keepSet.size >= max) break;
    keepSet.add(i);
  }
  const liveSet = new Set(live);
  return {
    release: [...live].filter((i) => !keepSet.has(i)).sort((a, b) => a - b),
    attach: [...keepSet].filter((i) => !liveSet.has(i)).sort(byDist),
  };
}

// A page counts as in view when its rectangle overlaps the stage's widened
// by one page height above and below.
export function rectInView(el, stage) {
  const h = el.bottom - el.top;
  return el.bottom > stage.top - h && el.top < stage.bottom + h;
}

// The index of the rectangle that shows the most height inside the stage
// (the lower index on a tie), or `fallback` when there is none.
export function mostVisible(rects, stage, fallback) {
  let best = fallback;
  let bestH = -Infinity;
  for (const [i, r] of rects) {
    const vis = Math.min(r.bottom, stage.bottom) - Math.max(r.top, stage.top);
    if (vis > bestH) {
      bestH = vis;
      best = i;
    }
  }
  return best;
}

// The paper sizes the size menu and the page setup offer, in menu order:
// the UDF page format's paper code, the name and the size shown. Code 0 is
// a paper like any other (Monarch), never "no paper".
export const PAPERS = [
  { code: 1, name: 'A4', size: '21 × 29,7 cm' },
  { code: 2, name: 'A5', size: '14,8 × 21 cm' },
  { code: 4, name: 'B5 (JIS)', size: '18,2 × 25,7 cm' },
  { code: 3, name: 'Letter', size: '21,6 × 27,9 cm' },
  { code: 5, name: 'Legal', size: '21,6 × 35,6 cm' },
  { code: 6, name: 'Executive', size: '18,4 × 26,7 cm' },
  { code: 7, name: 'C5 zarf', size: '16,2 × 22,9 cm' },
  { code: 9, name: 'DL zarf', size: '11 × 22 cm' },
  { code: 8, name: '#10 zarf', size: '10,5 × 24,1 cm' },
  { code: 0, name: 'Monarch zarf', size: '9,8 × 19,1 cm' },
];

// Status-bar paper name ("A4", "Monarch zarf"), with " · yatay" in
// landscape; "—" for a code the list does not know.
export function paperText(media, orient) {
  const paper = PAPERS.find((p) => p.code === media);
  return (paper?.name ?? '—') + (orient === 0 ? ' · yatay' : '');
}

// "Kenar 1,5 cm" for four equal margins, else "Kenar l/t/r/b cm", each in
// centimetres to one decimal, no trailing zeros, decimal comma.
export function marginsText(left, top, right, bottom) {
  const one = (pt) => String(Math.round(cm(pt) * 10) / 10).replace('.', ',');
  const all = [left, top, right, bottom].map(one);
  const same = all.every((m) => m === all[0]);
  return `Kenar ${same ? all[0] : all.join('/')} cm`;
}
