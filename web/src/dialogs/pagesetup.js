// The page setup dialog (paper, orientation, margins, header and footer
// offsets, the window's rendering mode) and the background image dialog
// (a built-in institution letterhead or an image file behind the text).
// Both read the engine's state at every opening and send what the user
// confirmed through W.cmd; they keep nothing between openings.
import { PAPERS } from '../core/geometry.js';
import { invoke, schemeUrl } from '../core/host.js';
import { readJson } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import {
  BG_MODULES,
  bgMargin,
  bgPreviewBox,
  bgSpec,
  cmText,
  fieldPoints,
  KEEP_DATA,
  moduleIdOf,
  moduleResourcePath,
  shortDecimal,
} from './layoutrules.js';
import { button, enterPresses, foot, group, h, input, openDialog, row, select } from './panel.js';

const MARGINS = [
  ['left', 'Sol'],
  ['right', 'Sağ'],
  ['top', 'Üst'],
  ['bottom', 'Alt'],
];
const OFFSETS = [
  ['headerOff', 'Üst Yazı'],
  ['footerOff', 'Alt Yazı'],
];

const RENDER_TIP = 'Standart UYAP: belge UYAP’ta göründüğü gibi birebir. Gelişmiş: UYAP’ın çizmediği görseller de çizilir.';

function lengthField(key, label, pt) {
  const i = input('in', cmText(pt));
  i.dataset.key = key;
  return { field: i, row: row(label, i) };
}

function orientRadio(value, label, checked) {
  const l = h('label', 'doc-radio');
  const r = h('input');
  r.type = 'radio';
  r.name = 'ps-orient';
  r.value = String(value);
  r.checked = checked;
  l.append(r, ` ${label}`);
  return l;
}

export function pageSetup() {
  if (!W.active) return;
  const f = readJson(W.ex.nr_page_format(), null);
  // Paper code 0 is a paper: the record must have the field, whatever it
  // holds.
  if (!f || typeof f !== 'object' || !Object.hasOwn(f, 'media')) return;
  let ok = null;
  const dlg = openDialog('pgsetup', 'Sayfa Düzenleme', {
    minWidth: 340,
    onKey: (e) => enterPresses(e, ok),
  });
  if (!dlg) return;

  const media = select(
    'ps-media',
    PAPERS.map((p) => [p.code, `${p.name} — ${p.size}`]),
    f.media,
  );
  const orient = h('div', 'doc-radios');
  orient.append(orientRadio(1, 'Dikey', f.orient !== 0), orientRadio(0, 'Yatay', f.orient === 0));

  const lengths = [...MARGINS, ...OFFSETS].map(([key, label]) => ({ key, ...lengthField(key, label, f[key]) }));
  const grid = (list) => {
    const g = h('div', 'doc-grid2');
    g.append(...list.map((x) => x.row));
    return g;
  };
  const margins = group(
    'Kenarlar (cm)',
    grid(lengths.slice(0, 4)),
    h('hr', 'doc-rule'),
    grid(lengths.slice(4)),
  );

  const advNow = document.getElementById('mode-adv')?.classList.contains('active');
  const preset = advNow ? 'mode-adv' : 'mode-uyap';
  const render = select(
    'ps-render',
    [
      ['mode-uyap', 'Standart UYAP (birebir)'],
      ['mode-adv', 'Gelişmiş (modern görünüm)'],
    ],
    preset,
  );
  render.title = RENDER_TIP;

  ok = button('doc-btn primary ps-ok', 'Tamam', () => {
    if (render.value !== preset) document.getElementById(render.value)?.click();
    const code = Number(media.value);
    const args = {
      media: Number.isFinite(code) && media.value !== '' ? code : 1,
      orient: Number(dlg.panel.querySelector('input[name="ps-orient"]:checked')?.value ?? 1),
    };
    // A field that does not parse keeps the value the dialog opened with;
    // the engine takes a negative length as 0.
    for (const l of lengths) args[l.key] = fieldPoints(l.field.value, f[l.key]);
    dlg.close();
    W.cmd('doc_set_page', args);
  });
  const cancel = button('doc-btn ps-cancel', 'Vazgeç', () => dlg.close());

  dlg.panel.append(
    row('Boyut', media),
    group('Yönelim', orient),
    margins,
    row('Görüntü', render),
    foot(ok, cancel),
  );
  dlg.show(lengths[0].field);
}

// ---- Background image ----

function bgState() {
  const s = readJson(W.ex.nr_bg_state(), null);
  return s && typeof s === 'object' && Number(s.has) === 1 ? s : { has: 0 };
}

const thumbUrl = (id) => schemeUrl(`/bgmodule/${id}`);

