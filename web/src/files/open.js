// Opening documents: one document per window and one page load per
// document, so opening in this window means telling the host the window's
// new current file and reloading; and the report of a file the engine
// refused.
import { errorBox, infoBox } from '../dialogs/boxes.js';
import { invoke, trc } from '../core/host.js';
import { dropRecent } from './recent.js';
import { attachMenuKeys, measureOverlay } from '../dialogs/boxes.js';
import { flags, W } from '../core/state.js';
import { openFailureText } from '../core/text.js';

const errText = (e) => e?.message ?? String(e);

import { confirmClose } from './save.js';

export { confirmClose };

export async function openInNewWindowIfBusy(path) {
  if (!path || !W.active) return false;
  try {
    await invoke('open_new_window', { path });
    return true;
  } catch (e) {
    trc(`yeni pencere açılamadı, aynı pencerede açılıyor: ${errText(e)}`);
    return false;
  }
}

// True when the page reloads to show the file (so the caller's work in
// this page load is over); false when it stays, went to another window or
// failed.
export async function openInThisWindow(path, keepDraft = false, forceSame = false) {
  try {
    if (path) {
      const exists = await invoke('file_exists', { path }).catch(() => true);
      if (!exists) {
        dropRecent(path);
        await infoBox(
          'Norvak Duruva',
          `Dosya bulunamadı (silinmiş veya taşınmış olabilir):\n\n${path}`,
        );
        if (!flags.welcomeShown) return false;
        location.reload();
        return true;
      }
    }
    if (!forceSame && (await openInNewWindowIfBusy(path))) return false;
    if (!(await confirmClose())) return false;
    if (!keepDraft) {
      try {
        sessionStorage.removeItem('nr_draft');
      } catch {
        // no draft to forget
      }
    }
    await invoke('set_current_file', { path: path ?? '' });
    location.reload();
    return true;
  } catch (e) {
    await infoBox('Norvak Duruva', `Açma hatası: ${errText(e)}`);
    return false;
  }
}

export async function openFile() {
  try {
    const path = await invoke('pick_file');
    if (!path) return;
    // A window whose start failed shows neither a document nor the welcome
    // screen; it opens in place too, or the chosen file would go nowhere.
    if (W.active || flags.welcomeShown || !W.openPath) await openInThisWindow(path);
    else await W.openPath(path);
  } catch (e) {
    await infoBox('Norvak Duruva', `Açma hatası: ${errText(e)}`);
  }
}

// The reason a file could not be opened, then back to the welcome screen:
// the blank document that stands in its place is not the user's file.
export async function reportOpenFailure(rec) {
  if (!rec) return;
  const detail = rec.detail && rec.code !== -4 ? rec.detail : '';
  await errorBox('Belge açılamadı', openFailureText(rec), detail);
  if (W._scripted) return;
  try {
    await invoke('close_document');
    location.reload();
  } catch {
    // the blank document stays
  }
}

export async function closeToWelcome() {
  try {
    if (!(await confirmClose())) return;
    await invoke('close_document');
    location.reload();
  } catch (e) {
    await infoBox('Norvak Duruva', `Kapatma hatası: ${errText(e)}`);
  }
}

const OPENABLE = /\.(udf|usf|docx)$/i;

// Files dropped on the window: the first .udf, .usf or .docx opens.
export function wireDragDrop(win) {
  win?.onDragDrop?.((ev) => {
    const mask = () => document.getElementById('dropmask');
    if (ev?.type === 'enter') {
      if (mask()) return;
      const m = document.createElement('div');
      m.id = 'dropmask';
      m.textContent = 'Belgeyi buraya bırakın (.udf · .docx)';
      Object.assign(m.style, {
        position: 'fixed',
        inset: '0',
        zIndex: '9800',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        font: '600 15px var(--ui-font, system-ui, sans-serif)',
        color: 'var(--text)',
        background: 'rgba(0,0,0,.45)',
        border: '3px dashed var(--accent)',
        pointerEvents: 'none',
      });
      document.body.append(m);
    } else if (ev?.type === 'leave') {
      mask()?.remove();
    } else if (ev?.type === 'drop') {
      mask()?.remove();
      const paths = Array.isArray(ev.paths) ? ev.paths : [];
      const first = paths.find((p) => OPENABLE.test(String(p)));
      if (!first) {
        if (paths.length) alert('Yalnız .udf, .usf ve .docx dosyaları açılabilir.');
        return;
      }
      openInThisWindow(first);
    }
  })?.catch?.(() => {});
}

