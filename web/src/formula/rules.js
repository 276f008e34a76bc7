// The pure rules of formula editing: the dollar delimiters, the keys of the
// editing surface, the formula fonts and the Formül tab's families,
// galleries and frequent symbols. Plain values only, so the Node unit tests
// run them directly.
import { isAltGrText, isTypedText } from '../core/editrules.js';

// CSS pixels per pixel of the editing surface's picture.
export const SC = 0.85;

// The formula font families, numbered from 1 for nr_math_font_selection.
export const FX_FONTS = ['Cambria', 'Times New Roman', 'Arial', 'Georgia'];
export const FX_SIZE_DEFAULT = 12;

// Structure codes of nr_math_insert.
export const STRUCT = { fraction: 0, sqrt: 1, sup: 2, sub: 3, root: 4 };

// The outer $…$ or $$…$$ of a LaTeX text removed.
export function stripDollar(text) {
  let t = String(text ?? '').trim();
  if (t.length > 3 && t.startsWith('$$') && t.endsWith('$$')) t = t.slice(2, -2);
  else if (t.length > 1 && t.startsWith('$') && t.endsWith('$')) t = t.slice(1, -1);
  return t.trim();
}

const oneChar = (k) => typeof k === 'string' && [...k].length === 1;

// What a key on the editing surface does: an action name with its value,
// or null for a key that keeps its default (Tab moves the focus). `dead`
// is the flag set after the dead caret opened a superscript. The result's
// `clearDead` tells the caller to drop that flag.
export function fxKeyAction(e, dead) {
  const clearDead = !!dead && e.key !== 'Dead';
  const act = (name, value) => ({ name, value, clearDead });
  // The space that releases the dead caret has done its work already.
  if (clearDead && e.key === ' ') return act('swallow');
  // AltGr arrives as Ctrl+Alt on some layouts: such a character is text,
  // never a shortcut.
  const ctrl = (e.ctrlKey || e.metaKey) && !isAltGrText(e);
  const k = typeof e.key === 'string' ? e.key.toLowerCase() : '';
  if (e.key === 'Escape') return act('close');
  if (e.key === 'Enter') return act('commit');
  if (ctrl) {
    if (k === 'z' && !e.shiftKey) return act('undo');
    if (k === 'y' || (k === 'z' && e.shiftKey)) return act('redo');
    if (k === 'a') return act('selectAll');
    if (k === 'c') return act('copy');
    if (k === 'x') return act('cut');
    if (k === 'v') return act('paste');
  }
  const horizontal = { ArrowLeft: -1, ArrowRight: 1 }[e.key];
  if (horizontal) return act(e.shiftKey ? 'select' : 'nav', horizontal);
  const vertical = { ArrowUp: -1, ArrowDown: 1 }[e.key];
  if (vertical) return act('vnav', vertical);
  if (e.key === 'Backspace') return act('backspace');
  if (e.key === 'Delete') return act('delete');
  if (e.key === 'Dead') {
    // Shift+3 is the caret of the Turkish keyboard.
    if (e.shiftKey && e.code === 'Digit3') return act('deadCaret', STRUCT.sup);
    return act('suppress');
  }
  if (e.key === '^') return act('struct', STRUCT.sup);
  if (e.key === '_') return act('struct', STRUCT.sub);
  if (e.key === '/') return act('struct', STRUCT.fraction);
  const typed = isTypedText(e) || (e.altGraph && oneChar(e.key) && !e.metaKey);
  if (typed && !ctrl) return act('char', e.key.codePointAt(0));
  return clearDead ? act('pass') : null;
}

