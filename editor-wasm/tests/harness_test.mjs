// The engine module as the front end drives it, in Node: its imports, the
// rows without a document, opening good and broken files, fonts from Debian
// packages, strips stacked into pages equal to the native renderer's page
// images, caret and hit-test answers equal to the native caret index, and
// JSON results that parse whatever the document holds.
// Usage: node harness_test.mjs WASM_BUILD_DIR [NATIVE_BIN_DIR]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, after } from 'node:test';
import { EMPTY, compileEngine, instantiate, loadFonts, stripImage, stripList } from './engine.mjs';

const wasmDir = process.argv[2];
const nativeBin = process.argv[3] ?? join(wasmDir, '..', 'bin');
const module = await compileEngine(wasmDir);

const work = mkdtempSync(join(tmpdir(), 'engine-harness-'));
after(() => rmSync(work, { recursive: true, force: true }));
const dump = spawnSync(join(nativeBin, 'engine_page_dump'), [work], { encoding: 'utf8' });
assert.equal(dump.status, 0, `engine_page_dump: ${dump.stderr}`);
const meta = JSON.parse(readFileSync(join(work, 'meta.json'), 'utf8'));
const faces = JSON.parse(readFileSync(join(work, 'fonts.json'), 'utf8'));
const sample = readFileSync(join(work, 'sample.udf'));

async function openedEngine() {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  assert.equal(e.withArgs([sample], (p, n) => e.ex.nr_open(p, n)), 0);
  return e;
}

// A page's strips (by default all of them) rendered by the module and
// stacked into one RGB image of the page.
function pageImage(e, image, strips = [...Array(Math.ceil(image.height / 64)).keys()]) {
  const page = Buffer.alloc(image.width * image.height * 3);
  for (const s of strips) {
    const { w, h, rgba } = stripImage(e.takeBytes(e.ex.nr_render_strip(image.page, s)));
    assert.equal(w, image.width);
    assert.equal(h, Math.min(64, image.height - 64 * s));
    for (let i = 0; i < w * h; ++i) {
      assert.equal(rgba[4 * i + 3], 255);
      page[(64 * s * w + i) * 3] = rgba[4 * i];
      page[(64 * s * w + i) * 3 + 1] = rgba[4 * i + 1];
      page[(64 * s * w + i) * 3 + 2] = rgba[4 * i + 2];
    }
  }
  return page;
}

test('imports exactly env.host_log', () => {
  assert.deepEqual(WebAssembly.Module.imports(module),
                   [{ module: 'env', name: 'host_log', kind: 'function' }]);
});

test('rows without a document and without fonts', () => {
  const e = instantiate(module);
  const x = e.ex;
  const packed = [
    ['nr_dirty_strips', [0], EMPTY], ['nr_render_strip', [0, 0], EMPTY],
    ['nr_page_format', [], EMPTY], ['nr_open_error', [], EMPTY], ['nr_save', [], EMPTY],
    ['nr_save_fast', [], EMPTY], ['nr_image_box', [0], EMPTY], ['nr_url_at', [0], EMPTY],
    ['nr_document_bg_module', [], EMPTY],
  ];
  for (const [name, args, want] of packed) assert.equal(x[name](...args), want, name);
  const texts = [
    ['nr_bg_state', '{"has":0}'], ['nr_sel_rects', '[]'], ['nr_list_link_rects', '[]'],
    ['nr_table_guides', '[]'], ['nr_all_table_guides', '[]'], ['nr_document_families', '[]'],
    ['nr_font_families', '[]'],
  ];
  for (const [name, want] of texts) assert.equal(e.takeText(x[name]()), want, name);
  const numbers = [
    ['nr_n_pages', [], -1], ['nr_caret_valid', [], 0], ['nr_caret_page', [], -1],
    ['nr_caret_x', [], 0], ['nr_caret_top', [], 0], ['nr_caret_h', [], 0], ['nr_caret_off', [], 0],
    ['nr_sel_start', [], 0], ['nr_region', [], 0], ['nr_hit_test', [0, 10, 10], 0],
    ['nr_image_at', [1, 1, 0], -1], ['nr_is_dirty', [], 0], ['nr_strip_h_px', [], 64],
    ['nr_body_top_pt', [], 0], ['nr_page_w_pt', [], 0], ['nr_enter_region', [1, -1], 0],
    ['nr_click_caret', [3], 0], ['nr_state_marks', [], 0], ['nr_font_covers', [65], 0],
    ['nr_edit_generation', [], 0], ['nr_mark_saved_at', [0], 0],
  ];
  for (const [name, args, want] of numbers) assert.equal(x[name](...args), want, name);
  // Setters and edits do nothing.
  x.nr_set_scale(2); x.nr_move(1, 0); x.nr_select_all(); x.nr_toggle_marks(); x.nr_invalidate();
  assert.equal(x.nr_new(), -1, 'no font set');
  assert.equal(x.nr_n_pages(), -1);
  assert.equal(x.nr_alloc(0), 1);
  x.nr_free(1, 0);
  assert.deepEqual(e.logged, []);
});

