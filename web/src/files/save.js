// Saving and closing: Save, Save As and the write itself (the engine's UDF
// bytes to the host in one raw body, which writes the file atomically), the
// save-on-close question, and the close guard that every way of leaving the
// document passes.
import { clearAfterSave, docDirty } from './autosave.js';
import { docState } from '../core/bridge.js';
import { keyedPayload } from '../core/bytes.js';
import { askConfirm, attachMenuKeys, errorBox, infoBox } from '../dialogs/boxes.js';
import { readOut } from '../core/memory.js';
import { appWin, invoke, trc } from '../core/host.js';
import { rememberRecent } from './recent.js';
import { cur, W } from '../core/state.js';
import { setName, setStatus } from '../core/status.js';
import { baseName } from '../core/text.js';

const WORD_EXT = /\.docx?$/i;
const KEPT = '\n\nBelgeniz kaybolmadı — açık ve kaydedilmemiş durumda.';

const WRITE_FAILURES = {
  readonly: [
    'Dosya salt okunur',
    (n) =>
      `“${n}” salt okunur olarak işaretlenmiş, bu yüzden üzerine yazılamaz. Değişikliklerinizi korumak için “Farklı Kaydet” ile bir kopyasını oluşturun; ya da dosyanın Özellikler penceresinden “Salt okunur” işaretini kaldırıp yeniden deneyin.`,
  ],
  locked: [
    'Dosya başka bir programda açık',
    (n) =>
      `“${n}” şu anda başka bir program tarafından kullanılıyor (örneğin başka bir UDF düzenleyicisi ya da bir yedekleme aracı). O programda dosyayı kapatıp yeniden deneyin, ya da “Farklı Kaydet” ile başka bir ada yazın.`,
  ],
  // What refuses the write here is the folder's permissions.
  no_permission: [
    'Bu klasöre yazma izniniz yok',
    () =>
      'Klasörün izinleri bu konuma yazmanıza izin vermiyor. Belgeyi “Farklı Kaydet” ile Belgeler gibi kendi klasörlerinizden birine kaydedin.',
  ],
  missing: [
    'Dosya bulunamadı',
    (n) =>
      `“${n}” bulunamadı — silinmiş, taşınmış ya da adı değiştirilmiş olabilir. “Farklı Kaydet” ile yeni bir konum seçin.`,
  ],
  nodir: [
    'Klasör bulunamadı',
    () =>
      'Dosyanın bulunduğu klasöre ulaşılamıyor. Ağ sürücüsü ya da bulut klasörü (OneDrive, Google Drive) bağlantısı kopmuş olabilir. Bağlantıyı kontrol edin ya da “Farklı Kaydet” ile yerel bir klasöre yazın.',
  ],
};
const OTHER_FAILURE = [
  'Belge kaydedilemedi',
  () =>
    'Dosya yazılamadı. Diskte yer olduğundan ve dosyanın başka bir programda açık olmadığından emin olup tekrar deneyin, ya da “Farklı Kaydet” ile başka bir konuma yazın.',
];

// The title and text of a failed write by the probe's reason code.
export function writeFailureText(code, name) {
  const [title, text] = WRITE_FAILURES[code] ?? OTHER_FAILURE;
  return { title, text: text(name) + KEPT };
}

const mb = (n) => ((n * 0.75) / 1048576).toFixed(1);

