// A whole editing session through the engine module as the front end drives
// it: the module's export list, then typing, formatting, a merged table,
// lists, a style, pictures, page numbers, search and replace, undo and redo
// and saving. The saved file must pass unzip, open again and equal, byte for
// byte, what the same session gives on the editor directly
// (engine_session_native); the QR preview must decode with zbarimg.
// Usage: node session_test.mjs WASM_BUILD_DIR [NATIVE_BIN_DIR]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test, after } from 'node:test';
import { EMPTY, compileEngine, instantiate, loadFonts } from './engine.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const wasmDir = process.argv[2];
const nativeBin = process.argv[3] ?? join(wasmDir, '..', 'bin');
const module = await compileEngine(wasmDir);

const work = mkdtempSync(join(tmpdir(), 'engine-session-'));
after(() => rmSync(work, { recursive: true, force: true }));
const native = spawnSync(join(nativeBin, 'engine_session_native'), [work], { encoding: 'utf8' });
assert.equal(native.status, 0, `engine_session_native: ${native.stderr}`);
const faces = JSON.parse(readFileSync(join(work, 'fonts.json'), 'utf8'));
const inputs = JSON.parse(readFileSync(join(work, 'inputs.json'), 'utf8'));
const nativeResults = JSON.parse(readFileSync(join(work, 'results.json'), 'utf8'));
const nativeUdf = readFileSync(join(work, 'session.udf'));

// Runs a command; its status and output.
const run = (cmd, args) => spawnSync(cmd, args, { encoding: 'utf8' });

test('the module exports exactly the listed functions', () => {
  const listed = readFileSync(join(here, 'export_names.txt'), 'utf8')
    .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  assert.equal(new Set(listed).size, listed.length, 'no name listed twice');
  const exported = WebAssembly.Module.exports(module)
    .filter((e) => e.name !== 'memory' && e.name !== '_initialize');
  for (const e of exported) assert.equal(e.kind, 'function', e.name);
  const have = new Set(exported.map((e) => e.name));
  const want = new Set(listed);
  const missing = listed.filter((n) => !have.has(n));
  const extra = [...have].filter((n) => !want.has(n));
  assert.deepEqual({ missing, extra }, { missing: [], extra: [] },
                   `${listed.length} listed, ${have.size} exported`);
});

// The session, step for step as engine_session_native runs it on the editor.
function runSession(e) {
  const x = e.ex;
  const text = (fn, ...rest) => (s) => e.withArgs([s], (p, n) => fn(p, n, ...rest));
  const insert = text(x.nr_insert);
  const results = [];
  const add = (name, value) => results.push([name, value]);

  assert.equal(x.nr_new(), 0);
  insert('Dava dilekçesi üzerine yapılan incelemede deneme yazısı bulundu.XY');
  x.nr_backspace();
  x.nr_backspace();
  x.nr_set_caret(0);
  x.nr_delete();
  insert('D');

  x.nr_set_selection(0, 4);
  x.nr_format(0);
  x.nr_char_color(0xc00000, -1);
  x.nr_format(11);
  add('bold', x.nr_state_bold());
  add('align', x.nr_state_alignment());

  x.nr_move(7, 0);
  x.nr_enter();
  x.nr_insert_table(3, 3);
  add('select_row', x.nr_select_table_part(1));
  add('merge', x.nr_merge_cells());
  add('cell_tab', x.nr_cell_tab(1));
  insert('Hücre metni deneme');

  x.nr_move(7, 0);
  x.nr_enter();
  insert('Madde işaretli satır');
  x.nr_toggle_bullet();
  add('bulleted', JSON.parse(e.takeText(x.nr_para_state())).bulleted ? 1 : 0);
  x.nr_enter();
  x.nr_toggle_bullet();
  add('text_list', x.nr_text_list(1));
  add('text_list_kind', x.nr_text_list_kind());
  assert.equal(e.takeText(x.nr_text_list_code()).length > 0, true, 'a typed list format');
  insert('Birinci madde');
  x.nr_enter();
  insert('İkinci madde');
  x.nr_enter();
  add('text_list_clear', x.nr_text_list_clear());

  insert('Gerekçe');
  const before = JSON.parse(e.takeText(x.nr_style_names())).length;
  text(x.nr_add_style)(`${inputs.style}\nBaşlık\nfamily=Arial\nsize=16\nbold=true`);
  add('add_style', JSON.parse(e.takeText(x.nr_style_names())).length === before + 1 ? 1 : 0);
  text(x.nr_apply_style)(inputs.style);
  assert.equal(e.takeText(x.nr_current_style()), inputs.style);
  assert.deepEqual(JSON.parse(e.withArgs([inputs.style], (p, n) => e.takeText(x.nr_style_attrs(p, n)))),
                   { bold: 'true', description: 'Başlık', family: 'Arial', size: '16' });

  x.nr_enter();
  e.withArgs([inputs.picture], (p, n) => x.nr_insert_image(p, n, 40, 30));
  assert.equal(e.withArgs([inputs.barcode], (p, n) => x.nr_barcode_ok(p, n)), 1);
  text(x.nr_insert_barcode)(inputs.barcode);
  assert.equal(e.withArgs([inputs.qr], (p, n) => x.nr_qr_ok(p, n)), 1);
  e.withArgs([inputs.qr], (p, n) => x.nr_insert_qr(p, n, inputs.qrSide));
  const formulaAt = x.nr_caret_off();
  text(x.nr_insert_formula)(inputs.formula);
  add('formula_rendered', x.nr_caret_off() === formulaAt + 1 ? 1 : 0);
  add('formula_at', formulaAt);
  assert.equal(e.takeText(x.nr_formula_latex(formulaAt)), inputs.formula);
  assert.equal(x.nr_formula_size(formulaAt), 12);

  const spec = ['2', '1', ' / ', 'Sayfa ', '', '1', '0', '0', '10', '1', '0'].join('\u001f');
  text(x.nr_set_page_number)(spec);
  assert.equal(e.takeText(x.nr_page_number_state()), spec);

  add('search', e.withArgs(['deneme'], (p, n) => x.nr_search_set(p, n, 0)));
  add('current', x.nr_search_next());
  add('replace_current', e.withArgs(['sınama'], (p, n) => x.nr_replace_current(p, n)));
  add('search2', e.withArgs(['madde'], (p, n) => x.nr_search_set(p, n, 0)));
  add('replace_all', e.withArgs(['bent'], (p, n) => x.nr_replace_all(p, n)));
  x.nr_undo();
  add('can_redo', x.nr_can_redo());
  assert.equal(e.withArgs(['bent'], (p, n) => x.nr_search_set(p, n, 0)), 0, 'undone');
  x.nr_redo();
  assert.equal(e.withArgs(['bent'], (p, n) => x.nr_search_set(p, n, 0)), 3, 'done again');
  x.nr_search_clear();
  add('can_undo', x.nr_can_undo());
  return results;
}

