// Header and footer editing as the page shows it: which band of a page a
// point lies in, entering the header or footer from a page or the ribbon
// and leaving it, and the editing mode's banner, stage outline and the
// masks that dim the inactive part of every page. The engine keeps the
// current region and confines every edit to it.
import { view } from '../core/bridge.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { afterEdit, scrollCaretW } from './overlays.js';

const NAMES = { 1: 'Üstbilgi', 2: 'Altbilgi' };
const LOWER = { 1: 'üstbilgi', 2: 'altbilgi' };
const EDITING = ' düzenleniyor — Esc ile çık';

const ex = () => W.ex;
const region = () => (W.active && W.ex ? W.ex.nr_region() : 0);

// 1 header, 2 footer, 0 body: the band of client y on page element `wrap`.
export function regionAtY(wrap, clientY) {
  const y = (clientY - wrap.getBoundingClientRect().top) / view.st.scale;
  if (y < ex().nr_body_top_pt()) return 1;
  if (y > ex().nr_body_bottom_pt()) return 2;
  return 0;
}

function syncBanner() {
  const r = region();
  document.body.classList.toggle('hf-editing', r !== 0);
  const banner = document.getElementById('hf-banner');
  if (banner) {
    if (r === 0) {
      banner.style.display = 'none';
    } else {
      const which = banner.querySelector('.hf-which');
      if (which) which.textContent = NAMES[r] ?? '';
      banner.style.display = 'flex';
    }
  }
  // The hint does not outlive the mode; other messages stay.
  if (r === 0 && document.getElementById('st-msg')?.textContent.endsWith(EDITING)) setStatus('');
}

// Placed over the current page elements; called after every edit cycle and
// every rebuild of the pages, so zoom steps and view modes keep them
// aligned. The banner follows too, so an undo that changes the region
// shows it.
// Whether any page carries a mask: editing the body, as nearly always, then
// costs no visit to every page of a long document after each key.
let masked = false;

export function updateHfMask() {
  if (!W.active || !W.ex || !view) return;
  const r = region();
  if (r === 0 && !masked) {
    syncBanner();
    return;
  }
  masked = r !== 0;
  const { st } = view;
  const k = st.scale;
  const top = ex().nr_body_top_pt() * k;
  const bottom = ex().nr_body_bottom_pt() * k;
  const pageH = ex().nr_page_h_pt() * k;
  for (const pg of st.pages) {
    if (!pg) continue;
    let mask = pg.wrap.querySelector(':scope > .hf-mask');
    if (r === 0) {
      mask?.remove();
      continue;
    }
    if (!mask) {
      mask = document.createElement('div');
      mask.className = 'hf-mask';
      pg.wrap.append(mask);
    }
    const header = r === 1;
    Object.assign(mask.style, {
      position: 'absolute',
      left: '0px',
      width: '100%',
      top: `${header ? top : 0}px`,
      height: `${Math.max(0, header ? pageH - top : bottom)}px`,
      borderTop: header ? '2px dashed var(--accent)' : 'none',
      borderBottom: header ? 'none' : '2px dashed var(--accent)',
      boxSizing: 'border-box',
    });
  }
  syncBanner();
}

// Every strip is drawn anew: the pages look different per region.
export function refreshRegion() {
  ex().nr_invalidate();
  afterEdit();
  syncBanner();
  updateHfMask();
  scrollCaretW();
}

const offsetAt = (wrap, cx, cy) => {
  const off = wrap && W.ptOff ? W.ptOff(wrap, cx, cy) : -1;
  return off < 0 ? -1 : off;
};

// Enters the header (1) or footer (2) with the caret at the pointed place.
export function enterHf(r, wrap, cx, cy) {
  const now = ex().nr_enter_region(r, offsetAt(wrap, cx, cy));
  if (now === 0) {
    setStatus(`Bu belgede ${LOWER[r]} bölgesi yok.`);
    return false;
  }
  refreshRegion();
  setStatus(`${NAMES[r]}${EDITING}`);
  return true;
}

// Back to the body: at the pointed place, or (Escape) where the engine
// puts the caret.
export function exitHf(wrap, cx, cy) {
  ex().nr_exit_region(offsetAt(wrap, cx, cy));
  refreshRegion();
}

// From the ribbon: the caret at the region's start.
function enterRegion(r) {
  if (!W.active) return false;
  if (ex().nr_enter_region(r, -1) === 0) {
    setStatus(`${NAMES[r]} eklenemedi`);
    return false;
  }
  refreshRegion();
  setStatus(`${NAMES[r]}${EDITING}`);
  return true;
}

export function installRegions() {
  Object.assign(W, { regionAtY, enterHf, exitHf, enterRegion, updateHfMask, refreshRegion });
}
