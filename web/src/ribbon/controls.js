// The ribbon's small shared pieces and its markup conventions: a control is
// bound by its id only, so it may move between groups and tabs; proxies,
// carets, choice selects and menu buttons act on one real control, which
// alone holds the state. Controls of behaviour that another part of the
// page does not provide yet are disabled, keeping their tooltip: the ribbon
// never shows a button that silently does nothing.
import { el } from '../core/state.js';
import { make, makeButton } from '../core/elements.js';
import { escapeHtml } from '../core/text.js';

const $ = (id) => document.getElementById(id);

export function wire(id, handler) {
  const e = $(id);
  e?.addEventListener('click', handler);
  return e;
}

export const clickId = (id) => $(id)?.click();

export { make, makeButton };

export function setSelect(id, value) {
  const s = $(id);
  if (!s) return;
  s.value = String(value);
  s.dispatchEvent(new Event('change', { bubbles: true }));
}

// A pop-up 5 px below its anchor, kept 8 px inside the window's right edge.
export function placeBelow(pop, anchor, gap = 5) {
  const r = anchor.getBoundingClientRect();
  pop.style.left = `${Math.max(0, Math.min(r.left, innerWidth - pop.offsetWidth - 8))}px`;
  pop.style.top = `${r.bottom + gap}px`;
}

export const focusPages = () => el.pagesEl?.focus({ preventScroll: true });

// One item of showMenu: a check cell, the label and the grey second line,
// all as text.
export function ddItem(label, sub, checked, handler) {
  const subHtml = sub ? `<div class="pm-sub">${escapeHtml(sub)}</div>` : '';
  return {
    html: `<span class="pm-check">${checked ? '✓' : ''}</span><span>${escapeHtml(label)}${subHtml}</span>`,
    onClick: handler,
  };
}

// A control that cannot act: disabled, and marked so that the state sync
// after edits leaves it so.
export function holdDisabled(elem) {
  if (!elem) return;
  elem.disabled = true;
  elem.setAttribute('data-pending', '');
}

export const isHeld = (elem) => !elem || elem.hasAttribute('data-pending');

// Proxies click their real control and mirror its pressed and disabled
// states; a proxy without a real control is disabled.
function installProxies() {
  for (const proxy of document.querySelectorAll('[data-proxy]')) {
    const real = $(proxy.dataset.proxy);
    if (!real) {
      holdDisabled(proxy);
      continue;
    }
    const mirror = () => {
      proxy.classList.toggle('active', real.classList.contains('active'));
      proxy.disabled = real.disabled;
      proxy.toggleAttribute('data-pending', real.hasAttribute('data-pending'));
    };
    mirror();
    new MutationObserver(mirror).observe(real, { attributes: true, attributeFilter: ['class', 'disabled', 'data-pending'] });
    proxy.addEventListener('click', () => real.click());
  }
}

// A split button's caret clicks its main part and shares its state.
function installCarets() {
  for (const caret of document.querySelectorAll('.zcaret[data-for]')) {
    const main = $(caret.dataset.for);
    if (!main) {
      holdDisabled(caret);
      continue;
    }
    const mirror = () => {
      caret.disabled = main.disabled;
    };
    mirror();
    new MutationObserver(mirror).observe(main, { attributes: true, attributeFilter: ['disabled'] });
    caret.addEventListener('click', () => main.click());
  }
}

// "id:label|id:label": one option per pair; the select shows whichever
// named control is active and clicks the one chosen.
function installChoices() {
  for (const select of document.querySelectorAll('select[data-choice]')) {
    const pairs = select.dataset.choice
      .split('|')
      .map((p) => {
        const at = p.indexOf(':');
        return [p.slice(0, at), p.slice(at + 1)];
      })
      .filter(([id]) => id);
    for (const [id, label] of pairs) {
      const o = document.createElement('option');
      o.value = id;
      o.textContent = label;
      select.append(o);
    }
    const controls = pairs.map(([id]) => $(id)).filter(Boolean);
    const follow = () => {
      const on = controls.find((c) => c.classList.contains('active'));
      if (on) select.value = on.id;
      if (controls.every(isHeld)) holdDisabled(select);
    };
    follow();
    for (const c of controls) {
      new MutationObserver(follow).observe(c, { attributes: true, attributeFilter: ['class', 'data-pending'] });
    }
    select.addEventListener('change', () => {
      clickId(select.value);
      focusPages();
    });
  }
}

export function installConventions() {
  installProxies();
  installCarets();
  installChoices();
}
