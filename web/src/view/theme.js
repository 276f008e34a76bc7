// The colour theme: the body's data-theme, stored under "norvak-theme"; the
// window background follows the theme's stage colour.
import { invoke } from '../core/host.js';
import { W } from '../core/state.js';

const STAGE = { light: '#707a82', dark: '#0e1112' };

function apply(theme) {
  const t = theme === 'light' ? 'light' : 'dark';
  document.body.dataset.theme = t;
  document.querySelector('#theme-toggle use')?.setAttribute('href', t === 'light' ? '#i-sun' : '#i-moon');
  // The rulers are canvases: they take the theme's colours only when drawn.
  W._rsig = null;
  W.drawRuler?.();
  try {
    invoke('set_window_bg', { hex: STAGE[t] }).catch(() => {});
  } catch {
    // the window keeps its colour
  }
  return t;
}

export function setTheme(theme) {
  const t = apply(theme);
  try {
    localStorage.setItem('norvak-theme', t);
  } catch {
    // not stored; applied all the same
  }
}

export function applyStoredTheme() {
  let stored = null;
  try {
    stored = localStorage.getItem('norvak-theme');
  } catch {
    stored = null;
  }
  apply(stored === 'light' ? 'light' : 'dark');
}

export const currentTheme = () => (document.body.dataset.theme === 'light' ? 'light' : 'dark');

// The stored theme before anything is shown, and the title bar's switch.
export function installTheme() {
  applyStoredTheme();
  document.getElementById('theme-toggle')?.addEventListener('click', () =>
    setTheme(currentTheme() === 'light' ? 'dark' : 'light'),
  );
}