// Reads the saved file with Python's zipfile and ElementTree, independently
// of our reader: every step of the session left its mark, and the inserted
// QR Code picture decodes with zbarimg.
function checkSavedContent(file) {
  const script = `
import json, sys, zipfile, xml.etree.ElementTree as ET
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))
text = root.find('content').text
def attrs(tag): return [dict(el.attrib) for el in root.find('elements').iter(tag)]
styles = [dict(el.attrib) for el in root.iter('style')]
json.dump({'text': text, 'paragraph': attrs('paragraph'), 'content': attrs('content'),
           'cell': attrs('cell'), 'image': attrs('image'), 'barcode': attrs('barcode'),
           'footer': attrs('footer'), 'style': styles}, sys.stdout)`;
  const py = run('/usr/bin/python3', ['-c', script, file]);
  assert.equal(py.status, 0, py.stderr);
  const doc = JSON.parse(py.stdout);
  assert.ok(doc.text.startsWith('Dava dilekçesi üzerine yapılan incelemede sınama yazısı bulundu.\n'));
  assert.ok(!doc.text.includes('XY') && !doc.text.includes('madde'));
  assert.ok(doc.text.includes('Hücre metni deneme'), 'the match in the cell was not replaced once');
  assert.ok(doc.text.includes('1.\tBirinci bent\n2.\tİkinci bent\n'), 'typed list');
  assert.deepEqual(doc.content[0], { startOffset: '0', length: '4', bold: 'true',
                                     foreground: String(0xc00000 - 0x1000000) });
  assert.equal(doc.paragraph[0].Alignment, '1');
  // The selected first row of three empty cells merged into one.
  assert.equal(doc.cell.filter((c) => c.cellSpan === '3').length, 1, 'merged cell');
  assert.equal(doc.paragraph.filter((p) => p.Bulleted === 'true').length, 1, 'attribute list');
  assert.equal(doc.paragraph.filter((p) => p.resolver === inputs.style).length, 2);
  assert.ok(doc.style.some((st) => st.name === inputs.style && st.family === 'Arial'));
  assert.equal(doc.barcode.length, 1);
  assert.equal(doc.barcode[0].barcodeData, inputs.barcode);
  const [picture, qr, formula] = doc.image;
  assert.equal(doc.image.length, 3);
  assert.equal(picture.imageData, inputs.picture);
  assert.deepEqual([qr.width, qr.height], [inputs.qrSide.toFixed(1), inputs.qrSide.toFixed(1)]);
  assert.equal(formula.latexSource, inputs.formula);
  assert.equal(doc.footer.length, 1);
  assert.equal(doc.footer[0]['pageNumber-foreStr'], 'Sayfa ');
  assert.equal(doc.footer[0]['pageNumber-seperator'], ' / ');
  const png = join(work, 'inserted-qr.png');
  writeFileSync(png, Buffer.from(qr.imageData, 'base64'));
  const zbar = run('zbarimg', ['--raw', '-q', png]);
  assert.equal(zbar.status, 0, zbar.stderr);
  assert.equal(zbar.stdout.replace(/\n$/, ''), inputs.qr);
}

