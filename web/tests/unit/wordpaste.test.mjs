// The pure parts of the Word HTML paste: lengths, colours, list markers,
// the fragment body and class rules of a payload, the paste fragment's
// bytes; and the new draft key's form.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cfHtmlBody, cssClassRules, cssColor, cssPt, fragPlainText, fragWrite, wordListCode } from '../../src/clipboard/wordpaste.js';

test('CSS lengths in points', () => {
  const cases = [
    ['12pt', 12],
    ['16px', 12],
    ['1.5em', 18],
    ['2cm', 56.693],
    ['10mm', 28.3465],
    ['1in', 72],
    ['50%', 37.5],
    ['auto', 0],
    ['-18.0pt', -18],
    ['', 0],
  ];
  for (const [text, pt] of cases) assert.ok(Math.abs(cssPt(text) - pt) < 1e-3, `${text} → ${cssPt(text)}`);
});

test('CSS colours', () => {
  assert.equal(cssColor('rgb(255, 0, 0)'), 0xff0000);
  assert.equal(cssColor('rgba(1, 2, 3, 0)'), null);
  assert.equal(cssColor('rgb(1 2 3 / 0.5)'), 0x010203);
  assert.equal(cssColor('#abc'), 0xaabbcc);
  assert.equal(cssColor(' #1F4E79 '), 0x1f4e79);
  assert.equal(cssColor('windowtext'), null);
  assert.equal(cssColor(''), null);
});

test('Word list markers to list codes, in the order of the rules', () => {
  const cases = [
    ['', ''],
    ['1.', '1.'],
    ['(3)', '1)'],
    ['iv.', 'i.'],
    ['IV)', 'I)'],
    ['c)', 'i)'], // alone, c is a Roman numeral; the first item of a list fixes its code
    ['b)', 'a)'],
    ['B.', 'A.'],
    ['1.2.', '1.'],
    ['1.2', '1.'],
    ['o', '◦'],
    ['§', '■'],
    ['▪', '■'],
    ['-', '–'],
    ['·', '•'],
    ['Ø\u00a0', '•'],
  ];
  for (const [m, code] of cases) assert.equal(wordListCode(m), code, m);
});

test('the fragment between the markers, else from the first opening tag', () => {
  assert.equal(cfHtmlBody('Version:0.9\r\n<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body>'), '<b>x</b>');
  assert.equal(cfHtmlBody('junk <!-- c --> </p> <table><tr>'), '<table><tr>');
  assert.equal(cfHtmlBody('no tags at all'), '');
});

test('class rules: bare tags, tag.class and .class, in order; other selectors ignored', () => {
  const rules = cssClassRules(
    '<style><!-- /* c */ p.MsoNormal, li.MsoNormal {font-family:Aptos} h1 {font-family:"Aptos Display"} ' +
      '.Big {font-size:14pt} div p {color:red} @page x {margin:1cm} --></style>',
  );
  assert.deepEqual(rules.get('msonormal'), [
    { tag: 'P', css: 'font-family:Aptos' },
    { tag: 'LI', css: 'font-family:Aptos' },
  ]);
  assert.deepEqual(rules.get('#H1'), [{ tag: 'H1', css: 'font-family:"Aptos Display"' }]);
  assert.deepEqual(rules.get('big'), [{ tag: '', css: 'font-size:14pt' }]);
  assert.equal(rules.size, 3);
});

test('a fragment of one plain paragraph, byte for byte', () => {
  const bytes = fragWrite([{ style: null, runs: [{ t: 'abc', fam: '', size: 0, fg: null, bg: null }] }]);
  const dv = new DataView(bytes.buffer);
  assert.equal(dv.getUint32(0, true), 1); // blocks
  assert.equal(bytes[4], 0); // paragraph
  assert.equal(bytes[5], 0); // no style
  assert.equal(dv.getUint32(6, true), 1); // runs
  assert.equal(dv.getUint32(10, true), 3);
  assert.equal(new TextDecoder().decode(bytes.subarray(14, 17)), 'abc');
  assert.equal(dv.getUint32(17, true), 0); // family
  assert.equal(dv.getFloat32(21, true), 0);
  assert.equal(bytes[25], 0);
  assert.equal(dv.getUint32(26, true), 0);
  assert.equal(dv.getUint32(30, true), 0xffffff);
  assert.equal(bytes.length, 34);
});

test('a table pads short rows and keeps weights only when there is one per column', () => {
  const p = (t) => ({ style: null, runs: [{ t }] });
  const table = { t: [[[p('a')], [p('b')]], [[p('c')]]], cw: [1, 2], border: 'borderCell' };
  const bytes = fragWrite([table]);
  const dv = new DataView(bytes.buffer);
  assert.equal(bytes[4], 1);
  assert.equal(dv.getUint32(5, true), 2); // rows
  assert.equal(dv.getUint32(9, true), 2); // columns
  assert.equal(dv.getUint32(13, true), 2); // weights
  assert.equal(dv.getFloat32(21, true), 2);
  assert.equal(dv.getUint32(25, true), 'borderCell'.length);
  // The last cell of the short row is empty: zero paragraphs at the end.
  assert.equal(dv.getUint32(bytes.length - 4, true), 0);
  assert.equal(fragPlainText([p('x'), table]), 'x\na\nb\nc');
  // A large fragment grows the buffer.
  const many = Array.from({ length: 500 }, () => p('çok uzun bir satır metni'));
  assert.ok(fragWrite(many).length > 4096);
});
