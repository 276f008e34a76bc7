// Page geometry: view widths, render scales, the bitmap size formula, grid
// variables, visibility and the status-bar texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dispWidth,
  fmtCm,
  gridVars,
  marginsText,
  modeDisplayWidth,
  mostVisible,
  neededScale,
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
