// The clipboard of the engine path: copy and cut through the host (plain
// text, HTML and RTF in one write), paste from the engine's own copy, the
// clipboard's HTML, its text or its image, in that order; the paste-options
// badge that pastes the same content again in another mode as one undo
// step; the ribbon's paste menu; and the format painter's copy step.
import { emojiNotice, view } from '../core/bridge.js';
import { attachMenuKeys, showMenu } from '../dialogs/boxes.js';
import { afterEdit } from '../view/overlays.js';
import { dec, pushText, push, readJson, readOut, readText } from '../core/memory.js';
import { invoke } from '../core/host.js';
import { cur, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { stripEmoji } from '../core/text.js';
import { fragPlainText, fragWrite, htmlToFragment } from './wordpaste.js';

const MODE = { plain: 0, src: 1, merge: 2 };

const wordListFlag = () => {
  try {
    return (localStorage.getItem('norvak.listMode') ?? 'word') === 'word' ? 1 : 0;
  } catch {
    return 1;
  }
};

async function copy() {
  const ex = W.ex;
  const text = dec.decode(readOut(ex.nr_copy()));
  if (!text) return false;
  W._lastCopyText = text;
  let html = '';
  let rtf = '';
  try {
    html = readText(ex.nr_selected_html());
  } catch (e) {
    console.error('kopyala html', e);
  }
  try {
    rtf = readText(ex.nr_selected_rtf());
  } catch (e) {
    console.error('kopyala rtf', e);
  }
  try {
    if (html) await invoke('clip_write_html', { html, plain: text, rtf });
    else await invoke('clip_write_text', { text });
  } catch (e) {
    console.error('kopyala', e);
    await invoke('clip_write_text', { text }).catch(() => {});
  }
  return true;
}

// With nothing selected a cut does nothing: deleting the character before
// the caret would lose text the clipboard never got.
async function cut() {
  if (!(await copy())) return;
  W.ex.nr_backspace();
  afterEdit();
}

// Every paragraph of the blocks, cells included.
function eachPara(blocks, fn) {
  for (const b of blocks) {
    if (b.t) for (const row of b.t) for (const c of row) c.forEach(fn);
    else fn(b);
  }
}

export function pasteFragment(blocks, mode) {
  let use = blocks;
  if (mode === 2) {
    use = structuredClone(Array.from(blocks));
    eachPara(use, (p) => {
      if (p.style?.mtext && p.runs.length) p.runs.unshift({ ...p.runs[0], t: p.style.mtext + '\t' });
    });
    use.emoji = blocks.emoji;
  }
  const ex = W.ex;
  const [p, n] = push(fragWrite(use));
  try {
    ex.nr_paste_fragment(mode, p, n, wordListFlag());
  } finally {
    ex.nr_free(p, n);
    afterEdit();
  }
}

function pasteText(mode, text) {
  const ex = W.ex;
  const [p, n] = pushText(text);
  try {
    ex.nr_paste(mode, p, n, wordListFlag());
  } finally {
    ex.nr_free(p, n);
  }
}

async function paste(rich = true) {
  const ex = W.ex;
  let text = await invoke('clip_read_text').catch((e) => {
    console.error('yapıştır oku', e);
    return '';
  });
  text = typeof text === 'string' ? text : '';
  const internal = rich && text !== '' && text === W._lastCopyText;
  if (rich && !internal) {
    const html = await invoke('clip_read_html').catch(() => '');
    if (html) {
      try {
        const blocks = htmlToFragment(html);
        if (blocks) {
          const from = ex.nr_sel_start();
          pasteFragment(blocks, 1);
          if (blocks.emoji) emojiNotice(blocks.emoji);
          showPasteBadge({ frag: blocks, text: stripEmoji(text).text, from, to: ex.nr_caret_off() });
          return;
        }
      } catch (e) {
        console.error('HTML yapıştırma başarısız:', e);
      }
    }
  }
  let fragForBadge = null;
  try {
    const html = await invoke('clip_read_html').catch(() => '');
    if (html) fragForBadge = htmlToFragment(html);
  } catch {
    fragForBadge = null;
  }
  if (!text && fragForBadge) text = fragPlainText(fragForBadge);
  if (!text.trim()) {
    const img = await invoke('clip_read_image').catch((e) => {
      console.error('pano görseli', e);
      return null;
    });
    if (img?.data_base64) {
      await W.insertImageRaw(img.data_base64, img.w_pt, img.h_pt);
      setStatus('Panodaki görsel eklendi');
      return;
    }
  }
  if (!text) {
    setStatus('Panoda yapıştırılabilecek bir içerik yok');
    return;
  }
  const from = ex.nr_sel_start();
  if (!internal) {
    const { text: clean, n } = stripEmoji(text);
    if (n) emojiNotice(n);
    if (!clean) return;
    text = clean;
  }
  pasteText(rich ? 1 : 0, text);
  afterEdit();
  showPasteBadge({
    frag: fragForBadge,
    text,
    internalRich: internal && rich,
    plainFirst: !rich,
    from,
    to: ex.nr_caret_off(),
  });
}

let badge = null;
let menu = null;
let menuKeys = null;

function closePasteMenu() {
  menuKeys?.();
  menuKeys = null;
  menu?.remove();
  menu = null;
}

function hidePasteBadge() {
  closePasteMenu();
  badge?.remove();
  badge = null;
  W._pasteOpt = null;
}

function showPasteBadge(data) {
  hidePasteBadge();
  const ex = W.ex;
  if (!ex.nr_caret_valid()) return;
  const entry = view?.st?.pages?.[ex.nr_caret_page()];
  const wrap = entry?.wrap;
  if (!wrap || !wrap.isConnected) return;
  W._pasteOpt = data;
  const scale = view.st.scale;
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'paste-badge';
  b.title = 'Yapıştırma seçenekleri (Ctrl)';
  b.innerHTML = '<svg class="ic sm"><use href="#i-paste"/></svg><span style="font-size:10px">▾</span>';
  Object.assign(b.style, {
    position: 'absolute',
    zIndex: '60',
    display: 'flex',
    gap: '2px',
    padding: '2px 4px',
    background: 'var(--surface)',
    color: 'var(--text)',
    border: '1px solid var(--line)',
    borderRadius: '6px',
    boxShadow: '0 3px 10px rgba(0,0,0,.35)',
    cursor: 'pointer',
    lineHeight: '1',
    left: `${ex.nr_caret_x() * scale}px`,
    top: `${(ex.nr_caret_top() + ex.nr_caret_h()) * scale + 3}px`,
  });
  b.addEventListener('mousedown', (e) => {
    e.preventDefault();
    e.stopPropagation();
    togglePasteMenu(b);
  });
  wrap.append(b);
  badge = b;
}

const ROWS = [
  ['src', 'Kaynak biçimi koru', 'kaynak biçim bilgisi taşımıyor'],
  ['merge', 'Biçimi birleştir', 'hedef biçimle aynı sonuç'],
  ['plain', 'Yalnızca metni koru', ''],
];

function togglePasteMenu(anchor) {
  if (menu) {
    closePasteMenu();
    return;
  }
  const o = W._pasteOpt;
  if (!o) return;
  const hasFmt = !!(o.frag || o.internalRich);
  const current = o.cur ?? (o.plainFirst ? 'plain' : 'src');
  const m = document.createElement('div');
  m.className = 'paste-menu';
  Object.assign(m.style, {
    position: 'absolute',
    zIndex: '61',
    minWidth: '186px',
    padding: '4px',
    background: 'var(--surface)',
    color: 'var(--text)',
    border: '1px solid var(--line)',
    borderRadius: '8px',
    boxShadow: '0 8px 24px rgba(0,0,0,.45)',
    font: '12.5px var(--ui-font, system-ui, sans-serif)',
    left: anchor.style.left,
    top: `${parseFloat(anchor.style.top) + 26}px`,
  });
  const rows = [];
  for (const [key, label, note] of ROWS) {
    const r = document.createElement('div');
    r.dataset.pasteKey = key;
    r.style.cssText = 'padding:5px 9px;border-radius:5px;cursor:pointer';
    const mark = document.createElement('span');
    mark.style.cssText = 'display:inline-block;width:14px;color:var(--accent)';
    mark.textContent = key === current ? '✓' : '';
    r.append(mark, label);
    if (!hasFmt && note) {
      const n = document.createElement('div');
      n.style.cssText = 'margin-left:14px;font-size:10.5px;color:var(--text-muted)';
      n.textContent = note;
      r.append(n);
    }
    r.addEventListener('mouseenter', () => {
      r.style.background = 'var(--accent-soft)';
      r.style.color = 'var(--accent)';
    });
    r.addEventListener('mouseleave', () => {
      r.style.background = '';
      r.style.color = '';
    });
    r.addEventListener('mousedown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      applyPasteOption(key);
    });
    m.append(r);
    rows.push(r);
  }
  anchor.parentElement.append(m);
  menu = m;
  menuKeys = attachMenuKeys(rows, null, closePasteMenu, -1, { root: m, escOnly: true });
}