const hasModal = () => !!document.querySelector('.dlg-ov');

// Makes this program the .udf handler (the desktop lets a program do that
// itself) and says how it went.
async function becomeDefault() {
  try {
    await invoke('open_default_apps_settings');
  } catch (e) {
    await errorBox(
      'Varsayılan uygulama ayarlanamadı',
      '.udf dosyaları için Norvak Duruva varsayılan uygulama yapılamadı. Dosya yöneticinizde bir .udf dosyasına sağ tıklayıp “Birlikte aç” ile Norvak Duruva’yı seçebilirsiniz.',
      errText(e),
    );
    return;
  }
  await infoBox(
    'Norvak Duruva',
    'Norvak Duruva artık .udf dosyalarının varsayılan uygulaması: bir .udf dosyasına çift tıkladığınızda Norvak Duruva ile açılır.',
  );
}

// Whether .udf files should open with this program, 2500 ms after the
// document is shown.
export async function askDefaultProgram() {
  try {
    if (localStorage.getItem('norvak.defaultAsked') === 'no' || hasModal()) return;
    const answer = await invoke('udf_default_handler');
    if (answer !== 'no' && answer !== 'none') return;
    if (hasModal()) return;
    const ov = document.createElement('div');
    ov.className = 'dlg-ov dlg-soft';
    const box = document.createElement('div');
    box.className = 'dlg-box';
    const h = document.createElement('h3');
    h.textContent = 'UDF dosyaları Norvak ile açılsın mı?';
    const bold = (t) => {
      const b = document.createElement('b');
      b.textContent = t;
      return b;
    };
    const p1 = document.createElement('p');
    p1.append('Şu anda ', bold('.udf'), ' dosyaları Norvak Duruva ile açılmıyor. Linux’ta varsayılan uygulamayı Norvak Duruva ', bold('kendisi ayarlayabilir'), ' — yalnızca sizin kullanıcı hesabınız için; başka bir ayar gerekmez.');
    const p2 = document.createElement('p');
    p2.append('“Varsayılan yap” dediğinizde ', bold('.udf'), ' dosyaları bundan sonra ', bold('doğrudan Norvak Duruva ile açılır'), '; bu seçimi dosya yöneticinizin “Birlikte aç” ayarından istediğiniz zaman değiştirebilirsiniz.');
    const row = document.createElement('div');
    row.className = 'dlg-row';
    const mk = (label, cls) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = label;
      row.append(b);
      return b;
    };
    const make = mk('Varsayılan yap', 'dlg-primary');
    const later = mk('Şimdi değil', 'dlg-ghost');
    const never = mk('Bir daha sorma', 'dlg-ghost');
    box.append(h, p1, p2, row);
    ov.append(box);
    let detach = () => {};
    const done = () => {
      detach();
      ov.remove();
    };
    make.addEventListener('click', () => {
      done();
      becomeDefault();
    });
    later.addEventListener('click', done);
    never.addEventListener('click', () => {
      done();
      try {
        localStorage.setItem('norvak.defaultAsked', 'no');
      } catch {
        // asked again next time
      }
    });
    document.body.append(ov);
    detach = attachMenuKeys([], null, done, -1, { root: ov, escOnly: true });
    later.focus();
    measureOverlay(ov, 'varsayılan program');
    if (W._scripted) setTimeout(done, 30);
  } catch (e) {
    trc(`varsayılan program sorusu: ${errText(e)}`);
  }
}
