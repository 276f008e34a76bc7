// Script operations of the clipboard: copy, cut and paste as the shortcuts
// do them, pasting HTML given in the script or in a file through the Word
// paste conversion, working the paste-options badge, and reports of what
// the clipboard holds.
import { emojiNotice } from '../../core/bridge.js';
import { dec } from '../../core/memory.js';
import { invoke, trc } from '../../core/host.js';
import { W } from '../../core/state.js';
import { pasteFragment } from '../../clipboard/clipboard.js';
import { htmlToFragment } from '../../clipboard/wordpaste.js';
import { errText, pause, report } from '../runner.js';
import { splitFirst } from '../rules.js';

// Paste modes of a fragment: keep the source format, merge with the target.
const KEEP_SOURCE = 1;
const MERGE = 2;

// The badge's menu items by their label.
const PASTE_KEYS = { 'Kaynak biçimi koru': 'src', 'Biçimi birleştir': 'merge', 'Yalnızca metni koru': 'plain' };

function base64Text(b64) {
  const bin = atob(String(b64).trim());
  return dec.decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
}

// The badge and its menu answer mouse presses, not clicks.
const press = (target) =>
  target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));

const menuItems = () => Array.from(document.querySelectorAll('.paste-menu > div'));

async function pasteOption(a) {
  const badge = document.querySelector('.paste-badge');
  if (!badge) {
    report('PASTE-ROZET YOK');
    return;
  }
  press(badge);
  if (!a) {
    await pause(80);
    report(`PASTE-MENÜ: ${menuItems().length} seçenek`);
    return;
  }
  await pause(60);
  const key = PASTE_KEYS[a] ?? a;
  const item = menuItems().find((d) => d.dataset.pasteKey === key);
  if (item) press(item);
  await pause(120);
}

async function pasteHtmlFile(a) {
  const [path, mode] = splitFirst(a);
  const body = await invoke('read_file_bytes', { path });
  const blocks = htmlToFragment(dec.decode(new Uint8Array(body)));
  if (!blocks) {
    console.log('pastehtmlfile: fragment bos');
    return;
  }
  pasteFragment(blocks, mode === '2' ? MERGE : KEEP_SOURCE);
  const skipped = blocks.emoji ?? 0;
  if (skipped) emojiNotice(skipped);
  trc(`pastehtmlfile: ${skipped} emoji atlandi`);
  await pause(50);
}

// "CF-HTML {n} bayt · geri-parse: paragraf={p} tablo={t}" of the copied
// selection read back from the clipboard.
async function copiedHtml() {
  await W.copy();
  const html = String((await invoke('clip_read_html')) ?? '');
  const blocks = htmlToFragment(html) ?? [];
  const tables = blocks.filter((b) => b.t).length;
  console.log('cphtml:', html.length, html.slice(0, 120));
  report(`CF-HTML ${html.length} bayt · geri-parse: paragraf=${blocks.length - tables} tablo=${tables}`);
}

async function clipboardImage() {
  let text = 'pano görseli: YOK';
  try {
    const img = await invoke('clip_read_image');
    if (img?.data_base64) {
      text = `pano görseli: ${Math.round(img.w_pt)}x${Math.round(img.h_pt)} pt · ${img.data_base64.length} b64 karakter`;
    }
  } catch (e) {
    const message = `clipimg: ${errText(e)}`;
    (W._errors ??= []).push({ title: message, message, detail: '', at: Date.now() });
  }
  report(text, true);
}

export const clipboardOps = {
  copy: () => W.copy(),
  cut: () => W.cut(),
  paste: () => W.paste(true),
  pastehtml: (a) => {
    const blocks = htmlToFragment(base64Text(a));
    if (!blocks) console.log('pastehtml: fragment bos');
    else pasteFragment(blocks, KEEP_SOURCE);
  },
  pastehtmlfile: pasteHtmlFile,
  pasteopt: (a) => pasteOption(String(a).trim()),
  cphtml: copiedHtml,
  clipimg: clipboardImage,
};
