// Mouse input on the engine path's pages: placing the caret, drag and
// Shift selection, word and line selection, images (select, resize,
// formula re-edit), table strips and column borders, hyperlinks with Ctrl,
// header and footer switches and the format painter.
import { clampBorder, colSpans, resizedBox } from '../core/editrules.js';
import { pushText } from '../core/memory.js';
import { invoke } from '../core/host.js';
import { readJson, readText } from '../core/memory.js';
import { afterEdit, drag, overlays } from '../view/overlays.js';
import { el, W } from '../core/state.js';
import { hidePasteBadge, setPainter } from './standins.js';

export function installMouse(view) {
  const { st } = view;
  const ex = W.ex;
  const pagesEl = el.pagesEl;
  let wdrag = false;
  let wdragRaf = 0;
  let wmx = 0;
  let wmy = 0;
  let wmTarget = null;
  let colDrag = null;

  // Page coordinates in points of a client point on page element `wrap`.
  const toPt = (wrap, cx, cy) => {
    const r = wrap.getBoundingClientRect();
    return { x: (cx - r.left) / st.scale, y: (cy - r.top) / st.scale };
  };
  const pageIndex = (wrap) => Number(wrap.dataset.i);
  const ptOff = (wrap, cx, cy) => {
    const p = toPt(wrap, cx, cy);
    return ex.nr_hit_test(pageIndex(wrap), p.x, p.y);
  };
  W.ptOff = ptOff;

  pagesEl.addEventListener('mousedown', (e) => {
    if (!W.active) return;
    const t = e.target;
    const consume = () => e.preventDefault();
    if (W._pasteOpt && !t.closest('.paste-badge, .paste-menu')) hidePasteBadge();
    pagesEl.focus({ preventScroll: true });
    if (t.closest('.imgpanel')) return;
    if (t.classList.contains('imghandle')) {
      const off = Number(t.dataset.off);
      const box = readJson(ex.nr_image_box(off), null);
      const wrap = t.closest('.page');
      const sb = wrap?.querySelector('.imgsel');
      if (box && typeof box === 'object' && sb) {
        drag.imgDrag = { off, handle: t.dataset.handle, box, sx: e.clientX, sy: e.clientY, sb, wrap };
        return consume();
      }
    }
    if (t.classList.contains('tblcolsel')) {
      ex.nr_select_column_at(Number(t.dataset.ts), Number(t.dataset.ci));
      overlays();
      return consume();
    }
    if (t.classList.contains('tblrowsel')) {
      ex.nr_select_row_at(Number(t.dataset.ts), Number(t.dataset.ri));
      overlays();
      return consume();
    }
    if (t.classList.contains('tblcolh') && t._guide) {
      const g = t._guide;
      const bi = Number(t.dataset.bi);
      const wrap = t.closest('.page');
      const line = document.createElement('div');
      line.className = 'tblcolguide';
      Object.assign(line.style, {
        position: 'absolute',
        top: `${g.yTop * st.scale}px`,
        height: `${(g.yBot - g.yTop) * st.scale}px`,
        width: '0',
        borderLeft: '1.5px dashed var(--accent)',
        zIndex: '31',
        pointerEvents: 'none',
        left: `${g.x[bi] * st.scale}px`,
      });
      wrap.append(line);
      t.style.background = 'var(--accent)';
      colDrag = { bi, g, el: t, sx: e.clientX, line, nx: null };
      return consume();
    }
    const wrap = t.closest('.page');
    if (!wrap) return;
    const p = toPt(wrap, e.clientX, e.clientY);
    const pi = pageIndex(wrap);
    const region = ex.nr_region();
    if (region !== 0 && W.regionAtY) {
      const band = W.regionAtY(wrap, e.clientY);
      if (band !== region) {
        if (band === 0) W.exitHf?.(wrap, e.clientX, e.clientY);
        else W.enterHf?.(band, wrap, e.clientX, e.clientY);
        return consume();
      }
    }
    if (W._painterActive) {
      ex.nr_select_word(pi, p.x, p.y, 0);
      ex.nr_apply_format();
      setPainter(false);
      afterEdit();
      return consume();
    }
    const img = ex.nr_image_at(p.x, p.y, pi);
    if (img >= 0) {
      W._selImage = img;
      ex.nr_set_caret(img);
      overlays();
      return consume();
    }
    W._selImage = -1;
    const off = ex.nr_hit_test(pi, p.x, p.y);
    if (e.ctrlKey || e.metaKey) {
      let url = '';
      try {
        url = readText(ex.nr_url_at(off));
      } catch {
        url = '';
      }
      if (url) {
        invoke('open_external', { url }).catch((err) => console.log('open_external:', err));
        return consume();
      }
    }
    let marker = 0;
    if (e.shiftKey) ex.nr_extend_to(off);
    else marker = ex.nr_click_caret(off);
    wdrag = marker !== 1;
    overlays();
    consume();
  });

  window.addEventListener('mousemove', (e) => {
    if (!W.active) return;
    if (colDrag) {
      const { g, bi } = colDrag;
      const nx = clampBorder(g.x, bi, g.x[bi] + (e.clientX - colDrag.sx) / st.scale);
      colDrag.nx = nx;
      colDrag.el.style.left = `${nx * st.scale - 3}px`;
      colDrag.line.style.left = `${nx * st.scale}px`;
      return;
    }
    const d = drag.imgDrag;
    if (d) {
      const { w, h } = resizedBox(
        d.box,
        d.handle,
        (e.clientX - d.sx) / st.scale,
        (e.clientY - d.sy) / st.scale,
        W._imgLock !== false,
      );
      d.nw = w;
      d.nh = h;
      d.sb.style.width = `${w * st.scale}px`;
      d.sb.style.height = `${h * st.scale}px`;
      for (const hd of d.wrap.querySelectorAll('.imghandle')) {
        hd.style.left = `${(d.box.x + w * Number(hd.dataset.fx)) * st.scale}px`;
        hd.style.top = `${(d.box.y + h * Number(hd.dataset.fy)) * st.scale}px`;
      }
      return;
    }
    if (!wdrag) return;
    wmx = e.clientX;
    wmy = e.clientY;
    wmTarget = e.target;
    if (wdragRaf) return;
    wdragRaf = requestAnimationFrame(() => {
      wdragRaf = 0;
      if (!wdrag) return;
      let wrap = wmTarget?.closest?.('.page') ?? null;
      if (!wrap || !pagesEl.contains(wrap)) wrap = st.pages[ex.nr_caret_page()]?.wrap ?? null;
      if (!wrap) return;
      ex.nr_extend_to(ptOff(wrap, wmx, wmy));
      W.selUpdates = (W.selUpdates ?? 0) + 1;
      overlays();
    });
  });

  window.addEventListener('mouseup', () => {
    if (!W.active) return;
    if (colDrag) {
      const c = colDrag;
      colDrag = null;
      c.line.remove();
      if (c.nx !== null) {
        const spans = colSpans(c.g.x, c.bi, c.nx);
        const [p, n] = pushText(spans);
        try {
          ex.nr_set_col_spans(p, n);
        } finally {
          ex.nr_free(p, n);
        }
        afterEdit();
      }
      return;
    }
    const d = drag.imgDrag;
    if (d) {
      drag.imgDrag = null;
      if (d.nw !== undefined) W.cmd('doc_resize_image', { off: d.off, w: d.nw, h: d.nh });
      else overlays();
      return;
    }
    wdrag = false;
  });

  pagesEl.addEventListener('dblclick', (e) => {
    if (!W.active) return;
    const t = e.target;
    if (t.closest('.imgpanel')) return;
    const wrap = t.closest('.page');
    if (!wrap) return;
    const p = toPt(wrap, e.clientX, e.clientY);
    const pi = pageIndex(wrap);
    if (W.formulaLatexAt && W.formulaDialog) {
      const img = ex.nr_image_at(p.x, p.y, pi);
      const src = img >= 0 ? W.formulaLatexAt(img) : '';
      if (src) {
        W.formulaDialog(img, src);
        return e.preventDefault();
      }
    }
    if (ex.nr_region() === 0 && W.regionAtY) {
      const band = W.regionAtY(wrap, e.clientY);
      if (band !== 0) {
        W.enterHf?.(band, wrap, e.clientX, e.clientY);
        return e.preventDefault();
      }
    }
    ex.nr_select_word(pi, p.x, p.y, 0);
    wdrag = false;
    overlays();
    e.preventDefault();
  });

  pagesEl.addEventListener('click', (e) => {
    if (!W.active || e.detail < 3) return;
    if (e.target.closest('.imgpanel')) return;
    const wrap = e.target.closest('.page');
    if (!wrap) return;
    const p = toPt(wrap, e.clientX, e.clientY);
    ex.nr_select_word(pageIndex(wrap), p.x, p.y, 1);
    overlays();
    e.preventDefault();
  });
}
