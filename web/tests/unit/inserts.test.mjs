// The pure rules of the insertion tools: the symbol gallery's characters and
// its search by name and code point, the recent list, the barcode dialog's
// verdicts and the QR capacity search, the image tab's sizes, and the
// formula box's dollar delimiters and keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  code39Upper,
  codeOf,
  codeState,
  codeText,
  distinctChars,
  parseRecent,
  qrMaxBytes,
  searchSymbols,
  symbolUniverse,
  withRecent,
  xmlCarries,
} from '../../src/dialogs/insertrules.js';
import { SYM_NAMES, SYMBOL_CATS } from '../../src/dialogs/symbol_data.js';
import { cmText, fitApplied, heightApplied, percentApplied, widthApplied } from '../../src/ribbon/imagerules.js';
import { FAMS, fxKeyAction, stripDollar } from '../../src/formula/rules.js';
import { qrArgs } from '../../src/script/rules.js';

const UNIVERSE = symbolUniverse(SYMBOL_CATS);
const PT_PER_CM = 28.346457;

test('the gallery holds 18 categories and 803 distinct characters, all one UTF-16 unit', () => {
  assert.equal(SYMBOL_CATS.length, 18);
  assert.deepEqual(SYMBOL_CATS.slice(0, 3).map(([n]) => n), ['Sık', 'Noktalama', 'Para']);
  assert.equal(SYMBOL_CATS.at(-1)[0], 'Latin');
  assert.equal(UNIVERSE.length, 803);
  assert.ok(UNIVERSE.every((ch) => ch.length === 1), 'Basic Multilingual Plane only');
  // "Sık" lists the degree sign twice: the tab shows it once, where it
  // first stands.
  const sik = distinctChars(SYMBOL_CATS[0][1]);
  assert.equal(sik.filter((c) => c === '°').length, 1);
  assert.equal(sik.indexOf('°'), SYMBOL_CATS[0][1].split(' ').indexOf('°'));
  // Every named character is in the gallery, 97 of them.
  assert.equal(Object.keys(SYM_NAMES).length, 97);
  assert.deepEqual(Object.keys(SYM_NAMES).filter((c) => !UNIVERSE.includes(c)), []);
});

test('the search finds by Turkish and English names, folded, and by code point', () => {
  const find = (q) => searchSymbols(q, UNIVERSE, SYM_NAMES);
  const cases = [
    // query, characters that must be found, characters that must not
    ['toplam', ['∑'], []],
    ['sum', ['∑'], []],
    ['∑', ['∑'], []],
    ['kok', ['√', '∛'], []],
    ['KÖK', ['√', '∛'], []],
    ['  kök  ', ['√', '∛'], []],
    // Upper-case Latin letters: "SIGMA" is meant as sigma as often as not.
    ['SIGMA', ['σ', 'Σ', '∑'], []],
    ['İNTEGRAL', ['∫', '∮'], []],
    ['U+2192', ['→'], []],
    ['u2192', ['→'], []],
    ['2192', ['→'], []],
    ['0x2192', ['→'], []],
    ['20ac', ['€'], []],
    ['U+00A7', ['§'], []],
    ['lira', ['₺'], []],
    // One letter names nothing, and is no code.
    ['a', [], ['α']],
  ];
  for (const [q, want, not] of cases) {
    const got = find(q);
    for (const ch of want) assert.ok(got.includes(ch), `${q} → ${ch} in ${got.join(' ')}`);
    for (const ch of not) assert.ok(!got.includes(ch), `${q} ↛ ${ch}`);
  }
  assert.deepEqual(find('a'), []);
  assert.equal(find(''), null);
  assert.equal(find('   '), null);
  // Name matches come first, in the gallery's order, then the code match,
  // never twice.
  assert.deepEqual(find('∑'), ['∑']);
  assert.deepEqual(find('U+2211'), ['∑']);
  // Any character by its code, also one the gallery does not list.
  assert.deepEqual(find('U+1F600'), ['\u{1F600}']);
});

