// How large the pages are shown and which part is in view: the view modes,
// the zoom ladder with its anchored preview and one settle, going to a
// page, paging with the wheel in "single". The top-level functions serve
// both paths: the engine's members while it runs, else the native record.
import { a4At96, dispWidth } from '../core/geometry.js';
import { invoke, trc } from '../core/host.js';
import { apply, goToPage } from './native.js';
import { nearestLevel, steppedLevel } from '../core/editrules.js';
import { cur, el, W, ZOOM_LEVELS } from '../core/state.js';

export const ZOOM_SETTLE_MS = 300;

// The zoom log the automation script asks for (W._zdbg names its file): two
// lines of numbers a step, the whole log written anew after each step. The
// writes go one after the other, so an older, shorter log never lands last.
const zoomLog = { path: '', lines: [], tail: Promise.resolve() };
const utf8 = new TextEncoder();

function logZoomStep(...lines) {
  if (zoomLog.path !== W._zdbg) {
    zoomLog.path = W._zdbg;
    zoomLog.lines = [];
  }
  zoomLog.lines.push(...lines);
  const path = zoomLog.path;
  const bytes = Array.from(utf8.encode(zoomLog.lines.join('\n') + '\n'));
  zoomLog.tail = zoomLog.tail.then(() => invoke('write_file_bytes', { path, bytes }).catch(() => {}));
}

// The engine path's members over the mounted view.
let viewRef = null;

export function installZoom(view) {
  viewRef = view;
  const { st } = view;
  const stage = el.stage;
  let pending = 0;
  let frame = null;
  let settle = null;

  W.setView = (mode) => {
    const anchor = stage.getBoundingClientRect().top;
    const np = view.nearestPage(anchor);
    const fy = np ? (anchor - np.r.top) / Math.max(1, np.r.height) : 0;
    if (mode === 'single') st.current = view.visiblePageW();
    st.mode = mode;
    if (mode === 'actual') st.zoom = 1.0;
    W.relayoutView();
    const pg = np ? st.pages[np.i] : null;
    if (pg) {
      const r = pg.wrap.getBoundingClientRect();
      stage.scrollTop += r.top + fy * r.height - anchor;
    }
    trc(
      `setView: mod=${mode} çapa sayfa=${np ? np.i + 1 : '-'} fy=${fy.toFixed(3)} ` +
        `görünen=${view.visiblePageW() + 1} kaydırma=${Math.round(stage.scrollTop)}`,
    );
  };

  function zoomFrame() {
    frame = null;
    const steps = pending;
    pending = 0;
    const { A4_96, pageHpt, pageWpt } = view.pageDims();
    const base = st.mode === 'zoom' ? st.zoom : st.displayW / A4_96;
    const z = steppedLevel(base, steps);
    const sr = stage.getBoundingClientRect();
    const a = W._zoomAnchor;
    W._zoomAnchor = null;
    const ax = a && a.x >= sr.left && a.x <= sr.right ? a.x : sr.left + stage.clientWidth / 2;
    const ay = a && a.y >= sr.top && a.y <= sr.bottom ? a.y : sr.top + stage.clientHeight / 2;
    const np = view.nearestPage(ay);
    const fx = np ? (ax - np.r.left) / Math.max(1, np.r.width) : 0;
    const fy = np ? (ay - np.r.top) / Math.max(1, np.r.height) : 0;
    st.mode = 'zoom';
    st.zoom = z;
    st.displayW = A4_96 * z;
    st.scale = st.displayW / pageWpt;
    view.layoutContainer();
    view.resized();
    const h = Math.round(pageHpt * st.scale);
    for (const pg of st.pages) {
      if (!pg) continue;
      pg.wrap.style.width = `${st.displayW}px`;
      pg.wrap.style.height = `${h}px`;
    }
    W._zooming = true;
    W.refreshOverlays?.();
    view.syncViewW();
    view.applyGridW();
    clearTimeout(settle);
    settle = setTimeout(() => {
      settle = null;
      W._zooming = false;
      W.relayoutView();
      W.zoomSettles = (W.zoomSettles ?? 0) + 1;
    }, ZOOM_SETTLE_MS);
    W.zoomPreviews = (W.zoomPreviews ?? 0) + 1;
    const pg = np ? st.pages[np.i] : null;
    if (pg) {
      const r = pg.wrap.getBoundingClientRect();
      stage.scrollLeft += r.left + fx * r.width - ax;
      stage.scrollTop += r.top + fy * r.height - ay;
    }
    if (W._zdbg) {
      logZoomStep(
        `${steps} ${z} ${st.displayW.toFixed(1)} ${fx.toFixed(3)} ${fy.toFixed(3)}`,
        `${Math.round(stage.scrollLeft)} ${Math.round(stage.scrollTop)}`,
      );
    }
  }

  W.zoomStep = (dir) => {
    pending += dir;
    if (frame !== null) return;
    frame = requestAnimationFrame(zoomFrame);
  };

  W.wheel = (dy) => {
    if (st.mode !== 'single') return false;
    W.goTo(st.current + (dy > 0 ? 1 : -1));
    return true;
  };

  let vrFrame = null;
  W.followScroll = () => {
    if (vrFrame !== null) return;
    W._vrPending = true;
    vrFrame = requestAnimationFrame(() => {
      vrFrame = null;
      W._vrPending = false;
      W.drawVRuler?.();
    });
  };
  stage.addEventListener('scroll', () => W.followScroll(), { passive: true });

  // Going to a page: in "single" the page is rebuilt; the overlays follow.
  const goToBase = W.goTo;
  W.goTo = (i) => {
    goToBase(i);
    if (st.mode === 'single') W.refreshOverlays?.();
  };
}