// The structure families of the Formül tab: label, tooltip, gallery
// columns (0: the button inserts at once) and the gallery's items, each
// [label, action, value, tooltip].
export const FAMS = [
  { label: 'a⁄b', tip: 'Kesir — doğrudan ekler', cols: 0, items: [] },
  {
    label: '▯ⁿ',
    tip: 'Üst / alt simge',
    cols: 2,
    items: [
      ['▯ⁿ', 'struct', STRUCT.sup, 'Üst simge (^)'],
      ['▯ₙ', 'struct', STRUCT.sub, 'Alt simge (_)'],
    ],
  },
  {
    label: '√',
    tip: 'Kök (karekök · n. derece)',
    cols: 2,
    items: [
      ['√▯', 'struct', STRUCT.sqrt, 'Karekök'],
      ['ⁿ√▯', 'struct', STRUCT.root, 'n. dereceden kök'],
    ],
  },
  {
    label: '(▯)',
    tip: 'Parantezler — esneyen',
    cols: 4,
    items: [
      ['(▯)', 'fenced', [0x28, 0x29], 'Parantez ( )'],
      ['[▯]', 'fenced', [0x5b, 0x5d], 'Köşeli parantez [ ]'],
      ['{▯}', 'fenced', [0x7b, 0x7d], 'Küme parantezi { }'],
      ['|▯|', 'fenced', [0x7c, 0x7c], 'Mutlak değer | |'],
    ],
  },
  {
    label: '∑',
    tip: 'Büyük operatörler (limitli)',
    cols: 3,
    items: [
      ['∑', 'bigop', 0x2211, 'Toplam (limitli)'],
      ['∏', 'bigop', 0x220f, 'Çarpım (limitli)'],
      ['∫', 'bigop', 0x222b, 'İntegral (yan limit)'],
      ['∮', 'bigop', 0x222e, 'Çevre integrali'],
      ['⋃', 'bigop', 0x22c3, 'Birleşim (limitli)'],
      ['⋂', 'bigop', 0x22c2, 'Kesişim (limitli)'],
    ],
  },
  {
    label: 'ƒ',
    tip: 'Fonksiyonlar (dik yazılır)',
    cols: 5,
    items: ['sin', 'cos', 'tan', 'cot', 'lim', 'log', 'ln', 'exp', 'max', 'min'].map((f) => [
      f,
      'func',
      f,
      `${f} (dik fonksiyon)`,
    ]),
  },
  {
    label: 'x\u0302',
    tip: 'Aksanlar',
    cols: 3,
    items: [
      ['x\u0302', 'accent', 0, 'Şapka'],
      ['x\u0304', 'accent', 1, 'Çizgi (üst çizgi)'],
      ['x\u20d7', 'accent', 2, 'Vektör'],
      ['x\u0303', 'accent', 3, 'Tilde'],
      ['\u1e8b', 'accent', 4, 'Nokta (türev)'],
      ['\u1e8d', 'accent', 5, 'Çift nokta'],
    ],
  },
  {
    label: '▦',
    tip: 'Matris',
    cols: 2,
    items: [
      ['[2×2]', 'matrix', [2, 2, 1], 'Matris 2×2 ( )'],
      ['⟨3×3⟩', 'matrix', [3, 3, 2], 'Matris 3×3 [ ]'],
      ['▤+', 'matop', 0, 'Satır ekle (imlecin altına)'],
      ['▤\u2212', 'matop', 1, 'İmlecin satırını sil'],
      ['▥+', 'matop', 2, 'Sütun ekle (imlecin sağına)'],
      ['▥\u2212', 'matop', 3, 'İmlecin sütununu sil'],
    ],
  },
];

// The order of the family buttons in the two rows of the tab; the integral
// button sits between roots and functions in the first.
export const ROW1 = [1, 2, 'int', 5];
export const ROW2 = [4, 7, 3, 6];

export const INTEGRAL = { label: '∫', tip: 'İntegral (yan limit)', cp: 0x222b };

// The twelve frequent symbols, six a row: character and name.
export const FREQUENT = [
  [
    ['±', 'artı-eksi'],
    ['×', 'çarpı'],
    ['÷', 'bölü'],
    ['≤', 'küçük eşit'],
    ['≥', 'büyük eşit'],
    ['≠', 'eşit değil'],
  ],
  [
    ['α', 'alfa'],
    ['β', 'beta'],
    ['π', 'pi'],
    ['∞', 'sonsuz'],
    ['→', 'ok'],
    ['∈', 'elemanıdır'],
  ],
];

// Where a gallery of `width` px opens under an anchor's left edge `left`:
// at least 6 px from the window's left edge, ending 8 px before its right.
export const popLeft = (left, width, windowW) => Math.max(6, Math.min(left, windowW - width - 8));

// The box's place: left within 8 px of the window's edges, top below the
// ribbon (118 px) and 8 px above the window's bottom.
export function boxPlace(anchor, boxW, boxH, windowW, windowH) {
  const left = Math.max(8, Math.min(anchor.x, windowW - boxW - 8));
  const top = Math.max(118, Math.min(anchor.y, windowH - boxH - 8));
  return { left, top };
}
