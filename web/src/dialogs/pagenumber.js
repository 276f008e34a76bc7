// The page-number dialog: the document's page-number settings (position,
// total, separator, texts before and after, first number, the two hide
// rules, size, bold, italic) edited as one working copy with a live
// preview, and sent to the engine as one settings text on confirmation.
import { readText, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { stripEmoji } from '../core/text.js';
import {
  PN_ALIGN_WORDS,
  PN_MAX_AFFIX,
  PN_SEPARATORS,
  PN_TILES,
  pnPreviewText,
  pnSizes,
  pnSpec,
  pnStart,
  pnState,
  pnTileOn,
} from './layoutrules.js';
import { button, h, openDialog, select } from './panel.js';

const ex = () => W.ex;

// The engine's settings text; a failing call counts as none.
function currentSettings() {
  try {
    return readText(ex().nr_page_number_state());
  } catch {
    return '';
  }
}

function checkRow(cls, label) {
  const l = h('label', 'pn-chk');
  const c = h('input', cls);
  c.type = 'checkbox';
  l.append(c, label);
  return { row: l, box: c };
}

// The preview's font starts at the larger of 7 and 0.8 × the size (px)
// and shrinks while the text is wider than its line, so that a long
// prefix stays visible in the small sheet.
function fitPreview(num, size) {
  let px = Math.max(7, 0.8 * size);
  num.style.fontSize = `${px}px`;
  while (num.scrollWidth > num.clientWidth && px > 4) {
    px -= 0.5;
    num.style.fontSize = `${px}px`;
  }
}

export function pageNumberDialog() {
  if (!W.active || !W.ex) return;
  const s = pnState(currentSettings());
  const exists = s.exists;
  let ok = null;
  const dlg = openDialog('pn', null, {
    plain: true,
    onKey: (e) => {
      if (e.key !== 'Enter') return false;
      const tag = e.target.tagName;
      if (tag === 'SELECT' || tag === 'BUTTON') return false;
      e.preventDefault();
      ok.click();
      return true;
    },
  });
  if (!dlg) return;

  const title = h('div', 'pn-title', 'Sayfa Numarası ');
  title.append(h('span', '', 'altbilgiye · UYAP ile aynı biçim'));

  const tiles = PN_TILES.map((t) => {
    const b = button('pn-tile', t.label, () => {
      Object.assign(s, { prefix: t.prefix, suffix: t.suffix, two: t.two });
      sync();
    });
    b._tile = t;
    return b;
  });
  const tileGrid = h('div', 'pn-tiles');
  tileGrid.append(...tiles);

  const aligns = ['Sol', 'Orta', 'Sağ'].map((label, i) =>
    button('pn-al', label, () => {
      s.align = i;
      sync();
    }),
  );
  const seg = h('div', 'pn-seg');
  seg.append(...aligns);

  const text = (cls, value) => {
    const i = h('input', cls);
    i.type = 'text';
    i.maxLength = PN_MAX_AFFIX;
    i.value = value;
    i.spellcheck = false;
    return i;
  };
  const pre = text('pn-pre', s.prefix);
  const suf = text('pn-suf', s.suffix);
  pre.addEventListener('input', () => {
    s.prefix = pre.value;
    sync();
  });
  suf.addEventListener('input', () => {
    s.suffix = suf.value;
    sync();
  });

  const two = h('input', 'pn-two');
  two.type = 'checkbox';
  two.addEventListener('change', () => {
    s.two = two.checked;
    sync();
  });
  const sepOptions = PN_SEPARATORS.includes(s.sep) ? PN_SEPARATORS : [s.sep, ...PN_SEPARATORS];
  const sep = select('pn-sep', sepOptions.map((x) => [x, x]), s.sep);
  sep.addEventListener('change', () => {
    s.sep = sep.value;
    sync();
  });
  const twoCell = h('div', 'pn-inline');
  twoCell.append(two, sep, ' ayraç');

  const start = h('input', 'pn-start');
  start.type = 'number';
  start.step = '1';
  start.min = '0';
  start.max = '9999';
  start.addEventListener('input', () => {
    s.start = pnStart(start.value);
    if (start.value !== String(s.start)) start.value = String(s.start);
    sync();
  });

  const size = select('pn-size', pnSizes(s.size).map((n) => [n, String(n)]), s.size);
  size.addEventListener('change', () => {
    s.size = Number(size.value);
    sync();
  });
  const bold = button('pn-b', 'K', () => {
    s.bold = !s.bold;
    sync();
  }, 'Kalın');
  const italic = button('pn-i', 'T', () => {
    s.italic = !s.italic;
    sync();
  }, 'İtalik');
  const sizeCell = h('div', 'pn-inline');
  sizeCell.append(size, ' pt ', bold, italic);

  const grid = h('div', 'pn-grid');
  grid.append(
    h('span', '', 'Ön metin'),
    pre,
    h('span', '', 'Son metin'),
    suf,
    h('span', '', 'Toplamı göster'),
    twoCell,
    h('span', '', 'İlk numara'),
    start,
    h('span', '', 'Yazı'),
    sizeCell,
  );
  const hideFirst = checkRow('pn-hf', 'İlk sayfada gösterme');
  const hideSingle = checkRow('pn-hs', 'Tek sayfaysa gösterme');
  // The hide rules change the settings, not the preview.
  hideFirst.box.addEventListener('change', () => (s.hideFirst = hideFirst.box.checked));
  hideSingle.box.addEventListener('change', () => (s.hideSingle = hideSingle.box.checked));

  const left = h('div', 'pn-left');
  left.append(h('div', 'pn-lbl', 'Biçim'), tileGrid, h('div', 'pn-lbl', 'Konum'), seg, grid, hideFirst.row, hideSingle.row);

  const num = h('div', 'pn-num');
  num.style.whiteSpace = 'nowrap';
  num.style.overflow = 'hidden';
  const sheet = h('div', 'pn-page');
  sheet.append(h('div', 'pn-lines'), num);
  const right = h('div', 'pn-right');
  right.append(h('div', 'pn-lbl', 'Önizleme'), sheet);
  const bodyEl = h('div', 'pn-body');
  bodyEl.append(left, right);

  const remove = exists
    ? button('pn-del', 'Kaldır', () => {
        ex().nr_toggle_page_number();
        dlg.close();
        W.afterEdit?.();
        setStatus('Sayfa numarası kaldırıldı');
      })
    : null;
  const cancel = button('pn-cancel', 'Vazgeç', () => dlg.close());
  ok = button('pn-ok', exists ? 'Uygula' : 'Ekle', () => {
    // The footer cannot show emoji.
    const out = { ...s, prefix: stripEmoji(s.prefix).text, suffix: stripEmoji(s.suffix).text };
    withArgs([pnSpec(out)], (p, n) => ex().nr_set_page_number(p, n));
    dlg.close();
    W.afterEdit?.();
    setStatus(`Sayfa numarası ${exists ? 'güncellendi' : 'eklendi'} — ${PN_ALIGN_WORDS[s.align] ?? 'ortada'}`);
  });
  const footEl = h('div', 'pn-foot');
  footEl.append(...[remove, cancel, ok].filter(Boolean));

  function sync() {
    if (pre.value !== s.prefix) pre.value = s.prefix;
    if (suf.value !== s.suffix) suf.value = s.suffix;
    two.checked = s.two;
    sep.value = s.sep;
    sep.disabled = !s.two;
    if (document.activeElement !== start) start.value = String(s.start);
    size.value = String(s.size);
    hideFirst.box.checked = s.hideFirst;
    hideSingle.box.checked = s.hideSingle;
    bold.classList.toggle('on', s.bold);
    italic.classList.toggle('on', s.italic);
    aligns.forEach((b, i) => b.classList.toggle('on', i === s.align));
    for (const t of tiles) t.classList.toggle('on', pnTileOn(t._tile, s));
    num.textContent = pnPreviewText(s);
    num.style.textAlign = ['left', 'center', 'right'][s.align] ?? 'center';
    num.style.fontWeight = s.bold ? '700' : '400';
    num.style.fontStyle = s.italic ? 'italic' : 'normal';
    if (num.isConnected) fitPreview(num, s.size);
  }

  dlg.panel.append(title, bodyEl, footEl);
  dlg.show(ok);
  sync();
}

export function installPageNumberDialog() {
  W.pageNumberDialog = pageNumberDialog;
}
