// The Home tab (Giriş): the clipboard buttons and the format painter, the
// font and size boxes, the character format and colour buttons, alignment,
// indents, formatting marks and tab stops, the style box with the previewing
// combo boxes over it and the font box, the shown proxies and the go-to-page
// box; the lists and spacing have modules of their own. Every control that
// changes the document sends its doc_* command through edInvoke; the state
// sync after each edit shows the caret's format back on the controls.
import { clipCopy, clipCut, clipPaste, pasteMenu } from '../clipboard/clipboard.js';
import { edInvoke, fmtCmd } from '../core/dispatch.js';
import { readJson, withArgs } from '../core/memory.js';
import { el, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { escapeHtml } from '../core/text.js';
import { showMenu } from '../dialogs/boxes.js';
import { closePop, popOwner, setPop } from '../dialogs/popover.js';
import { openColorPop } from './colour.js';
import { focusPages, make, placeBelow, wire } from './controls.js';
import { installListControls } from './lists.js';
import { CASE_ITEMS, dateTimeTexts, FONT_SIZES, fontSizeOf } from './rules.js';
import { installSpacingControls } from './spacing.js';
import { tabWordMode } from '../view/settings.js';

const $ = (id) => document.getElementById(id);

const quotedFamily = (family) => `'${String(family).replace(/'/g, '')}'`;

function fontStyler(elem, family) {
  elem.style.fontFamily = quotedFamily(family);
}

function styleStyler(elem, name) {
  if (!name) return;
  try {
    const a = withArgs([name], (p, n) => readJson(W.ex.nr_style_attrs(p, n), {}));
    if (a.bold === 'true') elem.style.fontWeight = '700';
    if (a.italic === 'true') elem.style.fontStyle = 'italic';
    if (a.underline === 'true') elem.style.textDecoration = 'underline';
    if (a.family) elem.style.fontFamily = quotedFamily(a.family);
    if (a.foreground !== undefined && a.foreground !== '') {
      const rgb = (Number(a.foreground) >>> 0) & 0xffffff;
      elem.style.color = '#' + rgb.toString(16).padStart(6, '0');
    }
  } catch {
    // plain
  }
}

export function fillFamilyBox(list) {
  W.allFonts = Array.isArray(list) ? list : [];
  const box = document.getElementById('font-family');
  if (!box || !W.allFonts.length) return;
  box.replaceChildren(
    ...W.allFonts.map((f) => {
      const o = document.createElement('option');
      o.value = f;
      o.textContent = f;
      return o;
    }),
  );
}

function refreshStylePicker() {
  const box = document.getElementById('style-picker');
  if (!box) return;
  const opt = (value, label) => {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = label;
    return o;
  };
  let styles = [];
  try {
    styles = readJson(W.ex.nr_style_names(), []);
  } catch {
    styles = [];
  }
  box.replaceChildren(opt('', 'Stil Yok'), ...styles.map((s) => opt(s.n, s.l)));
  box._comboRefresh?.();
}

// A button and popover list over a select, which stays the source of the
// value and of the change event.
function makePreviewCombo(select, { placeholder, style, popZ } = {}) {
  if (!select || select._combo) return;
  select._combo = true;
  select.style.display = 'none';
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'combo-btn';
  if (select.title) btn.title = select.title;
  for (const p of ['width', 'minWidth', 'maxWidth', 'flex']) {
    if (select.style[p]) btn.style[p] = select.style[p];
  }
  select.after(btn);
  const applyStyle = (elem, value, label) => {
    try {
      style?.(elem, value, label);
    } catch {
      // a preview that fails stays plain
    }
  };
  const refresh = () => {
    const o = select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
    const cur = document.createElement('span');
    cur.className = 'combo-cur';
    if (o && (o.value || !placeholder)) {
      cur.textContent = o.text;
      applyStyle(cur, o.value, o.text);
    } else {
      cur.textContent = placeholder ?? '';
      cur.style.opacity = '.55';
    }
    const caret = document.createElement('span');
    caret.className = 'combo-caret';
    caret.textContent = '▾';
    btn.replaceChildren(cur, caret);
  };
  select._comboRefresh = refresh;
  btn.addEventListener('mousedown', (e) => e.preventDefault());
  btn.addEventListener('click', () => {
    if (popOwner() === btn) {
      closePop();
      return;
    }
    closePop();
    const pop = document.createElement('div');
    pop.className = 'combo-pop';
    if (popZ) pop.style.zIndex = String(popZ);
    let selItem = null;
    for (const o of select.options) {
      const it = document.createElement('button');
      it.type = 'button';
      it.className = 'combo-it';
      it.textContent = o.text;
      applyStyle(it, o.value, o.text);
      if (o.value === select.value) {
        it.classList.add('sel');
        selItem = it;
      }
      it.addEventListener('mousedown', (e) => e.preventDefault());
      it.addEventListener('click', () => {
        closePop();
        select.value = o.value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
        refresh();
      });
      pop.append(it);
    }
    document.body.append(pop);
    const r = btn.getBoundingClientRect();
    pop.style.minWidth = `${r.width}px`;
    const left = Math.min(r.left, window.innerWidth - pop.offsetWidth - 8);
    pop.style.left = `${Math.max(0, left)}px`;
    pop.style.top = `${r.bottom + 4}px`;
    selItem?.scrollIntoView({ block: 'nearest' });
    setPop(pop, btn);
  });
  refresh();
}

function wireStyleBox() {
  const box = document.getElementById('style-picker');
  box?.addEventListener('change', async () => {
    const name = box.value;
    if (name && W.ensureFontLoaded) {
      try {
        const a = withArgs([name], (p, n) => readJson(W.ex.nr_style_attrs(p, n), {}));
        if (a.family) await W.ensureFontLoaded(a.family);
      } catch {
        // applied anyway
      }
    }
    await W.cmd?.('doc_apply_style', { name });
    box.blur();
    el.pagesEl?.focus();
  });
  document.getElementById('style-new')?.addEventListener('click', () => W.styleEditor?.());
  document.getElementById('style-edit')?.addEventListener('click', () => {
    if (box?.value) W.styleEditor?.(box.value);
    else setStatus('Düzenlemek için önce listeden bir stil seç (Stil Yok düzenlenemez)');
  });
  document.getElementById('style-gallery')?.addEventListener('click', () => W.styleGallery?.());
}

export function makeCombos() {
  W.makePreviewCombo(document.getElementById('font-family'), { style: W.fontStyler });
  W.makePreviewCombo(document.getElementById('style-picker'), {
    placeholder: 'Stil Yok',
    style: W.styleStyler,
  });
}

// The box members on W and the style box's handlers; called once the
// engine is instantiated, since the boxes show what the engine holds.
export function installBoxMembers() {
  W.refreshStylePicker = refreshStylePicker;
  W.makePreviewCombo = makePreviewCombo;
  W.fontStyler = fontStyler;
  W.styleStyler = styleStyler;
  wireStyleBox();
}

// The family box: the family is loaded into the engine when it is not yet,
// then applied, so that the box never names a font the document does not
// have; the state sync shows the document's family back.
function installFamilyBox() {
  const box = $('font-family');
  box?.addEventListener('change', async () => {
    const family = box.value;
    if (!family) return;
    if (W.ensureFontLoaded) await W.ensureFontLoaded(family);
    await edInvoke('doc_font_family', { family });
    focusPages();
  });
}

// Sizes from 4 to 96 pt, written as Turkish users write them ("10,5"); any
// other text is dropped and the box shows the caret's size again.
function applySize(text) {
  const size = fontSizeOf(text);
  if (size === null) {
    if (W.active) W.updateToolbarW?.();
    return Promise.resolve();
  }
  return edInvoke('doc_font_size', { size_pt: size });
}

function sizeMenu(anchor) {
  const box = $('font-size');
  const menu = showMenu(
    anchor,
    FONT_SIZES.map((n) => ({
      html: `<span>${n}</span>`,
      onClick: () => {
        if (box) box.value = String(n);
        applySize(String(n));
      },
    })),
  );
  menu.classList.add('sizemenu');
}

function installSizeBox() {
  const box = $('font-size');
  box?.addEventListener('change', () => {
    // The box gives up the focus first: the state sync leaves a focused box
    // alone, and a refused size is to be shown right again.
    const text = box.value;
    focusPages();
    applySize(text);
  });
  wire('font-size-dd', (e) => sizeMenu(e.currentTarget));
  wire('font-up', () => edInvoke('doc_font_size_delta', { delta: 2 }));
  wire('font-down', () => edInvoke('doc_font_size_delta', { delta: -2 }));
}

function caseMenu(anchor) {
  showMenu(
    anchor,
    CASE_ITEMS.map(([mode, label]) => ({
      html: `<span>${escapeHtml(label)}</span>`,
      onClick: () => edInvoke('doc_change_case', { mode }),
    })),
  );
}

// 36 pt with Word's tab step, 72 pt with UYAP's.
export const indentStep = () => (tabWordMode() ? 36 : 72);

function installFormatButtons() {
  for (const [id, kind] of [
    ['fmt-clear', 'clear'],
    ['fmt-bold', 'bold'],
    ['fmt-italic', 'italic'],
    ['fmt-underline', 'underline'],
    ['fmt-strike', 'strike'],
    ['fmt-sup', 'superscript'],
    ['fmt-sub', 'subscript'],
    ['fmt-al', 'align_left'],
    ['fmt-ac', 'align_center'],
    ['fmt-ar', 'align_right'],
    ['fmt-aj', 'align_justify'],
  ]) {
    wire(id, () => fmtCmd(kind));
  }
  wire('font-color', () => openColorPop('font-color', 'fg'));
  wire('hl-color', () => openColorPop('hl-color', 'hl'));
  wire('fmt-case', (e) => caseMenu(e.currentTarget));
  wire('indent-dec', () => edInvoke('doc_indent', { delta_pt: -indentStep() }));
  wire('indent-inc', () => edInvoke('doc_indent', { delta_pt: indentStep() }));
  wire('fmt-marks', () => edInvoke('doc_toggle_marks'));
  wire('clear-tabs', () => edInvoke('doc_clear_tabs'));
  wire('ins-pagebreak', () => edInvoke('doc_insert_page_break'));
  wire('edit-undo', () => edInvoke('doc_undo'));
  wire('edit-redo', () => edInvoke('doc_redo'));
}

function installClipboardButtons() {
  wire('clip-copy', () => clipCopy());
  wire('clip-cut', () => clipCut());
  wire('clip-paste', () => clipPaste(true));
  wire('clip-pasteopt', (e) => pasteMenu(e.currentTarget));
}

// The format painter: single use. The engine keeps the copied style; the
// page keeps the source's rectangles for their dashed frames.
export let painterActive = false;

function painterChip(label) {
  const chip = make('div', 'painter-chip');
  chip.id = 'painter-chip';
  chip.innerHTML = '<svg class="ic"><use href="#i-painter"/></svg>';
  const text = make('span', '', 'Biçim alındı');
  if (label) text.append(' — ', make('b', '', label));
  text.append(' · uygulamak için bir kelimeye tıklayın ya da metni seçin');
  chip.append(text);
  document.body.append(chip);
  chip.style.left = `${Math.max(8, (innerWidth - chip.offsetWidth) / 2)}px`;
  chip.style.top = '148px';
}

export function setPainter(on, label) {
  painterActive = !!on;
  W._painterActive = painterActive;
  $('fmt-painter')?.classList.toggle('active', painterActive);
  document.body.classList.toggle('painter-mode', painterActive);
  $('painter-chip')?.remove();
  if (painterActive) painterChip(label);
  else W._painterSrc = null;
  W.refreshOverlays?.();
}

function installPainter() {
  W.setPainter = setPainter;
  wire('fmt-painter', () => {
    if (painterActive) return setPainter(false);
    if (!W.active || !W.copyFormat) return undefined;
    let label;
    try {
      label = W.copyFormat();
    } catch (e) {
      console.error('biçim boyacısı:', e);
      return undefined;
    }
    return setPainter(true, label);
  });
  // Escape closes the open pop-up (its own listener) and disarms the
  // painter; both listen on the document, so neither stops the other.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && painterActive) setPainter(false);
  });
}

