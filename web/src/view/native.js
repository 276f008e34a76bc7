// The native road: the host keeps the document, edits it and renders its
// pages; the page shows each page as an image from the scheme's /page/
// route and draws caret and selection from the state every command
// answers. A page's address carries its version, so an edit reloads only
// the pages whose content changed; images load as they come near the view
// and then in the background from the current page outwards, paused while a
// command runs. The view of the active record is `apply`; a command's
// answer is `applyEditResp`.
import { caretScrollDelta } from '../core/editrules.js';
import { a4At96, dispWidth, fmtCm, neededScale } from '../core/geometry.js';
import { invokeInOrder, nativeCommand, setNativeAnswer } from '../core/dispatch.js';
import { schemeUrl } from '../core/host.js';
import { cur, el, flags, native, W } from '../core/state.js';
import { setEmptyVisible } from '../core/status.js';
import { setGridVars } from './pages.js';
import { drawRuler, drawVRuler } from './ruler.js';

export const RENDER_MIN_MS = 30;

const MARKS = ['caret', 'selrect', 'painter-src'];
const IMG_STYLE = 'width:100%;height:100%;display:block;opacity:0;transition:opacity .12s';

let io = null;
let dragging = false;
let dragInFlight = false;
let prefetchHandle = null;
let renderAt = 0;
let renderTimer = null;

const stageBox = () => el.stage ?? { clientWidth: 800, clientHeight: 600 };
const ratio = () => window.devicePixelRatio || 1;
const isOpen = (d) => native.docs.includes(d);

// CSS pixels per point of the record's pages.
export const pageScale = (d) => (d?.page_w_pt ? dispWidth(d, stageBox()) / d.page_w_pt : 1);

// /page/<doc>/<page>/<scale key>/<version>: the scale key is twice the
// pixels per point, the version the page's own counter from the host.
export function pageUrl(d, i) {
  const key = Math.round(neededScale(d, stageBox(), ratio()) * 2);
  const ver = d.pageVer?.[i] ?? 0;
  return schemeUrl(`/page/${d.id}/${i}/${key}/${ver}`);
}

// The fields a record of open_doc or doc_new gets for the view.
export function viewFields(info) {
  return {
    single: false,
    fitMode: null,
    zoom: 1.0,
    current: 0,
    scrollTop: 0,
    pageVer: Array.isArray(info.page_ver) ? [...info.page_ver] : [],
    els: [],
    imgs: [],
    rscale: [],
    visible: new Set(),
    caret: null,
    selRects: [],
    dirty: false,
    indents: { left: 0, right: 0, first: 0 },
    tabStops: [],
    editing: false,
    _rulerKey: '',
  };
}

export function buildPages(d) {
  d.els = [];
  d.imgs = [];
  for (let i = 0; i < d.n_pages; i++) {
    const page = document.createElement('div');
    page.className = 'page loading';
    page.dataset.i = String(i);
    const img = document.createElement('img');
    img.setAttribute('style', IMG_STYLE);
    img.alt = '';
    img.draggable = false;
    img.addEventListener('load', () => {
      if (img.getAttribute('src')) page.classList.remove('loading');
    });
    page.append(img);
    d.els.push(page);
    d.imgs.push(img);
  }
  d.rscale = new Array(d.n_pages).fill(0);
  d.visible = new Set();
}

export function applySizes(d) {
  const w = dispWidth(d, stageBox());
  const h = Math.round((w * d.page_h_pt) / d.page_w_pt);
  const scale = w / d.page_w_pt;
  d.els.forEach((page, i) => {
    page.style.width = `${w}px`;
    page.style.height = `${h}px`;
    page.style.display = d.single && i !== d.current ? 'none' : 'block';
    page.style.position = 'relative';
    page.classList.toggle('gridded', !!flags.gridOn);
    setGridVars(page, scale, d.margin_left_pt, d.margin_top_pt, d.margin_right_pt, d.margin_bottom_pt);
  });
}

