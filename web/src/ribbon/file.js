// The File tab (Dosya): open, new, close, the recent documents, the Word
// import, and the engine path's Save, Save As, PDF and print; the theme and
// exit buttons act through the title bar's own. The native path's handlers
// of Save and Save As are the saving module's and do nothing without a
// native document; these do nothing until the engine document is mounted.
import { invoke } from '../core/host.js';
import { flags, native, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { escapeHtml } from '../core/text.js';
import { showMenu } from '../dialogs/boxes.js';
import { closeToWelcome, openFile, openInThisWindow } from '../files/open.js';
import { recentList } from '../files/recent.js';
import { newDoc } from '../files/welcome.js';
import { clickId, wire } from './controls.js';
import { RECENT_MENU_MAX, recentEntry } from './rules.js';

const errText = (e) => e?.message ?? String(e);

export function recentMenu(anchor) {
  const list = recentList().slice(0, RECENT_MENU_MAX);
  if (!list.length) {
    const menu = showMenu(anchor, [{ html: '<span>Son belge yok</span>' }]);
    menu.firstElementChild.disabled = true;
    return menu;
  }
  const icon = '<svg class="pm-ic"><use href="#d-file"/></svg>';
  return showMenu(
    anchor,
    list.map((path) => {
      const { name, folder } = recentEntry(path);
      return {
        html: `${icon}<span>${escapeHtml(name)}<div class="pm-sub">${escapeHtml(folder)}</div></span>`,
        onClick: () => openInThisWindow(path),
      };
    }),
  );
}

// A Word document through an open dialog limited to Word files.
export async function importWord() {
  let path;
  try {
    path = await invoke('pick_file', { word: true });
  } catch (e) {
    setStatus(`İçe aktarma hatası: ${errText(e)}`);
    return;
  }
  if (path) await openInThisWindow(path);
}

function closeDocument() {
  if (W.active || flags.welcomeShown) return closeToWelcome();
  return W.closeDoc?.(native.active);
}

export function installFileTab() {
  wire('open', () => openFile());
  wire('newdoc', () => newDoc());
  wire('file-recent', (e) => recentMenu(e.currentTarget));
  wire('file-import', () => importWord());
  wire('r-close', () => closeDocument());
  wire('app-theme', () => clickId('theme-toggle'));
  wire('app-exit', () => clickId('win-close'));
  for (const [id, member] of [
    ['save', 'doSave'],
    ['saveas', 'doSaveAs'],
    ['export-pdf', 'exportPdf'],
    ['print-doc', 'printDoc'],
  ]) {
    wire(id, () => {
      if (W.active) W[member]?.();
    });
  }
}
