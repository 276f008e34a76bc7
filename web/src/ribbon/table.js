// Table tools: the Insert tab's size picker and size dialog, the contextual
// Tablo tab (rows, columns, selection, merging, borders, cell background,
// width) and the borders menu it shares with the Home tab. Every action is
// a doc_* command through edInvoke; the enabled states follow the caret
// through the overlay layer's ribbon sync.
import { edInvoke } from '../core/dispatch.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { attachMenuKeys, measureOverlay, showMenu } from '../dialogs/boxes.js';
import { closePop } from '../dialogs/popover.js';
import { openColorPop } from './colour.js';
import { clickId, focusPages, make, makeButton, setSelect, wire } from './controls.js';
import { BORDER_WIDTHS, checkTableSize, pickerLabel, storedTableSize } from './tablerules.js';

export const CELLBG_ADV_MSG =
  'Hücre arka plan rengi yalnız Gelişmiş render modunda görünür (Görünüm → Gelişmiş).';
export const TBLWIDTH_ADV_MSG =
  'Tablo genişliği yalnız Gelişmiş render modunda ayarlanır (Görünüm → Gelişmiş).';
const NO_TABLE_MSG = "Kenarlıklar için imleci bir tablonun içine koyun (paragraf kenarlığı UDF'te yok).";
const STATUS_MS = 6000;
const SIZE_KEY = 'norvak.tableSize';
const PICKER_CELLS = 8;

const $ = (id) => document.getElementById(id);

// The advanced rendering mode, which alone draws narrower tables and cell
// backgrounds; the view settings own it.
const advanced = () => !!W._optimized;

// The border colour (0xRRGGBB, -1 none) and width (points, 0 none) last
// chosen in this page load: both go together, so choosing one keeps the
// other, also for another table.
let bdrColor = -1;
let bdrWidth = 0;

export function applyBorderStyle() {
  return edInvoke('doc_table_border_style', { color: bdrColor, width: bdrWidth });
}

// --- size picker ---

let pickerKeys = null;

function hidePicker() {
  const picker = $('tblpicker');
  if (picker) picker.hidden = true;
  pickerKeys?.();
  pickerKeys = null;
}

export function openTablePicker(anchor) {
  const picker = $('tblpicker');
  if (!picker) return;
  closePop();
  picker.replaceChildren();
  const label = make('div', 'tp-label', 'Tablo ekle');
  const grid = make('div', 'tp-grid');
  const cells = [];
  for (let r = 0; r < PICKER_CELLS; r++) {
    for (let c = 0; c < PICKER_CELLS; c++) {
      const cell = make('div', 'tp-cell');
      cell.dataset.r = String(r);
      cell.dataset.c = String(c);
      cell.addEventListener('mouseenter', () => {
        for (const o of cells) o.classList.toggle('on', Number(o.dataset.r) <= r && Number(o.dataset.c) <= c);
        label.textContent = pickerLabel(r, c);
      });
      cell.addEventListener('click', () => {
        hidePicker();
        edInvoke('doc_insert_table', { rows: r + 1, cols: c + 1 });
      });
      cells.push(cell);
    }
  }
  grid.append(...cells);
  const more = makeButton('tp-more', 'Tablo Ekle…', () => {
    hidePicker();
    tableSizeDialog();
  });
  picker.append(label, grid, more);
  const r = anchor.getBoundingClientRect();
  picker.style.position = 'fixed';
  picker.style.left = `${r.left}px`;
  picker.style.top = `${r.bottom + 6}px`;
  picker.hidden = false;
  // Escape closes the picker and does nothing else.
  pickerKeys = attachMenuKeys([], null, hidePicker, -1, { escOnly: true });
}

function installPicker() {
  const button = $('ins-table');
  button?.addEventListener('click', (e) => {
    e.stopPropagation();
    openTablePicker(button);
  });
  window.addEventListener(
    'mousedown',
    (e) => {
      const picker = $('tblpicker');
      if (!picker || picker.hidden) return;
      const t = e.target instanceof Node ? e.target : null;
      if (t && (picker.contains(t) || button?.contains(t))) return;
      hidePicker();
    },
    true,
  );
}

