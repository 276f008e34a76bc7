// The document dialogs' pure rules: centimetre fields typed the Turkish
// way, the background description, module paths and preview box, the
// style description (an edit without changes keeps what the style had)
// and the preset styles, and the page-number settings text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  argbOf,
  bgMargin,
  bgPreviewBox,
  bgSpec,
  cmText,
  fieldPoints,
  indentField,
  moduleIdOf,
  moduleResourcePath,
  pnPreviewText,
  pnSizes,
  pnSpec,
  pnStart,
  pnState,
  pnTileOn,
  PN_TILES,
  presetSpec,
  PRESETS,
  styleSpec,
} from '../../src/dialogs/layoutrules.js';

const PT = 28.346457;

test('centimetre fields: a decimal comma or point, unreadable keeps the old value', () => {
  const cases = [
    // text, value kept, points
    ['2,5', 1, 2.5 * PT],
    ['2.5', 1, 2.5 * PT],
    [' 1,25 ', 1, 1.25 * PT],
    ['3', 1, 3 * PT],
    ['-1', 1, -PT], // sent as typed: the engine takes it as 0
    ['0', 1, 0],
    ['abc', 42.5, 42.5],
    ['', 42.5, 42.5],
  ];
  for (const [text, keep, want] of cases) assert.ok(Math.abs(fieldPoints(text, keep) - want) < 1e-9, text);
  // Shown with at most three decimals, no trailing zeros, a decimal comma.
  assert.deepEqual(
    [70.8661, 56.6929, 0, 42.519685, 1].map((pt) => cmText(pt)),
    ['2,5', '2', '0', '1,5', '0,035'],
  );
});

test('background: module paths both ways, margins, the specification and the preview box', () => {
  const paths = [
    ['/resources/modules/adalet/solust/1.jpg', 'adalet/solust'],
    ['resources/modules/yargitay/1.png', 'yargitay'],
    ['/resources/modules/adalet/1.jpg', 'adalet'],
    ['/resources/modules/adalet/solust/2.jpg', ''],
    ['/resources/modules/bilinmeyen/1.jpg', ''],
    ['', ''],
    [undefined, ''],
  ];
  for (const [source, id] of paths) assert.equal(moduleIdOf(source), id, String(source));
  assert.equal(moduleResourcePath('yargitay'), '/resources/modules/yargitay/1.png');
  assert.equal(moduleResourcePath('adalet/yuzuncuyil2'), '/resources/modules/adalet/yuzuncuyil2/1.jpg');
  assert.equal(moduleIdOf(moduleResourcePath('teftis')), 'teftis');

  assert.deepEqual(['1,5', '-2', 'x', '', '0.25'].map(bgMargin), [1.5, 0, 0, 0, 0.25]);
  assert.equal(bgSpec([0, 1.5, 2, 0], '/resources/modules/dis/1.jpg', ''), '0|1.5|2|0|/resources/modules/dis/1.jpg|');
  assert.equal(bgSpec([0, 0, 0, 0], '', '~keep~'), '0|0|0|0||~keep~');

  assert.deepEqual(bgPreviewBox(1, 1, 1, 1), { left: '7.0px', top: '7.1px', width: '133.9px', height: '195.9px' });
  assert.deepEqual(bgPreviewBox(0, 0, 0, 0), { left: '0.0px', top: '0.0px', width: '148.0px', height: '210.0px' });
  // Margins wider than the sheet leave a sliver of 2 px.
  assert.deepEqual(bgPreviewBox(15, 15, 20, 20), { left: '105.7px', top: '141.4px', width: '2.0px', height: '2.0px' });
});

test('preset styles: the table of the presets, colours as signed ARGB', () => {
  assert.equal(argbOf(0x1f3864), -14731164);
  assert.equal(argbOf(0xc00000), -4194304);
  assert.equal(argbOf(0), -16777216);
  assert.equal(presetSpec('Başlık 1'), 'Başlık 1\nBaşlık 1\nsize=20\nbold=true\nforeground=-14731164\nSpaceBelow=6');
  assert.equal(
    presetSpec('Alıntı'),
    'Alıntı\nAlıntı\nitalic=true\nLeftIndent=28.35\nRightIndent=28.35\nforeground=-10921639',
  );
  assert.equal(presetSpec('Başlık (Ortalı)'), 'Başlık (Ortalı)\nBaşlık (Ortalı)\nsize=22\nbold=true\nAlignment=1\nSpaceBelow=8');
  assert.equal(presetSpec('Normal'), 'Normal\nNormal\nsize=12');
  assert.equal(presetSpec('Yok Böyle'), null);
  assert.deepEqual(
    PRESETS.map((p) => p.name),
    ['Başlık 1', 'Başlık 2', 'Başlık 3', 'Alt Başlık', 'Alıntı', 'Vurgu', 'Güçlü Vurgu', 'Başlık (Ortalı)', 'Normal'],
  );
});

const base = {
  name: 'Dilekçe',
  label: 'Dilekçe',
  family: 'Times New Roman',
  size: '12',
  bold: false,
  italic: false,
  underline: false,
  align: 0,
  rgb: 0,
  lineSpacing: '',
  left: '0',
  first: '0',
};

