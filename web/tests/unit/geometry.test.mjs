// Page geometry: view widths, render scales, the bitmap size formula, grid
// variables, visibility and the status-bar texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  bandRange,
  bitmapPlan,
  dispWidth,
  fmtCm,
  gridVars,
  marginsText,
  modeDisplayWidth,
  mostVisible,
  nearestIndex,
  neededScale,
  pageFit,
  pagePixelSize,
  paperText,
  rectInView,
  renderPx,
} from '../../src/core/geometry.js';

const A4 = { pageWpt: 595.2756, pageHpt: 841.8898 };

test('display widths of the view modes', () => {
  const cases = [
    // mode, stage w, stage h, zoom, width
    ['actual', 1000, 700, 1, (595.2756 * 96) / 72],
    ['zoom', 1000, 700, 2, ((595.2756 * 96) / 72) * 2],
    ['fit', 1000, 700, 1, 952],
    ['fit', 200, 700, 1, 240], // a stage narrower than 288 px still gives 240 px
    ['multi', 1000, 700, 1, (952 - 24) / 2],
    ['multi', 300, 700, 1, 240],
    ['single', 1000, 700, 1, (652 / 841.8898) * 595.2756],
    ['single', 300, 2000, 1, 252], // at most the fit width
  ];
  for (const [mode, stageW, stageH, zoom, want] of cases) {
    const got = modeDisplayWidth(mode, { stageW, stageH, zoom, ...A4 });
    assert.ok(Math.abs(got - want) < 1e-9, `${mode} ${stageW}: ${got} ≠ ${want}`);
  }
});

test('render pixels per point go up in half steps and stop at 6', () => {
  assert.equal(renderPx(700, 1.5, 595.3), 2.0);
  assert.equal(renderPx((595.2756 * 96) / 72, 1, 595.2756), 1.5);
  assert.equal(renderPx(((595.2756 * 96) / 72) * 4, 2, 595.2756), 6);
  for (let w = 100; w < 6000; w += 37) {
    for (const dpr of [1, 1.25, 1.5, 2, 3]) {
      const px = renderPx(w, dpr, 595.2756);
      assert.ok(px <= 6 && Number.isInteger(px * 2) && px * 595.2756 >= Math.min(w * dpr, 6 * 595.2756) - 1e-6);
    }
  }
  const d = { page_w_pt: 595.3, page_h_pt: 841.9, zoom: 1, fitMode: null };
  for (const zoom of [0.5, 1, 2.5, 4]) {
    const v = neededScale({ ...d, zoom }, { clientWidth: 900, clientHeight: 700 }, 2);
    assert.ok(v <= 6 && Number.isInteger(v * 2));
  }
  assert.equal(dispWidth(null, {}), 800);
  assert.equal(dispWidth({ ...d, fitMode: 'width' }, { clientWidth: 100, clientHeight: 500 }), 140);
});

test('a page is shown pixel for pixel: bitmap = device width, element = bitmap / ratio', () => {
  const cases = [
    // display width, device pixel ratio, page w, page h, device width wanted
    [(595.2756 * 96) / 72, 1, 595.2756, 841.8898, 794], // 100 % of A4
    [(595.2756 * 96) / 72, 2, 595.2756, 841.8898, 1587],
    [952, 1, 595.2756, 841.8898, 952], // "fit" on a 1000 px stage
    [700, 1.5, 595.3, 841.9, 1050],
    [(841.8898 * 96) / 72, 1, 841.8898, 595.2756, 1123], // landscape
    [300, 3, 595.2756, 841.8898, 900],
  ];
  for (const [w, dpr, pw, ph, want] of cases) {
    const f = pageFit(w, dpr, Math.fround(pw), Math.fround(ph));
    assert.equal(f.exact, true);
    assert.equal(f.bitmap.width, want, `${w} @${dpr}`);
    assert.equal(f.px, Math.fround(f.px), 'the engine takes a 32-bit float');
    assert.deepEqual([f.cssW, f.cssH], [f.bitmap.width / dpr, f.bitmap.height / dpr]);
    assert.deepEqual(f.bitmap, pagePixelSize(Math.fround(pw), Math.fround(ph), f.px));
  }
  // Every width of a wide range, and the ratios a desktop has.
  for (let w = 240; w < 3000; w += 1) {
    for (const dpr of [1, 1.25, 2]) {
      const f = pageFit(w, dpr, Math.fround(595.2756), Math.fround(841.8898));
      if (!f.exact) continue;
      assert.equal(f.bitmap.width, Math.round(w * dpr), `${w} @${dpr}`);
    }
  }
  // Beyond the engine's 6 pixels a point the bitmap is stretched to the
  // mode width; below 0.3 it is squeezed into it.
  const big = pageFit(((595.2756 * 96) / 72) * 4, 2, 595.2756, 841.8898);
  assert.deepEqual([big.exact, big.px, big.cssW], [false, 6, ((595.2756 * 96) / 72) * 4]);
  assert.deepEqual(big.bitmap, pagePixelSize(595.2756, 841.8898, 6));
  const tiny = pageFit(240, 1, 2000, 3000);
  assert.deepEqual([tiny.exact, tiny.px, tiny.cssW, tiny.cssH], [false, Math.fround(0.3), 240, 360]);
});

