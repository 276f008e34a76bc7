// The keys of a long document, in the wasm module beside the native engine
// in one run: key_bench (native, same steps) is run on the same files first,
// then the module in Node goes through Enter, Backspace, Delete and a typed
// key near the start of documents of 100 to 2,002 pages, each followed by
// what the page asks after a key (toolbar queries, caret, selection, the
// caret page's dirty strips rendered) and apart the rest of the layout that
// the page asks for after the next frame, the toolbar's queries one by one, and
// the dirty strips of every page after a typed key on the first. Two kinds of
// document: pages that end in page breaks (an edit stays on its page) and
// running text (a line added near the start moves every line after it).
// Usage: node bench/key_bench.mjs BUILD_DIR [PAGES...]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import {
  compileEngine, instantiate, loadFonts, stripList,
} from '../editor-wasm/tests/engine.mjs';

const build = resolve(process.argv[2] ?? 'build');
const sizes = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [100, 302, 501, 1008, 2002];
const bin = join(build, 'bin');
const work = mkdtempSync(join(tmpdir(), 'key-bench-'));
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

try {
  const names = sizes.flatMap((n) => [String(n), `f${n}`]);
  const dump = spawnSync(join(bin, 'engine_page_dump'), [work, ...names], { encoding: 'utf8' });
  if (dump.status !== 0) throw new Error(`engine_page_dump: ${dump.stderr}`);
  const files = sizes.flatMap((n) => [join(work, `sample_${n}.udf`), join(work, `flowing_${n}.udf`)]);

  // Native first, one process for all documents.
  const native = new Map();
  const run = spawnSync(join(bin, 'key_bench'), files, { encoding: 'utf8', maxBuffer: 1 << 24 });
  if (run.status !== 0) throw new Error(`key_bench: ${run.stderr}`);
  for (const line of run.stdout.trim().split('\n')) {
    const [doc, figure, ms] = line.split('\t');
    native.set(`${doc}|${figure}`, Number(ms));
  }

  const faces = JSON.parse(readFileSync(join(work, 'fonts.json'), 'utf8'));
  const e = instantiate(await compileEngine(join(build, 'wasm')));
  await loadFonts(e, faces);
  const x = e.ex;
  const release = (packed) => e.takeBytes(packed);
  const repaint = (page) => {
    const strips = stripList(e.takeBytes(x.nr_dirty_strips(page)));
    for (const s of strips) release(x.nr_render_strip(page, s));
    return strips.length;
  };
  const toolbar = () => {
    x.nr_state_bold(); x.nr_state_italic(); x.nr_state_underline(); x.nr_state_strike();
    x.nr_state_sub(); x.nr_state_sup(); x.nr_state_alignment(); x.nr_state_marks();
    release(x.nr_para_state()); x.nr_text_list_kind(); x.nr_table_state();
    x.nr_can_undo(); x.nr_can_redo(); x.nr_state_font_size();
    release(x.nr_state_font_family()); release(x.nr_current_style()); x.nr_is_dirty();
  };
  const afterKey = () => {
    x.nr_n_pages();
    repaint(x.nr_caret_page());
    release(x.nr_sel_rects()); release(x.nr_list_link_rects());
    x.nr_caret_valid(); x.nr_caret_page(); x.nr_caret_x(); x.nr_caret_top(); x.nr_caret_h();
    toolbar();
  };
  const medianOf = (f, most, budget, between) => {
    const times = [];
    const start = performance.now();
    while (times.length < most && (times.length < 5 || performance.now() - start < budget)) {
      const t = performance.now();
      f();
      times.push(performance.now() - t);
      between?.();
    }
    return median(times);
  };
  const withText = (text, f) => e.withArgs([text], f);

  const wasm = new Map();
  for (const file of files) {
    const bytes = readFileSync(file);
    if (e.withArgs([bytes], (p, len) => x.nr_open(p, len)) !== 0) throw new Error(`open ${file}`);
    x.nr_layout_rest(); // as the page does once the first screen is shown
    const doc = `${file.split('/').pop()} ${x.nr_n_pages()}`;
    const put = (figure, ms) => wasm.set(`${doc}|${figure}`, ms);
    x.nr_set_scale(96 / 72);
    x.nr_set_caret(300);
    for (let p = 0; p < x.nr_n_pages(); p++) repaint(p);
    afterKey();
    const enters = [];
    const backs = [];
    const start = performance.now();
    const enterRests = [];
    const backRests = [];
    const timed = (into, f) => {
      const t = performance.now();
      f();
      into.push(performance.now() - t);
    };
    while (enters.length < 21 && (enters.length < 5 || performance.now() - start < 8000)) {
      timed(enters, () => { x.nr_enter(); afterKey(); });
      timed(enterRests, () => x.nr_layout_rest());
      timed(backs, () => { x.nr_backspace(); afterKey(); });
      timed(backRests, () => x.nr_layout_rest());
    }
    put('enter', median(enters));
    put('enter: the rest after the frame', median(enterRests));
    put('backspace', median(backs));
    put('backspace: the rest after the frame', median(backRests));
    const type = () => withText('a', (p, len) => x.nr_insert(p, len));
    type();
    x.nr_move(0, 0);
    const rest = () => x.nr_layout_rest();
    put('delete', medianOf(() => { x.nr_delete(); afterKey(); }, 21, 4000,
                           () => { rest(); type(); x.nr_move(0, 0); afterKey(); rest(); }));
    put('typed key', medianOf(() => { type(); afterKey(); }, 41, 4000, rest));
    const perCall = (query) =>
      medianOf(() => { for (let k = 0; k < 100; k++) query(); }, 41, 500) / 100;
    put('nr_text_list_kind', perCall(() => x.nr_text_list_kind()));
    put('nr_para_state', perCall(() => release(x.nr_para_state())));
    put('nr_state_alignment', perCall(() => x.nr_state_alignment()));
    put('nr_table_state', perCall(() => x.nr_table_state()));
    put('nr_current_style', perCall(() => release(x.nr_current_style())));
    put('toolbar, all queries', perCall(toolbar));
    const typeE = () => withText('e', (p, len) => x.nr_insert(p, len));
    typeE();
    repaint(x.nr_caret_page());
    rest();
    put('dirty strips, all pages', medianOf(() => {
      for (let p = 0; p < x.nr_n_pages(); p++) release(x.nr_dirty_strips(p));
    }, 11, 3000, () => { typeE(); repaint(x.nr_caret_page()); rest(); }));
  }

  // One table per figure: pages, then native and wasm for both kinds.
  const docs = [...new Set([...wasm.keys()].map((k) => k.split('|')[0]))];
  const figures = [...new Set([...wasm.keys()].map((k) => k.split('|')[1]))];
  const fmt = (v) => (v === undefined ? '-' : v < 0.01 ? v.toFixed(5) : v < 0.1 ? v.toFixed(4) : v.toFixed(2));
  for (const figure of figures) {
    console.log(`\n${figure} (ms, median)`);
    console.log('pages   breaks: native    wasm   running text: native    wasm');
    for (const n of sizes) {
      const row = (kind) => {
        const doc = docs.find((d) => d.startsWith(`${kind}_${n}.udf `));
        return [native.get(`${doc}|${figure}`), wasm.get(`${doc}|${figure}`), doc?.split(' ')[1]];
      };
      const [sn, sw] = row('sample');
      const [fn, fw, fp] = row('flowing');
      console.log(`${String(n).padStart(5)}  ${fmt(sn).padStart(14)}  ${fmt(sw).padStart(6)}  ` +
                  `${fmt(fn).padStart(20)}  ${fmt(fw).padStart(6)}   (running text: ${fp} pages)`);
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