export function mountPages() {
  const box = el.pagesEl;
  if (!box) return;
  box.replaceChildren();
  io?.disconnect();
  io = null;
  const d = cur();
  if (!d) return;
  box.append(...d.els);
  io = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        const i = Number(entry.target.dataset.i);
        if (entry.isIntersecting) {
          d.visible.add(i);
          requestRender(d, i);
        } else {
          d.visible.delete(i);
        }
      }
    },
    { root: el.stage, rootMargin: '1200px 0px 1200px 0px', threshold: 0.01 },
  );
  for (const page of d.els) io.observe(page);
}

export function requestRender(d, i, force) {
  if (!d || i < 0 || i >= d.n_pages) return;
  const img = d.imgs[i];
  if (!img) return;
  const url = pageUrl(d, i);
  if (!force && img.dataset.url === url) return;
  img.dataset.url = url;
  d.rscale[i] = neededScale(d, stageBox(), ratio());
  // A fade started while the window is hidden waits for it to show (and a
  // virtual display may never count as shown): such images appear at once.
  if (document.visibilityState !== 'visible') img.style.transition = 'none';
  img.src = url;
  img.style.opacity = '1';
}

// The pages in view (or the current one), those whose address changed.
export function rerenderVisible(d) {
  const pages = d.visible.size ? [...d.visible] : [d.current];
  for (const i of pages) requestRender(d, i);
}

// Leading-edge throttle: the first burst at once, then at most one per
// RENDER_MIN_MS, always for the record active when it runs.
export function scheduleVisibleRender(d) {
  clearTimeout(renderTimer);
  renderTimer = null;
  const wait = RENDER_MIN_MS - (performance.now() - renderAt);
  if (wait <= 0) {
    renderAt = performance.now();
    rerenderVisible(d);
    return;
  }
  renderTimer = setTimeout(() => {
    renderTimer = null;
    renderAt = performance.now();
    const now = cur();
    if (now) rerenderVisible(now);
  }, wait);
}

// current, current + 1, current − 1, current + 2, … within the document.
function prefetchOrder(d) {
  const order = [];
  for (let k = 0; order.length < d.n_pages && k <= d.n_pages; k++) {
    for (const i of k === 0 ? [d.current] : [d.current + k, d.current - k]) {
      if (i >= 0 && i < d.n_pages) order.push(i);
    }
  }
  return order;
}

const idle = (fn) =>
  typeof requestIdleCallback === 'function'
    ? { idle: requestIdleCallback(fn) }
    : { timer: setTimeout(() => fn({ timeRemaining: () => 8 }), 16) };

function cancelPrefetch() {
  if (!prefetchHandle) return;
  if (prefetchHandle.idle !== undefined) cancelIdleCallback(prefetchHandle.idle);
  else clearTimeout(prefetchHandle.timer);
  prefetchHandle = null;
}

// One page per idle step, so that each request stays short and the host's
// lock (one page at a time) is free between them for the next command.
export function startPrefetch(d) {
  cancelPrefetch();
  if (!d || !d.imgs.length || !d.n_pages) return;
  const order = prefetchOrder(d);
  const step = () => {
    prefetchHandle = null;
    if (cur() !== d) return;
    if (d.editing) {
      prefetchHandle = idle(step);
      return;
    }
    const next = order.find((i) => d.imgs[i] && d.imgs[i].dataset.url !== pageUrl(d, i));
    if (next === undefined) return;
    requestRender(d, next);
    prefetchHandle = idle(step);
  };
  prefetchHandle = idle(step);
}

// The page with the given index in view: in "single" the page is shown
// alone; otherwise the stage scrolls to its top.
export function goToPage(d, i) {
  d.current = Math.min(Math.max(0, i), Math.max(0, (d.els?.length ?? 1) - 1));
  apply();
  if (d.single) el.stage.scrollTop = 0;
  else d.els?.[d.current]?.scrollIntoView({ block: 'start' });
}

