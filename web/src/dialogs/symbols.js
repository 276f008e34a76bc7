// The symbol dialog: a gallery of characters by category, the recently used
// ones, and a search by Turkish or English name or by code point. A chosen
// symbol goes in as plain text at the caret, so any UDF reader shows it;
// whether the current font has its glyph is shown before it is chosen. The
// formula editor opens the same dialog with its own insert action.
import { ins } from '../core/bridge.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { afterEdit, scrollCaretW } from '../view/overlays.js';
import { codeText, parseRecent, searchSymbols, symbolUniverse, distinctChars, withRecent } from './insertrules.js';
import { measureOverlay } from './boxes.js';
import { make, modalOverlay } from './overlay.js';
import { SYM_NAMES, SYMBOL_CATS } from './symbol_data.js';

const RECENT_KEY = 'norvak.sym.recent';
const RECENT_TAB = 'Son';
const UNIVERSE = symbolUniverse(SYMBOL_CATS);

export function recentSymbols() {
  try {
    return parseRecent(localStorage.getItem(RECENT_KEY));
  } catch {
    return [];
  }
}

function rememberSymbol(ch) {
  try {
    localStorage.setItem(RECENT_KEY, JSON.stringify(withRecent(recentSymbols(), ch)));
  } catch {
    // the list stays as it was
  }
}

// Whether the font of the selection has the glyph; a failing check counts
// as covered.
function covered(ch) {
  try {
    return W.ex.nr_font_covers(ch.codePointAt(0)) === 1;
  } catch {
    return true;
  }
}

// Inserts at the caret ("§" without a character), then the after-edit
// cycle and the caret in view.
export function insertSymbolRaw(ch) {
  ins(ch || '§');
  afterEdit();
  scrollCaretW();
}

export function symbolDialog(opts = {}) {
  if (document.querySelector('.sym-ov')) return;
  const { ov, panel, close: done } = modalOverlay('sym-ov', 'sym-panel', () => {
    if (opts.insert) W._fxFocus?.();
    else document.getElementById('pages')?.focus({ preventScroll: true });
  });
  const head = make('div', 'sym-head');
  const title = make('div', 'sym-title', opts.title || 'Sembol Ekle');
  const search = make('input', 'sym-search');
  search.type = 'text';
  search.placeholder = 'Ara: ad (toplam, kök, alfa…) ya da Unicode kodu';
  search.spellcheck = false;
  search.autocomplete = 'off';
  head.append(title, search);
  const tabs = make('div', 'sym-tabs');
  const grid = make('div', 'sym-grid');
  const foot = make('div', 'sym-foot');
  const prev = make('div', 'sym-prev');
  const info = make('div', 'sym-info');
  const close = make('button', 'sym-close', 'Kapat');
  close.type = 'button';
  foot.append(prev, info, close);
  panel.append(head, tabs, grid, foot);
  const showInfo = (ch) => {
    const cp = ch.codePointAt(0);
    prev.textContent = ch;
    const line = make('div', 'sym-code', `${codeText(ch)} (ondalık ${cp})`);
    const hint = covered(ch)
      ? make('div', 'sym-hint', 'Tıkla → imleç konumuna ekle')
      : make('div', 'sym-warn', '⚠ Bu font sembolü içermiyor — başka font seçin (ör. Segoe UI Symbol)');
    info.replaceChildren(line, hint);
  };
  const choose = (ch) => {
    const has = covered(ch);
    if (opts.insert) {
      opts.insert(ch);
    } else {
      ins(ch);
      afterEdit();
      scrollCaretW();
    }
    rememberSymbol(ch);
    const hex = codeText(ch).slice(2);
    setStatus(has ? `Eklendi: ${ch} (U+${hex})` : `Eklendi (font içermiyor, notdef): U+${hex}`);
  };
  const fill = (chars) => {
    grid.replaceChildren();
    if (!chars.length) {
      grid.append(make('div', 'sym-empty', 'Bu kategoride sembol yok (Son kullanılanlar boş).'));
      return;
    }
    for (const ch of chars) {
      const b = make('button', 'sym-cell', ch);
      b.type = 'button';
      b.title = codeText(ch);
      if (!covered(ch)) b.classList.add('sym-dim');
      b.addEventListener('mouseenter', () => showInfo(ch));
      b.addEventListener('click', () => choose(ch));
      grid.append(b);
    }
  };
  const showTab = (name) => {
    for (const t of tabs.children) t.classList.toggle('on', t.dataset.tab === name);
    const cat = SYMBOL_CATS.find(([n]) => n === name);
    fill(name === RECENT_TAB ? recentSymbols() : distinctChars(cat?.[1]));
    grid.scrollTop = 0;
  };
  for (const name of [RECENT_TAB, ...SYMBOL_CATS.map(([n]) => n)]) {
    const t = make('button', 'sym-tab', name);
    t.type = 'button';
    t.dataset.tab = name;
    t.addEventListener('click', () => {
      search.value = '';
      showTab(name);
    });
    tabs.append(t);
  }
  search.addEventListener('input', () => {
    const found = searchSymbols(search.value, UNIVERSE, SYM_NAMES);
    if (found === null) {
      showTab(RECENT_TAB);
      return;
    }
    for (const t of tabs.children) t.classList.remove('on');
    fill(found);
    if (found.length) showInfo(found[0]);
  });
  close.addEventListener('click', done);

  document.body.append(ov);
  showTab(recentSymbols().length ? RECENT_TAB : 'Sık');
  search.focus();
  measureOverlay(ov, 'sembol');
}

export function installSymbols() {
  W.SYMBOL_CATS = SYMBOL_CATS;
  W.SYM_NAMES = SYM_NAMES;
  W.symbolDialog = symbolDialog;
  W.insertSymbolRaw = insertSymbolRaw;
  document.getElementById('ins-symbol')?.addEventListener('click', () => {
    if (W.active) symbolDialog();
  });
}
