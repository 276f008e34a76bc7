// Both rulers in centimetres, aligned to the ruler's page (the shown page in
// "single", else the caret's), with the paragraph's indent markers and tab
// stops on the horizontal one; clicks and drags there set tab stops and
// indents. One drawing code for both editing paths, over a ruler record.
import { edInvoke } from '../core/dispatch.js';
import { readJson } from '../core/memory.js';
import { RULER_H, rulerDragStep, rulerGeometry, rulerPress, tickLength } from '../core/editrules.js';
import { CM_PER_PT, dispWidth } from '../core/geometry.js';
import { sinceStart, trc } from '../core/host.js';
import { cur, el, flags, W } from '../core/state.js';

const VRULER_W = 26;

export const TAB_TYPES = [
  { icon: 'i-tab-left', name: 'Sol sekme', align: 0 },
  { icon: 'i-tab-center', name: 'Orta sekme', align: 2 },
  { icon: 'i-tab-right', name: 'Sağ sekme', align: 1 },
  { icon: 'i-tab-decimal', name: 'Ondalık sekme', align: 4 },
  { icon: 'i-tab-bar', name: 'Bar sekme', align: 5 },
  { icon: 'i-indent-first', name: 'İlk satır girintisi', indent: 'first' },
  { icon: 'i-indent-hanging', name: 'Asılı girinti', indent: 'left' },
];

export const ruler = {
  rGeom: null,
  rAlign: null,
  drag: null, // "first", "left", "right", "tab"
  dragTab: null,
  inFlight: false,
  typeIdx: 0,
  kept: null,
};

const rdoc = () => (W.active && W.rulerDoc ? W.rulerDoc() : cur());

function colours() {
  const cs = getComputedStyle(document.body);
  const v = (name, fb) => cs.getPropertyValue(name).trim() || fb;
  return { bar: v('--ruler-content', '#2a3236'), text: v('--text', '#e7eae9'), accent: v('--accent', '#46b9ab') };
}

// The ruler's page element of a record.
function rulerPage(d) {
  const idx = d.single ? d.current : (d.caret?.page ?? d.current);
  return (d.pageEl ? d.pageEl(idx) : d.els?.[idx]) ?? null;
}

function keepSpace(d) {
  const keep = flags.rulerOn && (!!d || flags.rulerBootPhase);
  if (keep !== ruler.kept) {
    ruler.kept = keep;
    trc(`cetvel şeridi ${keep ? 'yerinde' : 'gizli'} ${sinceStart()} ms`);
  }
  if (el.rulerRow) el.rulerRow.style.display = keep ? 'flex' : 'none';
  for (const x of [el.xcrossEl, el.ycrossEl]) if (x) x.style.display = keep ? 'block' : 'none';
}

// Full opacity, centred text: the state the numbers of both rulers use.
function numberStyle(ctx, colour, font) {
  ctx.globalAlpha = 1;
  ctx.fillStyle = colour;
  ctx.font = font;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
}

function marker(ctx, x, baseY, up, colour) {
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.moveTo(x - 6, baseY);
  ctx.lineTo(x + 6, baseY);
  ctx.lineTo(x, up ? baseY - 6 : baseY + 6);
  ctx.closePath();
  ctx.fill();
}

