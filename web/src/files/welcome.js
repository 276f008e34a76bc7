// The welcome screen of a window with nothing to open, in its first form:
// the card with its two buttons (the recent cards come later); and the new
// document.
import { invoke, trc } from '../core/host.js';
import { newNativeDoc } from './native_docs.js';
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

// A window that shows a document keeps it: the new blank document opens in
// a window process of its own, and the welcome screen turns into it. On the
// native road the host makes it and the list shows it beside the others.
export async function newDoc() {
  try {
    if (!W.active && !flags.welcomeShown && flags.nativeRoad) {
      await newNativeDoc();
      return;
    }
    if (W.active) {
      try {
        await invoke('open_new_window', { path: '' });
        return;
      } catch (e) {
        trc(`yeni pencere açılamadı, aynı pencerede açılıyor: ${e?.message ?? e}`);
      }
    }
    await openInThisWindow('');
  } catch (e) {
    alert(`Yeni dosya hatası: ${e?.message ?? e}`);
  }
}
