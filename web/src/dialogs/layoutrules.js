// The pure rules of the page's document dialogs: centimetre fields as
// Turkish users type them, the background description and its modules,
// the preview geometry, the style description and the preset styles, and
// the page-number settings text. Plain values in, plain values out, so the
// tables of cases run without a browser.
import { PT_PER_CM } from '../core/geometry.js';

// A number field's value: a decimal comma is read as a point (the first
// one), and reading stops where the number does ("2,5 cm" is 2.5); NaN when
// nothing readable is there.
export function fieldNumber(text) {
  return parseFloat(String(text ?? '').trim().replace(',', '.'));
}

// With at most `digits` decimals, trailing zeros and a trailing separator
// dropped, a decimal comma: 70.8661 pt in centimetres is "2,5".
export function shortDecimal(v, digits) {
  const n = Number(v);
  if (!Number.isFinite(n)) return '0';
  const t = n.toFixed(digits).replace(/\.?0+$/, '');
  return (t === '-0' ? '0' : t).replace('.', ',');
}

export const cmText = (pt, digits = 3) => shortDecimal(Number(pt) / PT_PER_CM, digits);

// The points of a centimetre field, or `keep` when it does not parse.
export function fieldPoints(text, keep) {
  const cm = fieldNumber(text);
  return Number.isFinite(cm) ? cm * PT_PER_CM : keep;
}

// ---- Page background ----

export const BG_MODULES = [
  { id: 'yargitay', label: 'Yargıtay', file: '1.png' },
  { id: 'teftis', label: 'HSK Teftiş Kurulu', file: '1.jpg' },
  { id: 'dis', label: 'Dış İlişkiler ve AB GM', file: '1.jpg' },
  { id: 'adalet', label: 'Adalet Bakanlığı', file: '1.jpg' },
  { id: 'adalet/solust', label: 'Adalet Bakanlığı (Sol Üst)', file: '1.jpg' },
  { id: 'adlitip', label: 'Adli Tıp Kurumu', file: '1.jpg' },
  { id: 'adalet/yuzuncuyil', label: 'Adalet Bak. 100. Yıl', file: '1.jpg' },
  { id: 'adalet/yuzuncuyil2', label: 'Adalet Bak. 100. Yıl (2)', file: '1.jpg' },
];

// The document keeps the image data it has when only the margins change.
export const KEEP_DATA = '~keep~';

export function moduleResourcePath(id) {
  const m = BG_MODULES.find((x) => x.id === id);
  return m ? `/resources/modules/${m.id}/${m.file}` : '';
}