export function drawRuler() {
  const d = rdoc();
  keepSpace(d);
  const canvas = el.rulerCanvas;
  if (!flags.rulerOn || !d || !canvas) {
    drawVRuler();
    return;
  }
  const w = d.__wasm ? d.displayW : dispWidth(d, el.stage);
  const g = rulerGeometry(d, w);
  const dpr = window.devicePixelRatio || 1;
  canvas.style.width = `${g.cw}px`;
  canvas.style.height = `${RULER_H}px`;
  canvas.width = Math.round(g.cw * dpr);
  canvas.height = Math.round(RULER_H * dpr);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, g.cw, RULER_H);
  const c = colours();
  const barW = g.contentWidthCm * g.pxPerCm;
  if (barW > 0) {
    ctx.globalAlpha = 0.7;
    ctx.fillStyle = c.bar;
    ctx.fillRect(Math.round(g.zeroX), 2, Math.round(barW), 20);
  }
  const cmMin = Math.floor((0 - g.zeroX) / g.pxPerCm);
  const cmMax = Math.ceil((g.cw - g.zeroX) / g.pxPerCm);
  ctx.strokeStyle = c.text;
  ctx.lineWidth = 1.5;
  ctx.lineCap = 'round';
  ctx.globalAlpha = 0.7;
  for (let q = cmMin; q <= cmMax + 1e-9; q += 0.25) {
    const x = Math.round(g.zeroX + q * g.pxPerCm) + 0.5;
    if (x < 4 || x > g.cw - 4) continue;
    ctx.beginPath();
    ctx.moveTo(x, 18);
    ctx.lineTo(x, 18 - tickLength(q));
    ctx.stroke();
  }
  numberStyle(ctx, c.text, "700 10.5px 'Segoe UI', sans-serif");
  for (let cmv = cmMin; cmv <= cmMax; cmv++) {
    const x = Math.round(g.zeroX + cmv * g.pxPerCm) + 0.5;
    if (x < 7 || x > g.cw - 7) continue;
    ctx.fillText(String(Math.abs(cmv)), x, 8);
  }
  const col = (which) => (ruler.drag === which ? c.accent : c.text);
  marker(ctx, g.xFirst, 1, false, col('first'));
  marker(ctx, g.xHang, 21, true, col('left'));
  ctx.fillRect(g.xHang - 4, 21, 8, 3);
  marker(ctx, g.xRight, 21, true, col('right'));
  (d.tabStops ?? []).forEach((t, i) => {
    const tx = g.tabX[i];
    if (tx < g.zeroX - 2 || tx > g.cw - 2) return;
    const x = Math.round(tx) + 0.5;
    ctx.strokeStyle = ruler.drag === 'tab' && ruler.dragTab?.fromPt === t.position_pt ? c.accent : c.text;
    ctx.beginPath();
    if (t.align === 5) {
      ctx.moveTo(x, 12);
      ctx.lineTo(x, 24);
    } else {
      ctx.moveTo(x, 14);
      ctx.lineTo(x, 22);
      if (t.align === 0 || t.align === 2 || t.align === 4) {
        ctx.moveTo(x, 22);
        ctx.lineTo(x + 4, 22);
      }
      if (t.align === 1 || t.align === 2 || t.align === 4) {
        ctx.moveTo(x, 22);
        ctx.lineTo(x - 4, 22);
      }
    }
    ctx.stroke();
    if (t.align === 4) {
      ctx.fillStyle = ctx.strokeStyle;
      ctx.fillRect(x + 3, 19, 2.2, 2.2);
    }
  });
  ruler.rGeom = g;
  alignRulerToPage(rulerPage(d), g.paperL);
  drawVRuler();
}

function alignRulerToPage(pageEl, paperL) {
  ruler.rAlign = pageEl ? { pageEl, paperL } : null;
  realignRuler();
}

export function realignRuler() {
  const a = ruler.rAlign;
  const canvas = el.rulerCanvas;
  if (!a || !canvas || !a.pageEl.isConnected) return;
  canvas.style.transform = '';
  const shift = a.pageEl.getBoundingClientRect().left - (canvas.getBoundingClientRect().left + a.paperL);
  if (Math.abs(shift) > 0.4) canvas.style.transform = `translateX(${shift}px)`;
}