test('opening good and broken files', async () => {
  const e = instantiate(module);
  // Without a font set a valid file opens nothing.
  assert.equal(e.withArgs([sample], (p, n) => e.ex.nr_open(p, n)), -1);
  assert.equal(await loadFonts(e, faces), 1);
  const families = JSON.parse(e.takeText(e.ex.nr_font_families()));
  for (const f of ['Times New Roman', 'Arial', 'Calibri', 'Cambria', 'Courier New']) {
    assert.ok(families.includes(f), f);
  }
  assert.equal(e.withArgs([sample], (p, n) => e.ex.nr_open(p, n)), 0);
  assert.equal(e.takeBytes(e.ex.nr_open_error()).length, 0);
  assert.equal(e.ex.nr_n_pages(), meta.pages);
  for (const broken of meta.broken) {
    const code = e.withArgs([broken.bytes], (p, n) => e.ex.nr_open(p, n));
    assert.equal(code, -2 - broken.kind, broken.bytes);
    assert.equal(e.takeText(e.ex.nr_open_error()), broken.message);
    assert.equal(e.ex.nr_n_pages(), meta.pages, 'the open document stays');
  }
  const named = ['Times New Roman', 'Arial', 'Calibri', 'Cambria', 'Courier New'];
  assert.deepEqual(JSON.parse(e.takeText(e.ex.nr_document_families())), named);
  // In two steps: the parse names the document's fonts and changes nothing
  // shown; the layout opens it, once.
  e.ex.nr_new();
  assert.equal(e.withArgs([sample], (p, n) => e.ex.nr_parse(p, n)), 0);
  assert.deepEqual(JSON.parse(e.takeText(e.ex.nr_parsed_families())), named);
  assert.equal(e.ex.nr_n_pages(), 1, 'the blank document stays until the layout');
  assert.equal(e.ex.nr_open_parsed(), 0);
  assert.equal(e.ex.nr_n_pages(), meta.pages);
  assert.equal(e.ex.nr_open_parsed(), -1, 'nothing held after the open');
  assert.equal(e.takeText(e.ex.nr_parsed_families()), '[]');
  const broken = meta.broken[0];
  assert.equal(e.withArgs([sample], (p, n) => e.ex.nr_parse(p, n)), 0);
  assert.equal(e.withArgs([broken.bytes], (p, n) => e.ex.nr_parse(p, n)), -2 - broken.kind);
  assert.equal(e.takeText(e.ex.nr_open_error()), broken.message);
  assert.equal(e.ex.nr_open_parsed(), -1, 'a failed parse holds nothing');
  assert.equal(e.ex.nr_n_pages(), meta.pages);
});

