// The colour popover of the text, highlight and cell colours (and, with a
// callback, of any dialog that asks for a colour): twenty standard colours
// that apply at once, a palette whose pick waits for "Uygula", and the
// native picker for a colour of one's own.
import { edInvoke } from '../core/dispatch.js';
import { W } from '../core/state.js';
import { closePop, setPop } from '../dialogs/popover.js';
import { make, makeButton, placeBelow } from './controls.js';
import { hexToInt, paletteRows, STD_COLORS } from './rules.js';

const $ = (id) => document.getElementById(id);
const PICKER = { fg: 'font-color-pick', hl: 'hl-color-pick' };
const BUTTON_OF = { fg: 'font-color', hl: 'hl-color' };

export function applyColor(key, colour) {
  if (key === 'cell') return edInvoke('doc_cell_bg', { rgb: colour });
  if (key === 'fg') return edInvoke('doc_char_color', { foreground: colour, background: null });
  return edInvoke('doc_char_color', { foreground: null, background: colour });
}

// The open popover's pending colour, set by the hidden picker it opened.
let picked = null;

const hexOf = (n) => '#' + (n >>> 0 & 0xffffff).toString(16).padStart(6, '0');

const div = (cls, text) => make('div', cls, text);

function swatch(hex, onClick) {
  const b = makeButton('cp-sw', undefined, () => onClick(b, hex), hex);
  b.style.background = hex;
  return b;
}

export function openColorPop(buttonId, key, callback) {
  closePop();
  const button = $(buttonId);
  const picker = callback ? null : $(PICKER[key] ?? '');
  let pending = picker?.value || '#000000';

  // The colour goes to the callback, or is applied; the button's bar shows
  // the last colour applied.
  const give = (hex) => {
    closePop();
    const n = hexToInt(hex);
    if (callback) return callback(n);
    const bar = $(BUTTON_OF[key] ?? '')?.querySelector('.cbar');
    if (bar) bar.style.background = hexOf(n);
    return applyColor(key, n);
  };

  const pop = div('colorpop');
  if (callback) pop.style.zIndex = '9100';
  pop.append(div('cp-title', 'Standart renkler (tıkla-uygula)'));
  const std = div('cp-grid');
  for (const hex of STD_COLORS) std.append(swatch(hex, () => give(hex)));
  pop.append(std);

  const title = div('cp-title', 'Paletten seç (önizle → Uygula)');
  title.style.marginTop = '11px';
  pop.append(title);
  const preview = div('cp-preview');
  const hexLabel = div('cp-hex');
  const choose = (hex) => {
    pending = hex;
    preview.style.background = hex;
    hexLabel.textContent = hex.toUpperCase();
  };
  const grid = div('cp-grid');
  for (const hex of paletteRows().flat()) {
    grid.append(
      swatch(hex, (b) => {
        for (const s of grid.children) s.classList.toggle('sel', s === b);
        choose(hex);
      }),
    );
  }
  pop.append(grid, div('cp-div'));

  const custom = div('cp-custom');
  const more = makeButton('cp-btn', 'Özel renk…', () => {
    let input = picker;
    if (input) {
      picked = choose;
    } else {
      input = document.createElement('input');
      input.type = 'color';
      input.value = pending;
      Object.assign(input.style, { position: 'fixed', left: '-9999px', top: '0' });
      document.body.append(input);
      input.addEventListener(
        'change',
        () => {
          choose(input.value);
          input.remove();
        },
        { once: true },
      );
    }
    if (typeof input.showPicker === 'function') input.showPicker();
    else input.click();
  });
  custom.append(preview, more, hexLabel);
  pop.append(custom);
  choose(pending);

  const actions = div('cp-actions');
  actions.append(makeButton('cp-btn', 'İptal', () => closePop()), makeButton('cp-btn primary', 'Uygula', () => give(pending)));
  pop.append(actions);

  document.body.append(pop);
  picked = null;
  if (button) placeBelow(pop, button, 6);
  setPop(pop, button, () => {
    picked = null;
  });
  return pop;
}

export function installColourMembers() {
  for (const id of Object.values(PICKER)) {
    const input = $(id);
    input?.addEventListener('change', () => picked?.(input.value));
  }
  W.openColorPop = openColorPop;
  W.applyColor = applyColor;
}
