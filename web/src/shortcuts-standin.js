// The shortcuts of saving, opening and the clipboard, until the keyboard
// handling of the page binds them with all the others; then this goes.
import { clipCopy, clipCut, clipPaste } from './clipboard.js';
import { closeToWelcome, openFile } from './open.js';
import { W } from './state.js';

window.addEventListener('keydown', (e) => {
  // The page's own keyboard handling, once there, has taken the key first.
  if (e.defaultPrevented || W.cmd || !(e.ctrlKey || e.metaKey) || e.altKey) return;
  if (e.target instanceof HTMLElement && e.target.matches('input, textarea, select, [contenteditable]')) return;
  const k = e.key.toLowerCase();
  const act = {
    s: () => (e.shiftKey ? W.doSaveAs?.() : W.doSave?.()),
    o: () => openFile(),
    c: () => clipCopy(),
    x: () => clipCut(),
    v: () => clipPaste(!e.shiftKey),
    w: () => closeToWelcome(),
  }[k];
  if (!act || (!W.active && 'scxv'.includes(k))) return;
  e.preventDefault();
  act();
});
