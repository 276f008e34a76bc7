// The hyperlink dialog: an address for the selected text, filled with the
// selection when that is an address already; an empty address removes the
// link. The address goes to the engine as typed, trimmed.
import { readText } from '../core/memory.js';
import { W } from '../core/state.js';
import { button, enterPresses, foot, h, input, openDialog, row } from './panel.js';

const ex = () => W.ex;

// The trimmed plain text of the selection, which the call leaves as it is.
function selectedText() {
  try {
    return readText(ex().nr_selected_text()).trim();
  } catch {
    return '';
  }
}

export function linkDialog() {
  if (!W.active) return;
  let ok = null;
  const dlg = openDialog('link', 'Köprü', { minWidth: 360, onKey: (e) => enterPresses(e, ok) });
  if (!dlg) return;
  const url = input('lk-url', selectedText(), { placeholder: 'https://...' });
  ok = button('doc-btn primary lk-ok', 'Tamam', () => {
    const address = url.value.trim();
    dlg.close();
    W.cmd('doc_hyperlink', { url: address });
  });
  const cancel = button('doc-btn lk-cancel', 'Vazgeç', () => dlg.close());
  dlg.panel.append(
    h('div', 'doc-hint', 'Seçili metne bir adres bağlayın (seçili metin URL ise hazır gelir; boş bırakıp Tamam = köprüyü kaldırır).'),
    row('Adres', url),
    foot(ok, cancel),
  );
  dlg.show(url);
  url.select();
}

export function installLinkDialog() {
  W.linkDialog = linkDialog;
}
