// Autosave and crash recovery: recovery copies of the engine document in the
// host's store (never in the user's file), written only after a pause in
// typing and at most every 45 s; the offer to restore a copy newer than the
// file; the draft lines of the welcome screen; and the watcher that follows
// the open file when it gets another name outside the program.
import { docState, view } from '../core/bridge.js';
import { keyedPayload } from '../core/bytes.js';
import { errorBox } from '../dialogs/boxes.js';
import { readOut, withArgs } from '../core/memory.js';
import { invoke, trc } from '../core/host.js';
import { dropRecent, rememberRecent } from './recent.js';
import { W } from '../core/state.js';
import { setName, setStatus } from '../core/status.js';
import { baseName, copyKb } from '../core/text.js';

export const AUTOSAVE_TICK_MS = 5000;
export const AUTOSAVE_MS = 45000;
export const IDLE_MS = 2000;
const RENAME_POLL_MS = 3000;
const RECOVERY_CHECK_MS = 900;
const FAIL_WARN_AT = 3;
const MAX_DRAFT_LINES = 5;

// The recovery state of this page's document.
export const rec = {
  key: '',
  lastAutosave: 0,
  savedSeq: -1,
  fails: 0,
  renameBusy: false,
  renameMiss: false,
  // The autosave whose host call has not answered yet: a save waits for it
  // before it clears the copies, so a late copy is never left behind.
  inflight: null,
  // Keys whose copies a save could not clear (the document changed while it
  // was written): the next save that catches up, or a discard, clears them.
  stale: new Set(),
  // The recovery check is looking for, offering or reading the copy: no
  // autosave may replace the work it offers.
  offering: false,
};

// The engine's dirty flag, or a restored copy that was not saved yet.
export function docDirty() {
  try {
    return W._restored === true || W.ex?.nr_is_dirty() === 1;
  } catch {
    return false;
  }
}

export function newDraftKey(now = Date.now(), random = Math.random()) {
  return `draft:${now.toString(36)}-${String(random.toString(36)).slice(2, 8)}`;
}

function draftKey() {
  try {
    const kept = sessionStorage.getItem('nr_draft');
    if (kept) return kept;
    const key = newDraftKey();
    sessionStorage.setItem('nr_draft', key);
    return key;
  } catch {
    return newDraftKey();
  }
}

const clearKeys = (keys) =>
  Promise.all([...new Set(keys)].map((key) => invoke('recovery_clear', { key }).catch(() => {})));

W.recoveryClear = () => {
  try {
    const keys = [rec.key, ...rec.stale];
    rec.stale.clear();
    return clearKeys(keys);
  } catch {
    return Promise.resolve();
  }
};

async function autosaveTick() {
  if (!W.active || rec.offering || !docDirty()) return;
  const now = Date.now();
  if (now - rec.lastAutosave < AUTOSAVE_MS) return;
  let settle = () => {};
  try {
    const ex = W.ex;
    // The engine's generation, read in the same turn as the bytes below: the
    // copy is known to hold exactly this state.
    const seq = ex.nr_edit_generation();
    if (seq === rec.savedSeq) return;
    if (now - (W._editAt ?? 0) < IDLE_MS) return;
    const t0 = performance.now();
    const bytes = readOut((ex.nr_save_fast ?? ex.nr_save)());
    if (!bytes.length) return;
    const tSer = performance.now() - t0;
    rec.lastAutosave = Date.now();
    rec.inflight = new Promise((r) => (settle = r));
    await invoke('autosave', keyedPayload(rec.key, bytes));
    rec.savedSeq = seq;
    rec.fails = 0;
    trc(
      `otomatik kurtarma kopyası: ${bytes.length} bayt · serileştirme ${Math.round(tSer)} ms · ` +
        `toplam ${Math.round(performance.now() - t0)} ms`,
    );
  } catch (e) {
    rec.fails++;
    console.error('otomatik kayıt:', e);
    if (rec.fails === FAIL_WARN_AT) {
      errorBox(
        'Otomatik kurtarma kopyası yazılamıyor',
        'Çalışmanızın yedeği alınamıyor. Bilgisayar beklenmedik şekilde kapanırsa son değişiklikler kurtarılamaz. Lütfen belgeyi elle kaydedin (Ctrl+S).',
        e?.message ?? String(e),
      );
    } else if (rec.fails > FAIL_WARN_AT) {
      setStatus('⚠ Otomatik kurtarma kopyası yazılamıyor — lütfen elle kaydedin (Ctrl+S)');
    }
  } finally {
    settle();
    rec.inflight = null;
  }
}

// After a successful save to `target`: the copies of the old key and of the
// target go, once an autosave still in flight has landed; but only when the
// file holds the document as it is now (`current`). Text typed while the
// file was written may be in no copy but the old key's: that one stays until
// a later save catches up.
export function clearAfterSave(target, current) {
  const old = rec.key;
  rec.key = target;
  W._restored = false;
  if (!current) {
    if (old !== target) rec.stale.add(old);
    return;
  }
  const keys = [old, target, ...rec.stale];
  rec.stale.clear();
  if (rec.inflight) rec.inflight.then(() => clearKeys(keys));
  else clearKeys(keys);
}

