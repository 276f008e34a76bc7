// Pure rules of the ribbon's controls: the colour tables and the palette
// mix, the list libraries and their previews, decimal numbers as Turkish
// users write them, the spacing counters' step, the date and time texts and
// the recent menu's lines. Plain values only, so the Node unit tests run
// them directly.
import { clip, parseDecimal } from '../core/text.js';

export { decimalText, parseDecimal } from '../core/text.js';

export const STD_COLORS = [
  '#000000', '#404040', '#7F7F7F', '#BFBFBF', '#FFFFFF', '#C00000', '#FF0000', '#FFC000', '#FFFF00', '#92D050',
  '#00B050', '#00B0F0', '#0070C0', '#002060', '#7030A0', '#E84393', '#8B4513', '#2E8B57', '#1ABC9C', '#34495E',
];

export const PAL_HUES = [
  '#C00000', '#FF0000', '#FF6600', '#FFC000', '#FFFF00', '#92D050', '#00B050', '#00B0F0', '#0070C0', '#7030A0',
];

// Each channel c × (1 − f) + t × f, halves rounded up.
export function lerpHex(hex, target, f) {
  const ch = (h, i) => parseInt(h.slice(1 + 2 * i, 3 + 2 * i), 16);
  let out = '#';
  for (let i = 0; i < 3; i++) {
    const v = Math.floor(ch(hex, i) * (1 - f) + ch(target, i) * f + 0.5);
    out += Math.min(255, Math.max(0, v)).toString(16).padStart(2, '0');
  }
  return out;
}

// Five rows of ten: 62 % and 32 % towards white, the hue as written, 32 %
// and 60 % towards black.
export function paletteRows() {
  const mix = (target, f) => PAL_HUES.map((h) => lerpHex(h, target, f));
  return [mix('#ffffff', 0.62), mix('#ffffff', 0.32), PAL_HUES.slice(), mix('#000000', 0.32), mix('#000000', 0.6)];
}

// "#c81e1e" → 0xC81E1E.
export const hexToInt = (hex) => parseInt(String(hex).replace(/^#/, ''), 16) | 0;

// Word-style code, UYAP NumberType (empty: the default "1. 2. 3.").
export const NUM_LIB = [
  { code: '1.', nt: '' },
  { code: '1)', nt: 'NUMBER_TYPE_NUMBER_PARANTHESE' },
  { code: 'I.', nt: 'NUMBER_TYPE_ROMAN_BIG_DOT' },
  { code: 'A.', nt: 'NUMBER_TYPE_CHAR_BIG_DOT' },
  { code: 'a)', nt: 'NUMBER_TYPE_CHAR_SMALL_PARANTHESE' },
  { code: 'a.', nt: 'NUMBER_TYPE_CHAR_SMALL_DOT' },
  { code: 'i.', nt: 'NUMBER_TYPE_ROMAN_SMALL_DOT' },
];
export const MULTI_LEVEL_NT = 'NUMBER_TYPE_NUMBER_DOT_3';
// The default numbering is stored under either name.
export const PLAIN_NUMBER_NT = 'NUMBER_TYPE_NUMBER_DOT';

export const BUL_LIB = ['•', '◦', '■', '○', '–', '►'];

export const ROMAN_JS = [
  [1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'],
  [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i'],
];

export function roman(n) {
  let out = '';
  for (const [v, s] of ROMAN_JS) {
    while (n >= v) {
      out += s;
      n -= v;
    }
  }
  return out;
}

// The gallery rows of a numbering code: 1, 2 and 3 in the style of its
// first character, each followed by its second.
export function numberPreview(code) {
  const style = code[0];
  const tail = code.slice(1);
  const one = (n) => {
    if (style === 'a') return String.fromCharCode(96 + n);
    if (style === 'A') return String.fromCharCode(64 + n);
    if (style === 'i') return roman(n);
    if (style === 'I') return roman(n).toUpperCase();
    return String(n);
  };
  return [1, 2, 3].map((n) => one(n) + tail);
}

// A typed code that begins with a letter or digit is numbering; bullets
// begin with a symbol.
export const isTypedNumbering = (code) => /^[A-Za-z0-9]/.test(code ?? '');
export const isTypedBullet = (code) => BUL_LIB.includes(code ?? '');

export const CASE_ITEMS = [
  ['sentence', 'Cümle düzeni.'],
  ['lower', 'küçük harf'],
  ['upper', 'BÜYÜK HARF'],
  ['title', 'Her Kelime Büyük'],
  ['toggle', 'tERS çEVİR'],
];

export const FONT_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72];
export const MIN_FONT_PT = 4;
export const MAX_FONT_PT = 96;

// The size the box sends: a number from 4 to 96, else null.
export function fontSizeOf(text) {
  const v = parseDecimal(text);
  return v >= MIN_FONT_PT && v <= MAX_FONT_PT ? v : null;
}

// The spacing counters: base plus step, one decimal, never below 0.
export const spacingStep = (base, step) => Math.max(0, Math.round(((Number(base) || 0) + step) * 10) / 10);

const MONTHS = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'];
const WEEKDAYS = ['Pazar', 'Pazartesi', 'Salı', 'Çarşamba', 'Perşembe', 'Cuma', 'Cumartesi'];

// The five texts of the date and time menu, from one reading of the clock.
export function dateTimeTexts(d) {
  const two = (n) => String(n).padStart(2, '0');
  const dotted = `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
  const long = `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
  const time = `${two(d.getHours())}:${two(d.getMinutes())}`;
  return [dotted, long, `${long} ${WEEKDAYS[d.getDay()]}`, `${dotted} ${time}`, time];
}

// One line of the recent menu: the file name, and its folder shortened to
// 70 characters.
export function recentEntry(path) {
  const p = String(path);
  const cut = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
  return { name: p.slice(cut + 1), folder: clip(cut > 0 ? p.slice(0, cut) : '', 70) };
}

export const RECENT_MENU_MAX = 12;
