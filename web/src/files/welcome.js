// The welcome screen of a window with nothing to open, in its first form:
// the card with its two buttons (the recent cards come later).
import { openFile, openInThisWindow } from './open.js';
import { flags, W } from '../core/state.js';
import { setEmptyVisible } from '../core/status.js';

export async function showWelcome() {
  flags.welcomeShown = true;
  flags.rulerBootPhase = false;
  W.drawRuler?.();
  const ruler = document.getElementById('ruler-row');
  const vruler = document.getElementById('vruler');
  for (const e of [ruler, vruler, document.getElementById('xcross'), document.getElementById('ycross')]) {
    if (e) e.style.display = 'none';
  }
  const wcNew = document.getElementById('wc-new');
  const wcOpen = document.getElementById('wc-open');
  if (wcNew) wcNew.onclick = () => openInThisWindow('');
  if (wcOpen) wcOpen.onclick = () => openFile();
  document.getElementById('wc-recent')?.replaceChildren();
  await W.showDraftLine?.();
  setEmptyVisible(true);
}

export const newDoc = () => openInThisWindow('');
