// The layer drawn over the rendered pages (caret, selection, search hits,
// list links, painter source, selected image with its handles and size
// panel, table strips and column handles), the ribbon's sync with the
// engine, the refresh after every edit and the rule that keeps the caret in
// its band. Caret moves and selection changes never render strips.
import { docState, view } from '../core/bridge.js';
import { caretScrollDelta, lineSpacingText, paraSpacingText } from '../core/editrules.js';
import { readJson, readText } from '../core/memory.js';
import { trc } from '../core/host.js';
import { el, flags, W } from '../core/state.js';
import { setName, setStatus } from '../core/status.js';
import { decimalText } from '../core/text.js';

const MARK_CLASSES = [
  'caret',
  'selrect',
  'listlink',
  'painter-src',
  'searchhit',
  'imgsel',
  'imghandle',
  'imgpanel',
  'tblcolh',
  'tblcolguide',
  'tblcolsel',
  'tblrowsel',
];
const MARK_SELECTOR = MARK_CLASSES.map((c) => '.' + c).join(',');

export const TABLE_TOOLS = [
  'tbl-row-above',
  'tbl-row-below',
  'tbl-row-del',
  'tbl-sel-cell',
  'tbl-sel-row',
  'tbl-sel-col',
  'tbl-sel-table',
  'tbl-col-left',
  'tbl-col-right',
  'tbl-col-del',
  'tbl-col-even',
  'tbl-merge',
  'tbl-split',
  'tbl-bdr-menu',
  'tbl-delete',
  'tbl-bdr-all',
  'tbl-bdr-box',
  'tbl-bdr-none',
  'tbl-bdr-color',
  'tbl-bdr-width',
];

// Drag state the overlays read; the mouse code writes it.
export const drag = { imgDrag: null };

let armedStrip = null;
let mouseX = null;
let mouseY = null;
// The page elements that hold marks now: a redraw clears those, never every
// page of the document.
const marked = new Set();
// The caret's element, moved from key to key rather than made anew: a new
// element inside a page has the browser lay out the column of every page
// before the frame, an element moved only itself.
let caretMark = null;

const $ = (id) => document.getElementById(id);

function mark(wrap, cls, x, y, w, h, extra) {
  marked.add(wrap);
  const d = document.createElement('div');
  d.className = cls;
  const s = d.style;
  s.position = 'absolute';
  s.left = `${x}px`;
  s.top = `${y}px`;
  if (w !== null) s.width = `${w}px`;
  if (h !== null) s.height = `${h}px`;
  if (extra) Object.assign(d.dataset, extra);
  wrap.append(d);
  return d;
}

const rectList = (v) => (Array.isArray(v) ? v : []);

// One mark per rectangle {page, x, y, w, h} (points) on its built page.
function drawRects(list, cls) {
  const { st } = view;
  for (const r of rectList(list)) {
    const pg = st.pages[r.page];
    if (!pg) continue;
    const k = st.scale;
    mark(pg.wrap, cls, r.x * k, r.y * k, Math.max(2, r.w * k), r.h * k);
  }
}

// What the text-bounds frames were last made for: the body's state, the
// build of the page elements and their count.
const bounds = { on: false, gen: -1, n: 0 };

// One frame on every page element while the body has show-bounds, none
// otherwise; the pages are visited only when one of the three changed, and
// after an edit that added pages only the new ones.
export function keepBounds() {
  const { st } = view;
  const on = document.body.classList.contains('show-bounds');
  const n = st.pages.length;
  if (on === bounds.on && st.gen === bounds.gen && n === bounds.n) return;
  const from = on && bounds.on && st.gen === bounds.gen ? Math.min(bounds.n, n) : 0;
  const drawn = bounds.on && st.gen === bounds.gen;
  Object.assign(bounds, { on, gen: st.gen, n });
  if (!on && !drawn) return;
  for (let i = from; i < n; i++) {
    const pg = st.pages[i];
    if (!pg) continue;
    const have = pg.wrap.querySelectorAll(':scope > .txt-bounds');
    if (on && have.length === 0) {
      const b = document.createElement('div');
      b.className = 'txt-bounds';
      pg.wrap.append(b);
    } else if (!on) {
      for (const b of have) b.remove();
    } else {
      for (let k = 1; k < have.length; k++) have[k].remove();
    }
  }
}

