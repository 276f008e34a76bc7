// The pure rules of the table tools: the last table size remembered, the
// checks of the size dialog, the picker's label and the border widths.
// Plain values only, so the Node unit tests run them directly.

export const MAX_COLS = 63;
export const MAX_ROWS = 500;
export const DEFAULT_SIZE = { r: 3, c: 5 };

// The stored {r, c}; the default when it is missing, unreadable or not
// positive.
export function storedTableSize(text) {
  try {
    const o = JSON.parse(text);
    const r = Number(o?.r);
    const c = Number(o?.c);
    if (Number.isInteger(r) && Number.isInteger(c) && r > 0 && c > 0) return { r, c };
  } catch {
    // the default below
  }
  return { ...DEFAULT_SIZE };
}

const COLS_MSG = `Sütun sayısı 1 ile ${MAX_COLS} arasında olmalı.`;
const ROWS_MSG = `Satır sayısı 1 ile ${MAX_ROWS} arasında olmalı.`;

// The size the dialog's two fields give: {r, c}, or {error, field} with
// the field ('c' or 'r') to put the focus on.
export function checkTableSize(colsText, rowsText) {
  const c = Number.parseInt(String(colsText ?? '').trim(), 10);
  const r = Number.parseInt(String(rowsText ?? '').trim(), 10);
  if (!(c >= 1 && c <= MAX_COLS)) return { error: COLS_MSG, field: 'c' };
  if (!(r >= 1 && r <= MAX_ROWS)) return { error: ROWS_MSG, field: 'r' };
  return { r, c };
}

// "3 × 4 tablo" for the cell in row 2, column 3 (both from 0).
export const pickerLabel = (r, c) => `${r + 1} × ${c + 1} tablo`;

// The widths of the borders menu, with the labels the drop-down shows.
export const BORDER_WIDTHS = [
  ['0.5', '0,5 pt'],
  ['0.75', '0,75 pt'],
  ['1', '1 pt'],
  ['1.5', '1,5 pt'],
  ['2', '2 pt'],
  ['3', '3 pt'],
];

