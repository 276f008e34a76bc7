// The application windows of the File tab's "Uygulama" group: the settings
// panel (a remote control of the real buttons that own each preference),
// the about panel, the shortcut list, and the update notice with its
// periodic look at what the agent found and the check the user asks for.
// None of them touches the document.
import { invoke, trc } from '../core/host.js';
import { modalOpen } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { currentTheme } from '../view/theme.js';
import { attachMenuKeys, infoBox, measureOverlay } from '../dialogs/boxes.js';
import { clearRecent } from '../files/recent.js';
import { W } from '../core/state.js';
import {
  aboutCopyText,
  aboutRows,
  handlerHint,
  noticeTexts,
  REPORT_STICKY_MS,
  SETTING_TOGGLES,
  settingRows,
  SHORTCUT_GROUPS,
  updateOutcome,
  updateReport,
  updateTraceLine,
} from './apprules.js';
import { make, makeButton, wire } from './controls.js';

const errText = (e) => e?.message ?? String(e);

const FIRST_CHECK_MS = 5000;
const CHECK_EVERY_MS = 900000;
const RETRY_MS = 60000;
// The pressed button may change its state a moment later (a host call, an
// animation frame): the panel reads its sources again after this.
const REBUILD_MS = 30;

// --- panels ---------------------------------------------------------------

// The settings, about and shortcut panels replace one another.
function removePanels() {
  for (const ov of document.querySelectorAll('.dlg-ov.dlg-panel')) {
    ov._close?.();
    ov.remove();
  }
}

// An overlay with its box; `cls` are the overlay's extra classes.
function overlay(cls, boxCls) {
  const ov = make('div', `dlg-ov dlg-soft ${cls}`);
  const box = make('div', boxCls ? `dlg-box ${boxCls}` : 'dlg-box');
  box.setAttribute('role', 'dialog');
  ov.append(box);
  return { ov, box };
}

// Attached, measured, closed by Escape (and by its own buttons through the
// returned close); there is no backdrop click.
function attach(ov, name) {
  let detach = () => {};
  const close = () => {
    detach();
    ov.remove();
  };
  ov._close = () => detach();
  document.body.append(ov);
  detach = attachMenuKeys([], null, close, -1, { root: ov, escOnly: true });
  measureOverlay(ov, name);
  return close;
}

function openPanel(name, build) {
  removePanels();
  const { ov, box } = overlay('dlg-panel', 'set-box');
  build(box);
  return attach(ov, name);
}

function idButton(cls, label, id, onClick) {
  const b = makeButton(cls, label, onClick);
  b.id = id;
  return b;
}

const row = (...buttons) => {
  const r = make('div', 'dlg-row');
  r.append(...buttons);
  return r;
};

// --- settings -------------------------------------------------------------

function settingValue(setting) {
  if (setting === 'theme') return currentTheme();
  return document.getElementById(SETTING_TOGGLES[setting])?.classList.contains('active') ? 'on' : 'off';
}

const isActive = (id) => !!document.getElementById(id)?.classList.contains('active');

function settingRow(label, hint, options) {
  const r = make('div', 'set-row');
  const text = make('div', '');
  text.append(make('div', 'set-lbl', label), make('div', 'set-hint', hint));
  const opts = make('div', 'set-opts');
  opts.append(...options);
  r.append(text, opts);
  return r;
}

const optionButton = (label, on, press, afterPress) =>
  makeButton(on ? 'set-opt on' : 'set-opt', label, () => {
    press();
    setTimeout(afterPress, REBUILD_MS);
  });

function fillSettings(list, handler, close) {
  const rebuild = () => fillSettings(list, handler, close);
  const rows = settingRows(document.body.dataset.build === 'debug').map((r) => {
    if (r.setting) {
      return settingRow(
        r.label,
        r.hint,
        r.options.map(([label, value]) => {
          const b = optionButton(
            label,
            settingValue(r.setting) === value,
            () => {
              if (settingValue(r.setting) !== value) document.getElementById(SETTING_TOGGLES[r.setting])?.click();
            },
            rebuild,
          );
          b.dataset.setting = r.setting;
          b.dataset.value = value;
          return b;
        }),
      );
    }
    return settingRow(
      r.label,
      r.hint,
      r.buttons.map(([label, id]) => {
        const b = optionButton(label, isActive(id), () => document.getElementById(id)?.click(), rebuild);
        b.dataset.target = id;
        return b;
      }),
    );
  });
  // This program makes itself the .udf handler (the desktop allows it), so
  // the hint is read again once the command has answered.
  const makeDefault = idButton('set-opt', 'Varsayılan yap', 'set-default', async () => {
    try {
      await invoke('open_default_apps_settings');
    } catch (e) {
      console.error('varsayılan uygulama:', e);
    }
    handler.hint = handlerHint(await invoke('udf_default_handler').catch(() => ''));
    if (list.isConnected) rebuild();
  });
  const clear = idButton('set-opt', 'Listeyi temizle', 'set-clear-recent', () => {
    clearRecent();
    for (const e of document.querySelectorAll('#wc-recent .wc-recent-head, #wc-recent .wc-grid')) e.remove();
    setStatus('Son belgeler listesi temizlendi.');
    close();
  });
  list.replaceChildren(
    ...rows,
    settingRow('.udf dosyalarını açan uygulama', handler.hint, [makeDefault]),
    settingRow('Son belgeler', 'Karşılama ekranındaki kart listesi.', [clear]),
  );
}

export async function settingsDialog() {
  const handler = { hint: handlerHint(await invoke('udf_default_handler').catch(() => '')) };
  let close = () => {};
  close = openPanel('ayarlar', (box) => {
    const list = make('div', 'set-list');
    const x = idButton('dlg-primary', 'Kapat', 'set-x', () => close());
    box.append(
      make('h3', '', 'Ayarlar'),
      make('p', '', 'Tercihler bu bilgisayarda saklanır; belgeye yazılmaz.'),
      list,
      row(x),
    );
    fillSettings(list, handler, () => close());
  });
}