// The caret's viewport rectangle, or null when it is not drawn.
export function caretRect() {
  const ex = W.ex;
  if (!ex.nr_caret_valid()) return null;
  const pg = view.st.pages[ex.nr_caret_page()];
  if (!pg) return null;
  const r = pg.wrap.getBoundingClientRect();
  const k = view.st.scale;
  return {
    left: r.left + ex.nr_caret_x() * k,
    top: r.top + ex.nr_caret_top() * k,
    height: Math.max(8, ex.nr_caret_h() * k),
  };
}

function imagePanel(wrap, off, box, k) {
  const locked = W._imgLock !== false;
  const x = box.x * k;
  const y = box.y * k;
  const top = y - 34 < 2 ? y + 4 : y - 34;
  const panel = mark(wrap, 'imgpanel', x, top, null, null);
  const btn = (cls, icon, title, fn) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.title = title;
    b.innerHTML = `<svg class="ic"><use href="#${icon}"/></svg>`;
    b.addEventListener('mousedown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      fn();
    });
    panel.append(b);
  };
  btn('if-frame', 'i-frame', 'Çerçeve aç/kapat', () => W.cmd('doc_image_border', { off }));
  btn(
    'if-lock',
    locked ? 'i-lock' : 'i-unlock',
    locked ? 'Oran KİLİTLİ (tık: aç)' : 'Oran SERBEST (tık: kilitle)',
    () => {
      W._imgLock = !locked;
      overlays();
    },
  );
  const input = (label, cls, value, min, title) => {
    const l = document.createElement('label');
    l.textContent = label;
    const i = document.createElement('input');
    i.type = 'number';
    i.className = cls;
    i.value = String(value);
    i.min = String(min);
    i.step = '1';
    i.title = title;
    i.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') i.blur();
    });
    l.append(i);
    panel.append(l);
    return i;
  };
  const pxW = Math.round((box.w * 96) / 72);
  const pxH = Math.round((box.h * 96) / 72);
  const iw = input('G', 'if-w', pxW, 8, 'Genişlik (px) — Enter ile uygula');
  const ih = input('Y', 'if-h', pxH, 8, 'Yükseklik (px) — Enter ile uygula');
  const ip = input('%', 'if-pct', 100, 1, 'Oranlı ölçek (% ) — 100=mevcut');
  const apply = (w2, h2) => {
    if (Math.abs(w2 - box.w) <= 0.5 && Math.abs(h2 - box.h) <= 0.5) return;
    W.cmd('doc_resize_image', { off, w: w2, h: h2 });
  };
  const ratio = box.w ? box.h / box.w : 1;
  const iratio = box.h ? box.w / box.h : 1;
  iw.addEventListener('blur', () => {
    const w2 = ((Number(iw.value) || pxW) * 72) / 96;
    apply(w2, locked ? w2 * ratio : ((Number(ih.value) || pxH) * 72) / 96);
  });
  ih.addEventListener('blur', () => {
    const h2 = ((Number(ih.value) || pxH) * 72) / 96;
    apply(locked ? h2 * iratio : ((Number(iw.value) || pxW) * 72) / 96, h2);
  });
  ip.addEventListener('blur', () => {
    const p = ip.value === '' ? 100 : Number(ip.value) || 100;
    apply((box.w * p) / 100, (box.h * p) / 100);
  });
  for (const [handle, fx, fy] of [
    ['e', 1, 0.5],
    ['se', 1, 1],
    ['s', 0.5, 1],
  ]) {
    mark(wrap, 'imghandle', (box.x + box.w * fx) * k, (box.y + box.h * fy) * k, null, null, {
      handle,
      off: String(off),
      fx: String(fx),
      fy: String(fy),
    });
  }
}

function tableStrips() {
  const ex = W.ex;
  const { st } = view;
  const k = st.scale;
  // Only on the pages near the view (those with a canvas): the strips are
  // for the pointer, and a document with a table on every page would have
  // every key rebuild them all. The view redraws the overlays when pages
  // come near.
  for (const g of rectList(readJson(ex.nr_all_table_guides(), []))) {
    const pg = st.pages[g.page];
    if (!pg?.ctx || !Array.isArray(g.x) || g.x.length < 2) continue;
    const top = g.yTop * k - 11;
    if (top < 0) continue;
    const shown = !!W._showStrips;
    for (let ci = 0; ci + 1 < g.x.length; ci++) {
      const x0 = g.x[ci] * k;
      const x1 = g.x[ci + 1] * k;
      if (x1 - x0 < 4) continue;
      const s = mark(pg.wrap, 'tblcolsel', x0, top, x1 - x0, 11, { ts: String(g.tableStart), ci: String(ci) });
      s.title = 'Sütunu seç';
      s.classList.toggle('shown', shown);
    }
    const left = g.x[0] * k - 13;
    for (const row of rectList(g.rows)) {
      const [ri, y0, y1] = row;
      if (left < 0 || (y1 - y0) * k < 4) continue;
      const s = mark(pg.wrap, 'tblrowsel', left, y0 * k, 13, (y1 - y0) * k, { ts: String(g.tableStart), ri: String(ri) });
      s.title = 'Satırı seç';
      s.classList.toggle('shown', shown);
    }
  }
  for (const g of rectList(readJson(ex.nr_table_guides(), []))) {
    const pg = st.pages[g.page];
    if (!pg || !Array.isArray(g.x) || g.x.length < 3) continue;
    for (let bi = 1; bi + 1 < g.x.length; bi++) {
      const h = mark(pg.wrap, 'tblcolh', g.x[bi] * k - 3, g.yTop * k, 6, Math.max(6, (g.yBot - g.yTop) * k), {
        bi: String(bi),
        page: String(g.page),
      });
      h.style.cursor = 'col-resize';
      h.style.zIndex = '30';
      h._guide = g;
    }
  }
}

