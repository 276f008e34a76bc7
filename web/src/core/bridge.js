// The engine path's start: the engine module from the scheme (through
// Cache Storage so the compiled code is reused), its one import, the fonts,
// the start-up document with the fall-back to a blank one, and the mount of
// the page view. Also typing at the caret (ins, tabIns).
import { wasmCacheKey } from './bytes.js';
import { hostLog, readJson, readText, withArgs } from './memory.js';
import { fetchCoreFonts, installFontMembers, loadCoreFonts, loadFamilies } from './fonts.js';
import { invoke, schemeBase, schemeUrl, sinceStart, trc } from './host.js';
import { el, hold, W } from './state.js';
import { setEmptyVisible, setName, setStatus } from './status.js';
import { stripEmoji, udfKind } from './text.js';
import { namedFamilies } from './udfscan.js';

// The open document of this page load: its path (empty for a new or blank
// document) and the host's identity of its file.
export const docState = { path: '', fileId: null };
export let view = null;

const mib = (n) => (n / 1048576).toFixed(1);
// The largest content.xml the page reads for its fonts before the engine.
const SCAN_LIMIT = 1 << 20;

// The steps of the start that belong to the layers above the bridge. The
// bridge is the lowest layer and imports none of them: main.js joins them
// before the start.
const steps = {
  // The engine is instantiated.
  engineLoaded: () => {},
  // (names) The installed font families are known.
  familiesKnown: () => {},
  // (path) The engine opened this file.
  fileOpened: () => {},
  // The open document, its fonts and its styles are in the engine.
  stylesKnown: () => {},
  // () → the page view over the open document.
  createView: () => {
    throw new Error('sayfa görünümü kurulmadı');
  },
  // (view) The page view exists, not yet built.
  viewReady: () => {},
  // The document is mounted and active.
  documentShown: () => {},
  // (record) The engine refused the file: 400 ms after the show.
  openRefused: async () => {},
};

export function joinEngineStart(parts) {
  for (const [name, fn] of Object.entries(parts)) {
    // A misspelt step would be dropped without a word.
    if (!Object.hasOwn(steps, name)) throw new Error(`motor başlangıcında böyle bir adım yok: ${name}`);
    steps[name] = fn;
  }
}

export function emojiNotice(n) {
  setStatus(`${n} emoji eklenmedi — UYAP belgelerde emoji gösteremez`, 6000);
}

// Types text at the caret, emoji removed.
export function ins(text) {
  const { text: clean, n } = stripEmoji(text);
  if (n) emojiNotice(n);
  if (!clean) return;
  withArgs([clean], (p, len) => W.ex.nr_insert(p, len));
}

export function tabIns(wordMode = false) {
  const ex = W.ex;
  ex.nr_undo_group(1);
  try {
    if (wordMode) ex.nr_word_tab_grid();
    ex.nr_extend_tab_grid(wordMode ? 36 : 72);
    ins('\t');
  } finally {
    ex.nr_undo_group(0);
  }
}

// The module response, from Cache Storage when it holds this stamp's.
async function moduleResponse(stamp) {
  let response = null;
  let cached = false;
  if (stamp && typeof caches !== 'undefined') {
    try {
      const cache = await caches.open('nr-wasm');
      const key = wasmCacheKey(schemeBase, stamp);
      response = (await cache.match(key)) ?? null;
      if (response) {
        cached = true;
      } else {
        const fetched = await fetch(schemeUrl('/wasm'));
        if (!fetched.ok) throw new Error(`/wasm: HTTP ${fetched.status}`);
        await cache.put(key, fetched.clone());
        for (const req of await cache.keys()) {
          if (req.url !== key) await cache.delete(req);
        }
        response = fetched;
      }
    } catch (e) {
      trc(`wasm önbelleği kullanılamadı: ${e?.message ?? e}`);
    }
  }
  if (!response) {
    response = await fetch(schemeUrl('/wasm'));
    if (!response.ok) throw new Error(`/wasm: HTTP ${response.status}`);
  }
  return { response, cached };
}

async function instantiate(response, cached) {
  const imports = { env: { host_log: hostLog } };
  if (typeof WebAssembly.instantiateStreaming === 'function') {
    const spare = response.clone();
    try {
      const { instance } = await WebAssembly.instantiateStreaming(response, imports);
      trc(`wasm hazır (akışlı${cached ? '/önbellek' : ''}): ${sinceStart()} ms`);
      // The unread copy would otherwise hold the whole module's bytes.
      spare.body?.cancel().catch(() => {});
      return instance;
    } catch {
      response = spare;
    }
  }
  const bytes = await response.arrayBuffer();
  const { instance } = await WebAssembly.instantiate(bytes, imports);
  trc(`wasm hazır (klasik): ${sinceStart()} ms (${mib(bytes.byteLength)} MB)`);
  return instance;
}

