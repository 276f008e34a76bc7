// The document's named styles as the page edits them: the style editor (a
// new style, or the fields of an existing one in the manner of Word's style
// dialog), the preset styles and their gallery. A style lives in the
// document and shows in the style box at once; the editor's field names
// are classes, since the status bar already has ids of the same names.
import { readJson, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { closePop, popOwner, setPop } from './popover.js';
import { indentField, PRESETS, presetSpec, rgbOf, styleSpec } from './layoutrules.js';
import { button, enterPresses, foot, group, h, input, openDialog, row, select } from './panel.js';

const ROOT_STYLES = new Set(['default', 'hvl-default']);
const DEFAULT_FAMILY = 'Times New Roman';
const hexOf = (rgb) => '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');

const ex = () => W.ex;

function styleAttrs(name) {
  try {
    const a = withArgs([name], (p, n) => readJson(ex().nr_style_attrs(p, n), {}));
    return a && typeof a === 'object' ? a : {};
  } catch {
    return {};
  }
}

function addStyle(spec) {
  withArgs([spec], (p, n) => ex().nr_add_style(p, n));
  W.refreshStylePicker?.();
}

function fontList() {
  if (Array.isArray(W.allFonts) && W.allFonts.length) return W.allFonts;
  const list = readJson(ex().nr_font_families(), []);
  return Array.isArray(list) ? list : [];
}

const has = (a, k) => a[k] !== undefined && a[k] !== null && a[k] !== '';

// The starting values: the style's own attributes when editing, else the
// selection's format.
function startValues(name, attrs) {
  const editing = name !== null;
  const selSize = ex().nr_state_font_size();
  const size = has(attrs, 'size') && Number.isFinite(Number(attrs.size))
    ? Math.round(Number(attrs.size))
    : selSize < 0
      ? 12
      : Math.max(4, Math.round(selSize));
  const flagOf = (key, fn) => (editing ? attrs[key] === 'true' : ex()[fn]() === 1);
  const align = has(attrs, 'Alignment') ? parseInt(attrs.Alignment, 10) || 0 : ex().nr_state_alignment();
  return {
    name: editing ? name : '',
    label: editing ? (has(attrs, 'description') ? attrs.description : name) : '',
    family: has(attrs, 'family') ? attrs.family : DEFAULT_FAMILY,
    size: String(size),
    bold: flagOf('bold', 'nr_state_bold'),
    italic: flagOf('italic', 'nr_state_italic'),
    underline: flagOf('underline', 'nr_state_underline'),
    align,
    rgb: has(attrs, 'foreground') ? rgbOf(attrs.foreground) : 0,
    left: indentField(attrs.LeftIndent),
    first: indentField(attrs.FirstLineIndent),
    lineSpacing: has(attrs, 'LineSpacing') ? String(attrs.LineSpacing) : '',
  };
}

function checkbox(cls, label, checked) {
  const l = h('label', 'doc-check');
  const c = h('input', cls);
  c.type = 'checkbox';
  c.checked = checked;
  l.append(c, ` ${label}`);
  return { box: c, label: l };
}

// The size field takes sizes as Turkish users write them ("10,5"), which a
// number input refuses; the arrow keys step it inside 4 … 96.
function sizeField(value) {
  const i = input('st-size', value, { inputMode: 'decimal' });
  i.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    const n = parseFloat(i.value.replace(',', '.'));
    const base = Number.isFinite(n) ? Math.round(n) : 12;
    i.value = String(Math.min(96, Math.max(4, base + (e.key === 'ArrowUp' ? 1 : -1))));
  });
  return i;
}