export function drawVRuler() {
  const d = rdoc();
  const wrap = el.vrulerWrap;
  const canvas = el.vrulerCanvas;
  const show = flags.rulerOn && (!!d || flags.rulerBootPhase);
  if (wrap) wrap.style.display = show ? 'block' : 'none';
  if (!flags.rulerOn || !d || !canvas) return;
  const pageEl = rulerPage(d);
  const area = document.querySelector('.doc-area');
  if (!pageEl || !area) return;
  const H = area.clientHeight;
  const dpr = window.devicePixelRatio || 1;
  canvas.style.width = `${VRULER_W}px`;
  canvas.style.height = `${H}px`;
  canvas.width = Math.round(VRULER_W * dpr);
  canvas.height = Math.round(H * dpr);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, VRULER_W, H);
  const pr = pageEl.getBoundingClientRect();
  const ar = area.getBoundingClientRect();
  const pageTop = pr.top - ar.top;
  const pageH = pr.height;
  const pxPerCm = pr.width / (d.page_w_pt * CM_PER_PT);
  const zeroY = pageTop + d.margin_top_pt * CM_PER_PT * pxPerCm;
  const pageBottom = pageTop + pageH;
  const c = colours();
  const y0 = Math.max(zeroY, pageTop);
  const y1 = Math.min(pageBottom - d.margin_bottom_pt * CM_PER_PT * pxPerCm, pageBottom);
  if (y1 > y0) {
    ctx.globalAlpha = 0.7;
    ctx.fillStyle = c.bar;
    ctx.fillRect(3, y0, 20, y1 - y0);
  }
  const cmMin = Math.floor((pageTop - zeroY) / pxPerCm);
  const cmMax = Math.ceil((pageBottom - zeroY) / pxPerCm);
  ctx.strokeStyle = c.text;
  ctx.lineWidth = 1.5;
  ctx.lineCap = 'round';
  for (let q = cmMin; q <= cmMax + 1e-9; q += 0.25) {
    const y = Math.round(zeroY + q * pxPerCm) + 0.5;
    if (y < pageTop || y > pageBottom || y < 1 || y > H - 1) continue;
    ctx.beginPath();
    ctx.moveTo(20, y);
    ctx.lineTo(20 - tickLength(q), y);
    ctx.stroke();
  }
  numberStyle(ctx, c.text, "700 10px 'Segoe UI', sans-serif");
  for (let cmv = cmMin; cmv <= cmMax; cmv++) {
    const y = Math.round(zeroY + cmv * pxPerCm) + 0.5;
    if (y < pageTop + 6 || y > pageBottom - 6 || y < 7 || y > H - 7) continue;
    ctx.save();
    ctx.translate(8, y);
    ctx.rotate(-Math.PI / 2);
    ctx.fillText(String(Math.abs(cmv)), 0, 0);
    ctx.restore();
  }
}

function setTabType(i) {
  ruler.typeIdx = ((i % TAB_TYPES.length) + TAB_TYPES.length) % TAB_TYPES.length;
  const t = TAB_TYPES[ruler.typeIdx];
  const b = document.getElementById('tab-selector');
  if (!b) return;
  b.title = `Sekme/girinti türü: ${t.name} (değiştirmek için tıkla)`;
  b.querySelector('use')?.setAttribute('href', `#${t.icon}`);
}

// A ruler drag is one undo step: the engine's undo group opens when the
// drag starts and closes when it ends, whatever happened between.
function endDrag() {
  if (!ruler.drag) return;
  ruler.drag = null;
  ruler.dragTab = null;
  ruler.inFlight = false;
  document.body.style.cursor = '';
  if (W.active && ruler.grouped) {
    ruler.grouped = false;
    W.ex.nr_undo_group(0);
    W.updateToolbarW?.();
  }
  W._rsig = null;
  W.refreshOverlays?.();
}

function send(name, args) {
  if (W.active) return W.cmd(name, args);
  return edInvoke(name, args);
}