// A freshly opened document's caret index costs the engine about as much as
// its layout and the first screen needs none of it: while held, the caret
// and what else only the index answers (selection, search hits, list links,
// the input sink's place, the ruler's caret) wait for the frame after the
// window's first one. A key or press ends the hold at once; its own
// handler then draws as always. W.caretHeld tells the ruler too.

// A draw was held back and no full one followed yet.
let heldDraw = false;
const HOLD_ENDERS = ['keydown', 'pointerdown', 'mousedown'];

function endHold() {
  W.caretHeld = false;
  for (const type of HOLD_ENDERS) window.removeEventListener(type, endHold, { capture: true });
}

export function holdCaret() {
  W.caretHeld = true;
  for (const type of HOLD_ENDERS) window.addEventListener(type, endHold, { capture: true });
}

export function releaseCaret() {
  if (W.caretHeld) endHold();
  if (heldDraw) overlays();
}

export function overlays() {
  const ex = W.ex;
  if (!ex || !view) return;
  const { st } = view;
  for (const wrap of marked) {
    for (const m of wrap.querySelectorAll(MARK_SELECTOR)) if (m !== caretMark) m.remove();
  }
  marked.clear();
  W.drawSigSeal?.();
  keepBounds();
  const indexed = !W.caretHeld;
  heldDraw = !indexed;
  if (indexed && W._findActive) drawRects(readJson(ex.nr_search_rects(), []), 'searchhit');
  if (W._painterActive && W._painterSrc) drawRects(W._painterSrc, 'painter-src');
  if (indexed) {
    drawRects(readJson(ex.nr_sel_rects(), []), 'selrect');
    drawRects(readJson(ex.nr_list_link_rects(), []), 'listlink');
  }
  const caretPage = indexed && ex.nr_caret_valid() === 1 ? st.pages[ex.nr_caret_page()] : null;
  if (caretPage) {
    const k = st.scale;
    const [x, y, h] = [ex.nr_caret_x() * k, ex.nr_caret_top() * k, Math.max(8, ex.nr_caret_h() * k)];
    if (caretMark?.parentElement === caretPage.wrap) {
      marked.add(caretPage.wrap);
      Object.assign(caretMark.style, { left: `${x}px`, top: `${y}px`, height: `${h}px` });
      // Shown whole again after every move, as a new caret would be.
      for (const a of caretMark.getAnimations?.() ?? []) a.currentTime = 0;
    } else {
      caretMark?.remove();
      caretMark = mark(caretPage.wrap, 'caret', x, y, null, h);
      caretMark.style.width = '1px';
    }
  } else if (caretMark) {
    caretMark.remove();
    caretMark = null;
  }
  if (W._selImage >= 0) {
    const box = readJson(ex.nr_image_box(W._selImage), null);
    const pg = box && typeof box === 'object' ? st.pages[box.page] : null;
    if (pg) {
      const k = st.scale;
      mark(pg.wrap, 'imgsel', box.x * k, box.y * k, box.w * k, box.h * k);
      imagePanel(pg.wrap, W._selImage, box, k);
    } else {
      W._selImage = -1;
    }
  }
  if (!(W._selImage >= 0) && !drag.imgDrag) tableStrips();
  rearmStrips();
  // The caret paragraph's state serves the ribbon and the ruler: asked once.
  const para = textOr(() => ex.nr_para_state());
  updateToolbarW(para);
  if (!indexed) return;
  W.placeInputSink?.();
  if (flags.rulerOn) {
    const cp = ex.nr_caret_valid() === 1 ? ex.nr_caret_page() : -1;
    const sig = `${st.displayW}|${st.current}|${cp}|${para}`;
    if (sig !== W._rsig) {
      W._rsig = sig;
      W.drawRuler?.();
    }
  }
}

