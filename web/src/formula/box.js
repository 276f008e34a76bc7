// The formula box: a box floating next to the formula or the caret, with
// the engine's structured editing surface (the engine holds the formula,
// its caret, selection and undo history, and draws it; the box forwards
// keys and clicks and shows the picture with its caret and selection), the
// LaTeX line below it, and the buttons that write the formula into the
// document or leave it as it was.
import { view } from '../core/bridge.js';
import { invoke } from '../core/host.js';
import { readJson, readText, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { make } from '../dialogs/overlay.js';
import { afterEdit, scrollCaretW } from '../view/overlays.js';
import { boxPlace, FX_SIZE_DEFAULT, fxKeyAction, SC, stripDollar } from './rules.js';

const textOf = (call) => {
  try {
    return readText(call());
  } catch {
    return '';
  }
};

export const mathLatex = () => textOf(() => W.ex.nr_math_latex());
export const mathSelectedLatex = () => textOf(() => W.ex.nr_math_selected_latex());
export const formulaLatexAt = (off) => textOf(() => W.ex.nr_formula_latex(Number(off)));

export function insertFormulaRaw(latex) {
  withArgs([String(latex ?? '')], (p, n) => W.ex.nr_insert_formula(p, n));
  afterEdit();
  scrollCaretW();
}

export function setFormulaRaw(off, latex) {
  withArgs([String(latex ?? '')], (p, n) => W.ex.nr_set_formula(Number(off), p, n));
  afterEdit();
}

// The size the next formula is written in, shown in the tab's select.
export function fxApplySize(pt) {
  const size = Number(pt) > 0 ? Number(pt) : FX_SIZE_DEFAULT;
  W._fxSize = size;
  const select = document.getElementById('fx-size');
  if (select) {
    const value = String(size);
    if (![...select.options].some((o) => o.value === value)) {
      const o = document.createElement('option');
      o.textContent = value;
      select.append(o);
    }
    select.value = value;
  }
  W.ex.nr_set_formula_size(size);
}

const beginOn = (latex) => withArgs([stripDollar(latex)], (p, n) => W.ex.nr_math_begin(p, n));

const selectedText = () =>
  typeof W.selectedText === 'function' ? String(W.selectedText() ?? '') : textOf(() => W.ex.nr_selected_text());

// Where the box opens: under the formula when editing one, under the caret
// for a new one, else near the window's middle.
function anchorOf(off) {
  const fallback = { x: innerWidth / 2 - 170, y: 210 };
  try {
    const { st } = view;
    const k = st.scale;
    if (off >= 0) {
      const box = readJson(W.ex.nr_image_box(off), null);
      const pg = box && st.pages[box.page];
      if (!pg) return fallback;
      const r = pg.wrap.getBoundingClientRect();
      return { x: r.left + box.x * k, y: r.top + (box.y + box.h) * k + 8 };
    }
    const ex = W.ex;
    if (ex.nr_caret_valid() !== 1) return fallback;
    const pg = st.pages[ex.nr_caret_page()];
    if (!pg) return fallback;
    const r = pg.wrap.getBoundingClientRect();
    return { x: r.left + ex.nr_caret_x() * k, y: r.top + (ex.nr_caret_top() + ex.nr_caret_h()) * k + 8 };
  } catch {
    return fallback;
  }
}

function clickTab(key) {
  document.querySelector(`.rtab[data-tab="${key}"]`)?.click();
}

// Opens the box on the formula at `off` with its LaTeX, or for a new one
// (seeded from the selected text, which it will replace).
export function formulaDialog(off, latex) {
  if (W._fxActive) return;
  const editing = typeof off === 'number' && off >= 0;
  let seed = '';
  let fromSelection = false;
  if (!editing) {
    const sel = selectedText();
    fromSelection = sel !== '';
    seed = stripDollar(sel);
  }
  const anchor = anchorOf(editing ? off : -1);

  const box = make('div', 'fx-box');
  const stage = make('div', 'fx-stage');
  stage.tabIndex = 0;
  const layer = make('div', 'fx-layer');
  const img = make('img', 'fx-img');
  img.alt = '';
  img.draggable = false;
  const sel = make('div', 'fx-sel');
  const caret = make('div', 'fx-caret');
  layer.append(img, sel, caret);
  stage.append(layer);
  const line = make('div', 'fx-line');
  const label = make('span', 'fx-label', 'LaTeX');
  const input = make('input', 'fx-latex');
  input.type = 'text';
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.placeholder = '\\frac{a}{b}';
  const cancel = make('button', 'fx-cancel', 'Vazgeç');
  cancel.type = 'button';
  cancel.title = 'Vazgeç (Esc)';
  const ok = make('button', 'fx-ok', editing ? 'Güncelle' : 'Ekle');
  ok.type = 'button';
  ok.title = 'Tamam (Enter)';
  line.append(label, input, cancel, ok);
  box.append(stage, line);
  document.body.append(box);

  const place = () => {
    const { left, top } = boxPlace(anchor, box.offsetWidth, box.offsetHeight, innerWidth, innerHeight);
    box.style.left = `${left}px`;
    box.style.top = `${top}px`;
  };
  place();

  const before = document.querySelector('.rtab.active')?.dataset.tab || 'giris';
  const tab = document.getElementById('rtab-formul');
  if (tab) {
    tab.hidden = false;
    tab.click();
  }

  const render = () => {
    const r = readJson(W.ex.nr_math_render(), {}) ?? {};
    if (r.png) {
      img.src = `data:image/png;base64,${r.png}`;
      const w = `${Number(r.w) * SC}px`;
      const h = `${Number(r.h) * SC}px`;
      Object.assign(img.style, { width: w, height: h });
      Object.assign(layer.style, { width: w, height: h });
    }
    const s = r.sel;
    sel.hidden = !s;
    if (s) {
      Object.assign(sel.style, {
        left: `${s.x0 * SC}px`,
        top: `${s.top * SC}px`,
        width: `${Math.max(1, (s.x1 - s.x0) * SC)}px`,
        height: `${Math.max(2, (s.bot - s.top) * SC)}px`,
      });
    }
    const c = r.caret;
    caret.hidden = !c;
    if (c) {
      Object.assign(caret.style, {
        left: `${c.x * SC - 1}px`,
        top: `${c.top * SC}px`,
        height: `${Math.max(2, (c.bot - c.top) * SC)}px`,
      });
    }
    const latexNow = mathLatex();
    if (document.activeElement !== input) input.value = latexNow;
    const empty = !latexNow.trim();
    ok.disabled = empty;
    ok.style.opacity = empty ? '0.5' : '';
    ok.style.cursor = empty ? 'not-allowed' : '';
    place();
  };
  const focus = () => stage.focus({ preventScroll: true });

  let dragging = false;
  const onMove = (e) => {
    if (!dragging) return;
    const r = img.getBoundingClientRect();
    W.ex.nr_math_extend((e.clientX - r.left) / SC, (e.clientY - r.top) / SC);
    render();
  };
  const onUp = () => {
    dragging = false;
  };
  const outside = (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (!t || box.contains(t)) return;
    if (t.closest('.ribbon-body[data-panel="formul"], #fxpop, .sym-ov')) return;
    commit();
  };
  const teardown = () => {
    document.removeEventListener('mousedown', outside, true);
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', onUp);
    W._fxClosePop?.();
    document.querySelector('.sym-ov')?.remove();
    W.ex.nr_math_end();
    box.remove();
    W._fxActive = false;
    W._fxRender = null;
    W._fxFocus = null;
    W._fxDeadCaret = false;
    if (tab) tab.hidden = true;
    clickTab(before);
    document.getElementById('pages')?.focus({ preventScroll: true });
  };
  const commit = () => {
    const latexNow = mathLatex().trim();
    teardown();
    if (!latexNow) return;
    if (editing) {
      setFormulaRaw(off, latexNow);
      setStatus('Formül güncellendi');
      return;
    }
    if (fromSelection && selectedText() !== '') W.ex.nr_backspace();
    insertFormulaRaw(latexNow);
    setStatus('Formül eklendi');
  };

  const clipboardPaste = () => {
    invoke('clip_read_text')
      .then((t) => {
        // The box may have closed meanwhile: the engine then has no editor.
        if (typeof t !== 'string' || !t || !W._fxActive) return;
        withArgs([t], (p, n) => W.ex.nr_math_insert_latex(p, n));
        W._fxRender?.();
      })
      .catch(() => {});
  };
  const clipboardCopy = () => {
    const t = mathSelectedLatex();
    if (t) invoke('clip_write_text', { text: t }).catch(() => {});
    return t;
  };
  const ex = W.ex;
  const run = {
    close: teardown,
    commit,
    undo: () => ex.nr_math_undo(),
    redo: () => ex.nr_math_redo(),
    selectAll: () => ex.nr_math_select_all(),
    copy: clipboardCopy,
    cut: () => {
      if (clipboardCopy()) ex.nr_math_delete_selection();
    },
    paste: clipboardPaste,
    select: (d) => ex.nr_math_select(d),
    nav: (d) => ex.nr_math_nav(d),
    vnav: (d) => ex.nr_math_vnav(d),
    backspace: () => ex.nr_math_backspace(),
    delete: () => ex.nr_math_delete(),
    deadCaret: (code) => {
      W._fxDeadCaret = true;
      ex.nr_math_insert(code);
    },
    suppress: () => {},
    swallow: () => {},
    struct: (code) => ex.nr_math_insert(code),
    char: (cp) => ex.nr_math_char(cp),
  };
  stage.addEventListener('keydown', (e) => {
    // Nothing typed on the surface reaches the document.
    e.stopPropagation();
    const altGraph = typeof e.getModifierState === 'function' && e.getModifierState('AltGraph');
    const a = fxKeyAction(
      { key: e.key, code: e.code, shiftKey: e.shiftKey, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, altGraph },
      W._fxDeadCaret,
    );
    if (!a) return;
    if (a.clearDead) W._fxDeadCaret = false;
    if (a.name === 'pass') return;
    e.preventDefault();
    run[a.name](a.value);
    if (W._fxActive) render();
  });
  for (const type of ['keyup', 'keypress']) stage.addEventListener(type, (e) => e.stopPropagation());
  stage.addEventListener('mousedown', () => setTimeout(focus, 0));
  img.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const r = img.getBoundingClientRect();
    const x = (e.clientX - r.left) / SC;
    const y = (e.clientY - r.top) / SC;
    if (e.shiftKey) {
      ex.nr_math_extend(x, y);
    } else {
      ex.nr_math_click(x, y);
      dragging = true;
    }
    render();
  });
  window.addEventListener('mousemove', onMove);
  window.addEventListener('mouseup', onUp);
  input.addEventListener('input', () => {
    beginOn(input.value);
    render();
  });
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      teardown();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    }
  });
  cancel.addEventListener('click', teardown);
  ok.addEventListener('click', () => {
    if (!ok.disabled) commit();
  });
  // The press that opened the box is not an outside press.
  setTimeout(() => {
    if (box.isConnected) document.addEventListener('mousedown', outside, true);
  }, 0);

  beginOn(editing ? latex : seed);
  if (editing) {
    const own = W.ex.nr_formula_size(off);
    fxApplySize(own > 0 ? own : FX_SIZE_DEFAULT);
  } else {
    fxApplySize(W._fxSize ?? FX_SIZE_DEFAULT);
  }
  W._fxActive = true;
  W._fxRender = render;
  W._fxFocus = focus;
  // Formulas are set in Cambria, which the start does not load.
  Promise.resolve(W.ensureFontLoaded?.('Cambria'))
    .then(() => {
      if (W._fxRender === render) render();
    })
    .catch(() => {});
  render();
  setTimeout(() => {
    if (W._fxFocus === focus) focus();
  }, 30);
}
