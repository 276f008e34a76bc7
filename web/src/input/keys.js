// Keyboard input. The global listener (installed at load, every state)
// serves the application shortcuts; the engine listener (installed with the
// engine instance, acting while W.active) turns keys into engine calls.
// The pages hold the focus through a hidden text sink, so that text that
// arrives without a key name (input methods, composed and dead-key
// characters, pasted-in text of on-screen keyboards) reaches the document
// too.
import { ins, tabIns } from '../core/bridge.js';
import { isAltGrText, isTypedText } from '../core/editrules.js';
import { invoke, trc, appWin } from '../core/host.js';
import { afterEdit, caretRect, overlays, scrollCaretW } from '../view/overlays.js';
import { cur, el, flags, modalOpen, native, W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import {
  clipCopy,
  clipCut,
  closeToWelcome,
  doSave,
  doSaveAs,
  hidePasteBadge,
  newDoc,
  openFile,
  openFindBar,
  runFind,
  toggleMarks,
  togglePasteMenu,
} from './standins.js';
import { clipPaste, editCmd, fmtCmd, insertText, moveCmd } from '../core/dispatch.js';
import { goTo, setActualSize, setFit, zoomStep } from '../view/zoom.js';
import { tabWordMode } from '../view/settings.js';

const FIELD_TAGS = new Set(['INPUT', 'SELECT', 'TEXTAREA']);
let sink = null;

const isSink = (t) => t !== null && t === sink;
const isField = (t) => !!t && FIELD_TAGS.has(t.tagName) && !isSink(t);
// Word tab mode (a 36 pt grid) rather than UYAP's 72 pt one; the view
// settings own it.
export { tabWordMode };

// The exemption of text fields: true when the key belongs to the field.
function fieldOwns(e) {
  const t = e.target;
  if (!isField(t)) return false;
  return !(t.tagName === 'SELECT' && (e.ctrlKey || e.metaKey));
}

function focusPages() {
  el.pagesEl?.focus({ preventScroll: true });
}

function globalKeydown(e) {
  const t = e.target;
  // A modal window's own buttons and fields take the keys: Enter on the
  // focused button clicks it, as the webview does with a key nobody takes.
  // Only the webview's own print dialog stays shut.
  if (modalOpen()) {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'p' && !isField(t)) e.preventDefault();
    return;
  }
  if (isField(t)) {
    if ((e.key === 'Enter' || e.key === 'Escape') && !t.closest('#findbar')) {
      t.blur();
      focusPages();
    }
    if (fieldOwns(e)) return;
  }
  if (e.metaKey && (e.key === '.' || e.key === ';' || e.code === 'Period' || e.code === 'Semicolon')) {
    setStatus(
      'Emoji eklenemez — UYAP belgelerde emoji gösteremez (§ ⚖ © gibi semboller için Ekle › Sembol)',
      8000,
    );
    trc('emoji paneli kısayolu yakalandı');
  }
  const ctrl = e.ctrlKey || e.metaKey;
  if (!ctrl || isAltGrText(e)) {
    if (!cur()) return;
    nativeKeys(e);
    return;
  }
  const k = e.key.toLowerCase();
  const stop = () => e.preventDefault();
  if (k === 'p') {
    stop();
    if (W.active && W.printDoc) W.printDoc();
    else if (!W.active) setStatus('Yazdırmak için önce bir belge açın.', 4000);
    return;
  }
  if (k === 'o') return stop(), openFile();
  if (k === 'n') return stop(), newDoc();
  if (k === 'w') {
    stop();
    if (W.active) {
      invoke('norvak_instance_count')
        .then(
          (n) => Number(n) || 1,
          () => 1,
        )
        .then((n) => (n > 1 ? appWin?.close() : closeToWelcome()))
        .catch(() => {});
    } else if (flags.welcomeShown || !cur()) {
      appWin?.close().catch(() => {});
    } else if (e.shiftKey) {
      W.closeAll?.();
    } else {
      W.closeDoc?.(native.active);
    }
    return;
  }
  if (k === '+' || k === '=') return stop(), zoomStep(1);
  if (k === '-' || k === '_') return stop(), zoomStep(-1);
  if (k === '0') return stop(), setFit();
  if (k === '1') return stop(), setActualSize();
  if (e.key === 'Tab') {
    const n = native.docs.length;
    if (n > 1) {
      stop();
      W.switchTo?.((native.active + (e.shiftKey ? n - 1 : 1)) % n);
    }
    if (!cur()) return;
  }
  if (!cur()) return;
  nativeKeys(e);
}

// The native path's optimistic caret: half a font size ahead before the
// insert command answers; the answer puts the real caret back.
export function optimisticType(d) {
  if (!d?.caret || (Array.isArray(d.selRects) && d.selRects.length)) return;
  const size = (Number(d.caret.height_pt) || 0) / 1.05;
  d.caret.x_pt = (Number(d.caret.x_pt) || 0) + size / 2;
  W.drawOverlays?.(d);
}