// The start-up document: path and bytes, or path and the error of its read.
async function readStartupDoc() {
  let path = '';
  try {
    path = (await invoke('startup_file')) || '';
    if (!path) return { path: '', bytes: null };
    const body = await invoke('read_file_bytes', { path });
    return { path, bytes: new Uint8Array(body) };
  } catch (error) {
    return { path, bytes: null, error };
  }
}

async function openDocument(doc) {
  const ex = W.ex;
  if ('error' in doc) throw doc.error;
  let path = doc.path;
  if (path) {
    invoke('file_identity', { path }).then(
      (id) => (docState.fileId = id || null),
      () => (docState.fileId = null),
    );
  }
  if (path && doc.bytes) {
    // Parsed first, the document names its fonts, which are loaded before
    // its one layout (a small file's were read from its bytes already).
    const t0 = performance.now();
    let code = withArgs([doc.bytes], (p, n) => ex.nr_parse(p, n));
    const t1 = performance.now();
    let t2 = t1;
    if (code === 0) {
      await loadFamilies(readJson(ex.nr_parsed_families(), [])).catch(() => {});
      t2 = performance.now();
      code = ex.nr_open_parsed();
    }
    const t3 = performance.now();
    const ms = (a, b) => Math.round(b - a);
    trc(
      `belge: parse+layout ${ms(t0, t1) + ms(t2, t3)} ms · ${mib(doc.bytes.length)} MB ` +
        `(okuma fontlarla ÖRTÜŞTÜ; parse ${ms(t0, t1)} · fontlar ${ms(t1, t2)} · düzen ${ms(t2, t3)} ms)`,
    );
    if (code === 0) {
      steps.fileOpened(path);
    } else {
      let detail = '';
      try {
        detail = readText(ex.nr_open_error());
      } catch {
        detail = '';
      }
      W._openFail = { code, detail, path, kind: udfKind(doc.bytes) };
      ex.nr_new();
      path = '';
    }
  } else {
    ex.nr_new();
    path = '';
  }
  docState.path = path;
}

// The synchronous rest of the start, once the document is open.
function mount() {
  const ex = W.ex;
  view = steps.createView();
  view.refreshPageDims();
  steps.viewReady(view);
  view.dims();
  view.build();
  // The first frame shows what the window shows: the pages about it are
  // drawn on idle time, before the window is up.
  view.renderAll(true);
  W.refreshOverlays?.();
  view.syncViewW();
  setEmptyVisible(false);
  el.pagesEl?.focus();
  requestAnimationFrame(() => {
    W._rsig = null;
    W.drawRuler?.();
  });
  setName(docState.path, ex.nr_is_dirty() === 1);
  // The open laid out the first screen's pages: the rest once they show.
  W.restPending = true;
  W.active = true;
  trc(`belge hazır: ${sinceStart()} ms, ${view.st.nPages} sayfa, dosya=${docState.path || '(yeni)'}`);
  trc(`motor belleği: ${mib(ex.memory.buffer.byteLength)} MB`);
  steps.documentShown();
  if (W._openFail) {
    const rec = W._openFail;
    setTimeout(() => {
      Promise.resolve(rec)
        .then(steps.openRefused)
        .catch((e) => setStatus(`Açılış hatası bildirilemedi: ${e?.message ?? e}`, 15000));
    }, 400);
  }
  W.checkSig?.();
}

// Never throws: a failure ends in the status bar with W.active false.
export async function startWasmEditor() {
  try {
    const core = fetchCoreFonts(invoke('wasm_font_meta'));
    core.catch(() => {}); // consumed, and its failure reported, at the fonts step
    const docRead = readStartupDoc();
    // A small file's families are read from its bytes while the module
    // compiles; a long one's reading would hold the page up longer than
    // loading them after the engine's parse does.
    const named = docRead.then((doc) => (doc.bytes ? namedFamilies(doc.bytes, SCAN_LIMIT) : []));
    const stamp = await invoke('wasm_stamp').then(
      (s) => (typeof s === 'string' ? s : ''),
      () => '',
    );
    const { response, cached } = await moduleResponse(stamp);
    const instance = await instantiate(response, cached);
    W.ex = hold.ex = instance.exports;
    W.ex.nr_init();
    installFontMembers();
    steps.engineLoaded();
    if (!(await loadCoreFonts(core))) {
      setStatus('WASM: font yüklenemedi');
      return;
    }
    try {
      steps.familiesKnown(await invoke('wasm_font_list'));
    } catch {
      steps.familiesKnown([]);
    }
    const doc = await docRead;
    // The fonts the file names before the open: one layout, not two.
    if (doc.bytes) await loadFamilies(await named).catch(() => {});
    await openDocument(doc);
    await W.ensureBgModule();
    steps.stylesKnown();
    mount();
  } catch (e) {
    console.error('[WASM] motor hatası:', e);
    setStatus(`WASM HATA: ${hold.panic || e?.message || String(e)}`);
    W.active = false;
  }
}