// Mouse handlers and the ruler's buttons: once per page load.
export function installRulerControls() {
  W.drawRuler = drawRuler;
  W.drawVRuler = drawVRuler;
  W.realignRuler = realignRuler;
  W.rulerGeom = () => ruler.rGeom;
  setTabType(0);
  document.getElementById('tab-selector')?.addEventListener('click', () => setTabType(ruler.typeIdx + 1));
  const toggle = document.getElementById('ruler-toggle');
  toggle?.classList.toggle('active', flags.rulerOn);
  toggle?.addEventListener('click', () => {
    flags.rulerOn = !flags.rulerOn;
    toggle.classList.toggle('active', flags.rulerOn);
    W._rsig = null;
    drawRuler();
  });
  el.rulerCanvas?.addEventListener('mousedown', (e) => {
    const g = ruler.rGeom;
    const d = rdoc();
    if (!g || !d) return;
    const r = el.rulerCanvas.getBoundingClientRect();
    const act = rulerPress(g, d, TAB_TYPES[ruler.typeIdx], e.clientX - r.left, e.clientY - r.top);
    if (!act) return;
    e.preventDefault();
    if (act.cmd) {
      send(...act.cmd);
      return;
    }
    ruler.drag = act.drag;
    ruler.dragTab = act.tab ?? null;
    document.body.style.cursor = 'ew-resize';
    if (W.active) {
      W.ex.nr_undo_group(1);
      ruler.grouped = true;
    }
    W._rsig = null;
    drawRuler();
  });
  window.addEventListener('mousemove', (e) => {
    if (!ruler.drag || ruler.inFlight) return;
    const g = ruler.rGeom;
    if (!g) return;
    const r = el.rulerCanvas.getBoundingClientRect();
    const [name, args] = rulerDragStep(g, ruler.drag, ruler.dragTab, e.clientX - r.left);
    ruler.inFlight = true;
    const done = () => {
      ruler.inFlight = false;
    };
    try {
      const p = send(name, args);
      if (ruler.drag === 'tab') ruler.dragTab = { ...ruler.dragTab, fromPt: args.position_pt };
      if (W.active) done();
      else Promise.resolve(p).then(done, done);
    } catch (err) {
      done();
      throw err;
    }
  });
  window.addEventListener('mouseup', (e) => {
    if (!ruler.drag) return;
    try {
      if (ruler.drag === 'tab' && ruler.dragTab) {
        const r = el.rulerCanvas.getBoundingClientRect();
        if (e.clientY > r.bottom + 12) send('doc_remove_tab', { position_pt: ruler.dragTab.fromPt });
      }
    } finally {
      endDrag();
    }
  });
  // A drag that the window loses (focus moves away mid-drag) still closes
  // its undo group.
  window.addEventListener('blur', endDrag);
}

// The engine path's ruler record.
export function installRuler(view) {
  const { st } = view;
  W.rulerDoc = () => {
    const ex = W.ex;
    const { pageWpt, pageHpt } = view.pageDims();
    const ps = readJson(ex.nr_para_state(), {}) ?? {};
    const valid = !W.caretHeld && ex.nr_caret_valid() === 1;
    return {
      __wasm: true,
      page_w_pt: pageWpt,
      page_h_pt: pageHpt,
      displayW: st.displayW,
      margin_left_pt: ex.nr_margin_left_pt(),
      margin_top_pt: ex.nr_margin_top_pt(),
      margin_right_pt: ex.nr_margin_right_pt(),
      margin_bottom_pt: ex.nr_margin_bottom_pt(),
      indents: { left: Number(ps.left) || 0, right: Number(ps.right) || 0, first: Number(ps.first) || 0 },
      tabStops: (ps.tabs ?? []).map((t) => ({ position_pt: Number(t.pos), align: Number(t.align) })),
      single: st.mode === 'single',
      current: st.current,
      caret: { page: valid ? ex.nr_caret_page() : st.current },
      // Asked for one page at a time: no list of every page per ruler draw.
      pageEl: (i) => st.pages[i]?.wrap,
    };
  };
}
