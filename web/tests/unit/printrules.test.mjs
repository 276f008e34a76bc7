// The print dialog's rules: page lists, clamps, labels, papers, the mock-up.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  FALLBACK_PAPERS,
  choosePaper,
  copiesOf,
  matchingPaper,
  mockup,
  pagesList,
  paperLabel,
  parsePageList,
  pdfName,
  scalePct,
  sheetLabel,
  summaryText,
} from '../../src/dialogs/printrules.js';

test('the custom page list: ranges either way, en dash, each page once, others ignored', () => {
  const cases = [
    ['8-3, 5, 12', 10, [3, 4, 5, 6, 7, 8]],
    ['1, 3, 5-8', 10, [1, 3, 5, 6, 7, 8]],
    ['5 – 3,1', 10, [3, 4, 5, 1]],
    ['2,2, 2-3 ,,', 4, [2, 3]],
    ['0, -1, a, 3x, 1-2-3, 7', 5, []],
    ['9-12', 10, [9, 10]],
    ['1-4000000000', 3, [1, 2, 3]],
    ['', 3, []],
  ];
  for (const [text, n, want] of cases) assert.deepEqual(parsePageList(text, n), want, text);
});

test('the page list by range, subset and order', () => {
  const r = (o) => ({ mode: 'all', from: '', to: '', list: '', subset: 'all', reverse: false, ...o });
  const cases = [
    [r({}), [1, 2, 3, 4, 5]],
    [r({ mode: 'cur' }), [4]],
    [r({ mode: 'rng', from: '4', to: '2' }), [2, 3, 4]],
    [r({ mode: 'rng', from: '', to: '' }), [1, 2, 3, 4, 5]],
    [r({ mode: 'rng', from: '0', to: '99' }), [1, 2, 3, 4, 5]],
    [r({ mode: 'lst', list: '5, 1-2' }), [5, 1, 2]],
    [r({ subset: 'odd', reverse: true }), [5, 3, 1]],
    [r({ subset: 'even' }), [2, 4]],
    [r({ mode: 'cur', subset: 'even' }), [4]],
  ];
  for (const [range, want] of cases) assert.deepEqual(pagesList(range, 5, 4), want, JSON.stringify(range));
  const tenPages = pagesList(r({ mode: 'lst', list: '8-3, 5, 12', subset: 'odd', reverse: true }), 10, 1);
  assert.deepEqual(tenPages, [7, 5, 3]);
  assert.equal(sheetLabel(tenPages, 0, 10), 'Yaprak 1 / 3 · Sayfa 7');
  assert.equal(sheetLabel([1, 2, 3], 1, 3), 'Sayfa 2 / 3');
  assert.equal(sheetLabel([1, 2], 1, 3), 'Yaprak 2 / 2 · Sayfa 2');
});

test('copies, scale and the summary', () => {
  assert.deepEqual(['', '0', '3', '150', 'x', '2.5'].map(copiesOf), [1, 1, 3, 99, 1, 1]);
  assert.equal(scalePct('fit', '250'), 0);
  assert.equal(scalePct('100', '250'), 100);
  assert.deepEqual(['', '5', '250', '999'].map((v) => scalePct('custom', v)), [100, 10, 250, 400]);
  assert.equal(summaryText(4, 3), 'Yazdırılacak: 4 sayfa × 3 kopya = 12 yaprak');
  assert.equal(summaryText(4, 1), 'Yazdırılacak: 4 sayfa');
  assert.equal(summaryText(0, 2), 'Geçerli sayfa seçimi yok');
});

test('papers: labels, the paper chosen for a printer, the paper matched to the document', () => {
  assert.equal(paperLabel({ name: 'Letter', w: 215.899993896, h: 279.399993896 }), 'Letter — 215.9 × 279.4 mm');
  assert.equal(paperLabel(FALLBACK_PAPERS[0]), 'A4 — 210 × 297 mm');
  const table = new Map([
    [1, { id: 1, name: 'Letter', w: 215.9, h: 279.4 }],
    [9, { id: 9, name: 'A4', w: 210, h: 297 }],
    [11, { id: 11, name: 'A5', w: 148, h: 210 }],
  ]);
  assert.equal(choosePaper(table, { current: 11, touched: true, defaultPaper: 1 }), 11);
  assert.equal(choosePaper(table, { current: 8, touched: true, defaultPaper: 1 }), 1);
  assert.equal(choosePaper(table, { current: 11, touched: false, defaultPaper: 1 }), 1);
  assert.equal(choosePaper(table, { current: 0, touched: false, defaultPaper: 70 }), 1);
  // An A4 document finds A4 on a printer whose first paper is Letter.
  assert.equal(matchingPaper(table, { w: 210.1, h: 297.03 }), 9);
  assert.equal(matchingPaper(table, { w: 100, h: 100 }), null);
});

test('the mock-up fits the stage, turns for landscape and scales the image', () => {
  const a4 = { w: 210, h: 297 };
  const fit = mockup(a4, false, a4, 0);
  assert.deepEqual(fit.paper, { w: 368, h: 520 });
  assert.deepEqual(fit.img, { w: 368, h: 520, x: 0, y: 0 });
  const wide = mockup(a4, true, a4, 100);
  assert.deepEqual(wide.paper, { w: 430, h: 304 });
  assert.equal(wide.img.h, 430); // taller than the paper: cut at its edges
  assert.ok(wide.img.y < 0);
  const half = mockup(a4, false, a4, 50);
  assert.deepEqual([half.img.w, half.img.h, half.img.x, half.img.y], [184, 260, 92, 130]);
});

test('the suggested PDF name drops only a final .udf', () => {
  assert.equal(pdfName('/ev/Dava Dilekçesi.UDF'), 'Dava Dilekçesi.pdf');
  assert.equal(pdfName('/ev/Rapor.docx'), 'Rapor.docx.pdf');
  assert.equal(pdfName('/ev/a.udf.udf'), 'a.udf.pdf');
  assert.equal(pdfName(''), 'Belge.pdf');
});