test('a scripted session saves what the editor gives directly', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  const results = runSession(e);
  const x = e.ex;
  // The native side also reports the text length, which no export gives.
  assert.deepEqual(results, nativeResults.filter(([n]) => n !== 'text_len'));
  assert.equal(x.nr_is_dirty(), 1);

  const packed = x.nr_save();
  assert.notEqual(packed, EMPTY, 'the save gave bytes');
  const saved = e.takeBytes(packed);
  const file = join(work, 'wasm.udf');
  writeFileSync(file, saved);
  const unzip = run('unzip', ['-t', file]);
  assert.equal(unzip.status, 0, unzip.stdout + unzip.stderr);
  assert.match(unzip.stdout, /content\.xml +OK/);
  assert.ok(Buffer.from(saved).equals(nativeUdf), 'the module and the editor saved the same bytes');
  checkSavedContent(file);

  // The saved file opens again, with its pictures and page numbers.
  x.nr_mark_saved();
  assert.equal(x.nr_is_dirty(), 0);
  assert.equal(e.withArgs([saved], (p, n) => x.nr_open(p, n)), 0);
  assert.equal(e.takeBytes(x.nr_open_error()).length, 0);
  assert.ok(x.nr_n_pages() >= 1);
  const formulaAt = nativeResults.find(([n]) => n === 'formula_at')[1];
  const shift = 'madde'.length - 'bent'.length; // three replacements before the formula
  assert.equal(e.takeText(x.nr_formula_latex(formulaAt - 3 * shift)), inputs.formula);
  assert.match(e.takeText(x.nr_page_number_state()), /^2\u001f1\u001f \/ \u001fSayfa /);
  assert.ok(Buffer.from(e.takeBytes(x.nr_save())).equals(nativeUdf), 'saved again unchanged');
});

test('the QR preview decodes to its text', () => {
  const e = instantiate(module);
  const b64 = e.withArgs([inputs.qr], (p, n) => e.takeText(e.ex.nr_qr_preview(p, n)));
  assert.ok(b64.length > 0);
  const png = join(work, 'qr.png');
  writeFileSync(png, Buffer.from(b64, 'base64'));
  const zbar = run('zbarimg', ['--raw', '-q', png]);
  assert.equal(zbar.status, 0, zbar.stderr);
  assert.equal(zbar.stdout.replace(/\n$/, ''), inputs.qr);
  assert.equal(e.withArgs([''], (p, n) => e.ex.nr_qr_ok(p, n)), 0);
});

// Calls that would end the session rather than edit it (a new document, a
// font set rebuilt from garbage) and the slow strip render are left out.
const kNotRandom = new Set(['nr_init', 'nr_alloc', 'nr_free', 'nr_new', 'nr_open', 'nr_add_font',
                            'nr_build_fonts', 'nr_load_more_fonts', 'nr_render_strip']);

test('random export calls on the session document never trap and keep it saveable', async () => {
  const names = WebAssembly.Module.exports(module)
    .filter((ex) => ex.kind === 'function' && ex.name.startsWith('nr_') && !kNotRandom.has(ex.name))
    .map((ex) => ex.name).sort();
  // Small positive values only: as a text argument (address, length) they
  // stay inside the memory; address 0 and negative lengths trap by design.
  const pool = [1, 2, 3, 5, 7, 12, 40, 100, 150];
  let seed = 20261221;
  const rnd = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor((seed / 2147483648) * n);
  };
  for (let round = 0; round < 12; ++round) {
    const e = instantiate(module);
    assert.equal(await loadFonts(e, faces), 1);
    assert.equal(e.withArgs([nativeUdf], (p, n) => e.ex.nr_open(p, n)), 0);
    const trail = [];
    for (let k = 0; k < 300; ++k) {
      const name = names[rnd(names.length)];
      const fn = e.ex[name];
      const args = Array.from({ length: fn.length }, () => pool[rnd(pool.length)]);
      trail.push(`${name}(${args})`);
      try {
        fn(...args);
      } catch (err) {
        assert.fail(`${err.message}: ${e.logged.at(-1)} after ${trail.slice(-6)}`);
      }
    }
    assert.deepEqual(e.logged, []);
    const saved = e.takeBytes(e.ex.nr_save());
    const file = join(work, `random-${round}.udf`);
    writeFileSync(file, saved);
    const unzip = run('unzip', ['-tq', file]);
    assert.equal(unzip.status, 0, `${unzip.stdout} after ${trail}`);
    assert.equal(e.withArgs([saved], (p, n) => e.ex.nr_open(p, n)), 0,
                 `${e.takeText(e.ex.nr_open_error())} after ${trail}`);
  }
});