// Native path: the index of the level nearest to the shown width.
export function nearestZoomIdx(d) {
  return nearestLevel(dispWidth(d, el.stage) / a4At96(d));
}

const NATIVE_MODES = {
  single: { single: true, fitMode: 'page' },
  fit: { single: false, fitMode: 'width' },
  actual: { single: false, fitMode: null, zoom: 1.0 },
  multi: { single: false, fitMode: 'multi' },
};

export function zoomStep(dir) {
  if (W.active) return W.zoomStep(dir);
  const d = cur();
  if (!d) return;
  const idx = Math.min(ZOOM_LEVELS.length - 1, Math.max(0, nearestZoomIdx(d) + dir));
  Object.assign(d, { single: false, fitMode: null, zoom: ZOOM_LEVELS[idx] });
  apply();
}

export function setViewMode(mode) {
  if (W.active) return W.setView(mode);
  const d = cur();
  if (!d || !NATIVE_MODES[mode]) return;
  Object.assign(d, NATIVE_MODES[mode]);
  if (d.single) d.current = Math.min(Math.max(0, d.current ?? 0), Math.max(0, (d.els?.length ?? 1) - 1));
  apply();
}

export function goTo(i) {
  if (W.active) return W.goTo(i);
  const d = cur();
  if (d) goToPage(d, i);
}

export const setFit = () => setViewMode('fit');
export const setActualSize = () => setViewMode('actual');

// The buttons and the wheel; installed once per page load.
export function installViewControls() {
  const on = (id, fn) => document.getElementById(id)?.addEventListener('click', fn);
  on('view-single', () => setViewMode('single'));
  on('view-actual', () => setViewMode('actual'));
  on('view-fit', () => setViewMode('fit'));
  on('view-multi', () => setViewMode('multi'));
  on('zoomin', () => zoomStep(1));
  on('zoomout', () => zoomStep(-1));
  on('prev', () => goTo((W.active ? viewRef.st.current : (cur()?.current ?? 0)) - 1));
  on('next', () => goTo((W.active ? viewRef.st.current : (cur()?.current ?? 0)) + 1));
  // Ctrl+wheel never zooms the user interface itself.
  window.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey) e.preventDefault();
    },
    { passive: false },
  );
  el.stage?.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey) {
        e.preventDefault();
        W._zoomAnchor = { x: e.clientX, y: e.clientY };
        zoomStep(e.deltaY < 0 ? 1 : -1);
        return;
      }
      if (W.active) {
        if (W.wheel?.(e.deltaY)) e.preventDefault();
        return;
      }
      const d = cur();
      if (d?.single && d.fitMode === 'page') {
        e.preventDefault();
        goTo((d.current ?? 0) + (e.deltaY > 0 ? 1 : -1));
      }
    },
    { passive: false },
  );
}
