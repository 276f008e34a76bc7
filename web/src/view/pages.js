// The engine path's page view: the view state, page geometry, the page
// elements with their canvases, and the pulled strip rendering (pages in
// view at once, the pages near them on idle time, a scroll safety net), the
// relayout after a resize, the grid overlay and the status-bar view fields.
//
// Every page has its element, of its size, from the start; only the pages
// near the view have a canvas. A canvas holds a bitmap of the whole page
// (several megabytes), so a long document with a canvas on every page ends
// a laptop's memory: a page that leaves the view's neighbourhood gives its
// canvas up and is drawn afresh when it comes near again. Nothing here that
// runs after an edit or a scroll visits every page.
import { stripImage, stripList } from '../core/bytes.js';
import { readOut, readText, useOut } from '../core/memory.js';
import {
  bandRange,
  bitmapPlan,
  gridVars,
  marginsText,
  modeDisplayWidth,
  mostVisible,
  nearestIndex,
  pageFit,
  paperText,
  rectInView,
  stripCount,
} from '../core/geometry.js';
import { trc } from '../core/host.js';
import { el, flags, W } from '../core/state.js';

// Retries of a page whose strips failed, through the idle queue.
const kMaxStripRetries = 3;
// The pixels that all page bitmaps together may take (4 bytes each): about
// 200 MB, a dozen A4 pages at a device pixel ratio of 2. The pages in view
// have theirs whatever this says.
export const BITMAP_BUDGET_PX = 48 << 20;

export function setGridVars(elem, scale, ml, mt, mr, mb) {
  const vars = gridVars(scale, ml, mt, mr, mb, parseFloat(elem.style.width));
  for (const [k, v] of Object.entries(vars)) elem.style.setProperty(k, v);
}

