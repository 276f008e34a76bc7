// The frame of the page's document dialogs (page setup, background, style,
// hyperlink): one overlay over the window with a centred panel, one
// instance per kind, closed by a press on the backdrop itself and by
// Escape, and keys that never reach the document. Also the few element
// builders the dialogs share.
import { make as h, makeButton as button } from '../core/elements.js';
import { el } from '../core/state.js';
import { measureOverlay } from './boxes.js';

export { h, button };

export function input(cls, value, extra = {}) {
  const i = h('input', `doc-in ${cls}`);
  i.type = 'text';
  i.autocomplete = 'off';
  i.spellcheck = false;
  i.value = value ?? '';
  Object.assign(i, extra);
  return i;
}

export function select(cls, options, value) {
  const s = h('select', cls);
  for (const [v, label] of options) {
    const o = h('option', '', label);
    o.value = String(v);
    s.append(o);
  }
  if (value !== undefined) s.value = String(value);
  return s;
}

// A framed group with its legend.
export function group(legend, ...children) {
  const f = h('fieldset', 'doc-group');
  f.append(h('legend', '', legend), ...children);
  return f;
}

// A label and its control on one row.
export function row(label, ...controls) {
  const r = h('label', 'doc-row');
  r.append(h('span', 'doc-lbl', label), ...controls);
  return r;
}

// The dialog of kind `kind` (overlay class kind + "-ov", panel kind +
// "-panel"), or null when one is open already. `onKey` sees the panel's
// keys first and answers true when it handled one; Escape otherwise
// closes. `onClose` runs once, however the dialog ends. `plain`: the
// kind's own look instead of the shared one, and no title.
export function openDialog(kind, title, { minWidth, onKey, onClose, plain = false } = {}) {
  if (document.querySelector(`.${kind}-ov`)) return null;
  const ov = h('div', plain ? `${kind}-ov` : `doc-ov ${kind}-ov`);
  const panel = h('div', plain ? `${kind}-panel` : `doc-panel ${kind}-panel`);
  panel.tabIndex = -1;
  panel.setAttribute('role', 'dialog');
  if (minWidth) panel.style.minWidth = `${minWidth}px`;
  if (!plain) panel.append(h('div', 'doc-title', title));
  ov.append(panel);
  let open = true;
  const close = () => {
    if (!open) return;
    open = false;
    ov.remove();
    onClose?.();
    el.pagesEl?.focus({ preventScroll: true });
  };
  ov.addEventListener('mousedown', (e) => {
    if (e.target === ov) close();
  });
  panel.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (onKey?.(e)) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  });
  // Shown by the caller once its content is in: measured then.
  const show = (focus) => {
    document.body.append(ov);
    (focus ?? panel).focus();
    measureOverlay(ov, kind);
  };
  return { ov, panel, close, show, isOpen: () => open };
}

// Enter in a field of the panel presses `ok`; a button or a drop-down keeps
// its own Enter.
export function enterPresses(e, ok) {
  if (e.key !== 'Enter') return false;
  const t = e.target;
  if (t.tagName === 'BUTTON' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA') return false;
  e.preventDefault();
  ok.click();
  return true;
}

// The buttons row, right-aligned; a destructive button first, on the left.
export function foot(...buttons) {
  const f = h('div', 'doc-foot');
  f.append(...buttons.filter(Boolean));
  return f;
}
