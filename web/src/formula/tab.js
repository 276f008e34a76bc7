// The contextual Formül tab, visible while the formula box is open: the
// formula's font, size, bold and italic, the structure families with their
// gallery pop-up, the frequent symbols, and the symbol dialog and recent
// symbols for the formula. Every action works on the open box and gives
// the keyboard back to its editing surface.
import { withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { recentSymbols, symbolDialog } from '../dialogs/symbols.js';
import { FAMS, FREQUENT, FX_FONTS, FX_SIZE_DEFAULT, INTEGRAL, popLeft, ROW1, ROW2, STRUCT } from './rules.js';

const $ = (id) => document.getElementById(id);
const SLOTS = ['fx-slot-big', 'fx-slot-s1', 'fx-slot-s2', 'fx-slot-q1', 'fx-slot-q2'];

const ex = () => W.ex;
// An action on the open box, then its redraw and the focus back on it.
const onBox = (fn) => (...args) => {
  if (!W._fxActive) return;
  fn(...args);
  W._fxRender?.();
  W._fxFocus?.();
};

export function installFormulaActions() {
  W._fxStruct = onBox((code) => ex().nr_math_insert(Number(code)));
  W._fxSym = onBox((cp) => ex().nr_math_char(Number(cp)));
  W._fxFenced = onBox((open, close) => ex().nr_math_fenced(Number(open), Number(close)));
  W._fxMatrix = onBox((rows, cols, style) => ex().nr_math_matrix(Number(rows), Number(cols), Number(style)));
  W._fxMatOp = onBox((op) => ex().nr_math_matrix_op(Number(op)));
  W._fxBigop = onBox((cp) => ex().nr_math_bigop(Number(cp)));
  W._fxAccent = onBox((kind) => ex().nr_math_accent(Number(kind)));
  W._fxFunc = onBox((name) => withArgs([String(name)], (p, n) => ex().nr_math_func(p, n)));
}

// A character of the symbol dialog typed into the formula.
const typeSymbol = (ch) => {
  for (const c of String(ch)) W._fxSym(c.codePointAt(0));
};

function runItem([, action, value]) {
  switch (action) {
    case 'struct':
      return W._fxStruct(value);
    case 'fenced':
      return W._fxFenced(value[0], value[1]);
    case 'bigop':
      return W._fxBigop(value);
    case 'func':
      return W._fxFunc(value);
    case 'accent':
      return W._fxAccent(value);
    case 'matrix':
      return W._fxMatrix(...value);
    case 'matop':
      return W._fxMatOp(value);
    case 'sym':
      return typeSymbol(value);
    default:
      return undefined;
  }
}

function button(cls, text, title, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = cls;
  b.textContent = text;
  if (title) b.title = title;
  // The editing surface keeps the keyboard.
  b.addEventListener('mousedown', (e) => e.preventDefault());
  b.addEventListener('click', onClick);
  return b;
}

const pop = () => $('fxpop');

function closeGallery() {
  const p = pop();
  if (p) p.hidden = true;
}

// The gallery pop-up under `anchor`: its title, `cols` columns of items.
function openGallery(anchor, title, cols, items) {
  const p = pop();
  if (!p) return;
  const t = document.createElement('div');
  t.className = 'fxpop-t';
  t.textContent = title;
  const g = document.createElement('div');
  g.className = 'fxpop-g';
  g.style.display = 'grid';
  g.style.gridTemplateColumns = `repeat(${cols}, auto)`;
  for (const item of items) {
    g.append(
      button('fxb fxb-struct', item[0], item[3], () => {
        closeGallery();
        runItem(item);
      }),
    );
  }
  p.replaceChildren(t, g);
  p.hidden = false;
  const r = anchor.getBoundingClientRect();
  p.style.left = `${popLeft(r.left, p.offsetWidth, innerWidth)}px`;
  p.style.top = `${r.bottom + 6}px`;
}

function familyButton(i, cls) {
  const fam = FAMS[i];
  const b = button(cls, fam.label, fam.tip, () => {
    if (!fam.cols) {
      closeGallery();
      W._fxStruct(STRUCT.fraction);
      return;
    }
    openGallery(b, fam.tip, fam.cols, fam.items);
  });
  b.id = `fx-fam-${i}`;
  return b;
}

function bigFraction() {
  const b = familyButton(0, 'zbtn-big fx-fam');
  b.replaceChildren();
  const glyph = document.createElement('span');
  glyph.className = 'fx-big-glyph';
  glyph.textContent = FAMS[0].label;
  const l = document.createElement('span');
  l.className = 'zbl';
  l.textContent = 'Kesir';
  b.append(glyph, l);
  return b;
}

function fillSlots() {
  if (SLOTS.some((id) => !$(id))) return;
  $('fx-slot-big').replaceChildren(bigFraction());
  const row = (list) =>
    list.map((i) =>
      i === 'int'
        ? Object.assign(
            button('fxb fxb-struct', INTEGRAL.label, INTEGRAL.tip, () => {
              closeGallery();
              W._fxBigop(INTEGRAL.cp);
            }),
            { id: 'fx-int' },
          )
        : familyButton(i, 'fxb fxb-struct fx-fam'),
    );
  $('fx-slot-s1').replaceChildren(...row(ROW1));
  $('fx-slot-s2').replaceChildren(...row(ROW2));
  FREQUENT.forEach((symbols, k) => {
    $(`fx-slot-q${k + 1}`).replaceChildren(
      ...symbols.map(([ch, name]) => button('fxb fxb-sym', ch, name, () => typeSymbol(ch))),
    );
  });
}

// A selection counts only while a box is open.
const hasSelection = () => W._fxActive && ex().nr_math_has_selection() === 1;

function syncToggles() {
  $('fx-bold')?.classList.toggle('on', !!W._fxBold);
  const it = $('fx-italic');
  if (it) {
    it.classList.toggle('on', W._fxItal !== 0);
    it.title = W._fxItal !== 0 ? 'İtalik AÇIK (değişkenler) — kapatmak için tıkla' : 'İtalik kapalı (hepsi dik) — açmak için tıkla';
    delete it.dataset.nrtip;
  }
}

const redraw = () => {
  W._fxRender?.();
  W._fxFocus?.();
};

function bindFormat() {
  $('fx-font')?.addEventListener('change', (e) => {
    const family = e.target.value;
    if (hasSelection()) ex().nr_math_font_selection(FX_FONTS.indexOf(family) + 1);
    else withArgs([family], (p, n) => ex().nr_set_formula_font(p, n));
    redraw();
  });
  $('fx-size')?.addEventListener('change', (e) => {
    W.fxApplySize(Number(e.target.value) || FX_SIZE_DEFAULT);
    W._fxFocus?.();
  });
  $('fx-bold')?.addEventListener('click', () => {
    if (hasSelection()) {
      ex().nr_math_bold_selection();
    } else {
      W._fxBold = !W._fxBold;
      ex().nr_set_formula_bold(W._fxBold ? 1 : 0);
    }
    syncToggles();
    redraw();
  });
  $('fx-italic')?.addEventListener('click', () => {
    if (hasSelection()) {
      ex().nr_math_italic_selection();
    } else {
      W._fxItal = W._fxItal !== 0 ? 0 : -1;
      ex().nr_set_formula_italic(W._fxItal);
    }
    syncToggles();
    redraw();
  });
}

function formulaSymbols() {
  closeGallery();
  if (W._fxActive) symbolDialog({ title: 'Formüle Sembol Ekle', insert: typeSymbol });
}

function bindGalleryGroup() {
  $('fx-gallery')?.addEventListener('click', formulaSymbols);
  $('fx-symsearch')?.addEventListener('click', () => {
    formulaSymbols();
    document.querySelector('.sym-search')?.focus();
  });
  $('fx-recent')?.addEventListener('click', (e) => {
    const recent = recentSymbols().slice(0, 24);
    const symbols = recent.length ? recent.map((ch) => [ch, '']) : FREQUENT.flat();
    openGallery(
      e.currentTarget,
      'Son kullanılan semboller',
      8,
      symbols.map(([ch, name]) => [ch, 'sym', ch, name]),
    );
  });
  // A press outside the gallery hides it, except on a family button (which
  // opens its own) and on the button that opened it.
  document.addEventListener(
    'mousedown',
    (e) => {
      const p = pop();
      if (!p || p.hidden) return;
      const t = e.target instanceof Element ? e.target : null;
      if (t && (p.contains(t) || t.closest('.fx-fam, #fx-recent'))) return;
      closeGallery();
    },
    true,
  );
}

// Built once at the engine's start.
export function installFormulaTab() {
  W._fxClosePop = closeGallery;
  W._fxBold = false;
  W._fxItal = -1;
  fillSlots();
  bindFormat();
  bindGalleryGroup();
  syncToggles();
}