// Arms the first table strip under (x, y): only an armed strip takes
// clicks, so the line above a table and the left margin stay clickable.
export function armStrips(x, y) {
  if (x === null || x === undefined) return;
  mouseX = x;
  mouseY = y;
  let hit = null;
  for (const s of document.querySelectorAll('.tblcolsel, .tblrowsel')) {
    const r = s.getBoundingClientRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
      hit = s;
      break;
    }
  }
  if (hit === armedStrip) return;
  if (armedStrip?.isConnected) armedStrip.classList.remove('armed');
  armedStrip = hit;
  hit?.classList.add('armed');
}

export function rearmStrips() {
  armedStrip = null;
  armStrips(mouseX, mouseY);
}

// The text of a packed engine result; empty when it cannot be read.
export function textOr(call) {
  try {
    return readText(call());
  } catch {
    return '';
  }
}

function clickGiris() {
  document.querySelector('.rtab[data-tab="giris"]')?.click();
}

// `para`: the text of nr_para_state when the caller has it already.
export function updateToolbarW(para) {
  const ex = W.ex;
  const focus = document.activeElement;
  const setActive = (id, on) => $(id)?.classList.toggle('active', !!on);
  for (const [id, fn] of [
    ['fmt-bold', 'nr_state_bold'],
    ['fmt-italic', 'nr_state_italic'],
    ['fmt-underline', 'nr_state_underline'],
    ['fmt-strike', 'nr_state_strike'],
    ['fmt-sub', 'nr_state_sub'],
    ['fmt-sup', 'nr_state_sup'],
  ]) {
    setActive(id, ex[fn]() === 1);
  }
  const al = ex.nr_state_alignment();
  ['fmt-al', 'fmt-ac', 'fmt-ar', 'fmt-aj'].forEach((id, i) => setActive(id, al === i));
  setActive('fmt-marks', ex.nr_state_marks() === 1);
  let ps = {};
  try {
    ps = JSON.parse(para ?? textOr(() => ex.nr_para_state())) ?? {};
  } catch {
    ps = {};
  }
  const kind = ex.nr_text_list_kind();
  setActive('fmt-bullet', ps.bulleted || kind === 1);
  setActive('fmt-number', ps.numbered || kind === 2);
  const ls = $('ls-readout');
  if (ls) ls.textContent = lineSpacingText(Number(ps.line_spacing) || 0);
  const psr = $('ps-readout');
  if (psr) psr.textContent = paraSpacingText(ps.space_above, ps.space_below);

  const ts = ex.nr_table_state();
  const inTable = ts > -1.5;
  // A tool whose owner has not wired it yet stays disabled (data-pending).
  const held = (b) => b.hasAttribute('data-pending');
  for (const id of TABLE_TOOLS) {
    const b = $(id);
    if (b) b.disabled = !inTable || held(b);
  }
  const adv = !!W._optimized;
  const cellbg = $('tbl-cellbg');
  if (cellbg) {
    cellbg.disabled = !inTable || held(cellbg);
    cellbg.classList.toggle('needs-adv', inTable && !adv);
    if (inTable) {
      cellbg.removeAttribute('title');
      cellbg.dataset.nrtip = adv
        ? 'Hücre Arkaplan Rengi'
        : 'Hücre arka plan rengi yalnız Gelişmiş render modunda görünür (Görünüm → Gelişmiş).';
    }
  }
  const tw = $('tbl-width');
  if (tw) {
    tw.disabled = !inTable || held(tw);
    tw.classList.toggle('needs-adv', inTable && !adv);
    if (inTable) {
      tw.style.cursor = adv ? 'pointer' : 'not-allowed';
      tw.removeAttribute('title');
      tw.dataset.nrtip = adv
        ? 'Tablo Genişliği'
        : 'Tablo genişliği yalnız Gelişmiş render modunda ayarlanır (Görünüm → Gelişmiş).';
      if (focus !== tw) tw.value = ts > 0 && ts < 100 ? String(Math.round(ts)) : '0';
    }
  }
  // Only a change of a contextual tab's hidden attribute is written: setting
  // it again counts as a mutation, and the ribbon folds itself anew on each.
  const tab = $('rtab-tablo');
  if (tab) {
    if (inTable) tab.hidden = false;
    else if (!tab.hidden) {
      const wasActive = tab.classList.contains('active');
      tab.hidden = true;
      if (wasActive) clickGiris();
    }
  }
  const gtab = $('rtab-gorsel');
  if (gtab) {
    if (W._selImage >= 0) {
      if (gtab.hidden) {
        gtab.hidden = false;
        gtab.click();
      }
      W.syncGorselRibbon?.();
    } else if (!gtab.hidden) {
      const wasActive = gtab.classList.contains('active');
      gtab.hidden = true;
      if (wasActive) clickGiris();
    }
  }
  const undo = $('edit-undo');
  if (undo) undo.disabled = ex.nr_can_undo() === 0;
  const redo = $('edit-redo');
  if (redo) redo.disabled = ex.nr_can_redo() === 0;
  const fs = $('font-size');
  if (fs && focus !== fs) {
    const v = ex.nr_state_font_size();
    // As the document has it, with a decimal comma ("10,5"): a rounded
    // size would name one the text does not have.
    fs.value = v < 0 ? '' : decimalText(v);
  }
  const ff = $('font-family');
  if (ff && focus !== ff) {
    const fam = textOr(() => ex.nr_state_font_family());
    ff.value = fam;
    // A family the list does not hold is still the document's: the box
    // names it rather than another one.
    if (fam && ff.value !== fam) {
      const o = document.createElement('option');
      o.value = fam;
      o.textContent = fam;
      ff.append(o);
      ff.value = fam;
    }
    if (!fam) ff.selectedIndex = -1;
    ff._comboRefresh?.();
  }
  const sp = $('style-picker');
  if (sp && focus !== sp) {
    const name = textOr(() => ex.nr_current_style());
    sp.value = name;
    sp._comboRefresh?.();
  }
}

