// The page's modal boxes, in their simplest form: a full-window overlay
// with a centred box, closed by its button or Escape. Texts go in as text
// nodes only.
import { W } from './state.js';

function modal({ title, message, detail, error }) {
  return new Promise((resolve) => {
    const ov = document.createElement('div');
    ov.className = 'dlg-ov' + (error ? ' err-ov' : '');
    const box = document.createElement('div');
    box.className = 'dlg-box';
    box.setAttribute('role', 'dialog');
    const h = document.createElement('h3');
    h.textContent = title;
    box.append(h);
    for (const para of String(message ?? '').split('\n\n')) {
      const p = document.createElement('p');
      p.textContent = para;
      box.append(p);
    }
    if (detail) {
      const d = document.createElement('div');
      d.className = 'err-detail';
      d.textContent = detail;
      box.append(d);
    }
    const row = document.createElement('div');
    row.className = 'dlg-row';
    const ok = document.createElement('button');
    ok.className = 'dlg-primary';
    ok.type = 'button';
    ok.textContent = 'Tamam';
    row.append(ok);
    box.append(row);
    ov.append(box);
    const close = () => {
      document.removeEventListener('keydown', onKey, true);
      ov.remove();
      resolve();
    };
    const onKey = (e) => {
      if (e.key === 'Escape' || e.key === 'Enter') {
        e.preventDefault();
        e.stopPropagation();
        close();
      }
    };
    ok.addEventListener('click', close);
    document.addEventListener('keydown', onKey, true);
    document.body.append(ov);
    ok.focus();
    if (W._scripted) setTimeout(close, error ? (W._errBoxMs ?? 30) : 30);
  });
}

export function infoBox(title, message) {
  return modal({ title, message });
}

export function errorBox(title, message, detail) {
  (W._errors ??= []).push({ title, message, detail: detail ?? '', at: Date.now() });
  return modal({ title, message, detail, error: true });
}
