// The page's boot: autoOpen asks the host how this window starts and takes
// one of three roads (welcome screen, engine path, native path); every road
// ends in revealWindow, which a safety timer also calls, and which shows the
// window once. Also the frameless title bar's drag region and window
// buttons.
import { startWasmEditor } from '../core/bridge.js';
import { appWin, invoke, listen, sinceStart, trc } from '../core/host.js';
import { openInThisWindow } from '../files/open.js';
import { cur, flags, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { setTheme } from '../view/theme.js';
import { installNativeDocs, openPath } from '../files/native_docs.js';
import { newDoc, showWelcome } from '../files/welcome.js';
import { apply, goToPage } from '../view/native.js';
import { holdCaret, releaseCaret } from '../view/overlays.js';
import { applyDevHalo } from '../view/settings.js';
import { zoomStep } from '../view/zoom.js';

export const SAFETY_REVEAL_MS = 8000;

let shown = false;
const errText = (e) => e?.message ?? String(e);

export function hideLoading() {
  const n = document.getElementById('nr-loading');
  if (!n || n.classList.contains('gone')) return;
  const r = n.getBoundingClientRect();
  trc(
    `açılış göstergesi: ${Math.round(r.width)}x${Math.round(r.height)} px, ` +
      `${sinceStart()} ms'de kaldırıldı`,
  );
  // A hidden page runs no animations: a fade begun while the window is still
  // hidden would only start when it is shown, and cover the first page then.
  if (document.visibilityState === 'hidden') n.style.transition = 'none';
  n.classList.add('gone');
  setTimeout(() => n.remove(), 260);
}

export async function revealWindow() {
  if (shown) return;
  shown = true;
  hideLoading();
  const t = performance.now();
  try {
    await invoke('app_ready');
  } catch (e) {
    console.error('app_ready:', e);
  }
  trc(`pencere gösterildi: ${sinceStart()} ms (app_ready ${Math.round(performance.now() - t)} ms)`);
  // The page may not show the window (app_ready did); the maximise only
  // follows a show that succeeded, since a hidden frameless window that is
  // maximised comes up a few pixels large.
  try {
    if (appWin) {
      await appWin.show();
      await appWin.maximize();
    }
  } catch {
    // refused, as the grants say
  }
  afterFirstFrame();
}

// The rest of the document's layout, then the caret, come in the frame after
// the first one; a hidden page runs no frames, so there they come at once.
function afterFirstFrame() {
  const rest = () => {
    if (W.restPending) {
      try {
        W.layoutRest?.();
      } catch (e) {
        trc(`kalan düzen: ${errText(e)}`);
      }
    }
    releaseCaret();
  };
  if (document.visibilityState === 'hidden') setTimeout(rest, 0);
  else requestAnimationFrame(() => setTimeout(rest, 0));
}

export function clickTab(key) {
  for (const t of document.querySelectorAll('.rtab')) {
    if (t.dataset.tab === key) {
      t.click();
      return;
    }
  }
}

async function nativeRoad(info) {
  flags.nativeRoad = true;
  installNativeDocs();
  if (await invoke('startup_new')) {
    await newDoc();
  } else {
    const list = String((await invoke('startup_file')) || '')
      .split(';')
      .map((p) => p.trim())
      .filter(Boolean);
    for (const p of list) {
      try {
        await openPath(p);
      } catch (e) {
        console.log('autoOpen dosya başarısız:', p, e);
      }
    }
    const page = await invoke('startup_page');
    const d = cur();
    if (page > 0 && d) {
      Object.assign(d, { single: true, fitMode: 'width' });
      apply();
      goToPage(d, page - 1);
    }
    const zoom = await invoke('startup_zoom');
    for (let i = 0; i < zoom; i++) zoomStep(1);
  }
  const tab = info ? info.tab : await invoke('startup_tab');
  if (tab) clickTab(tab);
  const script = await invoke('startup_edit');
  if (script) await W.runEditScript?.(script);
}

export async function autoOpen() {
  try {
    trc(
      `autoOpen başladı: ${sinceStart()} ms · html ${Math.round(globalThis.__NR_HTML_T || 0)} ms` +
        ` · ilk kare ${Math.round(globalThis.__NR_PAINT_T || 0)} ms`,
    );
    try {
      await invoke('app_layout');
    } catch (e) {
      trc(`app_layout: ${errText(e)}`);
    }
    let info = null;
    try {
      info = await invoke('startup_info');
      if (!info || typeof info !== 'object') info = null;
    } catch {
      info = null;
    }
    document.body.dataset.build = info?.debug ? 'debug' : 'release';
    if (info?.debug) applyDevHalo();
    const theme = info ? info.theme : await invoke('startup_theme').catch(() => '');
    if (theme === 'light' || theme === 'dark') setTheme(theme);

    try {
      await listen('open-file', (payload) => {
        const path = payload == null ? '' : String(payload);
        if (path) openInThisWindow(path);
      });
    } catch (e) {
      console.log('open-file dinleyicisi kurulamadı:', e);
    }
    try {
      await listen('nr-spawn-failed', (payload) => {
        const why = payload == null ? '' : String(payload);
        setStatus(`Yeni pencere açılamadı — ${why}`, 12000);
        trc(`spawn başarısız: ${why}`);
      });
    } catch (e) {
      console.log('nr-spawn-failed dinleyicisi kurulamadı:', e);
    }

    const empty = info ? info.empty : await invoke('startup_empty');
    if (empty) {
      trc('karşılama ekranı (argümansız açılış)');
      await showWelcome();
      return;
    }
    const wasm = info ? info.wasm : await invoke('startup_wasm');
    if (!wasm) {
      await nativeRoad(info);
      return;
    }
    trc(`açılış ön-IPC'leri bitti: ${sinceStart()} ms`);
    holdCaret();
    await startWasmEditor();
    trc(`startWasmEditor bitti: ${sinceStart()} ms`);
    let post = null;
    try {
      post = await invoke('post_open_info');
    } catch {
      post = null;
    }
    if (post?.import_report) setStatus(post.import_report, 20000);
    if (info?.tab) clickTab(info.tab);
    const sig = Promise.resolve().then(() => W.checkSig?.());
    const script = post ? post.edit : await invoke('startup_edit').catch(() => null);
    if (script && W.script) {
      await sig.catch(() => {});
      // A script moves about the whole document, not the first screen's.
      W.layoutRest?.();
      await W.script(script);
    }
  } catch (e) {
    trc(`autoOpen HATA: ${errText(e)}`);
    console.log('autoOpen başarısız:', e);
    const msg = document.getElementById('st-msg');
    if (msg) msg.textContent = `Açılış hatası: ${e?.message ?? e}`;
  } finally {
    await revealWindow();
    // A window the safety timer showed before the document was mounted.
    if (W.restPending) afterFirstFrame();
    const warm = () => W.warmFonts?.();
    if (typeof requestIdleCallback === 'function') requestIdleCallback(warm, { timeout: 3000 });
    else setTimeout(warm, 800);
  }
}

export async function syncMaxBtn() {
  const btn = document.getElementById('win-max');
  if (!btn || !appWin) return;
  try {
    const max = await appWin.isMaximized();
    btn.title = max ? 'Küçült' : 'Büyüt';
    btn.querySelector('use')?.setAttribute('href', max ? '#i-restore' : '#i-max');
  } catch {
    // the button keeps its look
  }
}

export function wireTitleBar() {
  // Presses on a drag region itself (not on its children) move the window;
  // a double click there toggles the maximised state.
  for (const region of document.querySelectorAll('[data-drag-region]')) {
    region.addEventListener('mousedown', (e) => {
      if (e.button === 0 && e.target === region && e.detail === 1) appWin?.startDragging().catch(() => {});
    });
    region.addEventListener('dblclick', (e) => {
      if (e.target === region) appWin?.toggleMaximize().catch(() => {});
    });
  }
  const on = (id, fn) => document.getElementById(id)?.addEventListener('click', fn);
  on('win-min', () => appWin?.minimize().catch(() => {}));
  on('win-max', async () => {
    await appWin?.toggleMaximize().catch(() => {});
    await syncMaxBtn();
  });
  on('win-close', () => appWin?.close().catch(() => {}));
  appWin?.onResized(() => syncMaxBtn()).catch(() => {});
  syncMaxBtn();
}