// --- size dialog ---

function readSize() {
  try {
    return storedTableSize(localStorage.getItem(SIZE_KEY));
  } catch {
    return storedTableSize(null);
  }
}

function sizeRow(label, id, min, max, value) {
  const row = make('div', 'tblsize-row');
  const input = make('input', 'ctrl');
  input.type = 'number';
  input.id = id;
  input.min = String(min);
  input.max = String(max);
  input.value = String(value);
  row.append(make('label', '', label), input);
  return [row, input];
}

export function tableSizeDialog() {
  if (document.querySelector('.tblsize-ov')) return;
  const last = readSize();
  const ov = make('div', 'dlg-ov dlg-soft tblsize-ov');
  const box = make('div', 'dlg-box');
  box.setAttribute('role', 'dialog');
  box.style.minWidth = '300px';
  const [colRow, cols] = sizeRow('Sütun sayısı', 'tbs-c', 1, 63, last.c);
  const [rowRow, rows] = sizeRow('Satır sayısı', 'tbs-r', 1, 500, last.r);
  const err = make('div', 'tblsize-err');
  err.style.color = 'var(--danger)';
  err.style.minHeight = '1.4em';
  const buttons = make('div', 'dlg-row');
  const ok = makeButton('dlg-primary', 'Ekle', () => confirm());
  ok.dataset.a = 'ok';
  const no = makeButton('dlg-ghost', 'Vazgeç', () => ov.remove());
  no.dataset.a = 'no';
  buttons.append(ok, no);
  box.append(make('h3', '', 'Tablo Ekle'), colRow, rowRow, err, buttons);
  ov.append(box);

  function confirm() {
    const size = checkTableSize(cols.value, rows.value);
    if (size.error) {
      err.textContent = size.error;
      (size.field === 'c' ? cols : rows).focus();
      return;
    }
    try {
      localStorage.setItem(SIZE_KEY, JSON.stringify({ r: size.r, c: size.c }));
    } catch {
      // the next dialog starts from the default
    }
    ov.remove();
    edInvoke('doc_insert_table', { rows: size.r, cols: size.c });
  }
  // Enter and Escape end here: neither may reach the document.
  ov.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Enter') confirm();
    else ov.remove();
  });
  // A press on the backdrop keeps the focus in the dialog, and so its keys.
  ov.addEventListener('mousedown', (e) => {
    if (e.target === ov) e.preventDefault();
  });
  document.body.append(ov);
  cols.focus();
  cols.select();
  measureOverlay(ov, 'Tablo Ekle penceresi');
}

// --- borders menu ---

const icon = (id) => `<svg class="pm-ic"><use href="#${id}"/></svg>`;

function menuItem(iconHtml, label, sub, onClick) {
  const text = make('span', '', label);
  if (sub) text.append(make('div', 'pm-sub', sub));
  return { html: iconHtml + text.outerHTML, onClick };
}

// Where the colour popovers of the menu open: under their own button when
// the Tablo tab shows it, else under the menu's anchor.
let menuAnchorId = 'tbl-bdr-menu';
const shownOrAnchor = (id) => ($(id)?.getClientRects().length ? id : menuAnchorId);

