// The page's own boxes, menus and tooltip: the question, information and
// error boxes (in place of the webview's alert, whose title would show the
// page's address), the one keyboard owner of menus and dialogs, the floating
// menu, and the tooltip that replaces the webview's slow native one. Texts
// always go in as text, never as markup.
import { trc } from '../core/host.js';
import { closePop, setPop } from './popover.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';

export { closePop };

const TIP_DELAY_MS = 230;
const TIP_MARGIN = 6;

function overlay(extra) {
  const ov = document.createElement('div');
  ov.className = `dlg-ov dlg-soft${extra ? ' ' + extra : ''}`;
  const box = document.createElement('div');
  box.className = 'dlg-box';
  box.setAttribute('role', 'dialog');
  ov.append(box);
  return { ov, box };
}

function heading(box, text) {
  const h = document.createElement('h3');
  h.textContent = text;
  box.append(h);
}

// Paragraphs at every run of two or more line feeds; inside one, single line
// feeds are line breaks (joinLines false) or spaces (true).
function paragraphs(box, message, joinLines) {
  for (const part of String(message ?? '').split(/\n{2,}/)) {
    const t = part.trim();
    if (!t) continue;
    const p = document.createElement('p');
    p.textContent = joinLines ? t.replace(/\n/g, ' ') : t;
    box.append(p);
  }
}

function button(label, cls) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = cls;
  b.textContent = label;
  return b;
}

// The trace line every modal writes when shown: its size, stacking and what
// a click at its centre would reach.
export function measureOverlay(ov, name) {
  try {
    const r = ov.getBoundingClientRect();
    const cs = getComputedStyle(ov);
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const what = at ? (typeof at.className === 'string' && at.className) || at.tagName : 'YOK';
    trc(
      `${name} kutusu: ${Math.round(r.width)}x${Math.round(r.height)} px · z=${cs.zIndex} · ` +
        `display=${cs.display} · merkezdeki eleman=${what}`,
    );
  } catch {
    // a measurement never breaks the box
  }
}

// Information and error boxes: closed by "Tamam", Escape or Enter, which go
// no further (Enter would add a paragraph, Escape leave full screen).
function okBox(ov, box, name, autoMs) {
  return new Promise((resolve) => {
    const row = document.createElement('div');
    row.className = 'dlg-row';
    const ok = button('Tamam', 'dlg-primary');
    row.append(ok);
    box.append(row);
    let done = false;
    const close = () => {
      if (done) return;
      done = true;
      ov.remove();
      resolve();
    };
    ok.addEventListener('click', close);
    ov.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' || e.key === 'Enter') {
        e.preventDefault();
        e.stopPropagation();
        close();
      }
    });
    document.body.append(ov);
    ok.focus();
    measureOverlay(ov, name);
    if (W._scripted) setTimeout(close, autoMs);
  });
}

export function infoBox(title, message) {
  trc(`bilgi: ${title} — ${message}`);
  const { ov, box } = overlay('info-ov');
  heading(box, title);
  paragraphs(box, message, false);
  return okBox(ov, box, 'bilgi', 30);
}

export function errorBox(title, message, detail) {
  const d = detail == null ? '' : String(detail);
  (W._errors ??= []).push({ title, message, detail: d, at: Date.now() });
  trc(`HATA: ${title} — ${message}${d ? ` — ${d}` : ''}`);
  setStatus(`⚠ ${message}`, 8000);
  const { ov, box } = overlay('err-ov');
  heading(box, `⚠ ${title}`);
  paragraphs(box, message, true);
  if (d) {
    const p = document.createElement('p');
    p.className = 'err-detail';
    p.textContent = d;
    box.append(p);
  }
  return okBox(ov, box, 'hata', W._errBoxMs ?? 30);
}

// A yes/no question: true for the first button, false for "Vazgeç", which
// has the focus so that Enter cancels. No other way out.
export function askConfirm(title, message, okLabel) {
  return new Promise((resolve) => {
    const { ov, box } = overlay('');
    heading(box, title);
    const p = document.createElement('p');
    p.textContent = message;
    box.append(p);
    const row = document.createElement('div');
    row.className = 'dlg-row';
    const yes = button(okLabel || 'Devam et', 'dlg-primary');
    const no = button('Vazgeç', 'dlg-ghost');
    row.append(yes, no);
    box.append(row);
    const answer = (v) => {
      ov.remove();
      resolve(v);
    };
    yes.addEventListener('click', () => answer(true));
    no.addEventListener('click', () => answer(false));
    ov.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') e.stopPropagation();
    });
    document.body.append(ov);
    no.focus();
  });
}

// The page's alert is the information box, not awaited.
globalThis.alert = (message) => {
  infoBox('Norvak Duruva', message == null ? '' : String(message));
};

// The one detach function of the menu or dialog that owns the navigation
// keys.
let activeMenuKeys = null;

