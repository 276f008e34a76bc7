// The find bar over the engine document: the query with its count, stepping
// through the matches, replacing one or all of them. The engine keeps the
// search (matches, current match, replacing in one undo step); the bar
// only shows it. The current match is the ordinary selection; the overlay
// layer draws the others while W._findActive is set.
import { withArgs } from '../core/memory.js';
import { el, W } from '../core/state.js';
import { stripEmoji } from '../core/text.js';
import { afterEdit, overlays, scrollCaretW, textOr } from '../view/overlays.js';
import { countText, queryFromSelection, replacedText, WRAP_TEXT, wrapped } from './findrules.js';

const QUERY_DEBOUNCE_MS = 120;
const WRAP_SHOWN_MS = 1000;

const $ = (id) => document.getElementById(id);

let queryTimer = 0;
let wrapTimer = 0;

const engineOn = () => W.active && !!W.ex;

// The selection's plain text; the engine's copy buffer and the clipboard
// stay as they are, so a later paste is not changed by it.
const selectedText = () => textOr(() => W.ex.nr_selected_text());

// The search object over the engine's one search state.
function makeSearch() {
  const ex = () => W.ex;
  const pair = () => [ex().nr_search_current(), ex().nr_search_count()];
  const step = (fn) => {
    fn();
    overlays();
    scrollCaretW();
    return pair();
  };
  // Emoji never reach the document, also not by replacing.
  const clean = (text) => stripEmoji(String(text ?? '')).text;
  return {
    set(query, matchCase) {
      const n = withArgs([String(query ?? '')], (p, len) => ex().nr_search_set(p, len, matchCase ? 1 : 0));
      overlays();
      return n;
    },
    next: () => step(() => ex().nr_search_next()),
    prev: () => step(() => ex().nr_search_prev()),
    cur: pair,
    replaceOne(text) {
      const status = withArgs([clean(text)], (p, len) => ex().nr_replace_current(p, len));
      afterEdit();
      scrollCaretW();
      return status;
    },
    replaceAll(text) {
      const n = withArgs([clean(text)], (p, len) => ex().nr_replace_all(p, len));
      afterEdit();
      return n;
    },
    clear() {
      ex().nr_search_clear();
      overlays();
    },
  };
}

function showCount(text) {
  const c = $('fb-count');
  if (c) c.textContent = text;
}

export function fbUpdateCount() {
  if (!engineOn() || !W.search) return;
  clearTimeout(wrapTimer);
  const [current, count] = W.search.cur();
  showCount(countText($('fb-find')?.value ?? '', current, count));
}

export function runFind() {
  if (!engineOn() || !W.search) return;
  const query = $('fb-find')?.value ?? '';
  W._findActive = query !== '';
  W.search.set(query, !!$('fb-case')?.checked);
  fbUpdateCount();
}

function focusQuery() {
  $('fb-find')?.focus();
}

// One step forward (+1) or back (-1). With a single match a step only
// selects it and brings it into view; it never counts as going round.
export function fbNav(dir) {
  if (!engineOn() || !W.search) return;
  const [before, count] = W.search.cur();
  if (count > 0) {
    const [after] = dir < 0 ? W.search.prev() : W.search.next();
    fbUpdateCount();
    if (wrapped(before, after, dir, count)) {
      showCount(WRAP_TEXT);
      wrapTimer = setTimeout(fbUpdateCount, WRAP_SHOWN_MS);
    }
  }
  focusQuery();
}

export function openFindBar(withReplace) {
  if (!engineOn()) return;
  const bar = $('findbar');
  const input = $('fb-find');
  if (!bar || !input) return;
  bar.classList.add('open');
  bar.classList.toggle('with-replace', !!withReplace);
  const fromSelection = queryFromSelection(selectedText());
  if (fromSelection) input.value = fromSelection;
  W._findActive = input.value !== '';
  runFind();
  input.focus();
  input.select();
}

export function closeFindBar() {
  $('findbar')?.classList.remove('open');
  clearTimeout(queryTimer);
  clearTimeout(wrapTimer);
  W._findActive = false;
  if (engineOn()) W.search?.clear();
}

function replaceOne() {
  if (!engineOn() || !W.search) return;
  W.search.replaceOne($('fb-replace')?.value ?? '');
  fbUpdateCount();
}

function replaceAll() {
  if (!engineOn() || !W.search) return;
  const n = W.search.replaceAll($('fb-replace')?.value ?? '');
  fbUpdateCount();
  showCount(replacedText(n));
}

function closeToDocument() {
  closeFindBar();
  el.pagesEl?.focus({ preventScroll: true });
}

// The bar's own keys go no further: the window's listeners never see its
// Enter (which would reach the document) or its Escape (which would also
// leave full screen or the header). Ctrl+F and Ctrl+H do what they do in
// the document.
function barKeys(input, onEnter) {
  input?.addEventListener('keydown', (e) => {
    const ctrl = (e.ctrlKey || e.metaKey) && !e.altKey;
    const k = e.key.toLowerCase();
    if (ctrl && (k === 'f' || k === 'h')) {
      e.preventDefault();
      e.stopPropagation();
      openFindBar(k === 'h');
      return;
    }
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') closeToDocument();
    else onEnter(e);
  });
}

// The bar's buttons and inputs, and the ribbon's two ways in; the bar's
// page functions on W for the keys.
export function installFindBar() {
  W.openFindBar = openFindBar;
  W.closeFindBar = closeFindBar;
  W.runFind = runFind;
  const input = $('fb-find');
  input?.addEventListener('input', () => {
    clearTimeout(queryTimer);
    queryTimer = setTimeout(runFind, QUERY_DEBOUNCE_MS);
  });
  $('fb-case')?.addEventListener('change', runFind);
  barKeys(input, (e) => fbNav(e.shiftKey ? -1 : 1));
  barKeys($('fb-replace'), () => {
    replaceOne();
    focusQuery();
  });
  const step = (id, dir) =>
    $(id)?.addEventListener('click', (e) => {
      e.preventDefault();
      fbNav(dir);
    });
  step('fb-prev', -1);
  step('fb-next', 1);
  $('fb-toggle-rep')?.addEventListener('click', () => $('findbar')?.classList.toggle('with-replace'));
  $('fb-close')?.addEventListener('click', closeFindBar);
  $('fb-rep-one')?.addEventListener('click', replaceOne);
  $('fb-rep-all')?.addEventListener('click', replaceAll);
  $('find-open')?.addEventListener('click', () => openFindBar(false));
  $('find-replace')?.addEventListener('click', () => openFindBar(true));
}

// The engine path's members, once the document is mounted.
export function installSearch() {
  W.search = makeSearch();
  W.selectedText = selectedText;
}