// A column of `n` pages of height h with gap g from y0 (or rows of `per`).
const column = (n, h, g, y0, per = 1) => (i) => {
  const top = y0 + Math.floor(i / per) * (h + g);
  return { top, bottom: top + h };
};

test('the pages overlapping a band and the page nearest to a point, by halving', () => {
  const col = column(1000, 1000, 20, 0);
  let reads = 0;
  const counted = (i) => (reads++, col(i));
  assert.deepEqual(bandRange(1000, counted, 1500, 2600), [1, 2]);
  assert.ok(reads <= 2 * Math.ceil(Math.log2(1001)), `${reads} rectangles read`);
  const cases = [
    // top, bottom, range
    [-500, -1, [0, -1]], // above the first page
    [-500, 1, [0, 0]],
    [1000, 1020, [1, 0]], // inside a gap: none
    [999, 1021, [0, 1]],
    [1019000, 1030000, [999, 999]],
    [1030000, 1040000, [1000, 999]], // beyond the last page
  ];
  for (const [top, bottom, want] of cases) assert.deepEqual(bandRange(1000, col, top, bottom), want, `${top}..${bottom}`);
  assert.deepEqual(bandRange(0, col, 0, 100), [0, -1]);
  // Rows of two: a band through a row takes both of its pages.
  assert.deepEqual(bandRange(10, column(10, 100, 10, 0, 2), 150, 160), [2, 3]);

  const near = [
    // y, page
    [500, 0],
    [1005, 0], // in the gap, nearer to page 0
    [1015, 1], // in the gap, nearer to page 1
    [1010, 0], // equal distance: the lower page
    [-300, 0],
    [5e6, 999],
  ];
  for (const [y, want] of near) assert.equal(nearestIndex(1000, col, y), want, `y ${y}`);
  assert.equal(nearestIndex(0, col, 5), -1);
  // In rows of two the row's first page wins.
  assert.equal(nearestIndex(10, column(10, 100, 10, 0, 2), 150), 2);
  assert.equal(nearestIndex(10, column(10, 100, 10, 0, 2), 5000), 8);
});

test('bitmaps go to the pages near the view, up to the budget, and leave the far ones', () => {
  const cases = [
    // live, inView, near, keep, budget in pages, release, attach
    [[], [3, 4], [2, 6], [0, 8], 100, [], [3, 4, 2, 5, 6]],
    [[0, 1, 2, 3, 4], [10, 11], [9, 13], [7, 15], 100, [0, 1, 2, 3, 4], [10, 11, 9, 12, 13]],
    // Kept (outside near, inside keep): no new drawing when scrolling back.
    [[7, 8], [10, 11], [9, 13], [7, 15], 100, [], [10, 11, 9, 12, 13]],
    // Over the budget the farthest go; the pages in view stay.
    [[7, 8, 9, 10, 11, 12, 13], [10, 11], [9, 13], [7, 15], 4, [7, 8, 13], []],
    [[], [10, 13], [9, 14], [7, 15], 2, [], [10, 11, 12, 13]],
  ];
  for (const [live, inView, near, keep, pages, release, attach] of cases) {
    const plan = bitmapPlan(new Set(live), inView, near, keep, 1000, pages * 1000);
    assert.deepEqual(plan, { release, attach }, JSON.stringify({ live, inView, near, keep, pages }));
  }
});

