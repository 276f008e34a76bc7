// The welcome screen of a window with nothing to open: the box with its two
// buttons, the most recent documents as cards with their first pages, and
// the drafts of unsaved work; and the new document.
import { invoke, trc } from '../core/host.js';
import { newNativeDoc } from './native_docs.js';
import { openFile, openInThisWindow } from './open.js';
import { dropRecent, recentList } from './recent.js';
import { flags, W } from '../core/state.js';
import { setEmptyVisible } from '../core/status.js';
import { fmtSize } from '../core/text.js';

// One row of the grid: the cards never wrap, so the box keeps its size.
const CARDS = 4;
// Twice the box width, for screens of a double pixel density.
const THUMB_PX = 224;

export function cssEsc(text) {
  const s = String(text);
  if (typeof CSS !== 'undefined' && typeof CSS.escape === 'function') return CSS.escape(s);
  return s.replace(/["\\]/g, '\\$&');
}

const div = (cls, text) => {
  const e = document.createElement('div');
  e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

// The heading and the grid go together: without a card neither stays.
function dropCard(card) {
  const grid = card.parentElement;
  card.remove();
  if (grid && !grid.querySelector('.wc-card')) {
    grid.parentElement?.querySelector('.wc-recent-head')?.remove();
    grid.remove();
  }
}

export function recentCard(rec) {
  const card = document.createElement('button');
  card.type = 'button';
  card.className = rec.exists ? 'wc-card' : 'wc-card missing';
  card.dataset.path = rec.path;
  card.title = rec.exists ? rec.path : `${rec.path}  (dosya bulunamadı)`;
  const thumb = div('wc-thumb pending');
  thumb.dataset.for = rec.path;
  const meta = rec.exists
    ? `${new Date(Number(rec.modified) * 1000).toLocaleDateString('tr-TR')} · ${fmtSize(rec.size)}`
    : 'bulunamadı';
  card.append(thumb, div('wc-name', rec.name), div('wc-meta', meta));
  card.addEventListener('click', () => {
    if (card.classList.contains('missing')) {
      dropRecent(rec.path);
      dropCard(card);
      return;
    }
    openInThisWindow(rec.path);
  });
  return card;
}

export async function loadThumb(path) {
  try {
    const png = await invoke('recent_thumb', { path, width_px: THUMB_PX });
    if (!png) return;
    const box = document.querySelector(`#wc-recent .wc-thumb[data-for="${cssEsc(path)}"]`);
    if (!box) return;
    const img = document.createElement('img');
    img.alt = '';
    img.src = `data:image/png;base64,${png}`;
    box.append(img);
    box.classList.remove('pending');
  } catch (e) {
    console.error('küçük resim:', path, e);
  }
}

async function recentRecords(paths) {
  if (!paths.length) return [];
  try {
    const answer = await invoke('recent_info', { paths });
    return Array.isArray(answer) ? answer.filter((r) => r && typeof r.path === 'string') : [];
  } catch {
    return [];
  }
}

export async function showWelcome() {
  flags.welcomeShown = true;
  flags.rulerBootPhase = false;
  W.drawRuler?.();
  for (const id of ['ruler-row', 'vruler', 'xcross', 'ycross']) {
    const e = document.getElementById(id);
    if (e) e.style.display = 'none';
  }
  const wcNew = document.getElementById('wc-new');
  const wcOpen = document.getElementById('wc-open');
  if (wcNew) wcNew.onclick = () => openInThisWindow('');
  if (wcOpen) wcOpen.onclick = () => openFile();
  const list = document.getElementById('wc-recent');
  list?.replaceChildren();
  const records = await recentRecords(recentList().slice(0, CARDS));
  if (list && records.length) {
    const grid = div('wc-grid');
    grid.append(...records.map(recentCard));
    list.append(div('wc-recent-head', 'Son belgeler'), grid);
  }
  await W.showDraftLine?.();
  // Shown whole: the box does not grow or move while it is looked at; the
  // thumbnails arrive into boxes of their final size.
  setEmptyVisible(true);
  for (const r of records) if (r.exists) loadThumb(r.path);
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