// The native path's editing keys, through the host commands.
function nativeKeys(e) {
  const d = cur();
  const sh = e.shiftKey;
  const k = e.key.toLowerCase();
  const act = (fn) => {
    e.preventDefault();
    fn();
  };
  if ((e.ctrlKey || e.metaKey) && !isAltGrText(e)) {
    if (k === 's') return act(() => W.saveDoc?.(sh));
    if (k === 'z') return act(() => editCmd(sh ? 'doc_redo' : 'doc_undo'));
    if (k === 'y') return act(() => editCmd('doc_redo'));
    const kind = { b: 'bold', i: 'italic', u: 'underline' }[k];
    if (kind) return act(() => fmtCmd(kind));
    if (e.code === 'Digit8' && sh) return act(toggleMarks);
    if (k === 'a')
      return act(() => moveCmd('docstart', false).then(() => moveCmd('docend', true)));
    if (k === 'c') return act(clipCopy);
    if (k === 'x') return act(clipCut);
    if (k === 'v') return act(() => clipPaste(!sh));
    const dir = { Home: 'docstart', End: 'docend', ArrowLeft: 'wordleft', ArrowRight: 'wordright' }[e.key];
    if (dir) return act(() => moveCmd(dir, sh));
    if (e.key === 'Backspace') return act(() => editCmd('doc_delete_word_back'));
    if (e.key === 'Delete') return act(() => editCmd('doc_delete_word_forward'));
    return;
  }
  const dir = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down', Home: 'home', End: 'end' }[
    e.key
  ];
  if (dir) return act(() => moveCmd(dir, sh));
  if (e.key === 'PageDown' || e.key === 'PageUp') {
    const down = e.key === 'PageDown';
    if (d.single) return act(() => goTo((d.current ?? 0) + (down ? 1 : -1)));
    return act(() => moveCmd(down ? 'down' : 'up', sh));
  }
  const cmd = { Backspace: 'doc_backspace', Delete: 'doc_delete', Enter: 'doc_enter' }[e.key];
  if (cmd) return act(() => editCmd(cmd));
  if (e.key === 'Tab') return act(() => insertText('\t'));
  if (e.key.length === 1 && (!e.altKey || isAltGrText(e))) {
    return act(() => {
      optimisticType(d);
      insertText(e.key);
    });
  }
}

// One engine-path key: [handled, edited, noScroll].
function ctrlKey(e, ex) {
  const k = e.key.toLowerCase();
  const sh = e.shiftKey ? 1 : 0;
  if (k === 's') return (sh ? doSaveAs() : doSave()), [true, false, true];
  if (k === 'a') return ex.nr_select_all(), [true, false, true];
  if (k === 'b') return ex.nr_format(0), [true, true, true];
  if (k === 'i') return ex.nr_format(1), [true, true, true];
  if (k === 'u') return ex.nr_format(2), [true, true, true];
  if (e.key === 'Tab') return tabIns(tabWordMode()), [true, true, false];
  const align = { l: 10, e: 11, r: 12, j: 13 }[k];
  if (align !== undefined) return ex.nr_format(align), [true, true, true];
  if (k === 'c') return clipCopy(), [true, false, true];
  if (k === 'x') return clipCut(), [true, false, false];
  if (k === 'v') return clipPaste(!sh), [true, false, false];
  if (k === 'f') return openFindBar(false), [true, false, true];
  if (k === 'h') return openFindBar(true), [true, false, true];
  if (e.key === 'Enter') {
    if (ex.nr_table_state() > -1.5) ex.nr_enter();
    else ex.nr_insert_page_break();
    return [true, true, false];
  }
  if (e.code === 'Digit8' && sh) return toggleMarks(), [true, false, true];
  const mv = { ArrowLeft: 8, ArrowRight: 9, Home: 6, End: 7 }[e.key];
  if (mv !== undefined) return ex.nr_move(mv, sh), [true, false, false];
  if (e.key === 'Backspace') return ex.nr_delete_word_back(), [true, true, false];
  if (e.key === 'Delete') return ex.nr_delete_word_forward(), [true, true, false];
  if (k === 'z') return (sh ? ex.nr_redo() : ex.nr_undo()), [true, true, false];
  if (k === 'y') return ex.nr_redo(), [true, true, false];
  return [false, false, false];
}

function tabKey(e, ex) {
  const fwd = e.shiftKey ? 0 : 1;
  const r = ex.nr_cell_tab(fwd);
  if (r === 1) return [true, false, false];
  if (r === 2) return [true, true, false];
  const d = fwd ? 1 : -1;
  if (ex.nr_text_list_indent(d) === 0 && ex.nr_change_list_level(d) === 0) tabIns(tabWordMode());
  return [true, true, false];
}

// Types text at the caret; after a space the list and link autocorrect.
function typeText(ex, text) {
  ins(text);
  if (text === ' ') {
    ex.nr_autocorrect_list();
    ex.nr_autolink();
  }
}