test('a new style writes what its fields say', () => {
  const cases = [
    [{}, ['size=12']],
    [{ size: '10,5' }, ['size=11']],
    [{ size: 'çok' }, ['size=12']],
    [{ bold: true, underline: true }, ['size=12', 'bold=true', 'underline=true']],
    [{ family: 'Arial', rgb: 0xc00000 }, ['size=12', 'family=Arial', 'foreground=-4194304']],
    [{ align: 3, lineSpacing: '0.5' }, ['size=12', 'Alignment=3', 'LineSpacing=0.5']],
    [{ left: '1,5', first: '-0,5' }, ['size=12', 'LeftIndent=42.52', 'FirstLineIndent=-14.17']],
    [{ left: 'x', first: '' }, ['size=12']],
  ];
  for (const [change, lines] of cases) {
    assert.equal(styleSpec({ ...base, ...change }), ['Dilekçe', 'Dilekçe', ...lines].join('\n'), JSON.stringify(change));
  }
});

test('editing a style: untouched fields keep the stored attributes exactly, changed ones are written', () => {
  // A style as a Word import leaves it: a size the editor rounds, an indent
  // it shows rounded, a negative left indent, a right indent and a space
  // below it has no field for, a line spacing its list does not offer.
  const attrs = {
    description: 'Dilekçe Gövdesi',
    size: '10.5',
    bold: 'true',
    family: 'Times New Roman',
    foreground: '-16777216',
    LeftIndent: '-14.2',
    FirstLineIndent: '10',
    RightIndent: '28.35',
    SpaceBelow: '6',
    LineSpacing: '0.15',
  };
  const shown = {
    ...base,
    label: 'Dilekçe Gövdesi',
    size: '11',
    bold: true,
    left: indentField(attrs.LeftIndent),
    first: indentField(attrs.FirstLineIndent),
    lineSpacing: '',
  };
  assert.equal(shown.left, '-0,5');
  assert.equal(shown.first, '0,35');
  const edited = { attrs, shown };
  const lines = (v) => styleSpec(v, edited).split('\n').slice(2);
  assert.deepEqual(lines(shown), [
    'size=10.5',
    'bold=true',
    'family=Times New Roman',
    'foreground=-16777216',
    'LineSpacing=0.15',
    'LeftIndent=-14.2',
    'FirstLineIndent=10',
    'RightIndent=28.35',
    'SpaceBelow=6',
  ]);
  // Changed fields are written as the editor writes them, the rest kept.
  assert.deepEqual(lines({ ...shown, size: '14', bold: false, left: '1', lineSpacing: '1' }), [
    'size=14',
    'family=Times New Roman',
    'foreground=-16777216',
    'LineSpacing=1',
    'LeftIndent=28.35',
    'FirstLineIndent=10',
    'RightIndent=28.35',
    'SpaceBelow=6',
  ]);
  // An untouched field of an attribute the style did not have adds none.
  assert.deepEqual(styleSpec(base, { attrs: {}, shown: base }).split('\n').slice(2), []);
});

test('page-number settings: the defaults, a stored text read back, the text sent', () => {
  const defaults = pnState('');
  assert.deepEqual(defaults, {
    exists: false,
    align: 1,
    two: true,
    sep: '/',
    prefix: '',
    suffix: '',
    start: 1,
    hideFirst: false,
    hideSingle: false,
    size: 11,
    bold: false,
    italic: false,
  });
  assert.equal(pnSpec(defaults), ['1', '1', '/', '', '', '1', '0', '0', '11', '0', '0'].join('\u001f'));
  assert.equal(pnPreviewText(defaults), '1/3');

  const stored = ['2', '0', '', 'Sayfa ', '', '5', '1', '0', '10.6', '1', '0'].join('\u001f');
  const s = pnState(stored);
  assert.deepEqual(s, {
    exists: true,
    align: 2,
    two: false,
    sep: '/', // an empty separator shows "/"
    prefix: 'Sayfa ',
    suffix: '',
    start: 5,
    hideFirst: true,
    hideSingle: false,
    size: 11, // rounded for the dialog
    bold: true,
    italic: false,
  });
  assert.equal(pnPreviewText(s), 'Sayfa 5');
  assert.equal(pnState(['0', '1', '-', '', '', 'x', '0', '0', '0', '0', '1'].join('\u001f')).start, 1);
  assert.equal(pnState(['0', '1', '-', '', '', '3', '0', '0', '0', '0', '1'].join('\u001f')).size, 11);
  assert.equal(pnPreviewText({ ...defaults, prefix: '- ', suffix: ' -', two: false }), '- 1 -');
  assert.equal(pnPreviewText({ ...defaults, prefix: 'Sayfa ', start: 7, sep: '-' }), 'Sayfa 7-9');

  assert.deepEqual(['12', '12345', '-3', 'abc', '', '1,5', ' 40 '].map(pnStart), [12, 9999, 0, 1, 1, 1, 40]);
  assert.deepEqual(pnSizes(11), [8, 9, 10, 11, 12, 14, 16]);
  assert.deepEqual(pnSizes(13), [8, 9, 10, 11, 12, 13, 14, 16]);
  assert.deepEqual(
    PN_TILES.filter((t) => pnTileOn(t, { prefix: 'Sayfa ', suffix: '', two: true })).map((t) => t.label),
    ['Sayfa 1/3'],
  );
});