export async function writeTo(p) {
  if (/\.pdf$/i.test(p)) return W.exportPdfTo?.(p, false);
  const ex = W.ex;
  const bytes = readOut(ex.nr_save());
  if (!bytes.length) {
    setStatus('WASM: kaydedilecek içerik yok');
    return false;
  }
  // The state these bytes hold: the user may type on while the host writes.
  const written = ex.nr_edit_generation();
  const t0 = performance.now();
  let report;
  try {
    report = await invoke('save_udf_bytes', keyedPayload(p, bytes));
  } catch (e) {
    const code = await invoke('file_write_probe', { path: p }).catch(() => '');
    const { title, text } = writeFailureText(code, baseName(p));
    await errorBox(title, text, e?.message ?? String(e));
    return false;
  }
  trc(`kaydetme: ${bytes.length} bayt · ${Math.round(performance.now() - t0)} ms`);
  docState.path = p;
  // Changed since the bytes were taken: still unsaved, and closing asks.
  const current = ex.nr_mark_saved_at(written) === 1;
  setName(p, !current);
  invoke('file_identity', { path: p }).then(
    (id) => (docState.fileId = id || null),
    () => (docState.fileId = null),
  );
  rememberRecent(p);
  clearAfterSave(p, current);
  let msg = '✓ Kaydedildi';
  if (report?.converted > 0) {
    msg += ` · ${report.converted} görsel sıkıştırıldı (${mb(report.before)} → ${mb(report.after)} MB)`;
  }
  setStatus(msg, 4000);
  // The writer drops sign.sgn: the file on disk is no longer signed.
  if (W._sig?.signed) {
    W._sig = { ...W._sig, signed: false, valid: false, signers: [] };
    W.checkSig?.();
  }
}

export async function doSaveAs() {
  const path = docState.path;
  const name = path ? baseName(path).replace(WORD_EXT, '.udf') : 'Adsız.udf';
  const chosen = await invoke('pick_save_path', { default_name: name });
  if (!chosen) return undefined;
  return writeTo(chosen);
}

export async function doSave() {
  trc(`kaydet: ${docState.path || '(yeni)'} · imzalı=${!!W._sig?.signed}`);
  if (W._sig?.signed) {
    const ok = await askConfirm(
      'Belge e-imzalı',
      'Kaydetmek e-imzayı kaldırır (dosya yeniden yazılır). Devam edilsin mi?',
      'Kaydet ve imzayı kaldır',
    );
    if (!ok) {
      setStatus('Kaydetme iptal edildi — e-imza korundu');
      return undefined;
    }
  }
  const path = docState.path;
  if (path && WORD_EXT.test(path)) {
    setStatus(
      'Word belgesi UDF olarak kaydedilecek — dosya adını seçin (özgün .docx dosyanız korunur).',
    );
    return doSaveAs();
  }
  if (path) {
    const exists = await invoke('file_exists', { path }).catch((e) => {
      trc(`file_exists hatası: ${e}`);
      return true;
    });
    if (exists) return writeTo(path);
    if (docState.fileId) {
      const found = await invoke('locate_renamed', { path, id: docState.fileId }).catch(() => null);
      if (found && found !== path) {
        if ((await writeTo(found)) === false) return false;
        setStatus(`✓ Kaydedildi — dosyanın adı değiştirilmiş: “${baseName(path)}” → “${baseName(found)}”`, 6000);
        invoke('set_current_file', { path: found }).catch(() => {});
        return undefined;
      }
    }
    await infoBox(
      'Dosya bulunamadı',
      `“${baseName(path)}” bulunamadı — başka bir klasöre taşınmış ya da silinmiş olabilir.\n\nBelgeniz kaybolmadı. Nereye kaydedileceğini seçin.`,
    );
  }
  return doSaveAs();
}