export function scrollCaretIntoView(d) {
  const c = d.caret;
  if (!c || dragging || !d.els[c.page]) return;
  if (d.single) {
    if (c.page !== d.current) goToPage(d, c.page);
    return;
  }
  const stage = el.stage;
  // A stage not laid out yet (the window still hidden) shows no band to
  // keep the caret in.
  if (!stage || stage.clientHeight <= 0) return;
  const s = pageScale(d);
  const top = d.els[c.page].getBoundingClientRect().top + c.top_pt * s;
  const delta = caretScrollDelta(top, top + c.height_pt * s, stage.getBoundingClientRect().top, stage.clientHeight);
  if (delta) stage.scrollTop += delta;
}

function mark(page, cls, left, top, width, height) {
  const m = document.createElement('div');
  m.className = cls;
  Object.assign(m.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  page.append(m);
}

export function drawOverlays(d) {
  for (const page of d.els) {
    for (const m of page.querySelectorAll(MARKS.map((c) => '.' + c).join(','))) m.remove();
  }
  const s = pageScale(d);
  if (W._painterActive && Array.isArray(W._painterSrc)) {
    for (const r of W._painterSrc) {
      const page = d.els[r.page];
      if (page) mark(page, 'painter-src', r.x_pt * s - 3, r.y_pt * s - 3, Math.max(2, r.w_pt * s) + 6, r.h_pt * s + 6);
    }
  }
  for (const r of d.selRects) {
    const page = d.els[r.page];
    if (page) mark(page, 'selrect', r.x_pt * s, r.y_pt * s, Math.max(2, r.w_pt * s), r.h_pt * s);
  }
  const c = d.caret;
  const page = c ? d.els[c.page] : null;
  if (page) {
    const px = ratio();
    const snap = (v) => Math.round(v * px) / px;
    mark(page, 'caret', snap(c.x_pt * s), snap(c.top_pt * s), Math.max(1, Math.round(px)) / px, Math.max(8, snap(c.height_pt * s)));
  }
}

const hex6 = (v) => '#' + ((Number(v) >>> 0) & 0xffffff).toString(16).padStart(6, '0');

export function updateToolbar(resp) {
  const on = (id, v) => document.getElementById(id)?.classList.toggle('active', !!v);
  on('fmt-bold', resp.bold);
  on('fmt-italic', resp.italic);
  on('fmt-underline', resp.underline);
  on('fmt-strike', resp.strike);
  on('fmt-sub', resp.subscript);
  on('fmt-sup', resp.superscript);
  ['fmt-al', 'fmt-ac', 'fmt-ar', 'fmt-aj'].forEach((id, code) => on(id, resp.alignment === code));
  const undo = document.getElementById('edit-undo');
  if (undo) undo.disabled = !resp.can_undo;
  const redo = document.getElementById('edit-redo');
  if (redo) redo.disabled = !resp.can_redo;
  const size = document.getElementById('font-size');
  if (size && document.activeElement !== size) {
    size.value = resp.font_size_pt === null || resp.font_size_pt === undefined ? '' : String(Math.round(resp.font_size_pt));
  }
  const swatch = (id) => document.querySelector(`#${id} .swatch`) ?? document.getElementById(id);
  const fg = swatch('font-color');
  if (fg) fg.style.borderBottomColor = hex6(resp.foreground);
  const hl = swatch('hl-color');
  if (hl && ((Number(resp.background) >>> 0) & 0xffffff) !== 0xffffff) hl.style.borderBottomColor = hex6(resp.background);
}

// The name in the status bar: a dirty mark, then the name; the tooltip is
// the path, else the name. Text only: a file name may hold markup.
export function setDocName(d) {
  const f = el.docnameEl;
  if (!f) return;
  f.replaceChildren();
  if (d.dirty) {
    const dot = document.createElement('span');
    dot.className = 'dirty';
    dot.textContent = '●';
    f.append(dot, ' ');
  }
  f.append(d.name ?? '');
  f.title = d.path || d.name || '';
}

export function applyEditResp(d, resp) {
  if (!resp || !d || !isOpen(d)) return;
  if (Array.isArray(resp.page_ver)) d.pageVer = resp.page_ver;
  if (resp.relayout) {
    if (resp.n_pages !== d.n_pages) {
      d.n_pages = resp.n_pages;
      d.current = Math.min(d.current, Math.max(0, d.n_pages - 1));
      buildPages(d);
      applySizes(d);
      if (cur() === d) mountPages();
    }
    scheduleVisibleRender(d);
  }
  d.caret = resp.caret ?? null;
  d.selRects = Array.isArray(resp.sel) ? resp.sel : [];
  d.dirty = !!resp.dirty;
  d.indents = { left: resp.left_indent_pt ?? 0, right: resp.right_indent_pt ?? 0, first: resp.first_line_indent_pt ?? 0 };
  d.tabStops = Array.isArray(resp.tab_stops) ? resp.tab_stops : [];
  drawOverlays(d);
  updateToolbar(resp);
  setDocName(d);
  // Redrawing the ruler on every caret move would slow the caret.
  const key = JSON.stringify([d.indents, d.tabStops]);
  if (resp.relayout || key !== d._rulerKey) {
    d._rulerKey = key;
    drawRuler();
  }
  scrollCaretIntoView(d);
  d.editing = false;
  if (resp.relayout) startPrefetch(d);
}

// The state of the active record, applied; failures are ignored.
export function refreshState() {
  const d = cur();
  if (!d) return Promise.resolve();
  return invokeInOrder('doc_state', { id: d.id }).then(
    (resp) => applyEditResp(d, resp),
    () => {},
  );
}

// The paper's name for the status bar; the native road knows only the page
// size in points.
const PAPERS = [
  ['A4', 595.28, 841.89],
  ['A5', 419.53, 595.28],
  ['Letter', 612, 792],
  ['Legal', 612, 1008],
];
function paperName(w, h) {
  const near = (a, b) => Math.abs(a - b) < 1;
  for (const [name, pw, ph] of PAPERS) {
    if (near(w, pw) && near(h, ph)) return name;
    if (near(w, ph) && near(h, pw)) return `${name} · yatay`;
  }
  return 'Özel';
}

export function updateViewButtons(d) {
  const set = (id, v) => document.getElementById(id)?.classList.toggle('active', !!v);
  set('view-single', d.single);
  set('view-fit', !d.single && d.fitMode === 'width');
  set('view-multi', !d.single && d.fitMode === 'multi');
  set('view-actual', !d.single && !d.fitMode && Math.abs(d.zoom - 1) < 0.001);
}

function showPageInfo(d) {
  if (el.pageInfoEl) el.pageInfoEl.textContent = `${d.current + 1} / ${d.n_pages}`;
  if (el.stPage) el.stPage.textContent = `Sayfa ${d.current + 1} / ${d.n_pages}`;
}

export function apply() {
  if (W.active) return; // the engine draws its own view
  const d = cur();
  setEmptyVisible(!d && flags.welcomeShown);
  if (!d) {
    if (el.docnameEl) el.docnameEl.textContent = 'Dosya seçilmedi';
    el.pagesEl?.replaceChildren();
    if (el.stPage) el.stPage.textContent = 'Sayfa 0 / 0';
    if (el.stSize) el.stSize.textContent = '—';
    if (el.stZoom) el.stZoom.textContent = '%—';
    drawRuler();
    return;
  }
  applySizes(d);
  const pageFit = d.single && d.fitMode === 'page';
  if (el.stage) el.stage.style.overflow = pageFit ? 'hidden' : 'auto';
  if (el.pagesEl) el.pagesEl.style.justifyContent = pageFit ? 'center' : 'flex-start';
  // The page in view never waits behind the others.
  for (const i of [d.current, d.current + 1, d.current - 1]) requestRender(d, i);
  setDocName(d);
  updateViewButtons(d);
  showPageInfo(d);
  if (el.prevBtn) el.prevBtn.disabled = d.current <= 0;
  if (el.nextBtn) el.nextBtn.disabled = d.current >= d.n_pages - 1;
  if (el.stSize) el.stSize.textContent = `${paperName(d.page_w_pt, d.page_h_pt)} · ${fmtCm(d.page_w_pt)}×${fmtCm(d.page_h_pt)} cm`;
  if (el.stMargins) el.stMargins.textContent = `Kenar ${fmtCm(d.margin_left_pt)} cm`;
  if (el.stZoom) el.stZoom.textContent = `%${Math.round((dispWidth(d, stageBox()) / a4At96(d)) * 100)}`;
  drawRuler();
  drawOverlays(d);
  startPrefetch(d);
}

// A mouse position on a page element in that page's points.
export function pointInPage(d, pel, e) {
  const r = pel.getBoundingClientRect();
  const s = pageScale(d);
  return { page: Number(pel.dataset.i), x_pt: (e.clientX - r.left) / s, y_pt: (e.clientY - r.top) / s };
}

// The mouse, the scroll and the resize of the native road; inert while the
// engine runs or no record is shown.
export function installNativeView() {
  setNativeAnswer(applyEditResp);
  W.applyEditResp = (resp, d = cur()) => applyEditResp(d, resp);
  W.drawOverlays = drawOverlays;
  W.refreshNativeState = refreshState;
  const pages = el.pagesEl;
  const active = () => (!W.active ? cur() : null);
  const pageOf = (t) => t?.closest?.('.page');
  pages?.addEventListener('mousedown', (e) => {
    const d = active();
    const pel = pageOf(e.target);
    if (!d || !pel || e.button !== 0) return;
    const p = pointInPage(d, pel, e);
    W._painterPoint = p;
    dragging = true;
    e.preventDefault();
    nativeCommand(d, 'doc_caret_point', { ...p, select: !!e.shiftKey });
  });
  window.addEventListener('mousemove', (e) => {
    const d = active();
    if (!d || !dragging || dragInFlight) return;
    const under = pageOf(document.elementFromPoint(e.clientX, e.clientY));
    const pel = under && d.els.includes(under) ? under : d.els[d.caret?.page ?? d.current];
    if (!pel) return;
    dragInFlight = true;
    const done = () => {
      dragInFlight = false;
    };
    nativeCommand(d, 'doc_caret_point', { ...pointInPage(d, pel, e), select: true }).then(done, done);
  });
  window.addEventListener('mouseup', () => {
    if (!dragging) return;
    dragging = false;
    setTimeout(() => {
      if (W._painterActive) W.applyPainter?.();
    }, 30);
  });
  pages?.addEventListener('dblclick', (e) => {
    const d = active();
    const pel = pageOf(e.target);
    if (!d || !pel) return;
    dragging = false;
    nativeCommand(d, 'doc_select_word', { ...pointInPage(d, pel, e), whole_line: false });
  });
  pages?.addEventListener('click', (e) => {
    const d = active();
    const pel = pageOf(e.target);
    if (!d || !pel || e.detail < 3) return;
    nativeCommand(d, 'doc_select_word', { ...pointInPage(d, pel, e), whole_line: true });
  });

  let scrollFrame = null;
  el.stage?.addEventListener(
    'scroll',
    () => {
      const d = active();
      if (!d || d.single || scrollFrame !== null) return;
      scrollFrame = requestAnimationFrame(() => {
        scrollFrame = null;
        if (cur() !== d) return;
        const top = el.stage.getBoundingClientRect().top;
        let best = d.current;
        let bestD = Infinity;
        d.els.forEach((pel, i) => {
          const dist = Math.abs(pel.getBoundingClientRect().top - top);
          if (dist < bestD) {
            bestD = dist;
            best = i;
          }
        });
        if (best !== d.current) {
          d.current = best;
          showPageInfo(d);
        }
        drawVRuler();
      });
    },
    { passive: true },
  );
  const resized = () => {
    if (W.active) return;
    const d = cur();
    if (d?.fitMode) apply();
    else drawRuler();
  };
  window.addEventListener('resize', resized);
  if (el.stage && typeof ResizeObserver === 'function') new ResizeObserver(resized).observe(el.stage);
}
