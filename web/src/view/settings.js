// The window's view settings: text bounds, reading mode, full screen, the
// rendering mode, the tab step, the signature halo's level and the ribbon's
// button labels, with the status-bar fields that act as their shortcuts
// and the Escape and F11 keys. Each setting has one real control whose
// class `active` is its state; everything else that shows or changes the
// setting (choice selects, proxies, the settings panel, the page setup
// dialog, scripts) clicks that control. Only the paper format (through
// W.setPageQuick) changes the document; the rest is the window's.
import { edInvoke } from '../core/dispatch.js';
import { PAPERS } from '../core/geometry.js';
import { appWin, invoke, sinceStart, trc } from '../core/host.js';
import { readJson } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';

export const HALO_LEVELS = ['kapali', 'hafif', 'belirgin', 'guclu'];

const $ = (id) => document.getElementById(id);
const body = () => document.body;

// The settings in use. Reading or writing local storage may fail
// (restricted storage): the value in use then stays.
const state = {
  tabWordMode: false,
  optimizedMode: false,
  sealOff: false,
  btnLabelsOn: true,
  fsOn: false,
  fsBusy: false,
};

function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // the setting stays in use, unstored
  }
}

const setActive = (id, on) => $(id)?.classList.toggle('active', !!on);

// Word tab mode (a 36 pt step) rather than UYAP's 72 pt one.
export const tabWordMode = () => state.tabWordMode;

export function setBounds(on) {
  body().classList.toggle('show-bounds', !!on);
  setActive('view-bounds', on);
  store('norvak.bounds', on ? '1' : '0');
  if (W.active) W.applyTextBounds?.();
}

const boundsOn = () => body().classList.contains('show-bounds');

export function setReading(on) {
  body().classList.toggle('reading', !!on);
  setActive('view-read', on);
  let exit = document.querySelector('.reading-exit');
  if (on && !exit) {
    exit = document.createElement('button');
    exit.type = 'button';
    exit.id = 'reading-exit';
    exit.className = 'reading-exit';
    exit.title = 'Okuma modundan çık (Esc)';
    exit.textContent = 'Okuma modundan çık';
    exit.addEventListener('click', () => setReading(false));
    body().append(exit);
  } else if (!on) {
    exit?.remove();
  }
  // The fit modes and the rulers measure the changed layout.
  window.dispatchEvent(new Event('resize'));
}

const readingOn = () => body().classList.contains('reading');

// One toggle at a time: a second request while one runs (a held F11, F11
// then Escape) is dropped, so that two requests never both read the old
// state and the host never keeps the full-screen placement as the normal
// one.
export async function toggleFullscreen() {
  if (!appWin || state.fsBusy) return;
  state.fsBusy = true;
  try {
    const now = !!(await appWin.isFullscreen());
    trc(`tam ekran: ${now ? 'çıkış' : 'giriş'} (${sinceStart()}ms)`);
    await invoke('set_fullscreen_smooth', { on: !now });
    state.fsOn = !now;
    setActive('view-full', state.fsOn);
  } catch (e) {
    setStatus(`Tam ekran açılamadı: ${e?.message ?? e}`);
  } finally {
    state.fsBusy = false;
  }
}

const OWNERS_OF_ESCAPE = ['[class*="-ov"]', '.popmenu', '.colorpop', '.paste-menu', '.paste-badge', '.fx-box', '#findbar.open'];

// Something on the page owns Escape now: the format painter, a selected
// image, the paste badge, or a dialog, menu, pop-up, formula box or find
// bar on screen (an element that exists but is hidden does not count).
export function escOwnedElsewhere() {
  if (W._painterActive || W._selImage >= 0 || W._pasteOpt) return true;
  return OWNERS_OF_ESCAPE.some((sel) =>
    Array.from(document.querySelectorAll(sel)).some((e) => e.getClientRects().length > 0),
  );
}

// In the capture phase, before any layer has handled the key and removed
// itself: reading mode and full screen take Escape only as a last resort.
function escapeKey(e) {
  if (e.key !== 'Escape') return;
  const consume = () => {
    e.preventDefault();
    e.stopPropagation();
  };
  if (readingOn()) {
    if (escOwnedElsewhere()) return;
    setReading(false);
    consume();
    return;
  }
  if (!state.fsOn || e.defaultPrevented) return;
  if (body().classList.contains('hf-editing') || escOwnedElsewhere()) return;
  consume();
  toggleFullscreen();
}

function f11Key(e) {
  if (e.key !== 'F11') return;
  e.preventDefault();
  if (!e.repeat) toggleFullscreen();
}