export function createPageView() {
  const ex = W.ex;
  const stage = el.stage;
  const pagesEl = el.pagesEl;
  const st = {
    displayW: 0,
    scale: 1,
    px: 1,
    nPages: 0,
    pages: [],
    mode: 'actual',
    zoom: 1.0,
    current: 0,
    // Counts the builds: a layer that keeps something on every page element
    // knows from it when the elements are new.
    gen: 0,
  };
  const stripH = ex.nr_strip_h_px() || 64;
  const dpr = window.devicePixelRatio || 1;
  let pageWpt = 0;
  let pageHpt = 0;
  let A4_96 = 0;
  let bitmap = { width: 0, height: 0 };
  let cssH = 0;
  let stageAtDims = [0, 0];
  let bgQueue = [];
  let bgId = null;
  let netTimer = null;
  let relayoutFrame = null;
  // The pages that have a canvas.
  const live = new Set();

  function refreshPageDims() {
    pageWpt = ex.nr_page_w_pt();
    pageHpt = ex.nr_page_h_pt();
    A4_96 = (pageWpt * 96) / 72;
  }

  function dims() {
    const sw = stage.clientWidth;
    const sh = stage.clientHeight;
    const modeW = modeDisplayWidth(st.mode, {
      stageW: sw,
      stageH: sh,
      pageWpt,
      pageHpt,
      zoom: st.zoom,
    });
    // The element is the bitmap's size in device pixels: see pageFit.
    const fit = pageFit(modeW, dpr, pageWpt, pageHpt);
    st.displayW = fit.cssW;
    st.scale = st.displayW / pageWpt;
    st.px = fit.px;
    ex.nr_set_scale(st.px);
    bitmap = fit.bitmap;
    cssH = fit.cssH;
    stageAtDims = [sw, sh];
  }

  function layoutContainer() {
    const s = pagesEl.style;
    if (st.mode === 'multi') {
      s.flexFlow = 'row wrap';
      s.justifyContent = 'center';
    } else {
      s.flexFlow = 'column nowrap';
      s.justifyContent = 'flex-start';
    }
    if (st.mode === 'zoom') {
      const v = Math.round(stage.clientHeight / 2);
      const h = Math.round(stage.clientWidth / 2);
      s.padding = `${v}px ${h}px`;
      s.width = 'max-content';
      s.minWidth = '100%';
      s.minHeight = '100%';
    } else {
      for (const p of ['padding', 'width', 'min-width', 'min-height']) s.removeProperty(p);
    }
  }

  function makePage(i) {
    const wrap = document.createElement('div');
    wrap.className = 'page';
    wrap.dataset.i = String(i);
    Object.assign(wrap.style, {
      width: `${st.displayW}px`,
      height: `${cssH}px`,
      position: 'relative',
      background: '#fff',
      // What changes inside a page (the marks of every key) lays out that
      // page alone, never the column of all of them.
      contain: 'layout size style',
    });
    pagesEl.append(wrap);
    st.pages[i] = { wrap, ctx: null, canvas: null, fresh: false, retry: null, retries: 0 };
  }

  // A canvas of the page's bitmap size as the page element's first child,
  // transparent until its strips are drawn (the page shows white).
  function attach(i) {
    const pg = st.pages[i];
    if (!pg || pg.ctx) return;
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    Object.assign(canvas.style, { width: '100%', height: '100%', display: 'block' });
    pg.wrap.prepend(canvas);
    pg.canvas = canvas;
    pg.ctx = canvas.getContext('2d');
    // The engine's records say which strips this page showed on a canvas
    // that may be gone: the new one takes every strip.
    pg.fresh = true;
    live.add(i);
  }

  function release(i) {
    const pg = st.pages[i];
    live.delete(i);
    if (!pg?.canvas) return;
    // A bitmap of no size is given back now, not at the next collection.
    pg.canvas.width = 0;
    pg.canvas.height = 0;
    pg.canvas.remove();
    Object.assign(pg, { canvas: null, ctx: null, fresh: false, retry: null, retries: 0 });
  }

  // What the page elements were built for; empty once a zoom preview has
  // resized them.
  let builtWith = '';
  const geometryKey = () =>
    `${st.mode}|${st.mode === 'single' ? st.current : ''}|${st.px}|${st.displayW}|${cssH}|${bitmap.width}x${bitmap.height}`;

  function build() {
    st.nPages = Math.max(0, ex.nr_n_pages());
    st.current = Math.min(Math.max(0, st.current), Math.max(0, st.nPages - 1));
    for (const i of [...live]) release(i);
    pagesEl.replaceChildren();
    st.pages = [];
    st.gen++;
    layoutContainer();
    if (st.mode === 'single') {
      if (st.current < st.nPages) makePage(st.current);
    } else {
      for (let i = 0; i < st.nPages; i++) makePage(i);
    }
    ex.nr_invalidate();
    builtWith = geometryKey();
    applyGridW();
    W.updateHfMask?.();
  }

  // After an edit changed the page count: page elements are added or
  // dropped at the end only; the others keep their bitmaps, which still
  // match the engine's strip records, so only strips that changed are
  // drawn again. In "single" the one shown page is rebuilt.
  function syncPageCount() {
    if (st.mode === 'single') {
      build();
      return;
    }
    const n = Math.max(0, ex.nr_n_pages());
    for (let i = st.pages.length - 1; i >= n; i--) {
      release(i);
      st.pages[i]?.wrap.remove();
    }
    st.pages.length = Math.min(st.pages.length, n);
    const from = st.nPages;
    for (let i = from; i < n; i++) makePage(i);
    st.nPages = n;
    st.current = Math.min(Math.max(0, st.current), Math.max(0, n - 1));
    applyGridW(from);
    W.updateHfMask?.();
  }

  // An open lays out the pages of the first screen only; once they are
  // shown, the engine lays out the rest and the list grows to the whole
  // count the way an edit grows it: the pages there keep their elements and
  // bitmaps (they are the same pages), the new ones come at their size.
  function layoutRest() {
    W.restPending = false;
    const t = performance.now();
    const n = ex.nr_layout_rest();
    if (n !== st.nPages) {
      syncPageCount();
      renderAll();
      syncViewW();
      W.refreshOverlays?.();
    }
    const mb = (ex.memory.buffer.byteLength / 1048576).toFixed(1);
    trc(`belge: kalan düzen ${Math.round(performance.now() - t)} ms, ${n} sayfa, motor belleği ${mb} MB`);
  }

  // An edit of a long document lays out the pages about it alone, and the
  // pages further on keep their old images until the rest is laid out, after
  // the frame that shows the edit (a key before then has it laid out first).
  // Their strips are then drawn as after any edit.
  let editRest = null;
  function scheduleEditRest() {
    if (editRest !== null || ex.nr_layout_pending() !== 1) return;
    const run = () => {
      editRest = null;
      if (ex.nr_layout_pending() !== 1) return;
      if (ex.nr_layout_rest() !== st.nPages) syncPageCount();
      renderAll();
      syncViewW();
      W.refreshOverlays?.();
    };
    editRest = true;
    if (document.visibilityState === 'hidden') setTimeout(run, 0);
    else requestAnimationFrame(() => setTimeout(run, 0));
  }

  // From page `from` on: the pages before it have theirs already.
  function applyGridW(from = 0) {
    const ml = ex.nr_margin_left_pt();
    const mt = ex.nr_margin_top_pt();
    const mr = ex.nr_margin_right_pt();
    const mb = ex.nr_margin_bottom_pt();
    for (let i = from; i < st.pages.length; i++) {
      const pg = st.pages[i];
      if (!pg) continue;
      pg.wrap.classList.toggle('gridded', flags.gridOn);
      setGridVars(pg.wrap, st.scale, ml, mt, mr, mb);
    }
  }

  // Draws the strips of page i that the engine reports dirty; a page whose
  // canvas is new takes all of them. The engine reports a strip once: every
  // strip of the list is drawn in this turn, and one that fails is kept for
  // the next pass instead of being lost. A page without a canvas is drawn
  // when it gets one.
  function renderPage(i) {
    const pg = st.pages[i];
    if (!pg?.ctx) return;
    let strips;
    try {
      strips = stripList(readOut(ex.nr_dirty_strips(i)));
    } catch (e) {
      trc(`kirli şerit listesi alınamadı (sayfa ${i + 1}): ${e?.message ?? e}`);
      strips = [];
    }
    if (pg.fresh) {
      pg.fresh = false;
      strips = [...Array(stripCount(bitmap.height, stripH)).keys()];
    }
    if (pg.retry) {
      strips = [...new Set([...pg.retry, ...strips])].sort((a, b) => a - b);
      pg.retry = null;
    }
    let failed = null;
    let error = null;
    for (const s of strips) {
      try {
        // putImageData copies straight from engine memory.
        useOut(ex.nr_render_strip(i, s), (bytes) => {
          const img = stripImage(bytes);
          if (img) pg.ctx.putImageData(new ImageData(img.rgba, img.w, img.h), 0, s * stripH); // none: beyond the page
        });
      } catch (e) {
        (failed ??= []).push(s);
        error = e;
      }
    }
    if (!failed) {
      pg.retries = 0;
      return;
    }
    pg.retry = failed;
    trc(`şerit çizilemedi: sayfa ${i + 1}, şerit ${failed.join(',')}: ${error?.message ?? error}`);
    if (++pg.retries <= kMaxStripRetries) {
      bgQueue.push(i);
      scheduleBg();
    }
  }

  function pageInView(i) {
    const pg = st.pages[i];
    if (!pg) return false;
    return rectInView(pg.wrap.getBoundingClientRect(), stage.getBoundingClientRect());
  }

  // Page i's viewport rectangle (a built page of a column or of rows).
  const rectAt = (i) => st.pages[i].wrap.getBoundingClientRect();

  // The ranges of built pages around the stage: in view (one page height of
  // margin, as pageInView), near (a stage or a page more, whichever is
  // taller: drawn on idle time, so that scrolling shows drawn pages), and
  // kept (as much again: a page between near and kept keeps its bitmap, so
  // scrolling to and fro draws nothing again).
  function ranges() {
    const none = [0, -1];
    if (st.mode === 'single') {
      const one = st.pages[st.current] ? [st.current, st.current] : none;
      return { inView: one, near: one, keep: one };
    }
    const n = st.pages.length;
    if (!n) return { inView: none, near: none, keep: none };
    const sr = stage.getBoundingClientRect();
    const ph = rectAt(0).height;
    const m = Math.max(ph, sr.height);
    const band = (d) => bandRange(n, rectAt, sr.top - d, sr.bottom + d);
    return { inView: band(ph), near: band(ph + m), keep: band(ph + 2 * m) };
  }

  // Gives canvases to the pages near the view and takes them from the far
  // ones; the ranges, for the drawing that follows, and whether the pages
  // with a canvas changed.
  function placeBitmaps() {
    const r = ranges();
    const plan = bitmapPlan(live, r.inView, r.near, r.keep, bitmap.width * bitmap.height, BITMAP_BUDGET_PX);
    for (const i of plan.release) release(i);
    for (const i of plan.attach) attach(i);
    return { ...r, changed: plan.release.length + plan.attach.length > 0 };
  }

  function scheduleBg() {
    if (!bgQueue.length || bgId !== null) return;
    bgId =
      typeof requestIdleCallback === 'function'
        ? requestIdleCallback(pumpBg)
        : setTimeout(() => pumpBg(null), 50);
  }

  function pumpBg(deadline) {
    bgId = null;
    while (bgQueue.length && (!deadline || deadline.timeRemaining() > 8)) {
      renderPage(bgQueue.shift());
    }
    scheduleBg();
  }

  // The pages in view now; the other pages with a canvas near the view on
  // idle time, nearest first. Pages farther away have no canvas to draw on:
  // their strips stay dirty in the engine until they come near.
  // After an edit (`shownOnly`) the pages in the margin of the view wait for
  // idle time too, first in line: the frame after a key draws what it shows.
  // Answers whether the pages with a canvas changed.
  function renderAll(shownOnly = false) {
    const { inView, near, changed } = placeBitmaps();
    const now =
      shownOnly && st.mode !== 'single' && st.pages.length
        ? (() => {
            const sr = stage.getBoundingClientRect();
            const [a, b] = bandRange(st.pages.length, rectAt, sr.top, sr.bottom);
            return [Math.max(a, inView[0]), Math.min(b, inView[1])];
          })()
        : inView;
    for (let i = now[0]; i <= now[1]; i++) renderPage(i);
    const dist = (i) => (i < inView[0] ? inView[0] - i : i > inView[1] ? i - inView[1] : 0);
    const rest = [];
    for (let i = near[0]; i <= near[1]; i++) if (i < now[0] || i > now[1]) rest.push(i);
    bgQueue = rest.sort((a, b) => dist(a) - dist(b) || a - b);
    scheduleBg();
    return changed;
  }

  function visiblePageW() {
    if (st.mode === 'single') return st.current;
    const n = st.pages.length;
    if (!n) return st.current;
    const sr = stage.getBoundingClientRect();
    const [a, b] = bandRange(n, rectAt, sr.top, sr.bottom);
    const rects = [];
    for (let i = a; i <= b; i++) rects.push([i, rectAt(i)]);
    return mostVisible(rects, sr, st.current);
  }

  // The built page nearest to viewport y with its rectangle, or null.
  function nearestPage(y) {
    if (st.mode === 'single') {
      const pg = st.pages[st.current];
      return pg ? { i: st.current, r: pg.wrap.getBoundingClientRect() } : null;
    }
    const i = nearestIndex(st.pages.length, rectAt, y);
    return i < 0 ? null : { i, r: rectAt(i) };
  }

  function syncViewW() {
    const page = Math.min(st.current + 1, st.nPages);
    if (el.stPage) el.stPage.textContent = `Sayfa ${page} / ${st.nPages}`;
    if (el.pageInfoEl) el.pageInfoEl.textContent = `${page} / ${st.nPages}`;
    if (el.prevBtn) el.prevBtn.disabled = !(st.mode === 'single' && st.current > 0);
    if (el.nextBtn) el.nextBtn.disabled = !(st.mode === 'single' && st.current < st.nPages - 1);
    if (el.stZoom) el.stZoom.textContent = `%${Math.round((st.displayW / A4_96) * 100)}`;
    for (const [id, mode] of [
      ['view-single', 'single'],
      ['view-fit', 'fit'],
      ['view-multi', 'multi'],
      ['view-actual', 'actual'],
    ]) {
      document.getElementById(id)?.classList.toggle('active', st.mode === mode);
    }
    try {
      const raw = readText(ex.nr_page_format());
      if (raw !== W._pfSig) {
        W._pfSig = raw;
        const f = JSON.parse(raw);
        if (el.stSize) el.stSize.textContent = paperText(f.media, f.orient);
        if (el.stMargins) el.stMargins.textContent = marginsText(f.left, f.top, f.right, f.bottom);
      }
    } catch {
      // the fields keep what they showed
    }
  }

  function relayoutView() {
    W._rsig = null;
    const { scrollLeft, scrollTop } = stage;
    dims();
    // A resize that leaves the pages as they are (the stage a scroll bar
    // wider, the window shown after its layout while hidden) keeps the
    // elements and their bitmaps.
    const same = builtWith === geometryKey() && (st.mode === 'single' || st.pages.length === ex.nr_n_pages());
    if (same) layoutContainer();
    else build();
    stage.scrollLeft = scrollLeft;
    stage.scrollTop = scrollTop;
    renderAll();
    W.refreshOverlays?.();
    syncViewW();
  }

  // Within 60 ms of a scroll: the pages that came into view are drawn, the
  // ones that came near get canvases and wait for idle time, the far ones
  // give theirs up; the overlays follow the pages that came near (the table
  // strips are drawn only there).
  function onScroll() {
    if (flags.rulerOn) W.realignRuler?.();
    if (netTimer !== null) return;
    netTimer = setTimeout(() => {
      netTimer = null;
      if (renderAll()) W.refreshOverlays?.();
      const vp = visiblePageW();
      if (vp !== st.current) {
        st.current = vp;
        syncViewW();
      }
      if (flags.rulerOn) W.drawVRuler?.();
    }, 60);
  }

  // A resize that leaves the stage as it was (the observer's first report,
  // a move of the window) changes nothing and rebuilds nothing.
  function scheduleWasmRelayout() {
    if (!W.active || W._zooming || relayoutFrame !== null) return;
    relayoutFrame = requestAnimationFrame(() => {
      relayoutFrame = null;
      if (stage.clientWidth === stageAtDims[0] && stage.clientHeight === stageAtDims[1]) return;
      W.relayoutView?.();
    });
  }

  // The vertical ruler follows the scroll at most once per frame.
  let followFrame = null;
  function onScrollFollow() {
    if (followFrame !== null || !W.active) return;
    followFrame = requestAnimationFrame(() => {
      followFrame = null;
      W.followScroll?.();
    });
  }

  stage.addEventListener('scroll', onScroll, { passive: true });
  stage.addEventListener('scroll', onScrollFollow, { passive: true });
  window.addEventListener('resize', scheduleWasmRelayout);
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(scheduleWasmRelayout).observe(stage);
  }

  W.applyGrid = applyGridW;
  W.relayoutView = relayoutView;
  W.goTo = (i) => {
    st.current = Math.min(Math.max(0, i | 0), Math.max(0, st.nPages - 1));
    if (st.mode === 'single') {
      build();
      renderAll();
    } else {
      st.pages[st.current]?.wrap.scrollIntoView({ block: 'start' });
    }
    syncViewW();
  };
  W.pageCount = () => st.nPages;
  W.layoutRest = layoutRest;

  return {
    st,
    stripH,
    bitmap: () => bitmap,
    // The pages that hold a canvas now, in order, and the pages waiting for
    // idle time.
    bitmapPages: () => [...live].sort((a, b) => a - b),
    idleQueue: () => [...bgQueue],
    pageDims: () => ({ pageWpt, pageHpt, A4_96 }),
    refreshPageDims,
    dims,
    build,
    syncPageCount,
    layoutRest,
    scheduleEditRest,
    layoutContainer,
    applyGridW,
    renderPage,
    pageInView,
    renderAll,
    visiblePageW,
    nearestPage,
    syncViewW,
    relayoutView,
    // The zoom preview resized the page elements: the next relayout builds.
    resized: () => (builtWith = ''),
  };
}
