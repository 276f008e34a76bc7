// The pure rules of editing input: text keys (AltGr included), the zoom
// ladder, the caret band, border and image drags, the ruler's geometry,
// presses and drag steps, the dispatcher's argument conversion and the
// ribbon readouts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  caretScrollDelta,
  clampBorder,
  colour,
  colSpans,
  flag,
  isAltGrText,
  isTypedText,
  lineSpacingText,
  measure,
  paraSpacingText,
  resizedBox,
  rulerDragStep,
  rulerGeometry,
  rulerPress,
  steppedLevel,
  tickLength,
  toInt,
} from '../../src/core/editrules.js';

const key = (key, mods = {}) => ({ key, ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, ...mods });

test('which key events are typed text', () => {
  const cases = [
    [key('a'), true],
    [key('ğ'), true],
    [key('İ', { shiftKey: true }), true],
    [key('😀'), true], // one code point, two UTF-16 units: the emoji filter handles it
    [key('@', { ctrlKey: true, altKey: true }), true], // AltGr+Q on a Turkish Q keyboard
    [key('€', { ctrlKey: true, altKey: true }), true],
    [key('{', { ctrlKey: true, altKey: true }), true],
    [key('b', { ctrlKey: true }), false],
    [key('x', { altKey: true }), false],
    [key('@', { ctrlKey: true, altKey: true, metaKey: true }), false],
    [key('Enter'), false],
    [key('Dead'), false],
    [key('Process'), false],
    [key('ArrowLeft', { ctrlKey: true, altKey: true }), false],
  ];
  for (const [e, want] of cases) assert.equal(isTypedText(e), want, JSON.stringify(e));
  assert.equal(isAltGrText(key('@', { ctrlKey: true, altKey: true })), true);
  assert.equal(isAltGrText(key('@')), false);
});

test('zoom ladder steps from the nearest level and stops at its ends', () => {
  const cases = [
    // effective zoom, steps, result
    [0.87, 1, 1.0], // nearest 0.9, one up
    [0.87, -1, 0.75],
    [4.0, 1, 4.0],
    [0.5, -1, 0.5],
    [1.0, 3, 1.5],
    [1.0, -20, 0.5],
    [0.7, 0, 0.67],
  ];
  for (const [z, s, want] of cases) assert.equal(steppedLevel(z, s), want, `${z} ${s}`);
});

test('the caret band scrolls only when the caret leaves it', () => {
  // stage from 100 to 900 (h 800): bands 112 px at the top, 304 px at the bottom
  assert.equal(caretScrollDelta(300, 320, 100, 800), 0);
  assert.equal(caretScrollDelta(150, 170, 100, 800), 150 - 212);
  assert.equal(caretScrollDelta(700, 720, 100, 800), 720 - 596);
  // a small stage keeps the minimum bands of 40 and 120 px
  assert.equal(caretScrollDelta(130, 140, 100, 200), 130 - 140);
  assert.equal(caretScrollDelta(160, 190, 100, 200), 190 - 180);
});

test('a column border keeps 12 pt from its neighbours; the other columns keep their widths', () => {
  const x = [72, 172, 272, 372];
  assert.equal(clampBorder(x, 1, 50), 84);
  assert.equal(clampBorder(x, 1, 300), 260);
  assert.equal(clampBorder(x, 2, 230), 230);
  assert.equal(colSpans(x, 1, 120.4), '48,152,100');
  assert.equal(colSpans(x, 2, 260), '100,88,112');
});

test('image handles: lock keeps the ratio on the corner, edges change one axis, 8 pt minimum', () => {
  const box = { w: 200, h: 100 };
  assert.deepEqual(resizedBox(box, 'se', 100, 0, true), { w: 300, h: 150 });
  assert.deepEqual(resizedBox(box, 'se', 100, 7, false), { w: 300, h: 107 });
  assert.deepEqual(resizedBox(box, 'e', 50, 40, true), { w: 250, h: 100 });
  assert.deepEqual(resizedBox(box, 's', 50, 40, true), { w: 200, h: 140 });
  assert.deepEqual(resizedBox(box, 'se', -500, -500, true), { w: 8, h: 8 });
  assert.deepEqual(resizedBox({ w: 0, h: 0 }, 'se', 20, 0, true), { w: 20, h: 20 });
});

const PT_PER_CM = 28.346457;
// A4 with 2.5 cm side margins, shown 794 px wide.
const A4 = {
  page_w_pt: 595.2756,
  margin_left_pt: 2.5 * PT_PER_CM,
  margin_right_pt: 2.5 * PT_PER_CM,
  indents: { left: PT_PER_CM, right: 0, first: 0 },
  tabStops: [
    { position_pt: 5 * PT_PER_CM, align: 0 },
    { position_pt: 20 * PT_PER_CM, align: 1 },
  ],
};

