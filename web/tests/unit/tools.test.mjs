// The pure rules of the find bar, the paragraph dialog and the table tools:
// the count texts and wraps, the dialog's numbers with a decimal comma, its
// starting fields, what a confirmation sends, the tab list, and the table
// size checks.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countText, queryFromSelection, wrapped } from '../../src/dialogs/findrules.js';
import {
  addTab,
  changedMeasures,
  cmText,
  listStyleText,
  readNumber,
  startFields,
  tabRowText,
  tabsChanged,
} from '../../src/dialogs/pararules.js';
import { checkTableSize, pickerLabel, storedTableSize } from '../../src/ribbon/tablerules.js';

const PT_PER_CM = 28.346457;

test('count display: empty query, no match, none selected yet, current of all', () => {
  for (const [query, current, count, want] of [
    ['', -1, 0, '0/0'],
    ['abc', -1, 0, 'yok'],
    ['abc', -1, 12, '•/12'],
    ['abc', 2, 12, '3/12'],
    ['abc', 0, 1, '1/1'],
  ]) {
    assert.equal(countText(query, current, count), want, `${query} ${current} ${count}`);
  }
});

test('a step wraps only from a current match past the end, and never with one match', () => {
  for (const [before, after, dir, count, want] of [
    [-1, 0, 1, 5, false], // the first step after a new search
    [-1, 4, -1, 5, false],
    [1, 2, 1, 5, false],
    [4, 0, 1, 5, true], // last to first
    [0, 4, -1, 5, true], // first to last
    [2, 1, -1, 5, false],
    [0, 0, 1, 1, false], // one match: selected again, not gone round
    [0, 0, -1, 1, false],
  ]) {
    assert.equal(wrapped(before, after, dir, count), want, `${before}→${after} ${dir} of ${count}`);
  }
});

test('only a one-line selection becomes the query', () => {
  assert.equal(queryFromSelection('Mahkeme'), 'Mahkeme');
  assert.equal(queryFromSelection('bir\niki'), '');
  assert.equal(queryFromSelection(''), '');
});

test('numbers of the dialog: a decimal comma or point, reading stops where the number does', () => {
  for (const [text, want] of [
    ['1,5', 1.5],
    ['1.5', 1.5],
    ['2,5 cm', 2.5],
    [' 3 ', 3],
    ['-0,25', -0.25],
    [',5', 0.5],
    ['', 0],
    ['abc', 0],
    ['12pt', 12],
  ]) {
    assert.equal(readNumber(text), want, text);
  }
  assert.equal(readNumber('', 1), 1);
  // Centimetres shown with two decimals, no trailing zeros, a comma.
  assert.equal(cmText(PT_PER_CM), '1');
  assert.equal(cmText(1.5 * PT_PER_CM), '1,5');
  assert.equal(cmText(10), '0,35');
  assert.equal(cmText(0), '0');
});

test('starting fields from the paragraph state', () => {
  const f = startFields(
    {
      align: 3,
      left: 28.346457,
      right: 0,
      first: -14.173,
      line_spacing: 0.15,
      space_above: 6,
      space_below: 12.34,
      bulleted: false,
      numbered: true,
      tabs: [
        { pos: 90, align: 1 },
        { pos: 36, align: 0 },
      ],
    },
    0,
  );
  assert.deepEqual(
    { ...f, tabs: undefined },
    {
      align: '3',
      list: 'number',
      left: '1',
      right: '0',
      spec: 'hang',
      amount: '0,5',
      sa: '6',
      sb: '12,3',
      ls: 'x',
      lsx: '1,15',
      tabs: undefined,
    },
  );
  assert.deepEqual(f.tabs, [
    { pos: 36, align: 0 },
    { pos: 90, align: 1 },
  ]);
  for (const [ls, choice] of [
    [0, '1'],
    [0.005, '1'],
    [0.5, '1.5'],
    [1, '2'],
    [0.3, 'x'],
  ]) {
    assert.equal(startFields({ line_spacing: ls }, 0).ls, choice, String(ls));
  }
  // The typed list kind counts as well; an unreadable state is all zero.
  assert.equal(startFields({}, 1).list, 'bullet');
  assert.equal(startFields({}, 2).list, 'number');
  assert.deepEqual(startFields(null, 0), startFields({}, 0));
  assert.equal(startFields({ first: 20 }, 0).spec, 'first');
  assert.equal(startFields({ first: 0.005 }, 0).spec, 'none');
});

const isLeft = (m) => Object.values(m).every(Number.isNaN);

test('a confirmation sends NaN for every field left as it was shown', () => {
  // 10 pt shows as 0,35 cm, which reads back as 9.92 pt: still unchanged.
  const state = { left: 10, right: 7, first: 5, line_spacing: 0.15, space_above: 6.04, space_below: 3 };
  const shown = startFields(state, 0);
  assert.ok(isLeft(changedMeasures(shown, { ...shown })));
  // Written with a point instead of the comma shown: the same number.
  assert.ok(isLeft(changedMeasures(shown, { ...shown, left: '0.35' })));

  const m = changedMeasures(shown, { ...shown, sa: '12' });
  assert.equal(m.above, 12);
  assert.ok([m.left, m.right, m.first, m.line, m.below].every(Number.isNaN));
});

