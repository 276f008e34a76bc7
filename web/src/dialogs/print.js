// Printing and PDF export. Both hand the host one copy of the document
// (stash_doc, a raw body) and let it lay the copy out and render it: the
// print dialog shows the host's page images on a paper mock-up beside the
// printer settings and sends them to print_with_settings; the PDF box asks
// for a file and calls export_pdf_to. Outside text (printer and paper names,
// errors) goes into the DOM as text only.
import { docState, view } from '../core/bridge.js';
import { errorBox, measureOverlay } from './boxes.js';
import { readOut } from '../core/memory.js';
import { invoke, listen, trc } from '../core/host.js';
import {
  FALLBACK_PAPERS,
  choosePaper,
  copiesOf,
  matchingPaper,
  mockup,
  pagesList,
  paperLabel,
  pdfName,
  scalePct,
  sheetLabel,
  summaryText,
} from './printrules.js';
import { el, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { baseName } from '../core/text.js';

const FIELD_TAGS = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

function node(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
}

function option(value, text) {
  const o = document.createElement('option');
  o.value = String(value);
  o.textContent = text;
  return o;
}

function select(cls, options) {
  const s = node('select', cls);
  for (const [v, t] of options) s.append(option(v, t));
  return s;
}

function numberField(cls, min, max, value) {
  const i = node('input', cls);
  i.type = 'number';
  i.min = String(min);
  if (max != null) i.max = String(max);
  i.value = String(value);
  return i;
}

// A radio of group `name` with its label.
function radio(name, value, label, checked) {
  const l = node('label');
  const r = node('input', name);
  r.type = 'radio';
  r.name = name;
  r.value = value;
  r.checked = checked;
  l.append(r, ` ${label}`);
  return { label: l, input: r };
}

function checkbox(cls, label, checked) {
  const l = node('label');
  const c = node('input', cls);
  c.type = 'checkbox';
  c.checked = checked;
  l.append(c, ` ${label}`);
  return { label: l, input: c };
}

function fieldset(legend, ...children) {
  const f = node('fieldset');
  f.append(node('legend', null, legend), ...children);
  return f;
}

// A grid row: label, then the control(s).
function row(grid, label, ...controls) {
  const span = node('span', 'pp-inline');
  span.append(...controls);
  grid.append(node('span', null, label), span);
}

// ---- PDF export ----

export async function exportPdfTo(path, compress) {
  const bytes = readOut(W.ex.nr_save());
  if (!bytes.length) {
    setStatus('PDF: içerik yok');
    return false;
  }
  setStatus('PDF oluşturuluyor…');
  try {
    await invoke('stash_doc', bytes);
    await invoke('export_pdf_to', { path, compress_images: compress === true });
  } catch (e) {
    await errorBox(
      'PDF oluşturulamadı',
      'Belge PDF olarak yazılamadı. Hedef klasöre yazma izniniz olduğundan ve dosyanın başka bir programda açık olmadığından emin olun.',
      e?.message ?? String(e),
    );
    return false;
  }
  setStatus(`✓ PDF: ${baseName(path)}`, 4000);
  return true;
}

export function exportPdf() {
  if (document.querySelector('.pdfx-ov')) return Promise.resolve();
  const ov = node('div', 'pdfx-ov');
  const panel = node('div', 'pdfx-panel');
  panel.setAttribute('role', 'dialog');
  const comp = checkbox('pdfx-comp', '', false);
  comp.label.lastChild.remove();
  comp.label.append(' ', node('b', null, 'Görsel kalitesini düşür'), ' — dosya küçülür');
  const cancel = node('button', 'pdfx-cancel', 'Vazgeç');
  const go = node('button', 'pdfx-go', 'Aktar');
  cancel.type = go.type = 'button';
  const buttons = node('div', 'pdfx-foot');
  buttons.append(cancel, go);
  panel.append(
    node('h3', 'pdfx-title', "PDF'e Aktar"),
    comp.label,
    node(
      'div',
      'pdfx-muted',
      'Taranmış / fotoğraflı belgelerde işe yarar. Logo, mühür, barkod ve QR kalitesi korunur.',
    ),
    node('div', 'pdfx-note', 'Kapalıyken en yüksek kalite (varsayılan, önerilen).'),
    buttons,
  );
  ov.append(panel);

  return new Promise((resolve) => {
    const close = () => {
      ov.remove();
      el.pagesEl?.focus({ preventScroll: true });
      resolve();
    };
    ov.addEventListener('mousedown', (e) => {
      if (e.target === ov) close();
    });
    ov.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      }
    });
    cancel.addEventListener('click', close);
    go.addEventListener('click', async () => {
      const compress = comp.input.checked;
      ov.remove();
      el.pagesEl?.focus({ preventScroll: true });
      try {
        const path = await invoke('pick_pdf_path', { default_name: pdfName(docState.path) });
        if (path) await exportPdfTo(path, compress);
      } catch (e) {
        trc(`PDF yeri seçilemedi: ${e?.message ?? e}`);
      }
      resolve();
    });
    document.body.append(ov);
    go.focus();
    measureOverlay(ov, 'PDF');
  });
}