export function attachMenuKeys(items, onSelect, onClose, startIdx = -1, opts = {}) {
  if (activeMenuKeys) {
    try {
      activeMenuKeys();
    } catch {
      // the old owner is gone either way
    }
  }
  const list = Array.from(items ?? []);
  let idx = opts.escOnly ? -1 : startIdx;
  const paint = () => list.forEach((el, i) => el.classList.toggle('mk-active', i === idx));
  if (!opts.escOnly) paint();
  const stop = (e) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const onKey = (e) => {
    if (opts.root && !opts.root.isConnected) {
      detach();
      return;
    }
    if (e.key === 'Escape') {
      stop(e);
      onClose?.();
      return;
    }
    if (!list.length || opts.escOnly) return;
    const n = list.length;
    let next = null;
    switch (e.key) {
      case 'ArrowDown':
      case 'ArrowRight':
        next = idx < 0 ? 0 : (idx + 1) % n;
        break;
      case 'ArrowUp':
      case 'ArrowLeft':
        next = idx <= 0 ? n - 1 : idx - 1;
        break;
      case 'Home':
        next = 0;
        break;
      case 'End':
        next = n - 1;
        break;
      case 'Tab':
        next = e.shiftKey ? (idx <= 0 ? n - 1 : idx - 1) : idx < 0 ? 0 : (idx + 1) % n;
        break;
      case 'Enter':
      case ' ':
        if (idx >= 0) {
          stop(e);
          onSelect?.(list[idx], idx);
        }
        return;
      default:
        return;
    }
    stop(e);
    idx = next;
    paint();
  };
  window.addEventListener('keydown', onKey, true);
  const detach = () => {
    window.removeEventListener('keydown', onKey, true);
    if (activeMenuKeys === detach) activeMenuKeys = null;
    for (const el of list) el.classList.remove('mk-active');
  };
  activeMenuKeys = detach;
  return detach;
}

// A floating menu below the anchor; items {html, hint, onClick}. The html
// is the caller's own markup (icons), never outside text.
export function showMenu(anchor, items) {
  closePop();
  const menu = document.createElement('div');
  menu.className = 'popmenu';
  const buttons = [];
  for (const it of items) {
    const b = document.createElement('button');
    b.type = 'button';
    b.innerHTML = it.html;
    if (it.hint) {
      const h = document.createElement('span');
      h.className = 'pm-hint';
      h.textContent = it.hint;
      b.append(h);
    }
    b.addEventListener('click', () => {
      closePop();
      it.onClick?.();
    });
    menu.append(b);
    buttons.push(b);
  }
  menu.style.position = 'fixed';
  document.body.append(menu);
  const r = anchor.getBoundingClientRect();
  menu.style.left = `${Math.min(r.left, innerWidth - menu.offsetWidth - 8)}px`;
  menu.style.top = `${r.bottom + 5}px`;
  const detach = attachMenuKeys(buttons, (b) => b.click(), closePop, -1, { root: menu });
  menu._detachKeys = detach;
  setPop(menu, anchor, detach);
  return menu;
}

// The tooltip: the title moves into data-nrtip on every hover, so the
// webview never shows its own and a title set anew is always current.
function setupTooltip() {
  const tip = document.getElementById('nr-tip');
  if (!tip) return;
  let owner = null;
  let timer = 0;
  const hide = () => {
    tip.classList.remove('on');
    owner = null;
    clearTimeout(timer);
  };
  const show = (el) => {
    tip.textContent = el.dataset.nrtip;
    tip.style.left = '0px';
    tip.style.top = '0px';
    tip.classList.add('on');
    const r = el.getBoundingClientRect();
    const tw = tip.offsetWidth;
    const th = tip.offsetHeight;
    let y = r.bottom + TIP_MARGIN;
    if (y + th > innerHeight - TIP_MARGIN) y = r.top - th - TIP_MARGIN;
    y = Math.max(TIP_MARGIN, y);
    const x = Math.max(TIP_MARGIN, Math.min(r.left, innerWidth - tw - TIP_MARGIN));
    tip.style.left = `${x}px`;
    tip.style.top = `${y}px`;
  };
  document.addEventListener(
    'pointerover',
    (e) => {
      let el = e.target instanceof Element ? e.target : null;
      while (el && !el.hasAttribute('title') && !el.hasAttribute('data-nrtip')) el = el.parentElement;
      if (!el) return;
      const title = el.getAttribute('title');
      if (title) {
        el.dataset.nrtip = title;
        el.removeAttribute('title');
      }
      if (!el.dataset.nrtip || el === owner) return;
      hide();
      owner = el;
      timer = setTimeout(() => {
        if (owner === el && el.isConnected) show(el);
      }, TIP_DELAY_MS);
    },
    true,
  );
  document.addEventListener(
    'pointerout',
    (e) => {
      if (owner && !(e.relatedTarget instanceof Node && owner.contains(e.relatedTarget))) hide();
    },
    true,
  );
  document.addEventListener('pointerdown', hide, true);
  window.addEventListener('scroll', hide, true);
  window.addEventListener('blur', hide);
}

setupTooltip();
