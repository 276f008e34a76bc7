// Line and paragraph spacing: the menus of the Home and Page Layout tabs,
// which act through the hidden real controls (the line-spacing select and
// the space counters), and those controls themselves. Every step starts from
// the caret paragraph's real value.
import { edInvoke } from '../core/dispatch.js';
import { W } from '../core/state.js';
import { showMenu } from '../dialogs/boxes.js';
import { clickId, ddItem, focusPages, setSelect, wire } from './controls.js';
import { decimalText, spacingStep } from './rules.js';

const $ = (id) => document.getElementById(id);

export function curSpacing() {
  if (!W.active || !W.paraState) return { line: 0, above: 0, below: 0 };
  const ps = W.paraState();
  return {
    line: Number(ps.line_spacing) || 0,
    above: Number(ps.space_above) || 0,
    below: Number(ps.space_below) || 0,
  };
}

// "Paragraf ayarları…" opens the paragraph dialog: shown disabled while the
// dialog cannot open.
function dialogItem(menu) {
  const dlg = $('para-dlg');
  const b = menu.lastElementChild;
  if (b && (!dlg || dlg.disabled)) b.disabled = true;
}

const DIALOG_ITEM = ['Paragraf ayarları…', 'girinti · aralık · sekmeler'];

export function lineSpaceMenu(anchor) {
  const cur = curSpacing().line;
  const items = [...($('line-spacing')?.options ?? [])].map((o) =>
    ddItem(o.text, '', Math.abs(Number(o.value) - cur) < 0.01, () => setSelect('line-spacing', o.value)),
  );
  items.push(ddItem(...DIALOG_ITEM, false, () => clickId('para-dlg')));
  dialogItem(showMenu(anchor, items));
}

export function paraSpaceMenu(anchor) {
  const { above, below } = curSpacing();
  const now = (v) => `şu an ${decimalText(v)} pt`;
  dialogItem(
    showMenu(anchor, [
      ddItem('Önceki boşluğu artır (+3 pt)', now(above), false, () => clickId('sa-inc')),
      ddItem('Önceki boşluğu azalt (−3 pt)', '', false, () => clickId('sa-dec')),
      ddItem('Sonraki boşluğu artır (+3 pt)', now(below), false, () => clickId('sb-inc')),
      ddItem('Sonraki boşluğu azalt (−3 pt)', '', false, () => clickId('sb-dec')),
      ddItem(...DIALOG_ITEM, false, () => clickId('para-dlg')),
    ]),
  );
}

// The space counters: +3 or −3 pt on the caret paragraph's value (on the
// native path, on the counter's), one field sent, the others left alone.
function counter(id, valId, field, step) {
  wire(id, () => {
    const counterEl = $(valId);
    const shown = parseFloat(String(counterEl?.textContent ?? '').replace(',', '.'));
    const base = W.active ? curSpacing()[field === 'space_above' ? 'above' : 'below'] : shown;
    const v = spacingStep(Number.isFinite(base) ? base : 0, step);
    if (counterEl) counterEl.textContent = decimalText(v);
    edInvoke('doc_para_spacing', {
      line_spacing: null,
      space_above: field === 'space_above' ? v : null,
      space_below: field === 'space_below' ? v : null,
    });
  });
}

export function installSpacingControls() {
  const ls = $('line-spacing');
  ls?.addEventListener('change', () => {
    edInvoke('doc_para_spacing', { line_spacing: Number(ls.value), space_above: null, space_below: null });
    focusPages();
  });
  counter('sa-inc', 'sa-val', 'space_above', 3);
  counter('sa-dec', 'sa-val', 'space_above', -3);
  counter('sb-inc', 'sb-val', 'space_below', 3);
  counter('sb-dec', 'sb-val', 'space_below', -3);
  wire('dd-linespace', (e) => lineSpaceMenu(e.currentTarget));
  wire('dd-paraspace', (e) => paraSpaceMenu(e.currentTarget));
  for (const b of document.querySelectorAll('[data-menu]')) {
    const open = { linespace: lineSpaceMenu, paraspace: paraSpaceMenu }[b.dataset.menu];
    if (open) b.addEventListener('click', () => open(b));
  }
}