function plainKey(e, ex) {
  const sh = e.shiftKey ? 1 : 0;
  const mv = { ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3, Home: 4, End: 5 }[e.key];
  if (mv !== undefined) return ex.nr_move(mv, sh), [true, false, false];
  if (e.key === 'Backspace') return ex.nr_backspace(), [true, true, false];
  if (e.key === 'Delete') return ex.nr_delete(), [true, true, false];
  if (e.key === 'Enter') {
    if (sh || ex.nr_cell_enter() === 0) ex.nr_enter();
    return [true, true, false];
  }
  if (e.key === 'Tab') return tabKey(e, ex);
  if (isTypedText(e)) return typeText(ex, e.key), [true, true, false];
  return [false, false, false];
}

// The refresh after a key or a text input.
function finish(edited, noScroll) {
  if (edited) {
    afterEdit();
    if (W._findActive) runFind();
  } else {
    overlays();
  }
  if (!noScroll) scrollCaretW();
}

function engineKeydown(e) {
  if (!W.active || modalOpen()) return;
  if (fieldOwns(e)) return;
  const ex = W.ex;
  // An input method's keys are its own until the composition ends.
  if (e.isComposing || e.key === 'Process') return;
  if (W._selImage >= 0) {
    W._selImage = -1;
    if (e.key === 'Escape') {
      overlays();
      e.preventDefault();
      return;
    }
  }
  if (e.key === 'Escape' && ex.nr_region() !== 0) {
    W.exitHf?.();
    e.preventDefault();
    return;
  }
  if (W._pasteOpt) {
    if (e.key === 'Control') {
      if (!e.repeat) togglePasteMenu(document.querySelector('.paste-badge'));
      e.preventDefault();
      return;
    }
    if (e.key === 'Escape') {
      hidePasteBadge();
      e.preventDefault();
      return;
    }
    if (!e.ctrlKey && !e.metaKey && e.key !== 'Shift' && e.key !== 'Alt') hidePasteBadge();
  }
  if (e.altKey && !e.ctrlKey && !e.metaKey && (e.key === '=' || e.code === 'Equal')) {
    e.preventDefault();
    if (!W._fxActive) W.formulaDialog?.();
    return;
  }
  // The sink holds the focus, so the stage's own paging is done here.
  if ((e.key === 'PageDown' || e.key === 'PageUp') && !e.ctrlKey && !e.metaKey && !e.altKey) {
    if (!isSink(e.target)) return;
    e.preventDefault();
    const stage = el.stage;
    stage.scrollBy({ top: (e.key === 'PageDown' ? 1 : -1) * Math.max(40, stage.clientHeight * 0.875) });
    return;
  }
  const [handled, edited, noScroll] =
    (e.ctrlKey || e.metaKey) && !isAltGrText(e) ? ctrlKey(e, ex) : plainKey(e, ex);
  if (!handled) return;
  e.preventDefault();
  finish(edited, noScroll);
}

// Text that reaches the sink without a handled key: a finished
// composition, or an insertText input (on-screen keyboards, dead keys,
// characters a layout produces without a key name).
function wireSink() {
  sink = document.createElement('textarea');
  sink.id = 'nr-input-sink';
  sink.setAttribute('aria-hidden', 'true');
  sink.tabIndex = -1;
  sink.autocomplete = 'off';
  sink.spellcheck = false;
  Object.assign(sink.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    width: '1px',
    height: '1px',
    opacity: '0',
    padding: '0',
    border: '0',
    resize: 'none',
    overflow: 'hidden',
    pointerEvents: 'none',
    zIndex: '-1',
  });
  document.body.append(sink);
  const take = (text) => {
    sink.value = '';
    if (!W.active || !text || modalOpen()) return;
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      if (ch === '\n') W.ex.nr_enter();
      else typeText(W.ex, ch);
    }
    finish(true, false);
  };
  sink.addEventListener('beforeinput', (e) => {
    if (e.isComposing || e.inputType === 'insertCompositionText') return;
    e.preventDefault();
    if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText') take(e.data ?? '');
  });
  sink.addEventListener('compositionend', (e) => take(e.data ?? ''));
  // Browsers that give no beforeinput: what reached the box.
  sink.addEventListener('input', (e) => {
    if (!e.isComposing) take(sink.value);
  });
  // The pages element keeps the focus by handing it to the sink.
  el.pagesEl?.addEventListener('focus', () => sink.focus({ preventScroll: true }));
  W.placeInputSink = () => {
    const c = caretRect();
    if (!c) return;
    sink.style.left = `${Math.round(c.left)}px`;
    sink.style.top = `${Math.round(c.top)}px`;
  };
}

export function installGlobalKeys() {
  window.addEventListener('keydown', globalKeydown);
  document.addEventListener('contextmenu', (e) => {
    const t = e.target;
    if (t && (t.tagName === 'INPUT' || (t.tagName === 'TEXTAREA' && !isSink(t)))) return;
    e.preventDefault();
  });
}

export function installEngineKeys() {
  wireSink();
  window.addEventListener('keydown', engineKeydown);
  if (document.activeElement === el.pagesEl) sink.focus({ preventScroll: true });
}
