// The page's bitmap formula against the engine module itself: for every
// paper the engine knows, both orientations and every render scale the page
// can ask for, the canvas size equals what the engine's strips cover.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { compileEngine, instantiate, loadFonts } from '../../../editor-wasm/tests/engine.mjs';
import { pageFit, pagePixelSize } from '../../src/core/geometry.js';

const wasmDir = process.env.NR_WASM_DIR ?? join(import.meta.dirname, '../../../build/wasm');
const have = existsSync(join(wasmDir, 'bin', 'norvak-engine.wasm'));

test('canvas size = strip coverage, all papers and scales', { skip: !have && 'no wasm build' }, async () => {
  const e = instantiate(await compileEngine(wasmDir));
  const x = e.ex;
  const built = await loadFonts(e, [
    { family: 'Times New Roman', bold: 0, italic: 0, path: '/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf' },
  ]);
  assert.equal(built, 1);
  assert.equal(x.nr_new(), 0);
  const strip = (s) => {
    const bytes = e.takeBytes(x.nr_render_strip(0, s));
    if (!bytes.length) return null;
    const d = new DataView(bytes.buffer, bytes.byteOffset);
    return [d.getUint32(0, true), d.getUint32(4, true)];
  };
  let checked = 0;
  let naiveWrong = 0;
  for (let paper = 0; paper <= 9; paper++) {
    for (const orient of [1, 0]) {
      x.nr_set_page(paper, orient, 56.7, 56.7, 56.7, 56.7, 20, 20);
      const w = x.nr_page_w_pt();
      const h = x.nr_page_h_pt();
      for (let k = 1; k <= 12; k++) {
        const px = k / 2;
        x.nr_set_scale(px);
        const { width, height } = pagePixelSize(w, h, px);
        const last = Math.floor((height - 1) / 64);
        assert.deepEqual(strip(last), [width, height - 64 * last], `${paper}/${orient} @${px}`);
        assert.equal(strip(last + 1), null);
        if (Math.ceil(w * px) !== width || Math.ceil(h * px) !== height) naiveWrong++;
        checked++;
      }
    }
  }
  assert.equal(checked, 240);
  console.log(`${checked} sizes checked; the double-precision product is off by a pixel in ${naiveWrong}`);

  // The scales that show a page pixel for pixel: the engine's strips are
  // exactly the device width asked for, whatever the paper and the width.
  let exact = 0;
  for (const paper of [1, 2, 3, 5]) {
    for (const orient of [1, 0]) {
      x.nr_set_page(paper, orient, 56.7, 56.7, 56.7, 56.7, 20, 20);
      const w = x.nr_page_w_pt();
      const h = x.nr_page_h_pt();
      for (let css = 240; css <= 2600; css += 7) {
        for (const dpr of [1, 2]) {
          const f = pageFit(css, dpr, w, h);
          if (!f.exact) continue;
          x.nr_set_scale(f.px);
          const last = Math.floor((f.bitmap.height - 1) / 64);
          assert.deepEqual(strip(last), [Math.round(css * dpr), f.bitmap.height - 64 * last], `${paper}/${orient} ${css}@${dpr}`);
          exact++;
        }
      }
    }
  }
  assert.ok(exact > 2000, `${exact}`);
});
