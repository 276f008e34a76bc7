// The engine path's page view: the view state, page geometry, the page
// elements with their canvases, and the pulled strip rendering (pages in
// view at once, the rest on idle time, a scroll safety net), the relayout
// after a resize, the grid overlay and the status-bar view fields.
import { stripImage, stripList } from '../core/bytes.js';
import { readOut, readText, useOut } from '../core/memory.js';
import {
  gridVars,
  marginsText,
  modeDisplayWidth,
  mostVisible,
  pagePixelSize,
  paperText,
  rectInView,
  renderPx,
} from '../core/geometry.js';
import { trc } from '../core/host.js';
import { el, flags, W } from '../core/state.js';

// Retries of a page whose strips failed, through the idle queue.
const kMaxStripRetries = 3;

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
  };
  const stripH = ex.nr_strip_h_px() || 64;
  const dpr = window.devicePixelRatio || 1;
  let pageWpt = 0;
  let pageHpt = 0;
  let A4_96 = 0;
  let bitmap = { width: 0, height: 0 };
  let stageAtDims = [0, 0];
  let bgQueue = [];
  let bgId = null;
  let netTimer = null;
  let relayoutFrame = null;

  function refreshPageDims() {
    pageWpt = ex.nr_page_w_pt();
    pageHpt = ex.nr_page_h_pt();
    A4_96 = (pageWpt * 96) / 72;
  }

  function dims() {
    const sw = stage.clientWidth;
    const sh = stage.clientHeight;
    st.displayW = modeDisplayWidth(st.mode, {
      stageW: sw,
      stageH: sh,
      pageWpt,
      pageHpt,
      zoom: st.zoom,
    });
    st.scale = st.displayW / pageWpt;
    st.px = renderPx(st.displayW, dpr, pageWpt);
    ex.nr_set_scale(st.px);
    // The bitmap is exactly what the engine's strips cover at this scale.
    bitmap = pagePixelSize(pageWpt, pageHpt, st.px);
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

  function makePage(i, cssH) {
    const wrap = document.createElement('div');
    wrap.className = 'page';
    wrap.dataset.i = String(i);
    Object.assign(wrap.style, {
      width: `${st.displayW}px`,
      height: `${cssH}px`,
      position: 'relative',
      background: '#fff',
    });
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    Object.assign(canvas.style, { width: '100%', height: '100%', display: 'block' });
    wrap.append(canvas);
    pagesEl.append(wrap);
    st.pages[i] = { wrap, ctx: canvas.getContext('2d'), retry: null, retries: 0 };
  }

  function build() {
    st.nPages = Math.max(0, ex.nr_n_pages());
    st.current = Math.min(Math.max(0, st.current), Math.max(0, st.nPages - 1));
    pagesEl.replaceChildren();
    st.pages = [];
    layoutContainer();
    const list = st.mode === 'single' ? [st.current] : [...Array(st.nPages).keys()];
    const cssH = Math.round(pageHpt * st.scale);
    for (const i of list) {
      if (i < st.nPages) makePage(i, cssH);
    }
    ex.nr_invalidate();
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
    const cssH = Math.round(pageHpt * st.scale);
    for (let i = st.pages.length - 1; i >= n; i--) {
      st.pages[i]?.wrap.remove();
    }
    st.pages.length = Math.min(st.pages.length, n);
    for (let i = st.nPages; i < n; i++) makePage(i, cssH);
    st.nPages = n;
    st.current = Math.min(Math.max(0, st.current), Math.max(0, n - 1));
    applyGridW();
    W.updateHfMask?.();
  }

  function applyGridW() {
    const ml = ex.nr_margin_left_pt();
    const mt = ex.nr_margin_top_pt();
    const mr = ex.nr_margin_right_pt();
    const mb = ex.nr_margin_bottom_pt();
    for (const pg of st.pages) {
      if (!pg) continue;
      pg.wrap.classList.toggle('gridded', flags.gridOn);
      setGridVars(pg.wrap, st.scale, ml, mt, mr, mb);
    }
  }

  // Draws the strips of page i that the engine reports dirty. The engine
  // reports a strip once: every strip of the list is drawn in this turn,
  // and one that fails is kept for the next pass instead of being lost.
  function renderPage(i) {
    const pg = st.pages[i];
    if (!pg) return;
    let strips;
    try {
      strips = stripList(readOut(ex.nr_dirty_strips(i)));
    } catch (e) {
      trc(`kirli şerit listesi alınamadı (sayfa ${i + 1}): ${e?.message ?? e}`);
      strips = [];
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

  function renderAll() {
    bgQueue = [];
    for (let i = 0; i < st.nPages; i++) {
      if (pageInView(i)) renderPage(i);
      else bgQueue.push(i);
    }
    scheduleBg();
  }

  function visiblePageW() {
    if (st.mode === 'single') return st.current;
    const rects = [];
    st.pages.forEach((pg, i) => pg && rects.push([i, pg.wrap.getBoundingClientRect()]));
    return mostVisible(rects, stage.getBoundingClientRect(), st.current);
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
    build();
    stage.scrollLeft = scrollLeft;
    stage.scrollTop = scrollTop;
    renderAll();
    W.refreshOverlays?.();
    syncViewW();
  }

  function onScroll() {
    if (flags.rulerOn) W.realignRuler?.();
    if (netTimer !== null) return;
    netTimer = setTimeout(() => {
      netTimer = null;
      for (let i = 0; i < st.nPages; i++) if (pageInView(i)) renderPage(i);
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

  return {
    st,
    stripH,
    bitmap: () => bitmap,
    pageDims: () => ({ pageWpt, pageHpt, A4_96 }),
    refreshPageDims,
    dims,
    build,
    syncPageCount,
    layoutContainer,
    applyGridW,
    renderPage,
    pageInView,
    renderAll,
    visiblePageW,
    syncViewW,
    relayoutView,
  };
}
