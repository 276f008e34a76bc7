// Pure rules of editing input: argument conversion of the command
// dispatcher, text keys, the zoom ladder, the caret band, table border and
// image drags, ruler geometry and ruler presses, ribbon readouts. Plain
// numbers and records only, so the Node unit tests run them directly.
import { CM_PER_PT, PT_PER_CM } from './geometry.js';

export const ZOOM_LEVELS = [0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0];

export const RULER_H = 24;
// The ruler reaches this far beyond both paper edges.
const OVERHANG_CM = 2.5;

// The index of the level nearest to z (the lower on a tie).
export function nearestLevel(z) {
  let best = 0;
  for (let i = 1; i < ZOOM_LEVELS.length; i++) {
    if (Math.abs(ZOOM_LEVELS[i] - z) < Math.abs(ZOOM_LEVELS[best] - z)) best = i;
  }
  return best;
}

// The level `steps` away from the one nearest to z, within the ladder.
export function steppedLevel(z, steps) {
  const idx = Math.min(ZOOM_LEVELS.length - 1, Math.max(0, nearestLevel(z) + steps));
  return ZOOM_LEVELS[idx];
}

// "1,5" from 0.5: 1 + l with two decimals, one trailing zero dropped.
export function lineSpacingText(l) {
  if (Math.abs(l) < 0.01) return 'Tek';
  if (Math.abs(l - 1) < 0.01) return 'Çift';
  let s = (1 + l).toFixed(2);
  if (s.endsWith('0')) s = s.slice(0, -1);
  return s.replace('.', ',');
}

export function paraSpacingText(above, below) {
  const one = (v) => String(Math.round((Number(v) || 0) * 10) / 10);
  return `${one(above)} · ${one(below)} pt`;
}

// Keeps the caret between 14 % from the top and 38 % from the bottom of the
// stage; a caret already in that band scrolls nothing.
export function caretScrollDelta(top, bottom, stageTop, stageH) {
  const topBand = Math.max(40, 0.14 * stageH);
  const bottomBand = Math.max(120, 0.38 * stageH);
  if (top < stageTop + topBand) return top - (stageTop + topBand);
  if (bottom > stageTop + stageH - bottomBand) return bottom - (stageTop + stageH - bottomBand);
  return 0;
}

// The narrowest a column may become by a border drag, in points.
export const MIN_COL_PT = 12;
export const MIN_IMG_PT = 8;

// The new border position, kept MIN_COL_PT from both neighbours.
export function clampBorder(x, bi, nx) {
  return Math.min(x[bi + 1] - MIN_COL_PT, Math.max(x[bi - 1] + MIN_COL_PT, nx));
}

// "w1,w2,…": the column widths after border bi moved to nx.
export function colSpans(x, bi, nx) {
  const b = x.slice();
  b[bi] = nx;
  const out = [];
  for (let i = 0; i + 1 < b.length; i++) out.push(Math.round(b[i + 1] - b[i]));
  return out.join(',');
}

// The new image size for a handle drag of (dx, dy) points.
export function resizedBox(box, handle, dx, dy, locked) {
  let w = handle.includes('e') ? box.w + dx : box.w;
  let h = handle.includes('s') ? box.h + dy : box.h;
  w = Math.max(MIN_IMG_PT, w);
  h = Math.max(MIN_IMG_PT, h);
  if (handle === 'se' && locked) h = Math.max(MIN_IMG_PT, w * (box.w ? box.h / box.w : 1));
  return { w, h };
}

const oneCodePoint = (k) => typeof k === 'string' && k.length > 0 && [...k].length === 1;

// AltGr arrives as Ctrl+Alt held (Windows layouts; on a Turkish Q keyboard
// @ # $ { } [ ] \ | ~ €): such a key with a one-character name is text.
export const isAltGrText = (e) => e.ctrlKey && e.altKey && !e.metaKey && oneCodePoint(e.key);

// Typed text: a one-character key name without Alt, or an AltGr character.
export const isTypedText = (e) =>
  oneCodePoint(e.key) && ((!e.altKey && !e.ctrlKey && !e.metaKey) || isAltGrText(e));