function applyPasteOption(key) {
  const o = W._pasteOpt;
  if (!o) return;
  const ex = W.ex;
  ex.nr_undo_group(1);
  try {
    if (o.to > o.from) ex.nr_set_selection(o.from, o.to);
    else ex.nr_set_caret(o.from);
    if (key === 'plain' || !o.frag || o.internalRich) {
      const text = o.text || (o.frag ? fragPlainText(o.frag) : '');
      pasteText(MODE[key], text);
    } else {
      pasteFragment(o.frag, MODE[key]);
    }
  } finally {
    ex.nr_undo_group(0);
  }
  afterEdit();
  setStatus({ src: 'Kaynak biçimi korundu', merge: 'Biçim birleştirildi', plain: 'Yalnızca metin yapıştırıldı' }[key]);
  closePasteMenu();
  showPasteBadge({ ...o, cur: key, to: ex.nr_caret_off() });
}

function copyFormat() {
  const ex = W.ex;
  W._painterSrc = readJson(ex.nr_sel_rects(), null);
  if (W._painterSrc === undefined) W._painterSrc = null;
  return readText(ex.nr_copy_format());
}

// The one command wrapper of both paths, until command dispatch provides it.
function edInvoke(name, args) {
  if (W.cmd) return W.cmd(name, args);
  if (W.active) return name === 'doc_paste' ? W.paste(args?.rich) : undefined;
  const d = cur();
  return d ? invoke(name, { id: d.id, ...args }).then((r) => W.applyEditResp?.(r), () => {}) : undefined;
}

