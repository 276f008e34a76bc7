// The File tab (Dosya): open and close, and the engine path's Save, Save As,
// PDF and print. The native path's handlers of the same buttons are the
// saving module's and do nothing without a native document; these do
// nothing until the engine document is mounted.
import { W } from '../core/state.js';
import { closeToWelcome, openFile } from '../files/open.js';

export function installFileTab() {
  const on = (id, fn) => document.getElementById(id)?.addEventListener('click', fn);
  on('open', () => openFile());
  on('r-close', () => closeToWelcome());
  for (const [id, member] of [
    ['save', 'doSave'],
    ['saveas', 'doSaveAs'],
    ['export-pdf', 'exportPdf'],
    ['print-doc', 'printDoc'],
  ]) {
    on(id, () => {
      if (W.active) W[member]?.();
    });
  }
}
