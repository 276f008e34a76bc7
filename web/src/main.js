// The page script: the top-level wiring in order, then the boot. Bundled
// into the one main.js that index.html loads deferred.
import { autoOpen, revealWindow, SAFETY_REVEAL_MS, wireTitleBar } from './startup/boot.js';
import { afterEdit, docState, ins, tabIns, view } from './core/bridge.js';
import { appWin } from './core/host.js';
import { installAutosave, onDocumentShown, showDraftLine } from './files/autosave.js';
import { clipCopy, clipCut, clipPaste, installClipboard, pasteMenu } from './clipboard/clipboard.js';
import * as dialogs from './dialogs/boxes.js';
import { apply } from './view/native.js';
import { askDefaultProgram, closeToWelcome, openFile, openInThisWindow, wireDragDrop } from './files/open.js';
import { installPrint } from './dialogs/print.js';
import { installSave } from './files/save.js';
import { installSignatureButtons } from './dialogs/signature.js';
import * as wordpaste from './clipboard/wordpaste.js';
import { flags, hold, W } from './core/state.js';
import { installFormatButtons } from './core/dispatch.js';
import { installGlobalKeys } from './input/keys.js';
import { installRulerControls } from './view/ruler.js';
import { applyStoredTheme, currentTheme, setTheme } from './view/theme.js';
import { installViewControls } from './view/zoom.js';

// Theme from storage, before anything is shown.
applyStoredTheme();
document.getElementById('theme-toggle')?.addEventListener('click', () =>
  setTheme(currentTheme() === 'light' ? 'dark' : 'light'),
);

wireTitleBar();

// Presses on a drag region itself (not on its children) move the window; a
// double click there toggles the maximised state.
for (const region of document.querySelectorAll('[data-drag-region]')) {
  region.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target === region && e.detail === 1) appWin?.startDragging().catch(() => {});
  });
  region.addEventListener('dblclick', (e) => {
    if (e.target === region) appWin?.toggleMaximize().catch(() => {});
  });
}

// Ribbon tabs: the clicked tab and the panel of its key become active.
for (const tab of document.querySelectorAll('.rtab')) {
  tab.addEventListener('click', () => {
    for (const t of document.querySelectorAll('.rtab, .ribbon-body')) t.classList.remove('active');
    tab.classList.add('active');
    document.querySelector(`.ribbon-body[data-panel="${tab.dataset.tab}"]`)?.classList.add('active');
  });
}
document.getElementById('qa-save')?.addEventListener('click', () =>
  document.getElementById('save')?.click(),
);

const gridBtn = document.getElementById('grid-toggle');
gridBtn?.addEventListener('click', () => {
  flags.gridOn = !flags.gridOn;
  gridBtn.classList.toggle('active', flags.gridOn);
  if (W.active) W.applyGrid?.();
});

installGlobalKeys();
installViewControls();
installRulerControls();
installFormatButtons();
// Saving and closing, printing and PDF export, autosave and recovery, the
// clipboard, opening.
installSave();
installPrint();
installClipboard();
installAutosave();
installSignatureButtons();
W.showDraftLine = () => showDraftLine(openInThisWindow);
W.onDocumentShown = () => {
  onDocumentShown();
  setTimeout(askDefaultProgram, 2500);
};
W.closeToWelcome = closeToWelcome;
wireDragDrop(appWin);
for (const [id, fn] of [
  ['open', () => openFile()],
  ['r-close', () => closeToWelcome()],
  ['clip-copy', () => clipCopy()],
  ['clip-cut', () => clipCut()],
  ['clip-paste', () => clipPaste(true)],
]) {
  document.getElementById(id)?.addEventListener('click', fn);
}
document.getElementById('clip-pasteopt')?.addEventListener('click', (e) => pasteMenu(e.currentTarget));

// The engine instance for the developer console, the automation and the
// tests.
globalThis.norvakPage = { W, hold, ins, tabIns, afterEdit, doc: docState, view: () => view, dialogs, wordpaste };

apply();
autoOpen();
setTimeout(revealWindow, SAFETY_REVEAL_MS);