test('a code names only characters a UDF can hold, and words of a–f stay words', () => {
  const cases = [
    ['U+0041', 0x41],
    ['u+41', 0x41],
    ['0x41', 0x41],
    ['2192', 0x2192],
    ['u2192', 0x2192],
    ['U+10FFFF', 0x10ffff],
    // Seven digits are decimal.
    ['1114111', 0x10ffff],
    // Words made of the letters a–f are no codes unless marked as codes.
    ['cafe', null],
    ['face', null],
    ['bed', null],
    ['U+cafe', 0xcafe],
    ['0xface', 0xface],
    // What XML cannot carry: controls, DEL and C1, surrogates, the two
    // non-characters, beyond Unicode.
    ['U+0009', null],
    ['U+001F', null],
    ['1', null],
    ['U+007F', null],
    ['U+0085', null],
    ['U+009F', null],
    ['U+D800', null],
    ['U+DFFF', null],
    ['U+FFFE', null],
    ['U+FFFF', null],
    ['U+110000', null],
    ['1114112', null],
    ['U+0020', 0x20],
    ['U+00A0', 0xa0],
    ['U+E000', 0xe000],
    ['', null],
    ['u', null],
    ['U+', null],
    ['12345678', null],
  ];
  for (const [q, want] of cases) assert.equal(codeOf(q), want, q);
  assert.equal(xmlCarries(0x20), true);
  assert.equal(xmlCarries(0xfffd), true);
  assert.equal(xmlCarries(1.5), false);
});

test('code texts have at least four upper-case digits; the recent list keeps 24, newest first', () => {
  assert.equal(codeText('§'), 'U+00A7');
  assert.equal(codeText('→'), 'U+2192');
  assert.equal(codeText('\u{1F600}'), 'U+1F600');
  let list = [];
  for (const ch of ['§', '→', '§']) list = withRecent(list, ch);
  assert.deepEqual(list, ['§', '→']);
  list = [];
  const chars = UNIVERSE.slice(0, 25);
  for (const ch of chars) list = withRecent(list, ch);
  assert.equal(list.length, 24);
  assert.equal(list[0], chars[24]);
  assert.ok(!list.includes(chars[0]), 'the 25th symbol pushes the oldest out');
  for (const [text, want] of [
    [null, []],
    ['', []],
    ['{', []],
    ['{"a":1}', []],
    ['["§", 3, "", "→"]', ['§', '→']],
  ]) {
    assert.deepEqual(parseRecent(text), want, String(text));
  }
});

test('the barcode dialog counts, checks and names what a text needs', () => {
  // The engine's checks, as its Code 39 table and QR encoder give them.
  const code39 = (t) => /^[0-9A-Z .$/+%-]*$/.test(code39Upper(t));
  const qr = (t) => new TextEncoder().encode(t).length <= 179;
  const cases = [
    ['code39', '', { count: '', valid: false, hint: 'empty' }],
    ['code39', 'ABC-123', { count: '7 / 30 karakter', valid: true, hint: 'ready' }],
    ['code39', 'abc', { count: '3 / 30 karakter', valid: true, hint: 'ready' }],
    ['code39', 'A*B', { count: '3 / 30 karakter', valid: false, hint: 'chars' }],
    ['code39', 'Ç', { count: '1 / 30 karakter', valid: false, hint: 'chars' }],
    ['code39', 'A'.repeat(30), { count: '30 / 30 karakter', valid: true, hint: 'ready' }],
    ['code39', 'A'.repeat(31), { count: '31 / 30 karakter', valid: false, hint: 'long' }],
    ['qr', 'a', { count: '1 / 179 bayt', valid: true, hint: 'ready' }],
    ['qr', 'a'.repeat(179), { count: '179 / 179 bayt', valid: true, hint: 'ready' }],
    ['qr', 'a'.repeat(180), { count: '180 / 179 bayt', valid: false, hint: 'long' }],
    // Ninety Turkish letters are 180 bytes.
    ['qr', 'ş'.repeat(90), { count: '180 / 179 bayt', valid: false, hint: 'long' }],
  ];
  for (const [kind, text, want] of cases) {
    assert.deepEqual(codeState(kind, text, kind === 'qr' ? qr : code39, 179), want, `${kind} ${text}`);
  }
  // Plain upper-casing: Code 39 has no dotted capital I.
  assert.equal(code39Upper('dosya-ii/2024 ı'), 'DOSYA-II/2024 ı');
  assert.equal(code39Upper('istanbul'), 'ISTANBUL');
});

test('the QR capacity is the longest accepted text, found by halving', () => {
  let calls = 0;
  const limit = (n) => (t) => {
    calls++;
    return t.length <= n;
  };
  for (const n of [179, 1, 2, 399, 400]) {
    calls = 0;
    assert.equal(qrMaxBytes(limit(n)), n, `limit ${n}`);
    assert.ok(calls <= 9, `${calls} calls`);
  }
  // An encoder that refuses everything yields 1.
  assert.equal(qrMaxBytes(() => false), 1);
});