test('what a changed field sends', () => {
  const shown = startFields({ left: 0, first: 0, line_spacing: 0, space_below: 6 }, 0);
  const send = (change) => changedMeasures(shown, { ...shown, ...change });
  assert.ok(Math.abs(send({ left: '1,5' }).left - 1.5 * PT_PER_CM) < 1e-9);
  assert.ok(Math.abs(send({ spec: 'hang', amount: '1' }).first + PT_PER_CM) < 1e-9);
  assert.ok(Math.abs(send({ spec: 'first', amount: '0,5' }).first - 0.5 * PT_PER_CM) < 1e-9);
  assert.equal(send({ ls: '1.5' }).line, 0.5);
  assert.equal(send({ ls: '2' }).line, 1);
  // A typed multiplier under 0,5 is raised to it: single spacing, which
  // the paragraph already has.
  assert.ok(Number.isNaN(send({ ls: 'x', lsx: '0,3' }).line));
  assert.ok(Math.abs(send({ ls: 'x', lsx: '1,15' }).line - 0.15) < 1e-9);
  assert.ok(Number.isNaN(send({ ls: 'x', lsx: '' }).line)); // nothing readable: 1
  assert.equal(send({ sb: '' }).below, 0); // an emptied field is 0
  // Leaving a hanging indent as it was shown, with the kind changed back.
  const hang = startFields({ first: -20 }, 0);
  assert.equal(changedMeasures(hang, { ...hang, spec: 'none' }).first, 0);
  const back = startFields({ line_spacing: 0.15 }, 0);
  assert.equal(changedMeasures(back, { ...back, ls: '1' }).line, 0);
});

test('the tab list: a new stop replaces those within 4 pt, stops stay sorted', () => {
  const at = (cm) => cm * PT_PER_CM;
  const one = [{ pos: at(3.1), align: 0 }];
  // 3.0 cm is 2.83 pt from 3.1 cm and replaces it; 3.2 cm is 5.67 pt from
  // 3.0 cm and goes beside it.
  const replaced = addTab(one, at(3.0), 1);
  assert.deepEqual(replaced, [{ pos: at(3.0), align: 1 }]);
  assert.deepEqual(addTab(replaced, at(3.2), 2), [...replaced, { pos: at(3.2), align: 2 }]);
  assert.deepEqual(addTab(one, at(1), 0), [{ pos: at(1), align: 0 }, ...one]);
  assert.equal(addTab(one, 0, 0), one);
  assert.equal(addTab(one, -3, 0), one);
  assert.equal(tabRowText({ pos: at(2.5), align: 4 }), '2,5 cm — Ondalık');
  assert.equal(tabRowText({ pos: at(1), align: 9 }), '1 cm — Sol');

  const tabs = [
    { pos: 36, align: 0 },
    { pos: 72, align: 1 },
  ];
  assert.equal(tabsChanged(tabs, tabs.map((t) => ({ ...t }))), false);
  assert.equal(tabsChanged(tabs, tabs.slice(1)), true);
  assert.equal(tabsChanged(tabs, [tabs[0], { pos: 72, align: 2 }]), true);
  assert.equal(tabsChanged(tabs, [tabs[0], { pos: 73, align: 1 }]), true);
});

test('the list-style message', () => {
  assert.equal(listStyleText('uyap', 0), 'Liste tarzı: UYAP (otomatik işaret) — kaydedildi.');
  assert.equal(
    listStyleText('word', 3),
    'Liste tarzı: Word (işaret metin) — kaydedildi · belgedeki 3 liste öğesi dönüştürüldü.',
  );
});

test('table size: the stored size with its fallback, the dialog limits', () => {
  for (const [text, want] of [
    ['{"r":4,"c":2}', { r: 4, c: 2 }],
    [null, { r: 3, c: 5 }],
    ['bozuk', { r: 3, c: 5 }],
    ['{"r":0,"c":2}', { r: 3, c: 5 }],
    ['{"r":-1,"c":2}', { r: 3, c: 5 }],
    ['[1,2]', { r: 3, c: 5 }],
  ]) {
    assert.deepEqual(storedTableSize(text), want, String(text));
  }
  const cols = 'Sütun sayısı 1 ile 63 arasında olmalı.';
  const rows = 'Satır sayısı 1 ile 500 arasında olmalı.';
  for (const [c, r, want] of [
    ['63', '500', { r: 500, c: 63 }],
    ['1', '1', { r: 1, c: 1 }],
    ['64', '3', { error: cols, field: 'c' }],
    ['0', '3', { error: cols, field: 'c' }],
    ['', '3', { error: cols, field: 'c' }],
    ['5', '501', { error: rows, field: 'r' }],
    ['64', '501', { error: cols, field: 'c' }], // the columns are checked first
    ['5', 'x', { error: rows, field: 'r' }],
  ]) {
    assert.deepEqual(checkTableSize(c, r), want, `${c} × ${r}`);
  }
  assert.equal(pickerLabel(2, 3), '3 × 4 tablo');
});