const perf = { n: 0, sum: 0, worst: 0 };

// After every change of the engine document.
export function afterEdit() {
  const ex = W.ex;
  const st = view.st;
  const t0 = performance.now();
  W._editSeq = (W._editSeq ?? 0) + 1;
  W._editAt = Date.now();
  // A changed page count adds or drops page elements at the end and keeps
  // the others with their bitmaps: only strips that changed are drawn
  // again, the pages out of view on idle time.
  if (ex.nr_n_pages() !== st.nPages) view.syncPageCount();
  if (st.mode === 'single' && ex.nr_caret_valid() && ex.nr_caret_page() !== st.current) {
    st.current = ex.nr_caret_page();
    view.build();
  }
  if (W._findActive) ex.nr_search_refresh();
  view.renderAll(true);
  overlays();
  view.syncViewW();
  W.updateHfMask?.();
  const dirty = ex.nr_is_dirty() === 1;
  setName(docState.path, dirty);
  if (dirty) setStatus('');
  const dt = performance.now() - t0;
  perf.n += 1;
  perf.sum += dt;
  perf.worst = Math.max(perf.worst, dt);
  W._perf = perf;
  if (perf.n % 50 === 0) {
    trc(
      `düzenleme çevrimi: ${perf.n} düzenleme, ort ${(perf.sum / perf.n).toFixed(2)} ms, ` +
        `en kötü ${perf.worst.toFixed(2)} ms, ${st.nPages} sayfa`,
    );
  }
  // A signed document's first edit: badge and halo show that saving would
  // break the signature, and the warning comes once.
  W.invalidateSig?.();
  view.scheduleEditRest();
}

export function scrollCaretW() {
  const ex = W.ex;
  if (!ex.nr_caret_valid()) return;
  const pg = view.st.pages[ex.nr_caret_page()];
  if (!pg) return;
  const k = view.st.scale;
  const top = pg.wrap.getBoundingClientRect().top + ex.nr_caret_top() * k;
  const bottom = top + ex.nr_caret_h() * k;
  const stage = el.stage;
  // A window still hidden has laid nothing out (a stage 0 px high): every
  // caret would count as below the band and the window would come up
  // scrolled away from it.
  if (!stage.clientHeight) return;
  const sr = stage.getBoundingClientRect();
  const d = caretScrollDelta(top, bottom, sr.top, stage.clientHeight);
  if (d) stage.scrollTop += d;
}

export function installOverlays() {
  W.refreshOverlays = overlays;
  W.scrollCaretW = scrollCaretW;
  W.afterEdit = afterEdit;
  W.updateToolbarW = updateToolbarW;
  W.applyTextBounds = keepBounds;
  if (W._selImage === undefined) W._selImage = -1;
  el.stage?.addEventListener('mousemove', (e) => armStrips(e.clientX, e.clientY));
}