export function styleEditor(name) {
  if (!W.active) return;
  closePop();
  const editing = typeof name === 'string' && name !== '';
  const attrs = editing ? styleAttrs(name) : {};
  const start = startValues(editing ? name : null, attrs);
  let ok = null;
  let rgb = start.rgb;
  const dlg = openDialog('style', editing ? 'Stil Düzenle' : 'Yeni Stil', {
    minWidth: 380,
    onKey: (e) => {
      // An open popover (colour, family list) goes first.
      if (e.key === 'Escape' && popOwner()) {
        e.preventDefault();
        closePop();
        return true;
      }
      return enterPresses(e, ok);
    },
    onClose: () => closePop(),
  });
  if (!dlg) return;

  const nameField = input('st-name', editing ? start.label : '', { placeholder: 'örn. Başlık_1' });
  if (editing) {
    nameField.readOnly = true;
    nameField.classList.add('dim');
  }
  const families = fontList();
  const famOptions = families.includes(start.family) ? families : [start.family, ...families];
  const fam = select('st-fam', famOptions.map((f) => [f, f]), start.family);
  const size = sizeField(start.size);
  const fg = button('st-fg-btn', undefined, () =>
    W.openColorPop?.('st-fg-btn', 'fg', (n) => {
      rgb = n & 0xffffff;
      fg.style.background = hexOf(rgb);
    }),
  'Yazı Rengi');
  fg.id = 'st-fg-btn';
  fg.style.background = hexOf(rgb);
  const bold = checkbox('st-b', 'Kalın', start.bold);
  const italic = checkbox('st-i', 'İtalik', start.italic);
  const under = checkbox('st-u', 'Altı çizili', start.underline);
  const align = select(
    'st-al',
    [
      [0, 'Sol'],
      [1, 'Orta'],
      [2, 'Sağ'],
      [3, 'İki Yana'],
    ],
    start.align,
  );
  const ls = select(
    'st-ls',
    [
      ['', 'Tek'],
      ['0.5', '1.5'],
      ['1', 'Çift'],
    ],
    start.lineSpacing,
  );
  const left = input('st-li', start.left);
  const first = input('st-fl', start.first);

  const charRow = h('div', 'doc-row st-charrow');
  charRow.append(fam, size, fg);
  const checks = h('div', 'doc-row');
  checks.append(bold.label, italic.label, under.label);

  // What the fields hold now; read once right after building for what the
  // dialog showed (a select shows its first option for a value it lacks).
  const values = () => ({
    name: editing ? name : nameField.value.trim(),
    label: editing ? start.label : nameField.value.trim(),
    family: fam.value,
    size: size.value,
    bold: bold.box.checked,
    italic: italic.box.checked,
    underline: under.box.checked,
    align: Number(align.value),
    rgb,
    lineSpacing: ls.value,
    left: left.value,
    first: first.value,
  });

  const remove = editing && !ROOT_STYLES.has(name)
    ? button('doc-btn danger st-del', 'Sil', () => {
        dlg.close();
        withArgs([name], (p, n) => ex().nr_delete_style(p, n));
        W.refreshStylePicker?.();
        W.afterEdit?.();
      })
    : null;
  let busy = false;
  ok = button('doc-btn primary st-ok', 'Tamam', async () => {
    if (busy) return;
    const v = values();
    if (!v.name) {
      nameField.style.borderColor = '#e55';
      return;
    }
    const spec = styleSpec(v, editing ? { attrs, shown } : null);
    busy = true;
    try {
      if (v.family && v.family !== DEFAULT_FAMILY) await W.ensureFontLoaded?.(v.family);
    } finally {
      busy = false;
    }
    dlg.close();
    addStyle(spec);
    await W.cmd('doc_apply_style', { name: v.name });
  });
  const cancel = button('doc-btn st-cancel', 'Vazgeç', () => dlg.close());

  dlg.panel.append(
    row('Stil Adı', nameField),
    group('Karakter', charRow, checks),
    group(
      'Paragraf',
      row('Hizalama', align),
      row('Satır Aralığı', ls),
      row('Sol Girinti (cm)', left),
      row('İlk Satır (cm)', first),
    ),
    foot(remove, ok, cancel),
  );
  dlg.show(editing ? size : nameField);
  const shown = values();
  // Each family in its own face; its list above the dialog.
  W.makePreviewCombo?.(fam, { style: W.fontStyler, popZ: 9100 });
}

export function applyPresetStyle(name) {
  if (!W.active) return Promise.resolve();
  const spec = presetSpec(name);
  if (spec === null) return Promise.resolve();
  addStyle(spec);
  return W.cmd('doc_apply_style', { name });
}

function galleryItem(p) {
  const a = p.attrs;
  const b = button('sg-item', p.name, () => {
    closePop();
    applyPresetStyle(p.name);
  });
  Object.assign(b.style, {
    fontSize: `${Math.min(17, Number(a.size) || 13)}px`,
    fontWeight: a.bold === 'true' ? '700' : '',
    fontStyle: a.italic === 'true' ? 'italic' : '',
    color: a.foreground !== undefined ? hexOf(rgbOf(a.foreground)) : '',
    textAlign: a.Alignment === '1' ? 'center' : 'left',
    paddingLeft: a.LeftIndent ? '22px' : '',
  });
  return b;
}

export function styleGallery() {
  closePop();
  const anchor = document.getElementById('style-gallery');
  const pop = h('div', 'colorpop sg-pop');
  pop.append(h('div', 'cp-title', 'Stil Galerisi (tıkla → ekle + uygula)'));
  for (const p of PRESETS) pop.append(galleryItem(p));
  document.body.append(pop);
  if (anchor) {
    const r = anchor.getBoundingClientRect();
    pop.style.top = `${r.bottom + 6}px`;
    pop.style.left = `${Math.max(0, Math.min(r.left, innerWidth - pop.offsetWidth - 8))}px`;
  }
  setPop(pop, anchor);
}

export function installStyleDialogs() {
  W.styleEditor = styleEditor;
  W.applyPresetStyle = applyPresetStyle;
  W.styleGallery = styleGallery;
}
