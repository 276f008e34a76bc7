// Lists of both kinds: the UYAP list, a paragraph attribute whose marker the
// layout draws, and the Word-style typed list, whose marker is real text
// followed by a tab. The list-style preference decides which kind the list
// buttons make; the galleries show both libraries in the style chosen.
import { edInvoke } from '../core/dispatch.js';
import { readJson, readText, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { closePop, setPop } from '../dialogs/popover.js';
import { attachMenuKeys } from '../dialogs/boxes.js';
import { focusPages, make, makeButton, placeBelow, wire } from './controls.js';
import {
  BUL_LIB,
  isTypedBullet,
  isTypedNumbering,
  MULTI_LEVEL_NT,
  NUM_LIB,
  numberPreview,
  PLAIN_NUMBER_NT,
} from './rules.js';

const LIST_MODE_KEY = 'norvak.listMode';
const DEFAULT_CODE = { num: '1.', bul: '•' };

export function listMode() {
  try {
    return localStorage.getItem(LIST_MODE_KEY) === 'uyap' ? 'uyap' : 'word';
  } catch {
    return 'word';
  }
}

export function setListMode(mode) {
  try {
    localStorage.setItem(LIST_MODE_KEY, mode === 'uyap' ? 'uyap' : 'word');
  } catch {
    // the mode in use stays
  }
}

export function lastListCode(kind) {
  try {
    return localStorage.getItem(`norvak.last.${kind}`) || DEFAULT_CODE[kind];
  } catch {
    return DEFAULT_CODE[kind];
  }
}

export function rememberListCode(kind, code) {
  try {
    localStorage.setItem(`norvak.last.${kind}`, code);
  } catch {
    // remembered for this use only
  }
}

// The typed-list members of the engine instance.
const refresh = () => {
  W.afterEdit?.();
  W.scrollCaretW?.();
};

function textList(numbered) {
  const n = W.ex.nr_text_list(numbered ? 1 : 0);
  if (n > 0) {
    refresh();
    setStatus(
      numbered
        ? `${n} paragraf numaralandırıldı (işaret METİN — seçip fontunu/puntosunu değiştirebilirsin).`
        : `${n} paragraf madde işaretlendi (işaret METİN — seçip fontunu/puntosunu değiştirebilirsin).`,
    );
  } else {
    setStatus('Liste uygulanacak paragraf bulunamadı.');
  }
  return n;
}

function textListFmt(code) {
  const n = withArgs([String(code)], (p, len) => W.ex.nr_text_list_fmt(p, len));
  if (n > 0) refresh();
  return n;
}

function textListClear() {
  const n = W.ex.nr_text_list_clear();
  if (n > 0) refresh();
  return n;
}

function textListCode() {
  try {
    return readText(W.ex.nr_text_list_code());
  } catch {
    return '';
  }
}

function paraState() {
  try {
    const s = readJson(W.ex.nr_para_state(), {});
    return s && typeof s === 'object' ? s : {};
  } catch {
    return {};
  }
}

const engineOn = () => W.active && !!W.ex;

// Removes a typed list at the caret before a UYAP list is made, so that a
// paragraph never shows two markers.
function clearTypedFirst() {
  if (engineOn() && W.textListCode()) W.textListClear();
}

function mainList(kind) {
  const uyapCmd = kind === 'bul' ? 'doc_toggle_bullet' : 'doc_toggle_numbered';
  if (engineOn() && listMode() === 'word') return W.textListFmt(lastListCode(kind));
  clearTypedFirst();
  return edInvoke(uyapCmd);
}

// A tile: three preview rows of marker and line, or the "none" text.
function tile(title, rows, on, action) {
  const b = makeButton('lgal-tile' + (on ? ' on' : ''), undefined, () => {
    closePop();
    action();
  }, title);
  if (!rows) {
    b.classList.add('lgal-none');
    b.textContent = 'Yok';
  }
  for (const m of rows ?? []) {
    const r = make('div', 'lgal-r');
    r.append(make('span', 'lgal-m', m), make('span', 'lgal-l'));
    b.append(r);
  }
  return b;
}

export function listGallery(anchor, title, tiles) {
  closePop();
  const pop = make('div', 'popmenu lgal');
  const grid = make('div', 'lgal-g');
  grid.append(...tiles);
  pop.append(make('div', 'lgal-t', title), grid);
  document.body.append(pop);
  placeBelow(pop, anchor);
  const detach = attachMenuKeys(tiles, (b) => b.click(), closePop, -1, { root: pop });
  pop._detachKeys = detach;
  setPop(pop, anchor, detach);
  return pop;
}

export function numberMenu(anchor) {
  if (!engineOn()) return;
  const code = W.textListCode();
  const ps = W.paraState();
  const word = listMode() === 'word';
  const typedNum = isTypedNumbering(code);
  const uyapOn = !!ps.numbered;
  const nt = ps.nt ?? '';
  const tiles = [
    tile('Numarayı kaldır', null, !uyapOn && !typedNum, () => {
      if (typedNum) W.textListClear();
      if (uyapOn) edInvoke('doc_toggle_numbered');
    }),
  ];
  for (const e of NUM_LIB) {
    const on = word
      ? code === e.code
      : uyapOn && (nt === e.nt || (e.code === '1.' && nt === PLAIN_NUMBER_NT));
    const title = `${e.code} ${word ? '(Word tarzı — numara metin)' : '(UYAP — otomatik numara)'}`;
    tiles.push(
      tile(title, numberPreview(e.code), on, () => {
        if (word) {
          rememberListCode('num', e.code);
          W.textListFmt(e.code);
        } else {
          clearTypedFirst();
          edInvoke('doc_number_type', { nt: e.nt });
        }
      }),
    );
  }
  if (!word) {
    tiles.push(
      tile('Çok düzeyli (UYAP)', ['1.', '1.1.', '1.1.1.'], uyapOn && nt === MULTI_LEVEL_NT, () => {
        clearTypedFirst();
        edInvoke('doc_number_type', { nt: MULTI_LEVEL_NT });
      }),
    );
  }
  return listGallery(anchor, `Numara kütüphanesi · ${word ? 'Word tarzı' : 'UYAP'}`, tiles);
}

export function bulletMenu(anchor) {
  if (!engineOn()) return;
  const code = W.textListCode();
  const ps = W.paraState();
  const word = listMode() === 'word';
  const typedBul = isTypedBullet(code);
  const uyapOn = !!ps.bulleted;
  const tiles = [
    tile('Madde işaretini kaldır', null, !uyapOn && !typedBul, () => {
      if (typedBul) W.textListClear();
      if (uyapOn) edInvoke('doc_toggle_bullet');
    }),
  ];
  if (word) {
    for (const ch of BUL_LIB) {
      tiles.push(
        tile(`${ch} (Word tarzı)`, [ch, ch, ch], code === ch, () => {
          rememberListCode('bul', ch);
          W.textListFmt(ch);
        }),
      );
    }
  } else {
    tiles.push(
      tile('• (UYAP)', ['•', '•', '•'], uyapOn, () => {
        clearTypedFirst();
        if (!W.paraState().bulleted) edInvoke('doc_toggle_bullet');
      }),
    );
  }
  return listGallery(anchor, `Madde kütüphanesi · ${word ? 'Word tarzı' : 'UYAP'}`, tiles);
}

export function installListMembers() {
  W.textList = textList;
  W.textListFmt = textListFmt;
  W.textListClear = textListClear;
  W.textListCode = textListCode;
  W.paraState = paraState;
}

export function installListControls() {
  W.listMode = listMode;
  W.setListMode = setListMode;
  W.lastListCode = lastListCode;
  W.rememberListCode = rememberListCode;
  wire('fmt-bullet', () => mainList('bul'));
  wire('fmt-number', () => mainList('num'));
  wire('dd-bullet', (e) => bulletMenu(e.currentTarget));
  wire('dd-number', (e) => numberMenu(e.currentTarget));
  wire('fmt-number-text', () => engineOn() && W.textList(true));
  wire('fmt-bullet-text', () => engineOn() && W.textList(false));
  const numStyle = document.getElementById('num-style');
  numStyle?.addEventListener('change', () => {
    edInvoke('doc_number_type', { nt: numStyle.value });
    focusPages();
  });
}