// "save", "discard" or "cancel"; a second request while the question is
// open is "cancel" and stacks nothing.
export function askSaveOnClose() {
  if (document.querySelector('.xclose-ov')) return Promise.resolve('cancel');
  return new Promise((resolve) => {
    const ov = document.createElement('div');
    ov.className = 'xclose-ov';
    Object.assign(ov.style, {
      position: 'fixed',
      inset: '0',
      background: 'rgba(0,0,0,.5)',
      zIndex: '9500',
      display: 'flex',
      alignItems: 'center',
      justifyContent: 'center',
    });
    const panel = document.createElement('div');
    Object.assign(panel.style, {
      width: '430px',
      background: 'var(--surface-2)',
      color: 'var(--text)',
      border: '1px solid var(--accent)',
      borderRadius: '12px',
      font: '13px var(--ui-font, system-ui, sans-serif)',
    });
    const band = (css) => {
      const d = document.createElement('div');
      d.style.cssText = `padding:14px 18px;${css}`;
      panel.append(d);
      return d;
    };
    const head = band('font-weight:bold;font-size:15px;border-bottom:1px solid var(--line)');
    head.textContent = 'Kaydedilmemiş değişiklikler';
    const body = band('line-height:1.5');
    body.append('Bu belgede kaydedilmemiş değişiklikler var.', document.createElement('br'), 'Kapatmadan önce kaydetmek ister misiniz?');
    const foot = band('border-top:1px solid var(--line);display:flex;justify-content:flex-end;gap:10px');
    const mk = (cls, label, css) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = label;
      b.style.cssText = `padding:7px 14px;border-radius:7px;border:1px solid var(--line);background:transparent;color:var(--text);cursor:pointer;${css}`;
      foot.append(b);
      return b;
    };
    const cancel = mk('xc-cancel', 'Vazgeç', '');
    const discard = mk('xc-discard', 'Kaydetme', '');
    const save = mk('xc-save', 'Kaydet', 'background:var(--accent);color:#fff;font-weight:bold;border:0');
    ov.append(panel);
    let detach = () => {};
    const answer = (v) => {
      detach();
      ov.remove();
      resolve(v);
    };
    cancel.addEventListener('click', () => answer('cancel'));
    discard.addEventListener('click', () => answer('discard'));
    save.addEventListener('click', () => answer('save'));
    ov.addEventListener('mousedown', (e) => {
      if (e.target === ov) answer('cancel');
    });
    document.body.append(ov);
    detach = attachMenuKeys([cancel, discard, save], (b) => b.click(), () => answer('cancel'), 2, {
      root: panel,
    });
    save.focus();
  });
}

// True when the caller may discard the document now.
export async function confirmClose() {
  let dirty = false;
  try {
    dirty = !!W.active && docDirty();
  } catch {
    dirty = false;
  }
  if (!dirty) return true;
  const choice = await askSaveOnClose();
  if (choice === 'cancel') return false;
  if (choice === 'save') {
    try {
      await W.doSave();
    } catch {
      // the dirty flag tells
    }
    return !docDirty();
  }
  await Promise.resolve(W.recoveryClear?.()).catch(() => {});
  return true;
}

// The native path: the host keeps the document and writes it.
export async function saveDoc(saveAs) {
  const d = cur();
  if (!d) return;
  let as = saveAs || !String(d.path ?? '').trim();
  for (;;) {
    let target = null;
    if (as) {
      target = await invoke('pick_save_path', { default_name: d.name || 'Yeni Belge.udf' });
      if (!target) return;
    }
    try {
      const saved = await invoke('doc_save', { id: d.id, path: target });
      d.path = saved;
      d.name = baseName(saved);
      W.renderTabs?.();
      refreshState();
      return;
    } catch (e) {
      if (!as && String(e).includes('__NO_PATH__')) {
        as = true;
        continue;
      }
      console.error('kaydet:', e);
      return;
    }
  }
}

export function refreshState() {
  const d = cur();
  if (!d) return;
  invoke('doc_state', { id: d.id }).then(
    (r) => W.applyEditResp?.(r),
    () => {},
  );
}

export async function selectAll() {
  const d = cur();
  if (!d) return;
  try {
    await invoke('doc_move', { id: d.id, dir: 'docstart', select: false });
    W.applyEditResp?.(await invoke('doc_move', { id: d.id, dir: 'docend', select: true }));
  } catch (e) {
    console.error('tümünü seç:', e);
  }
}

export function installSave() {
  W.doSave = doSave;
  W.doSaveAs = doSaveAs;
  W.writeTo = writeTo;
  W.confirmClose = confirmClose;
  W.docPath = () => docState.path || '';
  W.saveDoc = saveDoc;
  W.refreshState = refreshState;
  W.selectAll = selectAll;
  // The native handlers do nothing without a native document.
  document.getElementById('save')?.addEventListener('click', () => saveDoc(false));
  document.getElementById('saveas')?.addEventListener('click', () => saveDoc(true));
  // A close the guard allowed is requested once more and then let through.
  let allowed = false;
  appWin
    ?.onCloseRequested(async (event) => {
      if (allowed) return;
      event.preventDefault();
      if (await confirmClose()) {
        allowed = true;
        appWin.close().catch(() => (allowed = false));
      }
    })
    .catch(() => {});
}