test('the bitmap size is the engine’s: float product, then rounded up', () => {
  // The double product of these lands just above a whole number that the
  // 32-bit product meets exactly: the naive size is one pixel too large.
  const naive = (pt, px) => Math.ceil(pt * px);
  let found = 0;
  for (let k = 1; k <= 12; k++) {
    const px = k / 2;
    for (let i = 0; i < 20000; i++) {
      const pt = Math.fround(300 + i * 0.0371);
      const { width } = pagePixelSize(pt, pt, px);
      const f32 = Math.ceil(Math.fround(Math.fround(px) * pt));
      assert.equal(width, f32);
      if (naive(pt, px) !== f32) found++;
    }
  }
  assert.ok(found > 0, 'the fault the formula mends occurs for some sizes');
  assert.deepEqual(pagePixelSize(595.2756, 841.8898, 1.5), { width: 893, height: 1263 });
  assert.deepEqual(pagePixelSize(595.2756, 841.8898, 100), pagePixelSize(595.2756, 841.8898, 6));
  assert.deepEqual(pagePixelSize(595.2756, 841.8898, 0.1), pagePixelSize(595.2756, 841.8898, 0.3));
});

test('grid variables of a page', () => {
  const v = gridVars(1.5, 42.52, 56.69, 42.52, 56.69, 893);
  assert.deepEqual(v, {
    '--grid-size': '21.26px',
    '--grid-mm': '4.252px',
    '--grid-mm-on': 'transparent',
    '--grid-ox': '63.78px',
    '--grid-oy': '85.03px',
    '--grid-ox2': '63.78px',
    '--grid-oy2': '85.03px',
    '--ha-k': '2.400',
  });
  assert.equal(gridVars(3, 0, 0, 0, 0, 0)['--grid-mm-on'], 'var(--grid-line-mm)');
  assert.equal(gridVars(0.5, 0, 0, 0, 0, 0)['--ha-k'], '0.902');
  assert.equal(gridVars(0.1, 0, 0, 0, 0, 0)['--ha-k'], '0.500');
});

test('visibility: one page height of margin, and the page that shows the most', () => {
  const stage = { top: 100, bottom: 600 };
  assert.equal(rectInView({ top: 600, bottom: 900 }, stage), true);
  assert.equal(rectInView({ top: 900, bottom: 1200 }, stage), false);
  assert.equal(rectInView({ top: -200, bottom: 100 }, stage), true);
  assert.equal(rectInView({ top: -500, bottom: -200 }, stage), false);
  const rects = [
    [0, { top: -200, bottom: 300 }],
    [1, { top: 300, bottom: 800 }],
  ];
  assert.equal(mostVisible(rects, stage, 7), 1);
  assert.equal(mostVisible([[0, { top: -100, bottom: 350 }], [1, { top: 350, bottom: 800 }]], stage, 7), 0);
  assert.equal(mostVisible([], stage, 7), 7);
});

test('status-bar texts', () => {
  assert.equal(fmtCm(28.346457), '1,0');
  assert.equal(marginsText(42.519685, 42.519685, 42.519685, 42.519685), 'Kenar 1,5 cm');
  assert.equal(marginsText(70.866, 56.693, 42.52, 56.693), 'Kenar 2,5/2/1,5/2 cm');
  assert.equal(paperText(1, 1), 'A4');
  assert.equal(paperText(2, 0), 'A5 · yatay');
  assert.equal(paperText(5, 1), 'Legal');
  // Every paper of the list has its name, code 0 included.
  assert.equal(paperText(9, 1), 'DL zarf');
  assert.equal(paperText(0, 0), 'Monarch zarf · yatay');
  assert.equal(paperText(42, 1), '—');
  assert.equal(paperText(undefined, 1), '—');
});