// --- about ----------------------------------------------------------------

async function copyInfo(text) {
  try {
    await invoke('clip_write_text', { text });
  } catch {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return;
    }
  }
  setStatus('Bilgiler panoya kopyalandı.');
}

export async function aboutDialog() {
  let info;
  try {
    info = await invoke('app_info');
  } catch (e) {
    info = { version: '?', build: errText(e) };
  }
  const rows = aboutRows(info ?? {});
  let close = () => {};
  close = openPanel('hakkında', (box) => {
    const grid = make('div', 'about-grid');
    for (const [label, value] of rows) grid.append(make('div', 'set-hint', label), make('div', 'about-v', value));
    const x = idButton('dlg-primary', 'Kapat', 'about-x', () => close());
    const copy = idButton('dlg-ghost', 'Bilgileri kopyala', 'about-copy', () => copyInfo(aboutCopyText(rows)));
    const upd = idButton('dlg-ghost', 'Güncellemeleri denetle', 'about-upd', () => {
      close();
      fromButton('manualUpdateCheck', manualUpdateCheck);
    });
    box.append(
      make('h3', '', 'Norvak Duruva'),
      make('p', '', 'UYAP UDF belgeleri için sıfırdan yazılmış masaüstü düzenleyici.'),
      grid,
      row(x, copy, upd),
    );
  });
}

// --- shortcuts ------------------------------------------------------------

export function shortcutsDialog() {
  let close = () => {};
  close = openPanel('kısayollar', (box) => {
    box.append(make('h3', '', 'Klavye kısayolları'));
    for (const [group, keys] of SHORTCUT_GROUPS) {
      const head = make('div', 'set-hint keys-head', group);
      const grid = make('div', 'keys-grid');
      for (const [k, what] of keys) grid.append(make('div', 'keys-k', k), make('div', 'set-hint', what));
      box.append(head, grid);
    }
    box.append(row(idButton('dlg-primary', 'Kapat', 'keys-x', () => close())));
  });
}

// --- updates --------------------------------------------------------------

// The version whose notice this page showed last.
let updShown = '';
let retryTimer = 0;

export function showUpdateNotice(record, installed) {
  for (const ov of document.querySelectorAll('.dlg-ov.upd-ov')) {
    ov._close?.();
    ov.remove();
  }
  const t = noticeTexts(record, installed);
  const { ov, box } = overlay('upd-ov');
  box.append(make('h3', '', t.heading));
  if (t.notes) box.append(make('p', 'upd-notes', t.notes));
  const p = make('p', '');
  p.append('Şu an ', make('b', '', t.installed), ' sürümünü kullanıyorsunuz. İndirme ');
  p.append('sayfası tarayıcınızda açılır; kurulum sizin onayınızla yapılır. Açık belgeniz etkilenmez.');
  let close = () => {};
  const open = makeButton('dlg-primary', 'İndirme sayfasını aç', () => {
    close();
    invoke('open_external', { url: String(record.url) }).catch((e) => console.error('indirme sayfası:', e));
  });
  const later = makeButton('dlg-ghost', 'Şimdi değil', () => {
    close();
    invoke('dismiss_update').catch(() => {});
  });
  box.append(p, row(open, later));
  close = attach(ov, 'güncelleme');
  ov._close = () => close();
  open.focus();
  if (W._scripted) setTimeout(close, 30);
}

function retryLater() {
  if (retryTimer) return;
  retryTimer = setTimeout(() => {
    retryTimer = 0;
    checkPendingUpdate();
  }, RETRY_MS);
}

// The notice is never shown over another window of the page.
export async function checkPendingUpdate() {
  try {
    const record = await invoke('pending_update');
    if (!record || !record.url || record.version === updShown) return;
    if (modalOpen()) return retryLater();
    let installed = '?';
    try {
      installed = (await invoke('app_info'))?.version || '?';
    } catch {
      installed = '?';
    }
    if (modalOpen()) return retryLater();
    updShown = record.version;
    showUpdateNotice(record, installed);
  } catch (e) {
    console.error('güncelleme bildirimi:', e);
  }
}

export async function manualUpdateCheck() {
  setStatus('Güncellemeler denetleniyor…');
  let outcome;
  try {
    outcome = updateOutcome(await invoke('check_update_now'));
  } catch (e) {
    outcome = updateOutcome(null, e);
  }
  trc(updateTraceLine(outcome));
  if (outcome.status === 'new' && outcome.info) {
    setStatus('');
    removePanels();
    updShown = String(outcome.info.version ?? '');
    showUpdateNotice(outcome.info, outcome.installed);
    return;
  }
  const report = updateReport(outcome);
  setStatus(report.status, REPORT_STICKY_MS);
  await infoBox(report.title, report.message);
}

// A window opened from a button: its failure goes to the trace.
function fromButton(name, open) {
  Promise.resolve()
    .then(open)
    .catch((e) => trc(`${name} HATA: ${errText(e)}`));
}

export function installAppWindows() {
  wire('app-settings', () => fromButton('settingsDialog', settingsDialog));
  wire('app-about', () => fromButton('aboutDialog', aboutDialog));
  wire('app-keys', () => shortcutsDialog());
  wire('app-update', () => fromButton('manualUpdateCheck', manualUpdateCheck));
  // Also on the welcome screen, with no document: the agent's find is
  // shown in every window that runs.
  setTimeout(checkPendingUpdate, FIRST_CHECK_MS);
  setInterval(checkPendingUpdate, CHECK_EVERY_MS);
}
