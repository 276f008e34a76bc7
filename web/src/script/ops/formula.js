// Script operations of the formula editor: writing a formula at once, the
// dollar conversion, the box opened and typed into through its real key
// and LaTeX handlers, the engine's formula editor driven directly, the
// Formül tab's structure actions, and the walk through the whole editor.
import { withArgs } from '../../core/memory.js';
import { W } from '../../core/state.js';
import { pause } from '../runner.js';
import { values, whole } from '../rules.js';
import { fxsmoke } from './fxsmoke.js';

const KEY_GAP_MS = 30;
const ex = () => W.ex;
const stage = () => document.querySelector('.fx-stage');
const redraw = () => W._fxRender?.();

const keyDown = (target, init) =>
  target?.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));

// One key-down per letter on the editing surface, the letters mapped to
// keys by `keys`; other letters are skipped.
const keysOn = (keys) => async (a) => {
  for (const letter of String(a).trim().toUpperCase()) {
    const init = keys[letter];
    if (!init) continue;
    keyDown(stage(), init);
    await pause(KEY_GAP_MS);
  }
};

const steps = (a) => Math.max(0, whole(a, 1));

export const formulaOps = {
  formula: (a) => W.insertFormulaRaw(a),
  dollarfx: () => W.convertDollarMath(),
  fxsize: (a) => {
    const pt = Number.parseFloat(a) || 12;
    if (W.fxApplySize) W.fxApplySize(pt);
    else ex().nr_set_formula_size(pt);
  },
  fxdlg: async (a) => {
    W.formulaDialog();
    await pause(60);
    const line = document.querySelector('.fx-latex');
    if (line) {
      line.value = a;
      line.dispatchEvent(new Event('input', { bubbles: true }));
    }
    await pause(160);
  },
  fxcommit: async () => {
    document.querySelector('.fx-ok')?.click();
    await pause(200);
  },
  fxundo: (a) => {
    for (let i = 0; i < steps(a); i++) ex().nr_math_undo();
    keyDown(stage(), { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    redraw();
  },
  fxredo: (a) => {
    for (let i = 0; i < steps(a); i++) ex().nr_math_redo();
    redraw();
  },
  fxkey: async (a) => {
    stage()?.focus();
    for (const ch of String(a)) {
      keyDown(stage(), { key: ch });
      await pause(KEY_GAP_MS);
    }
  },
  fxnav: keysOn({
    U: { key: 'ArrowUp', code: 'ArrowUp' },
    D: { key: 'ArrowDown', code: 'ArrowDown' },
    L: { key: 'ArrowLeft', code: 'ArrowLeft' },
    R: { key: 'ArrowRight', code: 'ArrowRight' },
    B: { key: 'Backspace', code: 'Backspace' },
  }),
  fxsel: keysOn({
    L: { key: 'ArrowLeft', code: 'ArrowLeft', shiftKey: true },
    R: { key: 'ArrowRight', code: 'ArrowRight', shiftKey: true },
  }),
  fxpaste: (a) => {
    withArgs([a], (p, n) => ex().nr_math_insert_latex(p, n));
    redraw();
  },
  fxselall: () => {
    ex().nr_math_select_all();
    redraw();
  },
  fxselbold: () => {
    ex().nr_math_bold_selection();
    redraw();
  },
  fxselital: () => {
    ex().nr_math_italic_selection();
    redraw();
  },
  fxselfont: (a) => {
    ex().nr_math_font_selection(whole(a, 0));
    redraw();
  },
  fxstruct: (a) => W._fxStruct(whole(a, 0)),
  fxfenced: (a) => {
    const [open, close] = [...(String(a).trim() || '()')];
    W._fxFenced(open.codePointAt(0), (close ?? open).codePointAt(0));
  },
  fxmatrix: (a) => {
    const [rows, cols, style] = values(a, 3);
    W._fxMatrix(whole(rows, 2), whole(cols, 2), whole(style, 1));
  },
  fxmatop: (a) => W._fxMatOp(whole(a, 0)),
  fxfunc: (a) => W._fxFunc(String(a).trim() || 'sin'),
  fxbigop: (a) => W._fxBigop((String(a).trim() || '∑').codePointAt(0)),
  fxaccent: (a) => W._fxAccent(whole(a, 0)),
  fxsmoke,
};