// The geometry of one horizontal drawing (CSS pixels), from the record and
// the page width on screen: the hit test and the drawing share it.
export function rulerGeometry(d, w) {
  const pageCm = d.page_w_pt * CM_PER_PT;
  const pxPerCm = w / pageCm;
  const paperL = OVERHANG_CM * pxPerCm;
  const cw = w + 2 * OVERHANG_CM * pxPerCm;
  const zeroX = Math.round(paperL + d.margin_left_pt * CM_PER_PT * pxPerCm);
  const contentWidthCm = (d.page_w_pt - d.margin_left_pt - d.margin_right_pt) * CM_PER_PT;
  const ind = d.indents ?? { left: 0, right: 0, first: 0 };
  const left = Number(ind.left) || 0;
  const first = Number(ind.first) || 0;
  const right = Number(ind.right) || 0;
  return {
    zeroX,
    pxPerCm,
    paperL,
    cw,
    contentWidthCm,
    RULER_H,
    xHang: zeroX + left * CM_PER_PT * pxPerCm,
    xFirst: zeroX + (left + first) * CM_PER_PT * pxPerCm,
    xRight: zeroX + (contentWidthCm - right * CM_PER_PT) * pxPerCm,
    tabX: (d.tabStops ?? []).map((t) => zeroX + t.position_pt * CM_PER_PT * pxPerCm),
    indents: { left, first, right },
  };
}

// Tick length at q centimetres: whole 5, half 3.5, quarter 2.
export function tickLength(q) {
  const near = (v) => Math.abs(v - Math.round(v)) < 0.001;
  if (near(q)) return 5;
  if (near(q * 2)) return 3.5;
  return 2;
}

// What a press at (mx, my) on the horizontal ruler does: a drag to start
// ("tab" with its stop, "first", "left", "right"), a command to send, or
// nothing. Pure over the geometry, the record and the selector's type.
export function rulerPress(g, d, type, mx, my) {
  const stops = d.tabStops ?? [];
  for (let i = 0; i < stops.length; i++) {
    if (my >= 11 && Math.abs(mx - g.tabX[i]) <= 6) {
      return { drag: 'tab', tab: { fromPt: stops[i].position_pt, align: stops[i].align } };
    }
  }
  if (my <= 11 && Math.abs(mx - g.xFirst) <= 7) return { drag: 'first' };
  if (my > 11 && Math.abs(mx - g.xHang) <= 7) return { drag: 'left' };
  if (my > 11 && Math.abs(mx - g.xRight) <= 7) return { drag: 'right' };
  const cmv = (mx - g.zeroX) / g.pxPerCm;
  if (cmv < -0.2) return null;
  const pt = cmv * PT_PER_CM;
  if (type.indent === 'first') {
    return { cmd: ['doc_set_indents', { left: null, right: null, first_line: pt - g.indents.left }] };
  }
  if (type.indent === 'left') {
    return { cmd: ['doc_set_indents', { left: Math.max(0, pt), right: null, first_line: null }] };
  }
  return { cmd: ['doc_set_tab', { position_pt: Math.max(0, pt), align: type.align, from_pt: null }] };
}

// The command of one drag step to x.
export function rulerDragStep(g, kind, tab, mx) {
  const cmv = (mx - g.zeroX) / g.pxPerCm;
  const pt = cmv * PT_PER_CM;
  if (kind === 'tab') return ['doc_set_tab', { position_pt: Math.max(0, pt), align: tab.align, from_pt: tab.fromPt }];
  if (kind === 'first') return ['doc_set_indents', { left: null, right: null, first_line: pt - g.indents.left }];
  if (kind === 'left') return ['doc_set_indents', { left: Math.max(0, pt), right: null, first_line: null }];
  return [
    'doc_set_indents',
    { left: null, right: Math.max(0, (g.contentWidthCm - cmv) * PT_PER_CM), first_line: null },
  ];
}

// Truncated toward zero to a 32-bit signed integer; missing or not a number
// gives 0.
export const toInt = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.trunc(n) | 0 : 0;
};
export const flag = (v) => (v ? 1 : 0);
// null or missing colour: -1 (unchanged / cleared, as the export says).
export const colour = (v) => (v === null || v === undefined ? -1 : toInt(v));
// null or missing measure: NaN (unchanged).
export const measure = (v) => (v === null || v === undefined ? NaN : Number(v));
