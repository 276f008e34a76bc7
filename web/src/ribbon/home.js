// The Home tab (Giriş): the clipboard buttons, the font box filled with the
// installed families, the character format buttons, and the style box with
// the previewing combo boxes over both boxes. What a control does belongs to
// its owner (the clipboard, the command dispatcher, the style editor); this
// module binds the controls to it.
import { clipCopy, clipCut, clipPaste, pasteMenu } from '../clipboard/clipboard.js';
import { fmtCmd } from '../core/dispatch.js';
import { readJson, withArgs } from '../core/memory.js';
import { el, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { closePop, popOwner, setPop } from '../dialogs/popover.js';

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

// The character format buttons send their kind; focus goes back to the
// pages so that typing goes on.
function installFormatButtons() {
  for (const [id, kind] of [
    ['fmt-bold', 'bold'],
    ['fmt-italic', 'italic'],
    ['fmt-underline', 'underline'],
  ]) {
    const b = document.getElementById(id);
    b?.addEventListener('mousedown', (e) => e.preventDefault());
    b?.addEventListener('click', () => {
      fmtCmd(kind);
      document.getElementById('pages')?.focus({ preventScroll: true });
    });
  }
}

function installClipboardButtons() {
  for (const [id, fn] of [
    ['clip-copy', () => clipCopy()],
    ['clip-cut', () => clipCut()],
    ['clip-paste', () => clipPaste(true)],
  ]) {
    document.getElementById(id)?.addEventListener('click', fn);
  }
  document.getElementById('clip-pasteopt')?.addEventListener('click', (e) => pasteMenu(e.currentTarget));
}

// The buttons, once per page load; the boxes join the engine start.
export function installHomeTab() {
  installClipboardButtons();
  installFormatButtons();
}
