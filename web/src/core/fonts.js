// Fonts for the engine, which cannot reach the system's fonts: the core set
// before the first document, the families the document names before its
// first render, a warm-up batch after the window shows, any other family on
// demand; the built-in background picture. The ribbon's font and style
// boxes that show them are the Home tab's.
import { readJson, readText, release, withArgs } from './memory.js';
import { invoke, schemeUrl, sinceStart, trc } from './host.js';
import { W } from './state.js';

const loadedFonts = new Set();
const lower = (s) => String(s).toLowerCase();

async function fetchBytes(route) {
  try {
    const r = await fetch(schemeUrl(route));
    if (!r.ok) return null;
    return new Uint8Array(await r.arrayBuffer());
  } catch {
    return null;
  }
}

const fetchFace = (idx) => fetchBytes(`/font/${idx}`);

// The bytes of each entry of `list`, one fetch a file: the host serves one
// file under several families (`file` names the entry it shares it with).
function fetchFaces(list) {
  const byFile = new Map();
  return Promise.all(
    list.map((m) => {
      const file = m.file ?? m.idx;
      if (!byFile.has(file)) byFile.set(file, fetchFace(file));
      return byFile.get(file);
    }),
  );
}

function addFaceBytes(entry, bytes) {
  withArgs([entry.family, bytes], (fp, fl, bp, bl) =>
    W.ex.nr_add_font(fp, fl, entry.bold ? 1 : 0, entry.italic ? 1 : 0, bp, bl),
  );
}

// The engine keeps its own copy of each face; the fetched bytes are spent,
// each once however many entries it served. The count of faces added.
function addFaces(list, files) {
  let n = 0;
  try {
    list.forEach((m, i) => {
      if (files[i]) {
        addFaceBytes(m, files[i]);
        n++;
      }
    });
  } finally {
    for (const bytes of new Set(files)) release(bytes);
  }
  return n;
}

export function refreshLoaded() {
  try {
    for (const f of readJson(W.ex.nr_font_families(), [])) loadedFonts.add(lower(f));
  } catch {
    // the set stays as it was
  }
}

// The core set's list and bytes, fetched from the moment the list is asked
// for: they travel while the engine module compiles, which is not needed
// for them. `meta` is the pending answer of wasm_font_meta.
export function fetchCoreFonts(meta) {
  const askedAt = performance.now();
  return meta.then(async (list) => {
    const listed = performance.now();
    const files = await fetchFaces(list);
    return { list, files, askedAt, listed, fetched: performance.now() };
  });
}

// Hands the core set to the engine; false when the engine could not build a
// font set from it. `core` is the pending answer of fetchCoreFonts.
export async function loadCoreFonts(core) {
  const { list, files, askedAt, listed, fetched } = await core;
  addFaces(list, files);
  trc(
    `fontlar alındı: ${sinceStart()} ms (${new Set(files.filter(Boolean)).size} dosya) — kayıt taraması ` +
      `${Math.round(listed - askedAt)} ms · aktarım ${Math.round(fetched - listed)} ms`,
  );
  if (!W.ex.nr_build_fonts()) return false;
  trc(`fontlar kuruldu: ${sinceStart()} ms`);
  refreshLoaded();
  return true;
}

// Hands the faces of `family` to the engine, which takes them in at its next
// load; false when the host has none.
async function addFamily(family) {
  let entries;
  try {
    entries = await invoke('wasm_fonts_for_family', { family });
  } catch {
    return false;
  }
  if (!Array.isArray(entries) || !entries.length) return false;
  addFaces(entries, await fetchFaces(entries));
  return true;
}

async function ensureFontLoaded(family) {
  if (!family) return false;
  if (loadedFonts.has(lower(family))) return true;
  if (!(await addFamily(family))) return false;
  W.ex.nr_load_more_fonts();
  refreshLoaded();
  return true;
}

async function warmFonts() {
  // Without a mounted document there is no font set to add to.
  if (!W.active) return;
  const t0 = performance.now();
  let list;
  try {
    list = await invoke('wasm_font_meta_warm');
  } catch {
    return;
  }
  const todo = (Array.isArray(list) ? list : []).filter((e) => !loadedFonts.has(lower(e.family)));
  if (!todo.length) return;
  const n = addFaces(todo, await fetchFaces(todo));
  W.ex.nr_load_more_fonts();
  refreshLoaded();
  trc(`fontlar ısıtıldı: ${n} dosya · ${Math.round(performance.now() - t0)} ms`);
  W.afterEdit?.();
}

// The families not loaded yet, one after the other, taken in by one load:
// each load with a document open lays it all out again, which for a long
// document costs as much as the open itself.
export async function loadFamilies(families) {
  const asked = new Set();
  for (const family of families) {
    const key = lower(family);
    if (!family || loadedFonts.has(key) || asked.has(key)) continue;
    asked.add(key);
    await addFamily(family);
  }
  if (asked.size) {
    W.ex.nr_load_more_fonts();
    refreshLoaded();
  }
}

async function ensureBgModule() {
  let id;
  try {
    id = readText(W.ex.nr_document_bg_module());
  } catch {
    return;
  }
  if (!id) return;
  try {
    const r = await fetch(schemeUrl(`/bgmodule/${id}`));
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    const bytes = new Uint8Array(await r.arrayBuffer());
    withArgs([id, bytes], (ip, il, bp, bl) => W.ex.nr_add_bg_module(ip, il, bp, bl));
    release(bytes);
  } catch (e) {
    trc(`bg modülü yüklenemedi: ${e?.message ?? e}`);
  }
}

// Publishes the font members on W; called once the engine is instantiated.
export function installFontMembers() {
  W.ensureFontLoaded = ensureFontLoaded;
  W.warmFonts = warmFonts;
  W.ensureBgModule = ensureBgModule;
}

export const fontsLoaded = () => new Set(loadedFonts);