test('strips stacked equal the native page images', async () => {
  const e = await openedEngine();
  const x = e.ex;
  x.nr_set_scale(Number(meta.scale));
  for (const image of meta.images) {
    const native = readFileSync(join(work, image.file));
    const strips = stripList(e.takeBytes(x.nr_dirty_strips(image.page)));
    const count = Math.ceil(image.height / 64);
    assert.deepEqual(strips, [...Array(count).keys()], 'every strip dirty at first');
    assert.ok(pageImage(e, image, strips).equals(native),
              `page ${image.page} differs from the native image`);
    assert.equal(x.nr_dirty_strips(image.page), EMPTY, 'reported once');
    assert.equal(x.nr_render_strip(image.page, count), EMPTY, 'beyond the page');
  }
  assert.equal(x.nr_dirty_strips(meta.pages), EMPTY);
});

// The module's pages after Enters that add a page to running text and the
// Backspaces that take it away again, laid out incrementally as it goes,
// equal the native renderer's images of the same document laid out afresh.
test('pages and caret after keys that change the page count equal a fresh native layout', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  const x = e.ex;
  const keys = readFileSync(join(work, 'keys.udf'));
  assert.equal(e.withArgs([keys], (p, n) => x.nr_open(p, n)), 0);
  x.nr_set_scale(Number(meta.scale));
  x.nr_set_caret(meta.keys.caret);
  const before = x.nr_n_pages();
  for (const [i, phase] of meta.keys.phases.entries()) {
    for (let k = 0; k < meta.keys.enters; k++) {
      if (i === 0) x.nr_enter(); else x.nr_backspace();
    }
    assert.equal(x.nr_n_pages(), phase.pages, `pages after phase ${i}`);
    assert.equal(x.nr_caret_page(), phase.page, `caret page after phase ${i}`);
    assert.equal(x.nr_caret_x(), Math.fround(Number(phase.x)), `caret x after phase ${i}`);
    assert.equal(x.nr_caret_top(), Math.fround(Number(phase.top)), `caret top after phase ${i}`);
    x.nr_invalidate();
    for (const image of phase.images) {
      assert.ok(pageImage(e, image).equals(readFileSync(join(work, image.file))),
                `phase ${i}: page ${image.page} differs from the native image`);
    }
  }
  assert.equal(meta.keys.phases[0].pages, before + 1, 'the Enters added a page');
  assert.equal(meta.keys.phases[1].pages, before, 'the Backspaces took it away');
});

test('caret, hit test and selection agree with the native caret index', async () => {
  const e = await openedEngine();
  const x = e.ex;
  for (const c of meta.carets) {
    x.nr_set_caret(c.off);
    assert.equal(x.nr_caret_off(), c.off);
    assert.equal(x.nr_caret_valid(), 1);
    assert.equal(x.nr_caret_page(), c.page);
    assert.equal(x.nr_caret_x(), Math.fround(Number(c.x)), `x at ${c.off}`);
    assert.equal(x.nr_caret_top(), Math.fround(Number(c.top)), `top at ${c.off}`);
    assert.equal(x.nr_caret_h(), Math.fround(Number(c.h)), `height at ${c.off}`);
  }
  for (const h of meta.hits) {
    assert.equal(x.nr_hit_test(h.page, Number(h.x), Number(h.y)), h.off, JSON.stringify(h));
  }
  x.nr_set_selection(meta.sel.a, meta.sel.b);
  assert.equal(x.nr_sel_start(), meta.sel.a);
  assert.deepEqual(JSON.parse(e.takeText(x.nr_sel_rects())), meta.sel.rects);
  x.nr_set_caret(meta.sel.a);
  assert.equal(e.takeText(x.nr_sel_rects()), '[]', 'collapsed caret');
  // Line start and end of the caret's visual line, and a move that does nothing.
  x.nr_move(5, 0);
  const end = x.nr_caret_off();
  x.nr_move(4, 1);
  assert.ok(x.nr_sel_start() < end);
  x.nr_move(10, 0);
  assert.ok(x.nr_sel_start() < end, 'code 10 changes nothing');
});