test('the image tab sizes: lock, free, empty fields, percentage, fit, and a box of no height', () => {
  const cm = (v) => v * PT_PER_CM;
  const box = { x: 0, y: 0, w: cm(10), h: cm(5) };
  const round = (s) => s && { w: Number((s.w / PT_PER_CM).toFixed(3)), h: Number((s.h / PT_PER_CM).toFixed(3)) };
  // Width 5 with the lock on: 5 × 2.5 cm; with the lock off and an empty
  // height: 5 cm × the least 6 pt.
  assert.deepEqual(round(widthApplied(box, '5', cmText(box.h), true)), { w: 5, h: 2.5 });
  assert.deepEqual(widthApplied(box, '5', '', false), { w: cm(5), h: 6 });
  assert.deepEqual(round(widthApplied(box, '4,5', '3', false)), { w: 4.5, h: 3 });
  assert.deepEqual(round(heightApplied(box, cmText(box.w), '2', true)), { w: 4, h: 2 });
  // A width or height of 0, or none: nothing applied.
  for (const t of ['', '0', 'abc', '-3']) {
    assert.equal(widthApplied(box, t, '3', true), null, `width "${t}"`);
    assert.equal(heightApplied(box, '3', t, true), null, `height "${t}"`);
  }
  // The fields as shown: no change, nothing sent.
  assert.equal(widthApplied(box, cmText(box.w), cmText(box.h), true), null);
  // A box of no height with the lock on: a finite size, the width kept.
  const flat = { x: 0, y: 0, w: cm(4), h: 0 };
  const tall = heightApplied(flat, cmText(flat.w), '2', true);
  assert.ok(Number.isFinite(tall.w) && Number.isFinite(tall.h), JSON.stringify(tall));
  assert.deepEqual(round(tall), { w: 4, h: 2 });
  const wide = widthApplied(flat, '6', '0,00', true);
  assert.deepEqual(wide, { w: cm(6), h: 6 });
  // A box of no width counts as square.
  assert.deepEqual(round(heightApplied({ w: 0, h: 0 }, '', '2', true)), { w: 2, h: 2 });
  // The percentage applies to the current size; missing or 0 is 100.
  assert.deepEqual(round(percentApplied(box, '50')), { w: 5, h: 2.5 });
  assert.equal(percentApplied(box, ''), null);
  assert.equal(percentApplied(box, '0'), null);
  // "Sığdır" on an A4 page with 2.5 cm margins: the text area's width.
  const a4 = 595.2756;
  const fit = fitApplied(box, a4, { left: cm(2.5), right: cm(2.5) });
  assert.ok(Math.abs(fit.w - (a4 - cm(5))) < 1e-9);
  assert.ok(Math.abs(fit.h - fit.w / 2) < 1e-9);
  assert.equal(fitApplied(box, 20, { left: 5, right: 6 }), null);
  assert.equal(fitApplied(flat, a4, {}) !== null, true);
  assert.equal(fitApplied({ w: 0, h: 5 }, a4, {}), null);
  assert.equal(cmText(cm(10)), '10,00');
});

test('stripDollar removes one pair of outer delimiters', () => {
  for (const [text, want] of [
    ['$x^2$', 'x^2'],
    ['  $$\\frac{a}{b}$$ ', '\\frac{a}{b}'],
    ['$$', ''],
    ['$', '$'],
    ['$ a $', 'a'],
    ['x^2', 'x^2'],
    ['$100', '$100'],
    ['$$$', '$'],
    [null, ''],
  ]) {
    assert.equal(stripDollar(text), want, String(text));
  }
});

