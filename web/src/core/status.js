// The status bar's message field with sticky messages, the welcome box's
// visibility, and the document name field. Every layer reports there, the
// bridge's start included, so the writers sit at the bottom.
import { trc } from './host.js';
import { el } from './state.js';
import { baseName } from './text.js';

let stickyUntil = 0;

// Writes message m; `sticky` (ms) protects it against being cleared, not
// against being replaced.
export function setStatus(m, sticky) {
  const f = document.getElementById('st-msg');
  if (!f) return;
  if (!m && Date.now() < stickyUntil) return;
  f.textContent = m || '';
  f.title = m || '';
  stickyUntil = m && sticky ? Date.now() + sticky : 0;
}

export function setEmptyVisible(on) {
  const e = el.emptyEl;
  if (!e) return;
  const want = on ? 'flex' : 'none';
  if (getComputedStyle(e).display === want) return;
  e.style.display = want;
  trc('karşılama kutusu: ' + (on ? 'GÖSTERİLDİ' : 'gizlendi'));
}

// The file's base name ("Adsız.udf" without a path) behind a dirty mark;
// the tooltip is the full path. Text only: a Linux file name may hold
// markup characters.
export function setName(path, dirty) {
  const f = el.docnameEl;
  if (!f) return;
  f.replaceChildren();
  if (dirty) {
    const mark = document.createElement('span');
    mark.className = 'dirty';
    mark.textContent = '●';
    f.append(mark, ' ');
  }
  f.append(baseName(path) || 'Adsız.udf');
  f.title = path || '';
}
