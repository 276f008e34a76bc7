// Engine strip bench in Node: opens documents of 1, 10, 50 and 100 pages in the
// wasm module, renders every strip of the first page at 96 dpi right after
// opening (every glyph rasterised anew: engine_bench's ...AfterOpen) and
// again with the glyphs cached (engine_bench's FirstPageStrips), then types
// one character in the middle of the document and times the keystroke up to
// the repainted dirty strips of the caret's page (the page on screen).
// The module's very first paint is timed apart: Node compiles each function
// of the module on its first call and runs baseline code until it has tiered
// up, a cost that the native figures do not have.
// Usage: node bench/engine_bench.mjs WASM_BUILD_DIR [NATIVE_BIN_DIR]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import {
  compileEngine, instantiate, loadFonts, stripList,
} from '../editor-wasm/tests/engine.mjs';

const wasmDir = process.argv[2];
const nativeBin = process.argv[3] ?? join(wasmDir, '..', 'bin');
const sizes = [1, 10, 50, 100];
const work = mkdtempSync(join(tmpdir(), 'engine-bench-'));
try {
  const dump = spawnSync(join(nativeBin, 'engine_page_dump'), [work, ...sizes.map(String)],
                         { encoding: 'utf8' });
  if (dump.status !== 0) throw new Error(`engine_page_dump: ${dump.stderr}`);
  const faces = JSON.parse(readFileSync(join(work, 'fonts.json'), 'utf8'));
  const module = await compileEngine(wasmDir);
  const e = instantiate(module);
  await loadFonts(e, faces);
  const x = e.ex;
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

  // Renders the dirty strips of a page; returns their count.
  const repaint = (page) => {
    const strips = stripList(e.takeBytes(x.nr_dirty_strips(page)));
    for (const s of strips) e.takeBytes(x.nr_render_strip(page, s));
    return strips.length;
  };

  {
    const bytes = readFileSync(join(work, `sample_${sizes[0]}.udf`));
    e.withArgs([bytes], (p, len) => x.nr_open(p, len));
    x.nr_set_scale(96 / 72);
    const t = performance.now();
    repaint(0);
    console.log(`module's first paint (functions compiled on first call): ` +
                `${(performance.now() - t).toFixed(1)} ms`);
  }

  console.log('pages  open_ms  first_page_ms  again_ms  strips  keystroke_ms  dirty_strips');
  for (const n of sizes) {
    const bytes = readFileSync(join(work, `sample_${n}.udf`));
    let t = performance.now();
    const code = e.withArgs([bytes], (p, len) => x.nr_open(p, len));
    x.nr_layout_rest(); // the whole document, as the page asks for it after the first screen
    const openMs = performance.now() - t;
    if (code !== 0 || x.nr_n_pages() !== n) throw new Error(`open ${n}: ${code}, ${x.nr_n_pages()}`);
    x.nr_set_scale(96 / 72);
    t = performance.now();
    const firstStrips = repaint(0);
    const firstMs = performance.now() - t;
    const again = [];
    for (let i = 0; i < 31; ++i) {
      x.nr_invalidate();
      t = performance.now();
      repaint(0);
      again.push(performance.now() - t);
    }

    x.nr_select_all();
    const middle = x.nr_caret_off() >> 1;
    x.nr_set_caret(middle);
    const page = x.nr_caret_page();
    repaint(page);  // the page on screen, painted once before typing
    const times = [];
    let dirty = 0;
    for (let i = 0; i < 41; ++i) {
      t = performance.now();
      e.withArgs(['a'], (p, len) => x.nr_insert(p, len));
      dirty = repaint(x.nr_caret_page());
      times.push(performance.now() - t);
    }
    console.log(`${String(n).padStart(5)}  ${openMs.toFixed(1).padStart(7)}  ` +
                `${firstMs.toFixed(1).padStart(13)}  ${median(again).toFixed(1).padStart(8)}  ` +
                `${String(firstStrips).padStart(6)}  ` +
                `${median(times).toFixed(1).padStart(12)}  ${String(dirty).padStart(12)}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
