// Fonts for the engine, which cannot reach the system's fonts: the core set
// before the first document, the families the document names before its
// first render, a warm-up batch after the window shows, any other family on
// demand; the built-in background picture; the font and style boxes with
// their previewing combo boxes.
import { readJson, readText, withArgs } from './memory.js';
import { invoke, schemeUrl, sinceStart, trc } from './host.js';
import { closePop, popOwner, setPop } from '../dialogs/popover.js';
import { el, W } from './state.js';
import { setStatus } from './status.js';

const loadedFonts = new Set();
const lower = (s) => String(s).toLowerCase();

async function fetchBytes(route) {
  try {
    const r = await fetch(schemeUrl(route));
    if (!r.ok) return null;
    return new Uint8Array(await r.arrayBuffer());
  } catch {
    return null;
  }
}

const fetchFace = (idx) => fetchBytes(`/font/${idx}`);

function addFace(entry, bytes) {
  withArgs([entry.family, bytes], (fp, fl, bp, bl) =>
    W.ex.nr_add_font(fp, fl, entry.bold ? 1 : 0, entry.italic ? 1 : 0, bp, bl),
  );
}

export function refreshLoaded() {
  try {
    for (const f of readJson(W.ex.nr_font_families(), [])) loadedFonts.add(lower(f));
  } catch {
    // the set stays as it was
  }
}

// The core set; false when the engine could not build a font set from it.
// `meta` is the pending answer of wasm_font_meta, asked at `askedAt`.
export async function loadCoreFonts(meta, askedAt) {
  const list = await meta;
  const listed = performance.now();
  const files = await Promise.all(list.map((m) => fetchFace(m.idx)));
  list.forEach((m, i) => files[i] && addFace(m, files[i]));
  const done = performance.now();
  trc(
    `fontlar alındı: ${sinceStart()} ms (${list.length} dosya) — kayıt taraması ` +
      `${Math.round(listed - askedAt)} ms · aktarım ${Math.round(done - listed)} ms`,
  );
  if (!W.ex.nr_build_fonts()) return false;
  trc(`fontlar kuruldu: ${sinceStart()} ms`);
  refreshLoaded();
  return true;
}

async function ensureFontLoaded(family) {
  if (!family) return false;
  if (loadedFonts.has(lower(family))) return true;
  let entries;
  try {
    entries = await invoke('wasm_fonts_for_family', { family });
  } catch {
    return false;
  }
  if (!Array.isArray(entries) || !entries.length) return false;
  for (const e of entries) {
    const bytes = await fetchFace(e.idx);
    if (bytes) addFace(e, bytes);
  }
  W.ex.nr_load_more_fonts();
  refreshLoaded();
  return true;
}

async function warmFonts() {
  // Without a mounted document there is no font set to add to.
  if (!W.active) return;
  const t0 = performance.now();
  let list;
  try {
    list = await invoke('wasm_font_meta_warm');
  } catch {
    return;
  }
  const todo = (Array.isArray(list) ? list : []).filter((e) => !loadedFonts.has(lower(e.family)));
  if (!todo.length) return;
  const files = await Promise.all(todo.map((e) => fetchFace(e.idx)));
  let n = 0;
  todo.forEach((e, i) => {
    if (files[i]) {
      addFace(e, files[i]);
      n++;
    }
  });
  W.ex.nr_load_more_fonts();
  refreshLoaded();
  trc(`fontlar ısıtıldı: ${n} dosya · ${Math.round(performance.now() - t0)} ms`);
  W.afterEdit?.();
}

// The families the open document names, one after the other; a failure
// leaves the engine's fallback faces in use.
export async function loadDocumentFonts() {
  try {
    for (const family of readJson(W.ex.nr_document_families(), [])) {
      if (!loadedFonts.has(lower(family))) await ensureFontLoaded(family);
    }
  } catch {
    // rendered with the fallback faces
  }
}

async function ensureBgModule() {
  let id;
  try {
    id = readText(W.ex.nr_document_bg_module());
  } catch {
    return;
  }
  if (!id) return;
  try {
    const r = await fetch(schemeUrl(`/bgmodule/${id}`));
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    const bytes = new Uint8Array(await r.arrayBuffer());
    withArgs([id, bytes], (ip, il, bp, bl) => W.ex.nr_add_bg_module(ip, il, bp, bl));
  } catch (e) {
    trc(`bg modülü yüklenemedi: ${e?.message ?? e}`);
  }
}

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

// Publishes the font members on W; called once the engine is instantiated.
export function installFontMembers() {
  W.ensureFontLoaded = ensureFontLoaded;
  W.warmFonts = warmFonts;
  W.ensureBgModule = ensureBgModule;
  W.refreshStylePicker = refreshStylePicker;
  W.makePreviewCombo = makePreviewCombo;
  W.fontStyler = fontStyler;
  W.styleStyler = styleStyler;
  wireStyleBox();
}

export function makeCombos() {
  W.makePreviewCombo(document.getElementById('font-family'), { style: W.fontStyler });
  W.makePreviewCombo(document.getElementById('style-picker'), {
    placeholder: 'Stil Yok',
    style: W.styleStyler,
  });
}

export const fontsLoaded = () => new Set(loadedFonts);
