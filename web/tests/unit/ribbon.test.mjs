// The ribbon's pure rules: the palette against the table users see, the
// list previews, Turkish decimal numbers, the spacing counters, the date
// texts and the recent menu's lines.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dateTimeTexts,
  decimalText,
  fontSizeOf,
  hexToInt,
  isTypedBullet,
  isTypedNumbering,
  lerpHex,
  numberPreview,
  paletteRows,
  parseDecimal,
  recentEntry,
  roman,
  spacingStep,
  STD_COLORS,
} from '../../src/ribbon/rules.js';

// The palette as the colour popover's swatch tooltips must read.
const PALETTE = [
  '#e79e9e #ff9e9e #ffc59e #ffe79e #ffff9e #d6edbd #9ee1bd #9ee1f9 #9ec9e7 #c9b0db',
  '#d45252 #ff5252 #ff9752 #ffd452 #ffff52 #b5df88 #52c988 #52c9f5 #529ed4 #9e72be',
  '#C00000 #FF0000 #FF6600 #FFC000 #FFFF00 #92D050 #00B050 #00B0F0 #0070C0 #7030A0',
  '#830000 #ad0000 #ad4500 #ad8300 #adad00 #638d36 #007836 #0078a3 #004c83 #4c216d',
  '#4d0000 #660000 #662900 #664d00 #666600 #3a5320 #004620 #004660 #002d4d #2d1340',
];

test('the palette rows equal the table, row by row', () => {
  assert.deepEqual(
    paletteRows().map((r) => r.join(' ')),
    PALETTE,
  );
  assert.equal(STD_COLORS.length, 20);
  assert.equal(new Set(STD_COLORS).size, 20);
});

test('lerpHex mixes channels and rounds halves up', () => {
  for (const [a, b, f, want] of [
    ['#000000', '#ffffff', 0.5, '#808080'], // 127.5 → 128
    ['#ff0000', '#000000', 1, '#000000'],
    ['#123456', '#123456', 0.3, '#123456'],
    ['#C00000', '#ffffff', 0, '#c00000'],
  ]) {
    assert.equal(lerpHex(a, b, f), want, `${a} ${b} ${f}`);
  }
  assert.equal(hexToInt('#C81E1E'), 0xc81e1e);
  assert.equal(hexToInt('#FFFFFF'), 0xffffff);
});

test('numbering previews in each style, Roman numerals built greedily', () => {
  for (const [code, rows] of [
    ['1.', ['1.', '2.', '3.']],
    ['1)', ['1)', '2)', '3)']],
    ['a)', ['a)', 'b)', 'c)']],
    ['A.', ['A.', 'B.', 'C.']],
    ['i.', ['i.', 'ii.', 'iii.']],
    ['I.', ['I.', 'II.', 'III.']],
  ]) {
    assert.deepEqual(numberPreview(code), rows, code);
  }
  for (const [n, want] of [
    [4, 'iv'],
    [9, 'ix'],
    [14, 'xiv'],
    [40, 'xl'],
    [1994, 'mcmxciv'],
  ]) {
    assert.equal(roman(n), want);
  }
  // A bullet code does not begin with a letter or digit: the numbering
  // gallery's "none" tile is current on a bulleted paragraph.
  for (const [code, num, bul] of [
    ['1.', true, false],
    ['a)', true, false],
    ['•', false, true],
    ['►', false, true],
    ['', false, false],
  ]) {
    assert.equal(isTypedNumbering(code), num, code);
    assert.equal(isTypedBullet(code), bul, code);
  }
});

test('decimal numbers with a comma or a point; shown with a comma', () => {
  for (const [text, want] of [
    ['10,5', 10.5],
    ['10.5', 10.5],
    [' 12 ', 12],
    [',5', 0.5],
    ['-3', -3],
    ['', NaN],
    ['abc', NaN],
    ['10,5,3', NaN],
    ['1.000,5', NaN],
    ['12pt', NaN],
  ]) {
    assert.ok(Object.is(parseDecimal(text), want), `${JSON.stringify(text)} → ${parseDecimal(text)}`);
  }
  for (const [v, want] of [
    [10.5, '10,5'],
    [12, '12'],
    [5.25, '5,3'],
    [0.04, '0'],
    [-0.04, '0'],
    [NaN, ''],
  ]) {
    assert.equal(decimalText(v), want, String(v));
  }
});

test('the size box sends 4 to 96 pt only, comma or point', () => {
  for (const [text, want] of [
    ['10,5', 10.5],
    ['4', 4],
    ['96', 96],
    ['3', null],
    ['100', null],
    ['96,1', null],
    ['', null],
    ['on iki', null],
  ]) {
    assert.equal(fontSizeOf(text), want, text);
  }
});

test('the space counters: one decimal, never below zero', () => {
  for (const [base, step, want] of [
    [1.5, -3, 0],
    [2.25, 3, 5.3],
    [0, 3, 3],
    [6, -3, 3],
    [NaN, 3, 3],
  ]) {
    assert.equal(spacingStep(base, step), want, `${base} ${step}`);
  }
});

test('the five date and time texts, Turkish names, two-digit fields', () => {
  // Tuesday 5 March 2024, 09:07 local time.
  assert.deepEqual(dateTimeTexts(new Date(2024, 2, 5, 9, 7)), [
    '05.03.2024',
    '5 Mart 2024',
    '5 Mart 2024 Salı',
    '05.03.2024 09:07',
    '09:07',
  ]);
  assert.deepEqual(dateTimeTexts(new Date(2023, 11, 31, 23, 59)).slice(1, 3), ['31 Aralık 2023', '31 Aralık 2023 Pazar']);
});

test('a recent path splits into the name and a folder cut at 70 characters', () => {
  assert.deepEqual(recentEntry('/home/katip/Dava <1>.udf'), { name: 'Dava <1>.udf', folder: '/home/katip' });
  assert.deepEqual(recentEntry('C:\\Belgeler\\dilekçe.udf'), { name: 'dilekçe.udf', folder: 'C:\\Belgeler' });
  assert.deepEqual(recentEntry('tek.udf'), { name: 'tek.udf', folder: '' });
  const long = '/' + 'ş'.repeat(100);
  const { folder } = recentEntry(`${long}/a.udf`);
  assert.equal(Array.from(folder).length, 70);
  assert.ok(folder.endsWith('…'));
});
