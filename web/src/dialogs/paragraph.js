// The paragraph dialog: the caret paragraph's alignment, list, indents,
// spacing and tab stops in one window. It reads the caret paragraph only,
// while the engine's setters act on the whole selection, so it sends only
// what the user changed (NaN for a measure left alone) and the whole
// confirmation is one undo step. The automation script drives it through
// its element classes.
import { readJson, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { afterEdit } from '../view/overlays.js';
import {
  addTab,
  anyChange,
  changedMeasures,
  cmToPt,
  listStyleText,
  NO_TABS_TEXT,
  startFields,
  tabRowText,
  tabsChanged,
} from './pararules.js';

const FOCUS_DELAY_MS = 20;

const make = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

function select(cls, options, value) {
  const s = make('select', cls);
  for (const [v, label] of options) {
    const o = make('option', '', label);
    o.value = v;
    s.append(o);
  }
  s.value = value;
  return s;
}

function field(cls, value) {
  const i = make('input', cls);
  i.type = 'text';
  i.autocomplete = 'off';
  i.spellcheck = false;
  i.value = value;
  return i;
}

function button(cls, text, onClick) {
  const b = make('button', cls, text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

// A framed group of labelled rows.
function group(legend, rows) {
  const fs = make('fieldset', 'pd-group');
  fs.append(make('legend', '', legend));
  for (const row of rows) {
    const r = make('div', 'pd-row');
    for (const part of row) r.append(typeof part === 'string' ? make('label', '', part) : part);
    fs.append(r);
  }
  return fs;
}

// The list-style preference and the last typed list codes belong to the
// Home tab's list controls; they reach the dialog through W.
const listMode = () => (W.listMode ? W.listMode() : 'word');
const lastCode = (kind) => W.lastListCode?.(kind) ?? (kind === 'num' ? '1.' : '•');

// Makes the chosen list on a paragraph that has none, in the current list
// style.
function makeList(ex, list) {
  if (list === 'none') return;
  if (listMode() === 'word') {
    const code = lastCode(list === 'number' ? 'num' : 'bul');
    withArgs([code], (p, n) => ex.nr_text_list_fmt(p, n));
  } else if (list === 'number') {
    ex.nr_toggle_numbered();
  } else {
    ex.nr_toggle_bullet();
  }
}

function open() {
  if (!W.active || !W.ex || document.querySelector('.para-ov')) return;
  const ex = W.ex;
  const state = readJson(ex.nr_para_state(), {}) ?? {};
  const typedKind = ex.nr_text_list_kind();
  const shown = startFields(state, typedKind);
  let tabs = shown.tabs.slice();
  let picked = -1;

  const ov = make('div', 'para-ov');
  const panel = make('div', 'para-panel');
  panel.tabIndex = -1;
  panel.setAttribute('role', 'dialog');
  panel.append(make('h3', 'pd-title', 'Paragraf'));

  const align = select('pd-align', [['0', 'Sol'], ['1', 'Ortalı'], ['2', 'Sağ'], ['3', 'İki yana']], shown.align);
  const list = select('pd-list', [['none', 'Yok'], ['bullet', 'Madde (•)'], ['number', 'Numara (1.)']], shown.list);
  const lmode = select(
    'pd-lmode',
    [
      ['word', 'Word — işaret metin (seçilebilir, biçimlendirilebilir)'],
      ['uyap', 'UYAP — otomatik işaret'],
    ],
    listMode(),
  );
  lmode.title =
    'Word: işaret metin olarak yazılır, seçilip biçimlendirilebilir. UYAP: işaret otomatik çizilir (UYAP listesi).';
  const left = field('pd-left', shown.left);
  const right = field('pd-right', shown.right);
  const spec = select('pd-spec', [['none', 'Yok'], ['first', 'İlk satır'], ['hang', 'Asılı']], shown.spec);
  const first = field('pd-first', shown.amount);
  const sa = field('pd-sa', shown.sa);
  const sb = field('pd-sb', shown.sb);
  const ls = select('pd-ls', [['1', 'Tek'], ['1.5', '1,5 satır'], ['2', 'Çift'], ['x', 'Çoklu…']], shown.ls);
  const lsx = field('pd-lsx', shown.lsx);
  const syncMultiplier = () => {
    lsx.disabled = ls.value !== 'x';
  };
  syncMultiplier();
  ls.addEventListener('change', syncMultiplier);

  const tabList = make('div', 'pd-tabs');
  const tpos = field('pd-tpos', '');
  const tal = select('pd-tal', [['0', 'Sol'], ['2', 'Orta'], ['1', 'Sağ'], ['4', 'Ondalık'], ['5', 'Çubuk']], '0');
  const drawTabs = () => {
    tabList.replaceChildren();
    if (!tabs.length) {
      tabList.append(make('div', 'pd-tab-none', NO_TABS_TEXT));
      return;
    }
    tabs.forEach((t, i) => {
      const row = make('div', 'pd-tab' + (i === picked ? ' on' : ''), tabRowText(t));
      row.addEventListener('click', () => {
        picked = i;
        drawTabs();
      });
      tabList.append(row);
    });
  };
  const tadd = button('pd-tadd', 'Ekle', () => {
    tabs = addTab(tabs, cmToPt(tpos.value), Number(tal.value));
    picked = -1;
    drawTabs();
  });
  const tdel = button('pd-tdel', 'Seçileni Sil', () => {
    if (picked >= 0) tabs = tabs.filter((_, i) => i !== picked);
    picked = -1;
    drawTabs();
  });
  const tclr = button('pd-tclr', 'Tümünü Temizle', () => {
    tabs = [];
    picked = -1;
    drawTabs();
  });
  tclr.title = 'Tüm durakları sil (72pt varsayılan gride dön)';

  const lmodeRow = make('div', 'pd-row pd-wide');
  lmodeRow.append(make('label', '', 'Liste tarzı'), lmode);
  const general = group('Genel', [['Hizalama', align], ['Liste', list]]);
  general.append(lmodeRow);
  panel.append(
    general,
    group('Girinti (cm)', [['Sol', left, 'Sağ', right], ['Özel', spec, 'Miktar', first]]),
    group('Aralık', [['Önce (pt)', sa, 'Sonra (pt)', sb], ['Satır aralığı', ls, 'Çarpan', lsx]]),
  );
  const tabsGroup = group('Sekmeler (Tab durakları)', [['Konum (cm)', tpos, tal, tadd], [tdel, tclr]]);
  tabsGroup.insertBefore(tabList, tabsGroup.children[1]);
  tabsGroup.lastElementChild.classList.add('pd-actions');
  panel.append(tabsGroup);

  const close = () => ov.remove();
  const cancel = button('pd-cancel', 'İptal', close);
  const ok = button('pd-ok', 'Tamam', () => confirm());
  const row = make('div', 'pd-buttons');
  row.append(cancel, ok);
  panel.append(row);
  drawTabs();

  // A change of list style acts at once and stays, also when the dialog is
  // then cancelled; when it converted lists, the paragraph shown is no
  // longer the one the fields describe, so the dialog ends.
  lmode.addEventListener('change', () => {
    const mode = lmode.value === 'uyap' ? 'uyap' : 'word';
    W.setListMode?.(mode);
    const n = ex.nr_convert_lists(mode === 'word' ? 1 : 0);
    if (n > 0) {
      afterEdit();
      close();
    }
    setStatus(listStyleText(mode, n));
  });

  function confirm() {
    const now = {
      align: align.value,
      left: left.value,
      right: right.value,
      spec: spec.value,
      amount: first.value,
      sa: sa.value,
      sb: sb.value,
      ls: ls.value,
      lsx: lsx.value,
    };
    const m = changedMeasures(shown, now);
    ex.nr_undo_group(1);
    try {
      if (now.align !== shown.align) ex.nr_format(10 + Number(now.align));
      if (anyChange(m.left, m.right, m.first)) ex.nr_set_indents(m.left, m.right, m.first);
      if (anyChange(m.line, m.above, m.below)) ex.nr_para_spacing(m.line, m.above, m.below);
      if (list.value !== shown.list) {
        if (typedKind !== 0) ex.nr_text_list_clear();
        if (state.bulleted === true) ex.nr_toggle_bullet();
        if (state.numbered === true) ex.nr_toggle_numbered();
        makeList(ex, list.value);
      }
      if (tabsChanged(shown.tabs, tabs)) {
        ex.nr_clear_tabs();
        for (const t of tabs) ex.nr_set_tab(t.pos, t.align, NaN);
      }
    } catch (e) {
      console.error('paragraf ayarları:', e);
      return;
    } finally {
      // Later edits must never fall into this group.
      ex.nr_undo_group(0);
    }
    close();
    afterEdit();
    setStatus('Paragraf ayarları uygulandı');
  }

  // Keys stay in the dialog; Enter on a field or list confirms, on a
  // button it is that button's.
  ov.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) {
      e.preventDefault();
      confirm();
    }
  });
  ov.addEventListener('mousedown', (e) => {
    if (e.target === ov) close();
  });
  ov.append(panel);
  document.body.append(ov);
  setTimeout(() => {
    if (ov.isConnected) panel.focus();
  }, FOCUS_DELAY_MS);
}

export function installParagraphDialog() {
  W.paraDialog = open;
  document.getElementById('para-dlg')?.addEventListener('click', () => W.paraDialog?.());
}
