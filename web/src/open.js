// Opening documents: one document per window and one page load per
// document, so opening in this window means telling the host the window's
// new current file and reloading; and the report of a file the engine
// refused.
import { errorBox, infoBox } from './dialogs.js';
import { invoke, trc } from './host.js';
import { dropRecent } from './recent.js';
import { flags, W } from './state.js';
import { openFailureText } from './text.js';

const errText = (e) => e?.message ?? String(e);

// No unsaved-changes question yet: nothing in this window can be edited.
export const confirmClose = async () => true;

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
        if (flags.welcomeShown) location.reload();
        return;
      }
    }
    if (!forceSame && (await openInNewWindowIfBusy(path))) return;
    if (!(await confirmClose())) return;
    if (!keepDraft) {
      try {
        sessionStorage.removeItem('nr_draft');
      } catch {
        // no draft to forget
      }
    }
    await invoke('set_current_file', { path: path ?? '' });
    location.reload();
  } catch (e) {
    await infoBox('Norvak Duruva', `Açma hatası: ${errText(e)}`);
  }
}

export async function openFile() {
  try {
    const path = await invoke('pick_file');
    if (!path) return;
    await openInThisWindow(path);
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
