// The rules of scripted editing: splitting a script into operations, the
// number forms of the arguments, the key events of `key`, the print
// settings of `printset` and the texts of the reports.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  hexColour,
  keyEventInit,
  measure,
  measureOrLeave,
  paraStateText,
  parseScript,
  printSettings,
  splitFirst,
  values,
  viewStateText,
  whole,
} from '../../src/script/rules.js';

const ops = (text) => parseScript(text).map(({ name, arg }) => [name, arg]);

test('a script splits at ";" into trimmed operations, empty pieces dropped', () => {
  const cases = [
    ['bold; ;type:abc;  enter ', [['bold', ''], ['type', 'abc'], ['enter', '']]],
    ['', []],
    [null, []],
    [' ;; ; ', []],
    // The name in lower case, the argument as written.
    ['TYPE:Abc', [['type', 'Abc']]],
    ['Move:WordRight,sel', [['move', 'WordRight,sel']]],
    // Everything after the first ":" is the argument.
    ['save:C:/belgeler/dava.udf', [['save', 'C:/belgeler/dava.udf']]],
    ['type: iki  boşluk :)', [['type', ' iki  boşluk :)']]],
    ['type:', [['type', '']]],
    ['  link :https://ornek.gov.tr  ', [['link', 'https://ornek.gov.tr']]],
    ['printset:/tmp/a.pdf|{"cp":2}', [['printset', '/tmp/a.pdf|{"cp":2}']]],
  ];
  for (const [script, want] of cases) assert.deepEqual(ops(script), want, String(script));
  assert.deepEqual(parseScript(' TYPE:Abc ')[0].text, 'TYPE:Abc');
});

test('whole numbers fall back to their default, measures and colours refuse what they are not', () => {
  const wholes = [
    ['12', 0, 12],
    [' -3 ', 0, -3],
    ['', 2, 2],
    ['abc', 1, 1],
    ['7.9', 0, 7],
    [undefined, 30, 30],
  ];
  for (const [text, fallback, want] of wholes) assert.equal(whole(text, fallback), want, String(text));

  const measures = [
    ['12', 12],
    [' 6.5', 6.5],
    ['-18', -18],
    ['1e1', 10],
  ];
  for (const [text, want] of measures) assert.equal(measure(text), want, text);
  for (const bad of ['', ' ', 'büyük', '12pt', '1,5', 'NaN', 'Infinity']) {
    assert.throws(() => measure(bad), { message: `sayı bekleniyordu: "${bad}"` }, bad);
  }
  assert.ok(Number.isNaN(measureOrLeave('')));
  assert.ok(Number.isNaN(measureOrLeave('  ')));
  assert.equal(measureOrLeave('20'), 20);
  assert.throws(() => measureOrLeave('x'));

  const colours = [
    ['ff0000', 0xff0000],
    ['C00000', 0xc00000],
    [' 0a0 ', 0x0a0],
    ['0', 0],
  ];
  for (const [text, want] of colours) assert.equal(hexColour(text), want, text);
  for (const bad of ['', '#ff0000', '0xff', 'zz', '1234567', 'ff 00 00']) {
    assert.throws(() => hexColour(bad), { message: `geçersiz renk: "${bad}"` }, bad);
  }
});

test('list arguments: missing values are empty, only the first bar splits', () => {
  assert.deepEqual(values('20,,10', 3), ['20', '', '10']);
  assert.deepEqual(values('2', 2), ['2', '']);
  assert.deepEqual(values('', 2), ['', '']);
  assert.deepEqual(values('1,2,3', 2), ['1', '2', '3']);
  assert.deepEqual(splitFirst('1500|/tmp/a|b.udf'), ['1500', '/tmp/a|b.udf']);
  assert.deepEqual(splitFirst('/tmp/a.udf'), ['/tmp/a.udf', '']);
  assert.deepEqual(splitFirst('|x'), ['', 'x']);
});

test('key events: modifiers in any case, the code of a letter or the key name', () => {
  const cases = [
    ['ctrl+b', { key: 'b', code: 'KeyB', ctrlKey: true, shiftKey: false, altKey: false }],
    ['CTRL+SHIFT+s', { key: 's', code: 'KeyS', ctrlKey: true, shiftKey: true, altKey: false }],
    ['alt+F4', { key: 'F4', code: 'F4', ctrlKey: false, shiftKey: false, altKey: true }],
    ['ctrl+Tab', { key: 'Tab', code: 'Tab', ctrlKey: true, shiftKey: false, altKey: false }],
    ['Enter', { key: 'Enter', code: 'Enter', ctrlKey: false, shiftKey: false, altKey: false }],
    ['ş', { key: 'ş', code: 'KeyŞ', ctrlKey: false, shiftKey: false, altKey: false }],
    // A "+" after a modifier is the key itself.
    ['ctrl++', { key: '+', code: 'Key+', ctrlKey: true, shiftKey: false, altKey: false }],
    ['ctrl+', { key: 'ctrl+', code: 'ctrl+', ctrlKey: false, shiftKey: false, altKey: false }],
  ];
  for (const [spec, want] of cases) assert.deepEqual(keyEventInit(spec), want, spec);
});

test('printset: short keys become the print settings, a broken object counts as empty', () => {
  const defaults = {
    printer: 'Microsoft Print to PDF',
    orientation: 1,
    paper: 9,
    duplex: 0,
    grayscale: false,
    copies: 1,
    collate: true,
    scale_pct: 0,
    pages: [],
    out_path: null,
  };
  const cases = [
    ['', '', defaults],
    ['/tmp/a.pdf', '{bozuk', { ...defaults, out_path: '/tmp/a.pdf' }],
    ['', '[1,2]', defaults],
    ['', 'null', defaults],
    [
      '/tmp/b.pdf',
      '{"printer":"Ofis","or":2,"pa":0,"du":1,"gray":1,"cp":3,"cl":false,"sc":80,"pg":[2,3]}',
      {
        printer: 'Ofis',
        orientation: 2,
        paper: 0,
        duplex: 1,
        grayscale: true,
        copies: 3,
        collate: false,
        scale_pct: 80,
        pages: [2, 3],
        out_path: '/tmp/b.pdf',
      },
    ],
    // Only false turns collation off.
    ['', '{"cl":0}', defaults],
  ];
  for (const [path, json, want] of cases) assert.deepEqual(printSettings(path, json), want, json);
});

test('the reports of parastate and viewstate', () => {
  const para = [
    [{ tabs: [], space_below: 6.4, left: 19.6 }, 'durak=0 · sonra=6 · sol=20'],
    [{ tabs: [{ pos: 35.9 }, { pos: 72 }], space_below: 0, left: 0 }, 'durak=2 ilk=36 · sonra=0 · sol=0'],
    [{}, 'durak=0 · sonra=0 · sol=0'],
  ];
  for (const [state, want] of para) assert.equal(paraStateText(state), want);
  assert.equal(viewStateText('single', 2, 3, 1, 1410.6), 'gorunum: mod=single sayfa=3/3 current=2 scroll=1411');
});
