// The pure rules of the image ribbon: which size a field, the percentage or
// "Sığdır" asks for, from the selected image's box in points and the fields'
// texts in centimetres. Plain values only, so the Node unit tests run them.
import { PT_PER_CM } from '../core/geometry.js';
import { parseDecimal } from '../core/text.js';

// No image is made smaller than this, and a change below the threshold is
// not worth an undo step.
export const MIN_SIDE_PT = 6;
export const MIN_CHANGE_PT = 0.5;

// A field's centimetres in points; a missing or broken number counts as 0.
const fieldPt = (text) => {
  const v = parseDecimal(text);
  return Number.isFinite(v) ? v * PT_PER_CM : 0;
};

// The size to send for (w, h), raised to the least side, or null when it
// is no change.
export function resizeTo(box, w, h) {
  if (!box || !Number.isFinite(w) || !Number.isFinite(h)) return null;
  if (Math.abs(w - box.w) < MIN_CHANGE_PT && Math.abs(h - box.h) < MIN_CHANGE_PT) return null;
  return { w: Math.max(MIN_SIDE_PT, w), h: Math.max(MIN_SIDE_PT, h) };
}

// Height over width of the box; 1 for a box without width.
const aspect = (box) => (box.w ? box.h / box.w : 1);

// The width field applied: null when it holds no width above 0.
export function widthApplied(box, wText, hText, locked) {
  const width = fieldPt(wText);
  if (!(width > 0)) return null;
  return resizeTo(box, width, locked ? width * aspect(box) : fieldPt(hText));
}

// The height field applied. A box of no height has no ratio to keep: its
// width stays, rather than growing without end.
export function heightApplied(box, wText, hText, locked) {
  const height = fieldPt(hText);
  if (!(height > 0)) return null;
  const a = aspect(box);
  const width = locked ? (a > 0 ? height / a : box.w) : fieldPt(wText);
  return resizeTo(box, width, height);
}

// The percentage applied to the current size (100 when missing or 0).
export function percentApplied(box, pctText) {
  const v = parseDecimal(pctText);
  const factor = (Number.isFinite(v) && v !== 0 ? v : 100) / 100;
  return resizeTo(box, box.w * factor, box.h * factor);
}

// "Sığdır": as wide as the text area, the height in proportion; null when
// the box has no width or the text area is 10 pt or less.
export function fitApplied(box, pageWPt, format) {
  if (!box || !(box.w > 0)) return null;
  const available = pageWPt - (Number(format?.left) || 0) - (Number(format?.right) || 0);
  if (!(available > 10)) return null;
  return resizeTo(box, available, (available * box.h) / box.w);
}

// A size in points as the fields show it: centimetres with two decimals
// and a decimal comma.
export const cmText = (pt) => (pt / PT_PER_CM).toFixed(2).replace('.', ',');