test('the editing surface keys: shortcuts, structures, typing, AltGr text and the dead caret', () => {
  const key = (k, mods = {}) => ({ key: k, code: '', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods });
  const act = (e, dead = false) => {
    const a = fxKeyAction(e, dead);
    return a && [a.name, a.value, a.clearDead];
  };
  const cases = [
    [key('Escape'), ['close', undefined, false]],
    [key('Enter'), ['commit', undefined, false]],
    [key('z', { ctrlKey: true }), ['undo', undefined, false]],
    [key('Z', { ctrlKey: true, shiftKey: true }), ['redo', undefined, false]],
    [key('y', { metaKey: true }), ['redo', undefined, false]],
    [key('a', { ctrlKey: true }), ['selectAll', undefined, false]],
    [key('c', { ctrlKey: true }), ['copy', undefined, false]],
    [key('x', { ctrlKey: true }), ['cut', undefined, false]],
    [key('v', { ctrlKey: true }), ['paste', undefined, false]],
    [key('ArrowLeft'), ['nav', -1, false]],
    [key('ArrowRight', { shiftKey: true }), ['select', 1, false]],
    [key('ArrowUp'), ['vnav', -1, false]],
    [key('ArrowDown'), ['vnav', 1, false]],
    [key('Backspace'), ['backspace', undefined, false]],
    [key('Delete'), ['delete', undefined, false]],
    [key('^'), ['struct', 2, false]],
    [key('_', { shiftKey: true }), ['struct', 3, false]],
    [key('/'), ['struct', 0, false]],
    [key('x'), ['char', 0x78, false]],
    [key('ş'), ['char', 0x15f, false]],
    [key('+', { shiftKey: true }), ['char', 0x2b, false]],
    // AltGr on a Turkish keyboard, as Ctrl+Alt or as the AltGraph state.
    [key('{', { ctrlKey: true, altKey: true }), ['char', 0x7b, false]],
    [key('}', { ctrlKey: true, altKey: true }), ['char', 0x7d, false]],
    [key('[', { ctrlKey: true, altKey: true }), ['char', 0x5b, false]],
    [key(']', { ctrlKey: true, altKey: true }), ['char', 0x5d, false]],
    [key('\\', { ctrlKey: true, altKey: true }), ['char', 0x5c, false]],
    [key('|', { ctrlKey: true, altKey: true }), ['char', 0x7c, false]],
    [key('#', { ctrlKey: true, altKey: true }), ['char', 0x23, false]],
    [key('$', { ctrlKey: true, altKey: true }), ['char', 0x24, false]],
    [key('@', { ctrlKey: true, altKey: true }), ['char', 0x40, false]],
    [key('@', { altGraph: true }), ['char', 0x40, false]],
    [key('\\', { altKey: true, altGraph: true }), ['char', 0x5c, false]],
    // Alt alone and Ctrl with another letter type nothing.
    [key('x', { altKey: true }), null],
    [key('q', { ctrlKey: true }), null],
    [key('Tab'), null],
    [key('Shift', { shiftKey: true }), null],
    // The dead caret of the Turkish keyboard opens a superscript; other
    // dead keys are only held back.
    [key('Dead', { shiftKey: true, code: 'Digit3' }), ['deadCaret', 2, false]],
    [key('Dead', { code: 'BracketRight' }), ['suppress', undefined, false]],
  ];
  for (const [e, want] of cases) assert.deepEqual(act(e), want, JSON.stringify(e));
  // After the dead caret: the releasing space is swallowed, any other key
  // clears the flag and does its own work.
  assert.deepEqual(act(key(' '), true), ['swallow', undefined, true]);
  assert.deepEqual(act(key('2'), true), ['char', 0x32, true]);
  assert.deepEqual(act(key('Tab'), true), ['pass', undefined, true]);
  assert.deepEqual(act(key('Dead', { shiftKey: true, code: 'Digit3' }), true), ['deadCaret', 2, false]);
  assert.deepEqual(act(key(' ')), ['char', 0x20, false]);
});

test('the structure families: eight, the fraction direct, the galleries as the tab shows them', () => {
  assert.deepEqual(
    FAMS.map((f) => [f.label, f.cols, f.items.length]),
    [
      ['a⁄b', 0, 0],
      ['▯ⁿ', 2, 2],
      ['√', 2, 2],
      ['(▯)', 4, 4],
      ['∑', 3, 6],
      ['ƒ', 5, 10],
      ['x\u0302', 3, 6],
      ['▦', 2, 6],
    ],
  );
  assert.deepEqual(FAMS[3].items[3], ['|▯|', 'fenced', [0x7c, 0x7c], 'Mutlak değer | |']);
  assert.deepEqual(FAMS[5].items[4], ['lim', 'func', 'lim', 'lim (dik fonksiyon)']);
  assert.deepEqual(FAMS[6].items.map((i) => [...i[0]].map((c) => c.codePointAt(0))), [
    [0x78, 0x302],
    [0x78, 0x304],
    [0x78, 0x20d7],
    [0x78, 0x303],
    [0x1e8b],
    [0x1e8d],
  ]);
});

test('qr takes its side after the last bar when that is a number', () => {
  for (const [arg, want] of [
    ['https://uyap.gov.tr|57', ['https://uyap.gov.tr', 57]],
    ['a|b|142', ['a|b', 142]],
    ['a|b', ['a|b', 85]],
    ['DOSYA 2024/15', ['DOSYA 2024/15', 85]],
    ['x|', ['x|', 85]],
    ['', ['', 85]],
  ]) {
    assert.deepEqual(qrArgs(arg), want, arg);
  }
});