test('JSON results parse whatever the document holds', async () => {
  const e = await openedEngine();
  const x = e.ex;
  const source = 'C:\\Belgeler\\arka"plan\t\u0001.png';
  e.withArgs([`1|2|0|0|${source}|`], (p, n) => x.nr_set_bg_image(p, n));
  const bg = JSON.parse(e.takeText(x.nr_bg_state()));
  assert.deepEqual(bg, { has: 1, source: 'C:\\Belgeler\\arkaplan\t\u0001.png', hasData: 0,
                         l: 0.99, r: 1.98, u: 0, b: 0 });
  assert.equal(x.nr_is_dirty(), 1);
  x.nr_mark_saved();
  assert.equal(x.nr_is_dirty(), 0);
  // Caret inside the first table cell for the caret's table guides.
  const table = JSON.parse(e.takeText(x.nr_all_table_guides()));
  assert.equal(table.length, 1);
  assert.deepEqual(Object.keys(table[0]), ['page', 'tableStart', 'x', 'yTop', 'yBot', 'rows']);
  x.nr_set_caret(table[0].tableStart + 1);
  const guides = JSON.parse(e.takeText(x.nr_table_guides()));
  assert.deepEqual(guides.map((g) => [g.page, g.x, g.yTop, g.yBot]),
                   table.map((g) => [g.page, g.x, g.yTop, g.yBot]));
  for (const name of ['nr_page_format', 'nr_sel_rects', 'nr_list_link_rects',
                      'nr_document_families', 'nr_font_families']) {
    JSON.parse(e.takeText(x[name]()));
  }
  // A style whose name and values hold a tab and a carriage return.
  e.withArgs(['A\td\rı\n\nnot=a\tb\rc'], (p, n) => x.nr_add_style(p, n));
  const styles = JSON.parse(e.takeText(x.nr_style_names()));
  assert.ok(styles.some((st) => st.n === 'A\td\rı'));
  const attrs = JSON.parse(e.takeText(e.withArgs(['A\td\rı'], (p, n) => x.nr_style_attrs(p, n))));
  assert.equal(attrs.not, 'a\tb\rc');
  const saved = e.takeBytes(x.nr_save());
  assert.ok(saved.length > 100);
  assert.equal(saved[0], 0x50);  // "PK"
  assert.equal(e.withArgs([saved], (p, n) => x.nr_open(p, n)), 0);
  // XML 1.0 cannot hold U+0001: the saved file carries U+FFFD in its place.
  assert.equal(JSON.parse(e.takeText(x.nr_bg_state())).source,
               bg.source.replace('\u0001', '\ufffd'));
});

test('a broken argument is reported through host_log, then the module traps', () => {
  const e = instantiate(module);
  const beyond = e.memory.buffer.byteLength - 4;
  assert.throws(() => e.ex.nr_open(beyond, 64), WebAssembly.RuntimeError);
  assert.equal(e.logged.length, 1);
  assert.match(e.logged[0], /bellek dışı argüman/);
});

test('an export called from inside host_log finds its cell taken and traps, and the module goes on', () => {
  let nested;
  const e = instantiate(module, {
    onLog: (engine) => {
      try {
        engine.ex.nr_open_error();
      } catch (err) {
        nested = err;
      }
    },
  });
  const beyond = e.memory.buffer.byteLength - 4;
  assert.throws(() => e.ex.nr_open(beyond, 64), WebAssembly.RuntimeError);
  assert.equal(e.logged.length, 1);
  assert.ok(nested instanceof WebAssembly.RuntimeError, 'the nested call traps');
  // Outside host_log the cell the trapped export held is taken over.
  assert.equal(e.takeText(e.ex.nr_open_error()), '');
});