export function bordersMenu(anchor) {
  const all = $('tbl-bdr-all');
  if (!all || all.disabled) {
    setStatus(NO_TABLE_MSG, STATUS_MS);
    return;
  }
  menuAnchorId = anchor.id || 'tbl-bdr-menu';
  const current = $('tbl-bdr-width')?.value;
  showMenu(anchor, [
    menuItem(icon('i-tbl-bdr-all'), 'Tüm kenarlıklar', 'her hücre çerçeveli', () => clickId('tbl-bdr-all')),
    menuItem(icon('i-tbl-bdr-box'), 'Dış kenarlıklar', 'yalnız tablonun çevresi', () => clickId('tbl-bdr-box')),
    menuItem(icon('i-tbl-bdr-row'), 'Yatay kenarlıklar', 'dış çerçeve + satır çizgileri', () =>
      edInvoke('doc_table_border', { mode: 'borderRow' }),
    ),
    menuItem(icon('i-tbl-bdr-none'), 'Kenarlık yok', '', () => clickId('tbl-bdr-none')),
    ...BORDER_WIDTHS.map(([value, label]) =>
      menuItem(
        `<span class="pm-ic pm-check">${Number(current) === Number(value) ? '✓' : ''}</span>`,
        `Kalınlık: ${label}`,
        '',
        () => setSelect('tbl-bdr-width', value),
      ),
    ),
    menuItem(icon('i-tbl-bdr-color'), 'Kenarlık rengi…', '', () => clickId('tbl-bdr-color')),
    menuItem(icon('i-tbl-cellbg'), 'Hücre dolgusu…', 'Gelişmiş görünümde çizilir', () => clickId('tbl-cellbg')),
  ]);
}

// --- the Tablo tab ---

const COMMANDS = [
  ['tbl-row-above', 'doc_insert_row', { above: true }],
  ['tbl-row-below', 'doc_insert_row', { above: false }],
  ['tbl-row-del', 'doc_delete_row'],
  ['tbl-col-left', 'doc_insert_column', { left: true }],
  ['tbl-col-right', 'doc_insert_column', { left: false }],
  ['tbl-col-del', 'doc_delete_column'],
  ['tbl-sel-cell', 'doc_select_table_part', { what: 0 }],
  ['tbl-sel-row', 'doc_select_table_part', { what: 1 }],
  ['tbl-sel-col', 'doc_select_table_part', { what: 3 }],
  ['tbl-sel-table', 'doc_select_table_part', { what: 2 }],
  ['tbl-merge', 'doc_merge_cells'],
  ['tbl-split', 'doc_split_cell'],
  ['tbl-bdr-all', 'doc_table_border', { mode: 'borderCell' }],
  ['tbl-bdr-box', 'doc_table_border', { mode: 'borderTable' }],
  ['tbl-bdr-none', 'doc_table_border', { mode: 'borderNone' }],
  ['tbl-delete', 'doc_delete_table'],
];

// Outside the advanced mode the width drop-down never opens: it explains
// itself and shows the document's width again.
function installWidth() {
  const tw = $('tbl-width');
  if (!tw) return;
  const refuse = (e) => {
    if (advanced()) return false;
    e?.preventDefault();
    tw.blur();
    setStatus(TBLWIDTH_ADV_MSG, STATUS_MS);
    return true;
  };
  tw.addEventListener('mousedown', refuse);
  // Shortcuts and Tab, which moves the focus on, still pass.
  tw.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) && e.key !== 'Tab') refuse(e);
  });
  tw.addEventListener('change', () => {
    if (refuse(null)) {
      W.updateToolbarW?.();
      return;
    }
    edInvoke('doc_table_width', { pct: Number(tw.value) || 0 });
    focusPages();
  });
}

export function installTableTools() {
  installPicker();
  for (const [id, name, args] of COMMANDS) wire(id, () => edInvoke(name, args));
  wire('tbl-bdr-menu', (e) => bordersMenu(e.currentTarget));
  wire('dd-borders', (e) => bordersMenu(e.currentTarget));
  const width = $('tbl-bdr-width');
  width?.addEventListener('change', () => {
    bdrWidth = Number(width.value) || 0;
    applyBorderStyle();
    focusPages();
  });
  wire('tbl-bdr-color', () =>
    openColorPop(shownOrAnchor('tbl-bdr-color'), 'bdr', (rgb) => {
      bdrColor = rgb;
      applyBorderStyle();
    }),
  );
  wire('tbl-cellbg', () => {
    if (!advanced()) {
      setStatus(CELLBG_ADV_MSG, STATUS_MS);
      return;
    }
    openColorPop(shownOrAnchor('tbl-cellbg'), 'cell');
  });
  installWidth();
  // Part of the image and list tools; held until they provide it.
  wire('tbl-col-even', () => W.evenColumns?.());
}