// ---- Print dialog ----

const CAPS_DEFAULT = () => ({ papers: [], duplex: false, color: true, default_paper: 9 });

function buildDialog(nPages) {
  const ov = node('div', 'print-ov');
  const panel = node('div', 'print-panel');
  panel.tabIndex = -1;
  panel.setAttribute('role', 'dialog');
  ov.append(panel);

  const left = node('div', 'pp-left');
  const stage = node('div', 'pp-stage');
  const paper = node('div', 'pp-paper');
  const img = node('img', 'pp-img');
  img.alt = '';
  const spin = node('div', 'pp-spin', 'Önizleme hazırlanıyor…');
  paper.append(img, spin);
  stage.append(paper);
  const nav = node('div', 'pp-nav');
  const prev = node('button', 'pv-prev', '◀');
  const next = node('button', 'pv-next', '▶');
  prev.type = next.type = 'button';
  prev.title = 'Önceki sayfa';
  next.title = 'Sonraki sayfa';
  const lbl = node('span', 'pv-lbl');
  nav.append(prev, lbl, next);
  const sum = node('div', 'pp-sum');
  left.append(stage, nav, sum);

  const right = node('div', 'pp-right');
  right.append(node('div', 'pp-title', 'Yazdır'));

  const dev = node('select', 'pr-dev');
  const promptHint = node(
    'div',
    'pp-hint pr-prompt-hint',
    'Bu yazıcı çıktıyı dosyaya kaydeder — Yazdır’a basınca kayıt yeri sorulur.',
  );
  right.append(fieldset('Yazıcı', dev, promptHint));

  const layout = node('div', 'pp-grid');
  const portrait = radio('pr-or', '1', 'Dikey', true);
  const landscape = radio('pr-or', '2', 'Yatay', false);
  const orRow = node('span', 'pp-radio');
  orRow.append(portrait.label, landscape.label);
  layout.append(node('span', null, 'Yön'), orRow);
  const pa = node('select', 'pr-pa');
  row(layout, 'Kağıt', pa);
  right.append(fieldset('Sayfa Yapısı', layout));

  const job = node('div', 'pp-grid');
  const cp = numberField('pr-cp', 1, 99, 1);
  const cl = checkbox('pr-cl', 'Harmanla', true);
  cl.label.title = 'Kopyaları 1-2-3, 1-2-3 sırasıyla bas (işaretsiz: 1-1, 2-2, 3-3)';
  cl.input.disabled = true;
  row(job, 'Kopya', cp, cl.label);
  const co = select('pr-co', [
    ['0', 'Renkli'],
    ['1', 'Gri tonlama'],
  ]);
  row(job, 'Renk', co);
  const sc = select('pr-sc', [
    ['fit', 'Kağıda sığdır'],
    ['100', 'Gerçek boyut (%100)'],
    ['custom', 'Özel…'],
  ]);
  const scv = numberField('pr-scv', 10, 400, 100);
  scv.title = 'Yüzde';
  scv.hidden = true;
  row(job, 'Ölçek', sc, scv);
  const du = select('pr-du', [
    ['1', 'Tek yüz'],
    ['2', 'İki yüz — uzun kenardan'],
    ['3', 'İki yüz — kısa kenardan'],
  ]);
  const duHint = node('div', 'pp-hint pr-du-hint', 'Bu yazıcı arkalı önlü baskıyı desteklemiyor.');
  const duBox = node('span');
  duBox.append(du, duHint);
  row(job, 'Arkalı önlü', duBox);
  right.append(fieldset('Baskı', job));

  const range = node('div', 'pp-radio pp-range');
  const rAll = radio('pr-rg', 'all', 'Tümü', true);
  const rCur = radio('pr-rg', 'cur', 'Geçerli sayfa', false);
  const rRng = radio('pr-rg', 'rng', 'Aralık', false);
  const rLst = radio('pr-rg', 'lst', 'Özel', false);
  const from = numberField('pr-from', 1, nPages, 1);
  const to = numberField('pr-to', 1, nPages, nPages);
  const rngRow = node('span', 'pp-inline');
  rngRow.append(rRng.label, from, '–', to);
  const list = node('input', 'pr-list');
  list.type = 'text';
  list.placeholder = 'örn. 1, 3, 5-8';
  const lstRow = node('span', 'pp-inline');
  lstRow.append(rLst.label, list);
  range.append(rAll.label, rCur.label, rngRow, lstRow);
  const subGrid = node('div', 'pp-grid');
  const oe = select('pr-oe', [
    ['all', 'Tüm sayfalar'],
    ['odd', 'Yalnız tek sayfalar'],
    ['even', 'Yalnız çift sayfalar'],
  ]);
  row(subGrid, 'Alt küme', oe);
  const rev = checkbox('pr-rev', 'Ters sırayla yazdır', false);
  right.append(fieldset('Sayfa Aralığı', range, subGrid, rev.label));

  const foot = node('div', 'pp-foot');
  const ok = node('button', 'pr-ok pp-btn primary', 'Yazdır');
  const cancel = node('button', 'pr-cancel pp-btn', 'Vazgeç');
  ok.type = cancel.type = 'button';
  foot.append(ok, cancel);
  right.append(foot);
  panel.append(left, right);

  return {
    ov,
    panel,
    paper,
    img,
    spin,
    prev,
    next,
    lbl,
    sum,
    dev,
    promptHint,
    portrait: portrait.input,
    landscape: landscape.input,
    pa,
    cp,
    cl: cl.input,
    co,
    sc,
    scv,
    du,
    duHint,
    rAll: rAll.input,
    rCur: rCur.input,
    rRng: rRng.input,
    rLst: rLst.input,
    from,
    to,
    list,
    oe,
    rev: rev.input,
    ok,
    cancel,
  };
}