test('ruler geometry: 0 at the content edge, 2.5 cm beyond the paper, stops outside still hit-testable', () => {
  const g = rulerGeometry(A4, 794);
  const pxPerCm = 794 / 21;
  assert.ok(Math.abs(g.pxPerCm - pxPerCm) < 1e-3);
  assert.ok(Math.abs(g.cw - (794 + 5 * pxPerCm)) < 1e-6);
  assert.equal(g.zeroX, Math.round(5 * pxPerCm));
  assert.ok(Math.abs(g.contentWidthCm - 16) < 1e-4);
  assert.ok(Math.abs(g.xHang - (g.zeroX + pxPerCm)) < 1e-3);
  assert.equal(g.tabX.length, 2);
  assert.ok(g.tabX[1] > g.zeroX + 16 * pxPerCm, 'the 20 cm stop lies beyond the content area');
  assert.deepEqual([0, 0.5, 0.25, 1.75, -1].map(tickLength), [5, 3.5, 2, 2, 5]);
});

test('ruler presses: tab types, indents, the -0.2 cm tolerance and the hit zones', () => {
  const g = rulerGeometry(A4, 794);
  const left = { align: 0 };
  const at = (cm) => g.zeroX + cm * g.pxPerCm;
  // 0.1 cm left of the content edge adds a stop at 0; 0.3 cm adds nothing
  assert.deepEqual(rulerPress(g, A4, left, at(-0.1), 5).cmd, [
    'doc_set_tab',
    { position_pt: 0, align: 0, from_pt: null },
  ]);
  assert.equal(rulerPress(g, A4, left, at(-0.3), 5), null);
  // first line with a left indent of 1 cm, click at 3 cm: first line 2 cm
  const first = rulerPress(g, A4, { indent: 'first' }, at(3), 5).cmd;
  assert.equal(first[0], 'doc_set_indents');
  assert.ok(Math.abs(first[1].first_line - 2 * PT_PER_CM) < 1e-3);
  assert.equal(first[1].left, null);
  const hang = rulerPress(g, A4, { indent: 'left' }, at(4), 5).cmd;
  assert.ok(Math.abs(hang[1].left - 4 * PT_PER_CM) < 1e-3);
  // a stop under the pointer (lower half) starts its drag; the upper half
  // near the first-line marker starts that one
  assert.deepEqual(rulerPress(g, A4, left, at(5) + 3, 15), {
    drag: 'tab',
    tab: { fromPt: 5 * PT_PER_CM, align: 0 },
  });
  assert.deepEqual(rulerPress(g, A4, left, at(1) + 2, 4), { drag: 'first' });
  assert.deepEqual(rulerPress(g, A4, left, at(1) - 2, 18), { drag: 'left' });
  assert.deepEqual(rulerPress(g, A4, left, at(16), 18), { drag: 'right' });
  // drag steps
  const [n, a] = rulerDragStep(g, 'tab', { fromPt: 10, align: 2 }, at(6));
  assert.equal(n, 'doc_set_tab');
  assert.equal(a.from_pt, 10);
  assert.equal(a.align, 2);
  assert.ok(Math.abs(a.position_pt - 6 * PT_PER_CM) < 1e-3);
  const right = rulerDragStep(g, 'right', null, at(14))[1];
  assert.ok(Math.abs(right.right - 2 * PT_PER_CM) < 1e-3);
  assert.equal(rulerDragStep(g, 'left', null, at(-1))[1].left, 0);
});

test('dispatcher argument conversion', () => {
  assert.deepEqual([3.9, -3.9, '7', 'x', undefined, null, 2 ** 31].map(toInt), [3, -3, 7, 0, 0, 0, -(2 ** 31)]);
  assert.deepEqual([null, undefined, 0xff0000, '255'].map(colour), [-1, -1, 0xff0000, 255]);
  assert.ok(Number.isNaN(measure(null)) && Number.isNaN(measure(undefined)));
  assert.equal(measure(6), 6);
  assert.deepEqual([true, 'a', 1, 0, '', null].map(flag), [1, 1, 1, 0, 0, 0]);
});

test('ribbon readouts of line and paragraph spacing', () => {
  assert.deepEqual([0, 1, 0.5, 0.15, 0.005].map(lineSpacingText), ['Tek', 'Çift', '1,5', '1,15', 'Tek']);
  assert.equal(paraSpacingText(0, 0), '0 · 0 pt');
  assert.equal(paraSpacingText(6, 12.34), '6 · 12.3 pt');
});
