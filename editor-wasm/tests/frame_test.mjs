// The engine module after a trap: the export that trapped never released
// its cells, yet the next call answers normally (a cell left taken is taken
// over; a call from inside host_log is still re-entry, see harness_test), and
// every fatal error reaches host_log, not only the first. This is what lets
// the page save the document from the instance that trapped before it starts
// a new one.
// Usage: node frame_test.mjs WASM_BUILD_DIR
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { compileEngine, instantiate, loadFonts } from './engine.mjs';

const wasmDir = process.argv[2];
const module = await compileEngine(wasmDir);
const faces = [
  { family: 'Times New Roman', bold: 0, italic: 0,
    path: '/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf' },
];

// A fatal error inside an export that holds a cell: nr_open takes the cell
// of the last open error, then finds its bytes beyond the memory.
function trapHoldingACell(e) {
  const beyond = e.memory.buffer.byteLength - 2;
  assert.throws(() => e.ex.nr_open(beyond, 64), WebAssembly.RuntimeError);
}

test('after a trap the next calls answer normally and the document can be saved', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  assert.equal(e.ex.nr_new(), 0);
  e.withArgs(['Davacı'], (p, n) => e.ex.nr_insert(p, n));
  trapHoldingACell(e);
  // The cell the trapped export held is taken over by the next calls.
  assert.equal(e.takeText(e.ex.nr_open_error()), '');
  assert.equal(e.ex.nr_n_pages(), 1);
  e.withArgs([' vekili'], (p, n) => e.ex.nr_insert(p, n));
  const saved = e.takeBytes(e.ex.nr_save());
  assert.ok(saved.length > 100);
  // The saved bytes open in a new instance, as the page would go on.
  const fresh = instantiate(module);
  assert.equal(await loadFonts(fresh, faces), 1);
  assert.equal(fresh.withArgs([saved], (p, n) => fresh.ex.nr_open(p, n)), 0);
  assert.equal(fresh.ex.nr_is_dirty(), 0);
});

test('every fatal error reaches host_log', async () => {
  const e = instantiate(module);
  assert.equal(await loadFonts(e, faces), 1);
  assert.equal(e.ex.nr_new(), 0);
  for (let i = 0; i < 3; ++i) trapHoldingACell(e);
  assert.equal(e.logged.length, 3);
  for (const text of e.logged) assert.match(text, /bellek dışı argüman/);
  assert.equal(e.ex.nr_new(), 0);
});
