// The number forms of script arguments: whole numbers with a default,
// measures, hexadecimal colours, lists split at "," or "|", and the sticky
// report of the inspecting operations. Pure except for the report.
import { setStatus } from '../core/status.js';
import { trc } from '../core/host.js';

// How long an inspection's report stays in the status bar.
export const REPORT_MS = 60000;

// A whole decimal number; `fallback` when the text is not one.
export function whole(text, fallback) {
  const n = Number.parseInt(String(text ?? '').trim(), 10);
  return Number.isFinite(n) ? n : fallback;
}

// A decimal measure (points, percent, centimetres). A text that is not one
// fails the operation rather than reach the engine as NaN, which would
// change the attribute it names.
export function measure(text) {
  const t = String(text ?? '').trim();
  const n = Number(t);
  if (!t || !Number.isFinite(n)) throw new Error(`sayı bekleniyordu: "${text}"`);
  return n;
}

// A measure, or NaN (leave it as it is) for an empty value.
export const measureOrLeave = (text) => (String(text ?? '').trim() ? measure(text) : NaN);

// Hexadecimal RGB digits without a prefix, as 0xRRGGBB.
export function hexColour(text) {
  const t = String(text ?? '').trim();
  if (!/^[0-9a-f]{1,6}$/i.test(t)) throw new Error(`geçersiz renk: "${text}"`);
  return Number.parseInt(t, 16);
}

// The values of a list argument; missing ones come back as ''.
export function values(text, n, sep = ',') {
  const parts = String(text ?? '').split(sep);
  while (parts.length < n) parts.push('');
  return parts;
}

// The argument split at its first "|": [before, after]; without a bar the
// whole text is the first value.
export function splitFirst(text, sep = '|') {
  const t = String(text ?? '');
  const at = t.indexOf(sep);
  return at < 0 ? [t, ''] : [t.slice(0, at), t.slice(at + 1)];
}

// The report of an inspection: sticky in the status bar, and traced when
// its row says so. Every report is sticky, also where a plain message would
// do: the redraw after each operation clears a plain message as soon as the
// document has changes, so the report would be gone before anyone read it.
export function report(text, traced = false) {
  setStatus(text, REPORT_MS);
  if (traced) trc(text);
}