export function setRenderMode(optimized) {
  state.optimizedMode = !!optimized;
  W.optimizedMode = state.optimizedMode;
  // The table tools read the shared flag under this name.
  W._optimized = state.optimizedMode;
  setActive('mode-uyap', !optimized);
  setActive('mode-adv', optimized);
  return edInvoke('doc_set_mode', { optimized: state.optimizedMode });
}

export function setTabMode(word, persist = true) {
  state.tabWordMode = !!word;
  W.tabWordMode = state.tabWordMode;
  setActive('tab-uyap', !word);
  setActive('tab-word', word);
  const field = $('st-tab');
  if (field) field.textContent = word ? 'Sekme 36 pt' : 'Sekme 72 pt';
  if (persist) store('norvak.tabMode', word ? 'word' : 'uyap');
}

export function setHaloLevel(level, redraw, persist = true) {
  const l = HALO_LEVELS.includes(level) ? level : 'hafif';
  state.sealOff = l === 'kapali';
  W.sealOff = state.sealOff;
  if (l === 'belirgin' || l === 'guclu') body().dataset.halo = l;
  else delete body().dataset.halo;
  for (const h of HALO_LEVELS) setActive(`halo-${h}`, h === l);
  if (persist) store('norvak.sigHalo', l);
  if (redraw) W.drawSigSeal?.();
}

// Development builds show the level last chosen; release builds always
// the default.
export function applyDevHalo() {
  const level = stored('norvak.sigHalo');
  if (level !== null) setHaloLevel(level, true);
}

export function setBtnLabels(on, persist = true) {
  state.btnLabelsOn = !!on;
  if (on) delete body().dataset.btnlabels;
  else body().dataset.btnlabels = 'off';
  setActive('lbl-on', on);
  setActive('lbl-off', !on);
  if (persist) store('norvak.btnLabels', on ? '1' : '0');
}

// The page format record of the open document; an unreadable one is empty.
function pageFormat() {
  if (!W.active || !W.ex) return {};
  const f = readJson(W.ex.nr_page_format(), {});
  return f && typeof f === 'object' ? f : {};
}

// Some fields of the page format changed, the others kept. Paper code 0
// is a paper: what counts is that the record has one.
function setPageQuick(patch) {
  const f = pageFormat();
  if (!Object.hasOwn(f, 'media')) return Promise.resolve();
  const keys = ['media', 'orient', 'left', 'right', 'top', 'bottom', 'headerOff', 'footerOff'];
  const args = Object.fromEntries(keys.map((k) => [k, f[k]]));
  return W.cmd('doc_set_page', { ...args, ...patch });
}

const clickOf = (id, fn) => $(id)?.addEventListener('click', fn);

function wireControls() {
  clickOf('view-bounds', () => setBounds(!boundsOn()));
  clickOf('view-read', () => setReading(!readingOn()));
  clickOf('view-full', () => toggleFullscreen());
  clickOf('mode-uyap', () => setRenderMode(false));
  clickOf('mode-adv', () => setRenderMode(true));
  clickOf('tab-uyap', () => setTabMode(false));
  clickOf('tab-word', () => setTabMode(true));
  for (const h of HALO_LEVELS) clickOf(`halo-${h}`, () => setHaloLevel(h, true));
  clickOf('lbl-on', () => setBtnLabels(true));
  clickOf('lbl-off', () => setBtnLabels(false));
  // The status-bar fields that act as shortcuts.
  clickOf('st-tab', () => setTabMode(!state.tabWordMode));
  for (const id of ['st-size', 'st-margins']) clickOf(id, () => $('ins-pagesetup')?.click());
  clickOf('st-zoom', () => $($('view-actual')?.classList.contains('active') ? 'view-fit' : 'view-actual')?.click());
}

export function installViewSettings() {
  Object.assign(W, {
    PAPERS,
    setBounds,
    setReading,
    toggleFullscreen,
    escOwnedElsewhere,
    setRenderMode,
    setTabMode,
    setHaloLevel,
    applyDevHalo,
    setBtnLabels,
    pageFormat,
    setPageQuick,
    optimizedMode: state.optimizedMode,
  });
  wireControls();
  window.addEventListener('keydown', escapeKey, true);
  window.addEventListener('keydown', f11Key);
  // At load: the stored bounds, tab step and labels, left stored as they
  // were; the halo at its default.
  if (stored('norvak.bounds') === '1') setBounds(true);
  setTabMode(stored('norvak.tabMode') === 'word', false);
  setHaloLevel('belirgin', false, false);
  setBtnLabels(stored('norvak.btnLabels') !== '0', false);
}