export async function printDoc() {
  if (document.querySelector('.print-ov')) return;
  const bytes = readOut(W.ex.nr_save());
  if (!bytes.length) {
    setStatus('Yazdır: içerik yok');
    return;
  }
  try {
    await invoke('stash_doc', bytes);
  } catch (e) {
    await errorBox(
      'Yazdırma hazırlığı başarısız',
      'Belge yazdırmaya hazırlanamadı. Lütfen tekrar deneyin.',
      e?.message ?? String(e),
    );
    return;
  }
  // Another opening may have come in while the copy was handed over.
  if (document.querySelector('.print-ov')) return;
  const st = view?.st ?? { nPages: 1, current: 0 };
  const nPages = Math.max(1, st.nPages | 0);
  let printers = { printers: [], default: '' };
  try {
    printers = (await invoke('list_printers')) ?? printers;
  } catch (e) {
    trc(`yazıcı listesi alınamadı: ${e?.message ?? e}`);
  }
  if (document.querySelector('.print-ov')) return;
  const all = Array.isArray(printers.printers) ? printers.printers : [];

  const d = buildDialog(nPages);
  const s = {
    pvScale: Math.min(1.2, 0.72 * (window.devicePixelRatio || 1)),
    cache: new Map(),
    sel: [],
    si: 0,
    lastDoc: Math.min(Math.max((st.current | 0) + 1, 1), nPages),
    docMm: { w: 210, h: 297 },
    caps: CAPS_DEFAULT(),
    papers: new Map(),
    paperTouched: false,
    capsAsked: 0,
    closed: false,
  };
  for (const p of all) d.dev.append(option(p.name, p.name));
  if (all.some((p) => p.name === printers.default)) d.dev.value = printers.default;
  const printer = () => all.find((p) => p.name === d.dev.value) ?? null;
  if (!all.length) {
    d.ok.disabled = true;
    setStatus('Yazdırma: yazıcı bulunamadı');
  }

  const landscape = () => d.landscape.checked;
  const paperMm = () => s.papers.get(Number(d.pa.value)) ?? FALLBACK_PAPERS[0];
  const pct = () => scalePct(d.sc.value, d.scv.value);

  function updateImage() {
    const m = mockup(paperMm(), landscape(), s.docMm, pct());
    Object.assign(d.img.style, {
      position: 'absolute',
      left: `${m.img.x}px`,
      top: `${m.img.y}px`,
      width: `${m.img.w}px`,
      height: `${m.img.h}px`,
      maxWidth: 'none',
      filter: d.co.value === '1' ? 'grayscale(1)' : '',
    });
    return m;
  }
  function updateMockup() {
    const m = updateImage();
    d.paper.style.width = `${m.paper.w}px`;
    d.paper.style.height = `${m.paper.h}px`;
  }
  function matchPaper() {
    if (s.paperTouched) return;
    const id = matchingPaper(s.papers, s.docMm);
    if (id !== null && String(id) !== d.pa.value) {
      d.pa.value = String(id);
      updateMockup();
    }
  }

  function rangeState() {
    const mode = [d.rAll, d.rCur, d.rRng, d.rLst].find((r) => r.checked)?.value ?? 'all';
    return { mode, from: d.from.value, to: d.to.value, list: d.list.value, subset: d.oe.value, reverse: d.rev.checked };
  }
  const copies = () => copiesOf(d.cp.value);

  async function showSheet(i) {
    if (!s.sel.length) return;
    s.si = Math.min(Math.max(i, 0), s.sel.length - 1);
    const p = s.sel[s.si];
    s.lastDoc = p;
    d.lbl.textContent = sheetLabel(s.sel, s.si, nPages);
    d.prev.disabled = s.si === 0;
    d.next.disabled = s.si === s.sel.length - 1;
    if (!s.cache.has(p - 1)) {
      d.spin.classList.add('on');
      try {
        const png = await invoke('render_page_preview', { page: p - 1, px_per_pt: s.pvScale });
        const url = URL.createObjectURL(new Blob([new Uint8Array(png)], { type: 'image/png' }));
        if (s.closed) URL.revokeObjectURL(url);
        else s.cache.set(p - 1, url);
      } catch (e) {
        trc(`önizleme alınamadı (sayfa ${p}): ${e?.message ?? e}`);
      }
      d.spin.classList.remove('on');
    }
    const url = s.cache.get(p - 1);
    if (url && !s.closed) d.img.src = url;
  }

  function refreshSummary() {
    const n = copies();
    d.cl.disabled = n <= 1;
    const pages = pagesList(rangeState(), nPages, s.lastDoc);
    d.sum.textContent = summaryText(pages.length, n);
    d.ok.disabled = !pages.length || !all.length;
    const same = pages.length === s.sel.length && pages.every((p, i) => p === s.sel[i]);
    if (same) return;
    s.sel = pages;
    if (!pages.length) return;
    const at = pages.indexOf(s.lastDoc);
    showSheet(at >= 0 ? at : 0);
  }

  async function loadCaps() {
    const ask = ++s.capsAsked;
    const p = printer();
    d.promptHint.hidden = !p?.prompt;
    let caps = CAPS_DEFAULT();
    if (p) {
      try {
        caps = { ...caps, ...(await invoke('printer_caps', { printer: p.name })) };
      } catch (e) {
        trc(`yazıcı yetenekleri alınamadı (${p.name}): ${e?.message ?? e}`);
      }
    }
    // A later printer choice has its own answer coming.
    if (ask !== s.capsAsked || s.closed) return;
    s.caps = caps;
    const list = Array.isArray(caps.papers) && caps.papers.length ? caps.papers : FALLBACK_PAPERS;
    const current = Number(d.pa.value);
    s.papers = new Map(list.map((x) => [Number(x.id), x]));
    d.pa.replaceChildren(...[...s.papers.values()].map((x) => option(x.id, paperLabel(x))));
    const chosen = choosePaper(s.papers, { current, touched: s.paperTouched, defaultPaper: caps.default_paper });
    if (chosen !== null) d.pa.value = String(chosen);
    d.du.disabled = !caps.duplex;
    d.duHint.hidden = !!caps.duplex;
    if (!caps.duplex) d.du.value = '1';
    d.co.disabled = !caps.color;
    if (!caps.color) d.co.value = '1';
    updateMockup();
    matchPaper();
    refreshSummary();
  }

  function close() {
    if (s.closed) return;
    s.closed = true;
    d.ov.remove();
    for (const url of s.cache.values()) URL.revokeObjectURL(url);
    s.cache.clear();
    el.pagesEl?.focus({ preventScroll: true });
  }

  async function print() {
    const p = printer();
    const pages = pagesList(rangeState(), nPages, s.lastDoc);
    if (!p || !pages.length) return;
    let outPath = null;
    if (p.prompt) {
      try {
        outPath = await invoke('pick_pdf_path', { default_name: pdfName(docState.path) });
      } catch (e) {
        trc(`çıktı dosyası seçilemedi: ${e?.message ?? e}`);
        outPath = null;
      }
      if (!outPath) return; // the dialog stays open with its settings
    }
    const args = {
      printer: p.name,
      orientation: landscape() ? 2 : 1,
      paper: d.pa.value ? Number(d.pa.value) : 0,
      duplex: s.caps.duplex ? Number(d.du.value) : 0,
      grayscale: d.co.value === '1',
      copies: copies(),
      collate: d.cl.checked,
      scale_pct: pct(),
      pages,
      out_path: outPath,
    };
    close();
    setStatus('Yazdırılıyor…');
    const toFile = outPath !== null;
    let unlisten = null;
    try {
      unlisten = await listen('nr-print-progress', (payload) => {
        const [sheet, sheets] = Array.isArray(payload) ? payload : [];
        if (!sheet) return;
        setStatus(`Yazdırılıyor… yaprak ${sheet} / ${sheets}${toFile ? ' (dosya bitince hazır olur)' : ''}`);
      });
    } catch {
      unlisten = null; // progress is a nicety; printing goes on without it
    }
    try {
      await invoke('print_with_settings', args);
      setStatus(toFile ? `✓ PDF hazır: ${baseName(outPath)}` : `✓ Yazıcıya gönderildi: ${p.name}`, 6000);
    } catch (e) {
      await errorBox(
        'Yazdırma başarısız',
        'Belge yazdırılamadı. Yazıcının bağlı ve hazır olduğundan emin olup tekrar deneyin.',
        e?.message ?? String(e),
      );
    } finally {
      if (typeof unlisten === 'function') unlisten();
    }
  }

  d.img.addEventListener('load', () => {
    if (!d.img.naturalWidth) return;
    s.docMm = {
      w: (d.img.naturalWidth / s.pvScale / 72) * 25.4,
      h: (d.img.naturalHeight / s.pvScale / 72) * 25.4,
    };
    matchPaper();
    updateImage();
  });
  d.prev.addEventListener('click', () => showSheet(s.si - 1));
  d.next.addEventListener('click', () => showSheet(s.si + 1));
  d.dev.addEventListener('change', () => {
    loadCaps();
  });
  d.pa.addEventListener('change', () => {
    s.paperTouched = true;
    updateMockup();
  });
  for (const r of [d.portrait, d.landscape]) r.addEventListener('change', updateMockup);
  d.sc.addEventListener('change', () => {
    d.scv.hidden = d.sc.value !== 'custom';
    updateImage();
  });
  d.scv.addEventListener('input', updateImage);
  d.co.addEventListener('change', updateImage);
  d.cp.addEventListener('input', refreshSummary);
  for (const r of [d.rAll, d.rCur, d.rRng, d.rLst]) r.addEventListener('change', refreshSummary);
  for (const [field, radioOf] of [
    [d.from, d.rRng],
    [d.to, d.rRng],
    [d.list, d.rLst],
  ]) {
    field.addEventListener('input', () => {
      radioOf.checked = true;
      refreshSummary();
    });
  }
  d.oe.addEventListener('change', refreshSummary);
  d.rev.addEventListener('change', refreshSummary);
  d.cancel.addEventListener('click', close);
  d.ok.addEventListener('click', () => {
    print();
  });
  d.ov.addEventListener('mousedown', (e) => {
    if (e.target === d.ov) close();
  });
  d.ov.addEventListener('keydown', (e) => {
    e.stopPropagation();
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (ctrl && e.key.toLowerCase() === 'p') {
      e.preventDefault(); // never the webview's own print dialog
    } else if ((e.key === 'ArrowLeft' || e.key === 'ArrowRight') && !FIELD_TAGS.has(e.target?.tagName)) {
      e.preventDefault();
      showSheet(s.si + (e.key === 'ArrowLeft' ? -1 : 1));
    }
  });

  document.body.append(d.ov);
  measureOverlay(d.ov, 'yazdır');
  d.panel.focus();
  updateMockup();
  await loadCaps();
}

export function installPrint() {
  W.printDoc = printDoc;
  W.exportPdf = exportPdf;
  W.exportPdfTo = exportPdfTo;
}