export function bgDialog() {
  if (!W.active) return;
  const s = bgState();
  const has = Number(s.has) === 1;
  // At most one of the two is set at any time.
  let moduleSel = has ? moduleIdOf(s.source) : '';
  let dataSel = has && Number(s.hasData) === 1 && !moduleSel ? KEEP_DATA : '';
  let preview = moduleSel ? thumbUrl(moduleSel) : '';
  let ok = null;
  const dlg = openDialog('bgimg', 'Arka Plan Resmi', {
    onKey: (e) => e.target.classList.contains('bg-m') && enterPresses(e, ok),
  });
  if (!dlg) return;

  const note = h('div', 'bg-file', has && Number(s.hasData) === 1 ? '(mevcut: dosyadan görsel)' : '');
  const img = h('img', 'bg-prev-img');
  img.alt = '';
  const fields = [
    ['l', 'Sol'],
    ['r', 'Sağ'],
    ['u', 'Üst'],
    ['b', 'Alt'],
  ].map(([key, label]) => {
    const v = Number(s[key]);
    const i = input('bg-m in', has && Number.isFinite(v) ? shortDecimal(v, 2) : '0');
    i.dataset.key = key;
    return i;
  });
  const margins = () => fields.map((i) => bgMargin(i.value));

  const drawPreview = () => {
    img.hidden = !preview;
    if (!preview) return;
    if (img.getAttribute('src') !== preview) img.src = preview;
    Object.assign(img.style, bgPreviewBox(...margins()));
  };
  for (const i of fields) i.addEventListener('input', drawPreview);

  const grid = h('div', 'bg-grid');
  const tiles = [];
  const markSelected = () => {
    for (const t of tiles) t.classList.toggle('on', t.dataset.id === moduleSel);
  };
  for (const m of BG_MODULES) {
    const t = button('bg-mod', undefined, () => {
      moduleSel = m.id;
      dataSel = '';
      note.textContent = '';
      preview = thumbUrl(m.id);
      markSelected();
      drawPreview();
    }, m.label);
    t.dataset.id = m.id;
    const thumb = h('img', 'bg-thumb');
    thumb.alt = '';
    thumb.loading = 'lazy';
    thumb.src = thumbUrl(m.id);
    t.append(thumb, h('span', 'bg-lbl', m.label));
    tiles.push(t);
    grid.append(t);
  }
  markSelected();

  const browse = button('doc-btn bg-browse', 'GÖZAT…', async () => {
    let picked = null;
    try {
      picked = await invoke('pick_image');
    } catch (e) {
      setStatus(`Görsel açılamadı: ${e?.message ?? e}`, 6000);
      return;
    }
    if (!picked || !dlg.isOpen()) return;
    dataSel = String(picked.data_base64 ?? '');
    moduleSel = '';
    note.textContent = '(dosyadan görsel seçildi)';
    preview = `data:image/png;base64,${dataSel}`;
    markSelected();
    drawPreview();
  });

  const sheet = h('div', 'bg-sheet');
  sheet.append(img);
  const marginGrid = h('div', 'doc-grid2');
  fields.forEach((i, k) => marginGrid.append(row(['Sol', 'Sağ', 'Üst', 'Alt'][k], i)));

  const left = h('div', 'bg-left');
  const modules = group('Modüller', grid);
  modules.classList.add('bg-modules');
  left.append(modules, browse, note);
  const right = h('div', 'bg-right');
  right.append(group('Önizleme', sheet), group('Sınırlar (cm)', marginGrid));
  const cols = h('div', 'bg-cols');
  cols.append(left, right);

  const remove = has
    ? button('doc-btn danger bg-remove', 'Kaldır', () => {
        dlg.close();
        W.cmd('doc_set_bg', { spec: '' }).then(() => setStatus('Arka plan resmi kaldırıldı'));
      })
    : null;
  ok = button('doc-btn primary bg-ok', 'Tamam', () => {
    if (!moduleSel && !dataSel) {
      if (has) {
        setStatus('Değişiklik için bir modül seçin veya GÖZAT ile görsel seçin');
        return;
      }
      dlg.close();
      setStatus('Arka plan seçilmedi');
      return;
    }
    const spec = bgSpec(margins(), moduleResourcePath(moduleSel), dataSel);
    dlg.close();
    W.cmd('doc_set_bg', { spec }).then(() => setStatus('Arka plan resmi uygulandı'));
  });
  const cancel = button('doc-btn bg-cancel', 'Vazgeç', () => dlg.close());
  dlg.panel.append(cols, foot(remove, ok, cancel));
  drawPreview();
  dlg.show();
}

export function installPageDialogs() {
  W.pageSetup = pageSetup;
  W.bgDialog = bgDialog;
}