// The native path keeps the rich copy in the host and moves plain text.
async function nativeCopy(label) {
  const d = cur();
  if (!d) return null;
  try {
    await invoke('doc_copy', { id: d.id });
    return d;
  } catch (e) {
    console.error(label, e);
    return null;
  }
}

export const clipCopy = () => (W.active ? W.copy() : nativeCopy('kopyala'));
export async function clipCut() {
  if (W.active) return W.cut();
  const d = await nativeCopy('kes');
  if (!d) return undefined;
  try {
    W.applyEditResp?.(await invoke('doc_backspace', { id: d.id }));
  } catch (e) {
    console.error('kes', e);
  }
  return undefined;
}
export const clipPaste = (rich = true) => edInvoke('doc_paste', { rich: rich !== false });

export function pasteMenu(anchor) {
  const icon = '<svg class="pm-ic"><use href="#i-paste"/></svg>';
  const entry = (label, sub) => `${icon}<span>${label}<div class="pm-sub">${sub}</div></span>`;
  showMenu(anchor, [
    { html: entry('Kaynak biçimini koru', 'geldiği biçimle yapıştır'), hint: 'Ctrl+V', onClick: () => clipPaste(true) },
    { html: entry('Yalnızca metni tut', 'hedef biçime uyar'), hint: 'Ctrl+Shift+V', onClick: () => clipPaste(false) },
  ]);
}

export function installClipboard() {
  W.copy = async () => {
    await copy();
  };
  W.cut = cut;
  W.paste = (rich) => paste(rich !== false);
  W.copyFormat = copyFormat;
  W.clipCopy = clipCopy;
  W.clipCut = clipCut;
  W.hidePasteBadge = hidePasteBadge;
  W.togglePasteMenu = togglePasteMenu;
}