async function renameCheck(fromFocus) {
  if (rec.renameBusy || !docState.path || !docState.fileId) return;
  if (rec.renameMiss && !fromFocus) return;
  rec.renameBusy = true;
  try {
    const path = docState.path;
    if (await invoke('file_exists', { path })) {
      rec.renameMiss = false;
      return;
    }
    const found = await invoke('locate_renamed', { path, id: docState.fileId });
    if (!found) {
      rec.renameMiss = true;
      return;
    }
    rec.renameMiss = false;
    if (found === path) return;
    docState.path = found;
    setName(found, docDirty());
    invoke('set_current_file', { path: found }).catch(() => {});
    dropRecent(path);
    rememberRecent(found);
    if (rec.key === path) {
      rec.key = found;
      invoke('recovery_rename', { old: path, new: found }).catch(() => {});
    }
    setStatus(`Dosyanın adı değişti: “${baseName(path)}” → “${baseName(found)}”`, 6000);
    trc(`dosya adı değişti: ${path} → ${found}`);
  } catch {
    // the next check tries again
  } finally {
    rec.renameBusy = false;
  }
}

const localWhen = (secs) => new Date(secs * 1000).toLocaleString('tr-TR');

export function askRecover(when, size) {
  if (W._autoRecover !== undefined) {
    const v = W._autoRecover;
    W._autoRecover = undefined;
    for (const e of document.querySelectorAll('.rec-ov')) e.remove();
    return Promise.resolve(v === 'yes');
  }
  return new Promise((resolve) => {
    const ov = document.createElement('div');
    ov.className = 'dlg-ov dlg-soft rec-ov';
    const box = document.createElement('div');
    box.className = 'dlg-box';
    const h = document.createElement('h3');
    h.textContent = 'Kaydedilmemiş çalışma bulundu';
    const p = document.createElement('p');
    const b = document.createElement('b');
    b.textContent = when;
    p.append(
      'Bu belgenin ',
      b,
      ` tarihli, kaydedilmemiş bir kurtarma kopyası var (${copyKb(size)} KB). Uygulama beklenmedik şekilde kapanmış olabilir.`,
    );
    const row = document.createElement('div');
    row.className = 'dlg-row';
    const yes = document.createElement('button');
    yes.className = 'dlg-primary';
    yes.textContent = 'Kurtar';
    const no = document.createElement('button');
    no.className = 'dlg-ghost';
    no.textContent = 'Yoksay';
    row.append(yes, no);
    box.append(h, p, row);
    ov.append(box);
    const answer = (v) => {
      ov.remove();
      resolve(v);
    };
    yes.addEventListener('click', () => answer(true));
    no.addEventListener('click', () => answer(false));
    document.body.append(ov);
    yes.focus();
  });
}

function restore(bytes) {
  const ex = W.ex;
  const code = withArgs([bytes], (p, n) => ex.nr_open(p, n));
  if (code !== 0) {
    setStatus('Kurtarma kopyası açılamadı');
    return;
  }
  // A restored copy is unsaved work: it stays changed until it is saved, so
  // autosave goes on and closing asks.
  W._restored = true;
  W.restPending = true;
  view.refreshPageDims();
  view.dims();
  view.build();
  view.renderAll();
  W.refreshOverlays?.();
  view.syncViewW();
  requestAnimationFrame(() => {
    W._rsig = null;
    W.drawRuler?.();
    // The open laid out the first screen's pages; the rest once they show.
    setTimeout(() => W.restPending && view.layoutRest(), 0);
  });
  W._editSeq = (W._editSeq ?? 0) + 1;
  W._editAt = Date.now() - IDLE_MS;
  setName(docState.path, true);
  setStatus('✓ Kurtarma kopyası yüklendi — kaydetmeyi unutmayın');
}

W.checkRecovery = async () => {
  if (W._recAsked) return;
  W._recAsked = true;
  rec.offering = true;
  try {
    const found = await invoke('recovery_find', { key: rec.key });
    trc(`kurtarma araması: ${JSON.stringify(found)}`);
    if (!found || !found.newer || !(found.size > 0)) return;
    if (await askRecover(localWhen(found.saved_at), found.size)) {
      const body = await invoke('recovery_read', { key: rec.key });
      restore(new Uint8Array(body));
    } else {
      await W.recoveryClear();
    }
  } catch (e) {
    console.error('kurtarma:', e);
  } finally {
    rec.offering = false;
  }
};

// The welcome screen's lines for copies of never-saved documents.
export async function showDraftLine(openInThisWindow) {
  const list = document.getElementById('wc-recent');
  if (!list) return;
  try {
    const drafts = await invoke('recovery_orphans');
    if (!Array.isArray(drafts) || !drafts.length) return;
    for (const d of drafts.slice(0, MAX_DRAFT_LINES)) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'wc-draft';
      b.textContent = `⟲ Kaydedilmemiş taslak — ${localWhen(d.saved_at)} (${copyKb(d.size)} KB)`;
      b.title = 'Kaydedilmemiş çalışmayı kurtar';
      b.addEventListener('click', () => {
        try {
          sessionStorage.setItem('nr_draft', d.key || '');
        } catch {
          // the draft opens under a key of its own
        }
        openInThisWindow('', true);
      });
      list.prepend(b);
    }
  } catch (e) {
    console.error('taslaklar:', e);
  }
}

// The document is shown: its recovery key, and the question 900 ms later.
export function onDocumentShown() {
  rec.key = docState.path || draftKey();
  setTimeout(() => W.checkRecovery(), RECOVERY_CHECK_MS);
}

export function installAutosave() {
  setInterval(autosaveTick, AUTOSAVE_TICK_MS);
  setInterval(() => renameCheck(false), RENAME_POLL_MS);
  window.addEventListener('focus', () => renameCheck(true));
}
