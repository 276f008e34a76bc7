// The formula dialog's exports in the engine module, driven as the front end
// drives them in Node: every export present, nothing without fonts or an
// editor, the view JSON parsed by JSON.parse with its keys in order and its
// PNG decoded independently (node:zlib), LaTeX that stays as it is written.
// Usage: node math_harness_test.mjs WASM_BUILD_DIR
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { test } from 'node:test';
import { EMPTY, compileEngine, instantiate, loadFonts } from './engine.mjs';

const module = await compileEngine(process.argv[2]);

const dir = '/usr/share/fonts/truetype';
const faces = [
  ['Times New Roman', 0, 0, 'liberation2/LiberationSerif-Regular.ttf'],
  ['Times New Roman', 1, 0, 'liberation2/LiberationSerif-Bold.ttf'],
  ['Times New Roman', 0, 1, 'liberation2/LiberationSerif-Italic.ttf'],
  ['Times New Roman', 1, 1, 'liberation2/LiberationSerif-BoldItalic.ttf'],
  ['Arial', 0, 0, 'liberation2/LiberationSans-Regular.ttf'],
  ['Cambria', 0, 0, 'crosextra/Caladea-Regular.ttf'],
].map(([family, bold, italic, file]) => ({ family, bold, italic, path: `${dir}/${file}` }));

const EXPORTS = [
  'nr_math_begin', 'nr_math_end', 'nr_math_latex', 'nr_math_selected_latex', 'nr_math_render',
  'nr_math_char', 'nr_math_insert', 'nr_math_fenced', 'nr_math_matrix', 'nr_math_matrix_op',
  'nr_math_bigop', 'nr_math_accent', 'nr_math_func', 'nr_math_insert_latex', 'nr_math_backspace',
  'nr_math_delete', 'nr_math_delete_selection', 'nr_math_nav', 'nr_math_select',
  'nr_math_select_all', 'nr_math_vnav', 'nr_math_click', 'nr_math_extend',
  'nr_math_has_selection', 'nr_math_bold_selection', 'nr_math_italic_selection',
  'nr_math_font_selection', 'nr_math_undo', 'nr_math_redo', 'nr_set_formula_font',
  'nr_set_formula_size', 'nr_set_formula_italic', 'nr_set_formula_bold',
];

// An 8-bit RGB PNG without interlace, decoded with zlib and the five filters.
function decodePng(bytes) {
  const sig = [137, 80, 78, 71, 13, 10, 26, 10];
  assert.deepEqual([...bytes.subarray(0, 8)], sig, 'PNG signature');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8;
  let w = 0, h = 0;
  const idat = [];
  while (at + 8 <= bytes.length) {
    const len = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const data = bytes.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      w = view.getUint32(at + 8);
      h = view.getUint32(at + 12);
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[9], 2, 'RGB colour type');
      assert.equal(data[12], 0, 'no interlace');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * 3;
  assert.equal(raw.length, h * (stride + 1), 'decoded size');
  const px = new Uint8Array(h * stride);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 3 ? px[y * stride + x - 3] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? px[(y - 1) * stride + x - 3] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const e = a + b - c;
        const pa = Math.abs(e - a), pb = Math.abs(e - b), pc = Math.abs(e - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = (v + p) & 255;
    }
  }
  return { w, h, px };
}

const count = (img, lo, hi) => {
  let n = 0;
  for (let i = 0; i < img.px.length; i += 3) n += img.px[i] >= lo && img.px[i] <= hi;
  return n;
};

function view(e) {
  const text = e.takeText(e.ex.nr_math_render());
  const json = JSON.parse(text);
  return { text, json, img: decodePng(Buffer.from(json.png, 'base64')) };
}

const begin = (e, latex) => e.withArgs([latex], (p, n) => e.ex.nr_math_begin(p, n));
const latex = (e) => e.takeText(e.ex.nr_math_latex());

test('every formula export is there', () => {
  const names = WebAssembly.Module.exports(module).map((x) => x.name);
  for (const name of EXPORTS) assert.ok(names.includes(name), name);
});

test('nothing without an editor or without fonts', () => {
  const e = instantiate(module);
  const x = e.ex;
  assert.equal(x.nr_math_latex(), EMPTY);
  assert.equal(x.nr_math_selected_latex(), EMPTY);
  assert.equal(e.takeText(x.nr_math_render()), '{}');
  for (const name of ['nr_math_has_selection', 'nr_math_bold_selection', 'nr_math_italic_selection',
    'nr_math_undo', 'nr_math_redo']) assert.equal(x[name](), 0, name);
  assert.equal(x.nr_math_matrix_op(0), 0);
  assert.equal(x.nr_math_font_selection(1), 0);
  x.nr_math_char(120); x.nr_math_insert(0); x.nr_math_click(3, 3); x.nr_math_vnav(1);
  assert.equal(x.nr_math_latex(), EMPTY);
  // An editor without fonts edits, but has no view.
  begin(e, 'a');
  x.nr_math_char(98);
  assert.equal(latex(e), 'ab');
  assert.equal(e.takeText(x.nr_math_render()), '{}');
  x.nr_math_click(1, 1); x.nr_math_extend(90, 5); x.nr_math_vnav(-1);
  x.nr_math_end();
  assert.equal(x.nr_math_latex(), EMPTY);
  assert.deepEqual(e.logged, []);
});

