// The pure rules of the paragraph dialog: reading and showing its numbers,
// the starting values of its fields from the paragraph state, the tab list,
// and which measures a confirmation sends. Plain values only, so the Node
// unit tests run them directly.
import { PT_PER_CM } from '../core/geometry.js';

// Two values closer than this count as the same.
const SAME = 0.01;
// A new tab stop replaces every stop at most this far from it, in points.
const TAB_NEAR_PT = 4;

// The number a field's text starts with, read with a decimal comma or a
// decimal point; reading stops where the number cannot go on ("2,5 cm" is
// 2.5), and a text with no number in front gives `fallback`.
export function readNumber(text, fallback = 0) {
  const m = /^\s*[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)/.exec(String(text ?? ''));
  return m ? Number(m[0].trim().replace(',', '.')) : fallback;
}

// At most `digits` decimals, trailing zeros dropped, a decimal comma.
export function shownNumber(v, digits) {
  const k = 10 ** digits;
  const r = Math.round((Number(v) || 0) * k) / k;
  return String(Object.is(r, -0) ? 0 : r).replace('.', ',');
}

export const cmText = (pt) => shownNumber(pt / PT_PER_CM, 2);
export const cmToPt = (text) => readNumber(text) * PT_PER_CM;
export const ptText = (pt) => shownNumber(pt, 1);

export const TAB_ALIGN_NAMES = { 0: 'Sol', 2: 'Orta', 1: 'Sağ', 4: 'Ondalık', 5: 'Çubuk' };
export const tabAlignName = (a) => TAB_ALIGN_NAMES[a] ?? 'Sol';
export const tabRowText = (t) => `${cmText(t.pos)} cm — ${tabAlignName(t.align)}`;
export const NO_TABS_TEXT = 'Durak yok — varsayılan 72pt (2,54cm) grid geçerli.';

const num = (v) => Number(v) || 0;
const near = (a, b) => Math.abs(a - b) < SAME;

// The line-spacing choice and the multiplier shown for an extra fraction.
export function lineChoice(ls) {
  if (near(ls, 0)) return '1';
  if (near(ls, 0.5)) return '1.5';
  if (near(ls, 1)) return '2';
  return 'x';
}

export function sortedTabs(tabs) {
  return (Array.isArray(tabs) ? tabs : [])
    .map((t) => ({ pos: num(t?.pos), align: Math.trunc(num(t?.align)) }))
    .sort((a, b) => a.pos - b.pos);
}

// The fields as the dialog first shows them; `state` is the paragraph state
// (an unreadable one is {}), `typedKind` the typed list kind at the caret.
export function startFields(state, typedKind) {
  const s = state && typeof state === 'object' ? state : {};
  const first = num(s.first);
  const ls = num(s.line_spacing);
  let list = 'none';
  if (s.bulleted === true || typedKind === 1) list = 'bullet';
  else if (s.numbered === true || typedKind === 2) list = 'number';
  return {
    align: String(Math.trunc(num(s.align))),
    list,
    left: cmText(num(s.left)),
    right: cmText(num(s.right)),
    spec: first > SAME ? 'first' : first < -SAME ? 'hang' : 'none',
    amount: cmText(Math.abs(first)),
    sa: ptText(num(s.space_above)),
    sb: ptText(num(s.space_below)),
    ls: lineChoice(ls),
    lsx: shownNumber(1 + ls, 2),
    tabs: sortedTabs(s.tabs),
  };
}

// The measures that fields stand for, in the engine's units.
function measures(f) {
  const amount = cmToPt(f.amount);
  const mult = Math.max(0.5, f.ls === 'x' ? readNumber(f.lsx, 1) : Number(f.ls));
  return {
    left: cmToPt(f.left),
    right: cmToPt(f.right),
    first: f.spec === 'first' ? amount : f.spec === 'hang' ? -amount : 0,
    line: Math.max(0, mult - 1),
    above: readNumber(f.sa),
    below: readNumber(f.sb),
  };
}

// Each measure sent, or NaN where it is unchanged. Both sides are read from
// what the fields showed, so a field left as shown is never a change, also
// where the text rounds the paragraph's value (0,35 cm for 10 pt).
export function changedMeasures(shown, now) {
  const a = measures(shown);
  const b = measures(now);
  const pick = (k) => (near(a[k], b[k]) ? NaN : b[k]);
  return {
    left: pick('left'),
    right: pick('right'),
    first: pick('first'),
    line: pick('line'),
    above: pick('above'),
    below: pick('below'),
  };
}

export const anyChange = (...vs) => vs.some((v) => !Number.isNaN(v));

// The local tab list after adding a stop: the stops within 4 pt of it go.
export function addTab(tabs, pos, align) {
  if (!(pos > 0)) return tabs;
  const kept = tabs.filter((t) => Math.abs(t.pos - pos) > TAB_NEAR_PT);
  return sortedTabs([...kept, { pos, align }]);
}

export function tabsChanged(before, after) {
  if (before.length !== after.length) return true;
  return before.some((t, i) => !near(t.pos, after[i].pos) || t.align !== after[i].align);
}

const LIST_STYLE_NAMES = { word: 'Word (işaret metin)', uyap: 'UYAP (otomatik işaret)' };

export function listStyleText(mode, converted) {
  const items = converted > 0 ? ` · belgedeki ${converted} liste öğesi dönüştürüldü` : '';
  return `Liste tarzı: ${LIST_STYLE_NAMES[mode] ?? LIST_STYLE_NAMES.word} — kaydedildi${items}.`;
}