// The go-to-page box; its keys stay in it.
export function gotoBox(anchor) {
  if (!W.active) return;
  closePop();
  const n = W.pageCount?.() ?? 0;
  const pop = make('div', 'popmenu gotobox');
  const label = make('div', 'pm-sub', 'Sayfa numarası' + (n > 0 ? ` (1–${n})` : ''));
  const input = make('input', 'ctrl');
  input.type = 'number';
  input.min = '1';
  if (n > 0) input.max = String(n);
  input.style.width = '90px';
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      closePop();
      focusPages();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const v = parseInt(input.value, 10);
      closePop();
      focusPages();
      if (v > 0) W.goTo?.(v - 1);
    }
  });
  pop.append(label, input);
  document.body.append(pop);
  placeBelow(pop, anchor);
  setPop(pop, anchor);
  input.focus();
}

// The date and time menu: five texts from one reading of the clock, typed
// at the caret as plain text.
function dateMenu(anchor) {
  if (!W.active) return;
  showMenu(
    anchor,
    dateTimeTexts(new Date()).map((t) => ({
      html: `<span>${escapeHtml(t)}</span>`,
      onClick: () => (W.insertSymbolRaw ? W.insertSymbolRaw(t) : edInvoke('doc_insert', { text: t })),
    })),
  );
}

// The buttons, once per page load; the boxes' lists join the engine start.
export function installHomeTab() {
  installClipboardButtons();
  installFamilyBox();
  installSizeBox();
  installFormatButtons();
  installListControls();
  installSpacingControls();
  installPainter();
  wire('goto-page', (e) => gotoBox(e.currentTarget));
  wire('ins-date', (e) => dateMenu(e.currentTarget));
}