test('the editor view parses and its PNG decodes', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  begin(e, '');
  const empty = view(e);
  assert.deepEqual(Object.keys(empty.json), ['png', 'w', 'h', 'caret', 'sel']);
  assert.equal(empty.img.w, empty.json.w);
  assert.equal(empty.img.h, empty.json.h);
  assert.ok(count(empty.img, 161, 161) > 10, 'dotted placeholder');
  assert.equal(empty.json.sel, null);
  assert.deepEqual(Object.keys(empty.json.caret), ['x', 'top', 'bot']);
  assert.match(empty.text, /"caret":\{"x":-?\d+\.\d,"top":-?\d+\.\d,"bot":-?\d+\.\d\}/);
  assert.ok(!empty.text.includes(' '));
  // With these faces (no math table) the empty formula's view has a known size,
  // caret and dotted box: columns 11 to 30, rows 8 to 43, every third pixel.
  assert.deepEqual([empty.json.w, empty.json.h], [42, 52]);
  assert.deepEqual(empty.json.caret, { x: 12.5, top: 7.7, bot: 44.2 });
  const at = (x, y) => empty.img.px[(y * empty.img.w + x) * 3];
  for (const [x, y] of [[11, 8], [14, 8], [29, 8], [11, 43], [30, 11], [30, 41]]) {
    assert.equal(at(x, y), 161, `dot at ${x},${y}`);
  }
  for (const [x, y] of [[12, 8], [10, 8], [31, 8], [11, 44], [20, 20]]) {
    assert.equal(at(x, y), 255, `white at ${x},${y}`);
  }

  begin(e, '\\frac{1}{x^{2}}+\\sqrt{y}');
  e.ex.nr_math_select_all();
  const full = view(e);
  assert.ok(count(full.img, 0, 100) > 20, 'ink');
  assert.deepEqual(Object.keys(full.json.sel), ['x0', 'x1', 'top', 'bot']);
  assert.match(full.text, /"sel":\{"x0":-?\d+\.\d,"x1":-?\d+\.\d,"top":-?\d+\.\d,"bot":-?\d+\.\d\}/);
  assert.ok(full.json.sel.x1 > full.json.sel.x0);
  assert.ok(full.json.w > empty.json.w);

  // Settings at their extremes leave the view at 48 pixels per em.
  e.ex.nr_set_formula_size(NaN); e.ex.nr_set_formula_size(1e9);
  e.ex.nr_set_formula_italic(-1); e.ex.nr_set_formula_bold(5);
  e.withArgs(['   '], (p, n) => e.ex.nr_set_formula_font(p, n));
  assert.equal(view(e).json.w, full.json.w);
  e.ex.nr_math_end();
  assert.equal(e.takeText(e.ex.nr_math_render()), '{}');
  assert.deepEqual(e.logged, []);
});

test('LaTeX stays as it is written, palette codes as the front end sends them', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  for (const source of ['x^{2}+y_{i}', '\\frac{a}{b}', '\\sqrt[3]{x}', '\\sum_{i=1}^{n}i',
    '\\left(a\\right]', '\\begin{bmatrix}1&2\\\\3&4\\end{bmatrix}', '\\vec{v}']) {
    begin(e, source);
    const once = latex(e);
    begin(e, once);
    assert.equal(latex(e), once, source);
  }
  const after = (fn) => { begin(e, ''); fn(e.ex); return latex(e); };
  assert.equal(after((x) => x.nr_math_matrix(0, 20, 9)), after((x) => x.nr_math_matrix(1, 8, 5)));
  assert.equal(after((x) => x.nr_math_fenced(40, 0xd800)), after((x) => x.nr_math_fenced(40, 46)));
  assert.equal(after((x) => x.nr_math_insert(7)), '');
  assert.equal(after((x) => x.nr_math_char(0xd800)), '');
  begin(e, '');
  assert.equal(e.ex.nr_math_matrix_op(5), 0);
  e.ex.nr_math_insert(0); e.ex.nr_math_char(97); e.ex.nr_math_vnav(1); e.ex.nr_math_char(98);
  assert.equal(latex(e), '\\frac{a}{b}');
  assert.deepEqual(e.logged, []);
});