// The module a stored resource path names, or '' when it names none
// exactly.
export function moduleIdOf(source) {
  const id = String(source ?? '')
    .replace(/^\/?resources\/modules\//, '')
    .replace(/\/1\.(png|jpg)$/, '');
  return BG_MODULES.some((m) => m.id === id) ? id : '';
}

// A background margin field: negative or unreadable counts as 0.
export function bgMargin(text) {
  const v = fieldNumber(text);
  return Number.isFinite(v) && v > 0 ? v : 0;
}

// "l|r|u|b|path|data" with the margins as the engine reads them (a decimal
// point, no trailing zeros).
export function bgSpec(margins, path, data) {
  const num = (v) => String(Number.isFinite(v) ? v : 0);
  return [...margins.map(num), path ?? '', data ?? ''].join('|');
}

// The preview image's box inside the 148 × 210 px A4 mock-up, in CSS
// pixels with one decimal, for margins in centimetres.
export function bgPreviewBox(l, r, u, b) {
  const one = (v) => `${v.toFixed(1)}px`;
  return {
    left: one((l * 148) / 21.0),
    top: one((u * 210) / 29.7),
    width: one(Math.max(2, 148 - ((l + r) * 148) / 21.0)),
    height: one(Math.max(2, 210 - ((u + b) * 210) / 29.7)),
  };
}

// ---- Styles ----

// A style colour as the document stores it: 0xFF000000 with the colour,
// read as a signed 32-bit number.
export const argbOf = (rgb) => (0xff000000 | (rgb & 0xffffff)) | 0;
export const rgbOf = (argb) => Number(argb) & 0xffffff;

const indentPt = (cm) => (cm * PT_PER_CM).toFixed(2);

export const PRESETS = [
  { name: 'Başlık 1', attrs: { size: '20', bold: 'true', foreground: argbOf(0x1f3864), SpaceBelow: '6' } },
  { name: 'Başlık 2', attrs: { size: '16', bold: 'true', foreground: argbOf(0x2e74b5), SpaceBelow: '4' } },
  { name: 'Başlık 3', attrs: { size: '14', bold: 'true', foreground: argbOf(0x2e74b5) } },
  { name: 'Alt Başlık', attrs: { size: '13', italic: 'true', foreground: argbOf(0x595959) } },
  {
    name: 'Alıntı',
    attrs: { italic: 'true', LeftIndent: indentPt(1), RightIndent: indentPt(1), foreground: argbOf(0x595959) },
  },
  { name: 'Vurgu', attrs: { bold: 'true', foreground: argbOf(0xc00000) } },
  { name: 'Güçlü Vurgu', attrs: { bold: 'true', italic: 'true', foreground: argbOf(0xc00000) } },
  { name: 'Başlık (Ortalı)', attrs: { size: '22', bold: 'true', Alignment: '1', SpaceBelow: '8' } },
  { name: 'Normal', attrs: { size: '12' } },
];

const attrLines = (attrs) => Object.entries(attrs).map(([k, v]) => `${k}=${v}`);

// The specification of a preset: its name twice, then its attributes.
export function presetSpec(name) {
  const p = PRESETS.find((x) => x.name === name);
  return p ? [p.name, p.name, ...attrLines(p.attrs)].join('\n') : null;
}

// What the style editor writes for each of its fields, from the field
// values `v`: name, label, size (text), bold, italic, underline, family,
// rgb, align, lineSpacing (text, '' for single), left and first (texts,
// centimetres). A value of null writes nothing.
const EDITOR_FIELDS = [
  ['size', (v) => {
    const size = Math.round(fieldNumber(v.size));
    return Number.isFinite(size) ? size : 12;
  }],
  ['bold', (v) => (v.bold ? 'true' : null)],
  ['italic', (v) => (v.italic ? 'true' : null)],
  ['underline', (v) => (v.underline ? 'true' : null)],
  ['family', (v) => (v.family && v.family !== 'Times New Roman' ? v.family : null)],
  ['foreground', (v) => ((v.rgb & 0xffffff) !== 0 ? argbOf(v.rgb) : null)],
  ['Alignment', (v) => (Number(v.align) !== 0 ? Number(v.align) : null)],
  ['LineSpacing', (v) => v.lineSpacing || null],
  // A negative left indent is as much the style's as a positive one.
  ['LeftIndent', (v) => {
    const cm = fieldNumber(v.left);
    return Number.isFinite(cm) && cm !== 0 ? indentPt(cm) : null;
  }],
  ['FirstLineIndent', (v) => {
    const cm = fieldNumber(v.first);
    return Number.isFinite(cm) && cm !== 0 ? indentPt(cm) : null;
  }],
];

// The field of `v` an editor key is read from.
const FIELD_OF = {
  size: 'size',
  bold: 'bold',
  italic: 'italic',
  underline: 'underline',
  family: 'family',
  foreground: 'rgb',
  Alignment: 'align',
  LineSpacing: 'lineSpacing',
  LeftIndent: 'left',
  FirstLineIndent: 'first',
};

// The style editor's lines: name, label, then key=value. `edited` (editing
// an existing style): its stored attributes `attrs` and the field values as
// the dialog showed them, `shown`. A field the user left as shown keeps the
// stored attribute exactly as it was (or its absence), since the editor
// shows some of them rounded or not at all (a size of 10.5, an indent of
// 10 pt shown as 0,35 cm, a line spacing the list does not offer); the
// attributes the editor has no field for (right indent, space below, …)
// go on unchanged.
export function styleSpec(v, edited = null) {
  const lines = [v.name, v.label];
  const attrs = edited?.attrs ?? {};
  const has = (k) => attrs[k] !== undefined && attrs[k] !== null && attrs[k] !== '';
  for (const [key, value] of EDITOR_FIELDS) {
    const field = FIELD_OF[key];
    const untouched = edited && String(v[field]) === String(edited.shown[field]);
    const out = untouched ? (has(key) ? attrs[key] : null) : value(v);
    if (out !== null && out !== undefined) lines.push(`${key}=${out}`);
  }
  for (const [key, value] of Object.entries(attrs)) {
    if (!Object.hasOwn(FIELD_OF, key) && key !== 'description' && has(key)) lines.push(`${key}=${value}`);
  }
  return lines.join('\n');
}

// The indent the editor shows for a stored attribute in points: centimetres
// with at most two decimals, "0" when absent or unreadable.
export function indentField(attr) {
  const pt = Number(attr);
  return attr === undefined || attr === '' || !Number.isFinite(pt) ? '0' : cmText(pt, 2);
}

// ---- Page numbers ----

export const PN_SEP = '\u001f';
export const PN_SEPARATORS = ['/', '-', '\\', '.', ','];
export const PN_SIZES = [8, 9, 10, 11, 12, 14, 16];
export const PN_MAX_AFFIX = 40;

export const PN_TILES = [
  { label: '1', prefix: '', suffix: '', two: false },
  { label: '1/3', prefix: '', suffix: '', two: true },
  { label: 'Sayfa 1', prefix: 'Sayfa ', suffix: '', two: false },
  { label: 'Sayfa 1/3', prefix: 'Sayfa ', suffix: '', two: true },
  { label: '- 1 -', prefix: '- ', suffix: ' -', two: false },
  { label: '(1)', prefix: '(', suffix: ')', two: false },
];

export const PN_ALIGN_WORDS = ['solda', 'ortada', 'sağda'];

// The start number as the dialog takes it: a decimal integer clamped into
// 0 … 9999; empty or unreadable gives 1.
export function pnStart(text) {
  const t = String(text ?? '').trim();
  if (!/^[+-]?\d+$/.test(t)) return 1;
  return Math.min(9999, Math.max(0, Number(t)));
}

// The dialog's starting state from the engine's settings text; an empty
// text (no page numbers yet) gives the defaults.
export function pnState(text) {
  const f = String(text ?? '') === '' ? [] : String(text).split(PN_SEP);
  const has = f.length > 0;
  const bool = (i, def) => (has && f[i] !== undefined ? f[i] === '1' : def);
  const align = Number(f[0]);
  const size = Math.round(Number(f[8]));
  return {
    exists: has,
    align: has && [0, 1, 2].includes(align) && f[0] !== '' ? align : 1,
    two: bool(1, true),
    sep: f[2] ? f[2] : '/',
    prefix: f[3] ?? '',
    suffix: f[4] ?? '',
    start: has ? pnStart(f[5]) : 1,
    hideFirst: bool(6, false),
    hideSingle: bool(7, false),
    size: Number.isFinite(size) && size > 0 ? size : 11,
    bold: bool(9, false),
    italic: bool(10, false),
  };
}

// The 11 fields joined by U+001F, booleans as "1"/"0".
export function pnSpec(s) {
  const b = (v) => (v ? '1' : '0');
  return [s.align, b(s.two), s.sep, s.prefix, s.suffix, s.start, b(s.hideFirst), b(s.hideSingle), s.size, b(s.bold), b(s.italic)]
    .map(String)
    .join(PN_SEP);
}

// The preview's text, as if the document had three pages.
export const pnPreviewText = (s) => `${s.prefix}${s.start}${s.two ? `${s.sep}${s.start + 2}` : ''}${s.suffix}`;

export const pnTileOn = (t, s) => t.prefix === s.prefix && t.suffix === s.suffix && t.two === s.two;

// The size choices: the fixed ones and the current one, ascending.
export const pnSizes = (size) => [...new Set([...PN_SIZES, size])].sort((a, b) => a - b);
