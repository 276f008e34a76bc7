// The hostile-document suite on the engine module in Node: every shape that
// hostile_gen writes is opened (or refused) by a fresh instance of the real
// module within the bounds of hostile_docs.h, measured on its linear memory,
// and the module then answers a blank document and an edit normally. The
// figures are printed as a table for the record.
// Usage: node hostile_test.mjs WASM_BUILD_DIR [NATIVE_BIN_DIR]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, after } from 'node:test';
import { compileEngine, instantiate, loadFonts, stripList } from './engine.mjs';

// The bounds of hostile_docs.h.
const MAX_SECONDS = 5;
const MAX_MEMORY = 2 ** 30;
const STEP_MARKS = 1;
const STEP_WHOLE_PAGE = 2;
const STEP_ALL_PAGES = 4;

const wasmDir = process.argv[2];
const nativeBin = process.argv[3] ?? join(wasmDir, '..', 'bin');
const module = await compileEngine(wasmDir);
const work = mkdtempSync(join(tmpdir(), 'engine-hostile-'));
after(() => rmSync(work, { recursive: true, force: true }));
const gen = spawnSync(join(nativeBin, 'hostile_gen'), [work], { encoding: 'utf8' });
assert.equal(gen.status, 0, `hostile_gen: ${gen.stderr}`);
const shapes = JSON.parse(readFileSync(join(work, 'shapes.json'), 'utf8'));
const faces = JSON.parse(readFileSync(join(work, 'fonts.json'), 'utf8'));

function renders(e, page, strip) {
  return e.takeBytes(e.ex.nr_render_strip(page, strip)).length > 8;
}

// The calls of hostile_session.cpp, on the module.
function session(e, shape, bytes) {
  const x = e.ex;
  const out = { code: e.withArgs([bytes], (p, n) => x.nr_open(p, n)) };
  out.error = e.takeText(x.nr_open_error());
  if (out.code === 0) {
    out.pages = x.nr_n_pages();
    out.rendered = out.pages > 0 && renders(e, 0, 0);
    if (shape.steps & STEP_MARKS) {
      x.nr_toggle_marks();
      out.rendered &&= renders(e, 0, 0);
    }
    if (shape.steps & STEP_WHOLE_PAGE) {
      x.nr_set_scale(2);
      for (const s of stripList(e.takeBytes(x.nr_dirty_strips(0)))) out.rendered &&= renders(e, 0, s);
    }
    if (shape.steps & STEP_ALL_PAGES) {
      for (let p = 0; p < out.pages; ++p) {
        e.takeBytes(x.nr_dirty_strips(p));
        out.rendered &&= renders(e, p, 0);
      }
    }
  }
  // The next call answers normally.
  out.next = false;
  if (x.nr_new() === 0) {
    e.withArgs(['a'], (p, n) => x.nr_insert(p, n));
    out.next = x.nr_n_pages() === 1 && e.takeBytes(x.nr_save()).length > 0;
  }
  return out;
}

test('each hostile shape opens or is refused within bounds, and the module goes on', async () => {
  const rows = [];
  const failures = [];
  for (const shape of shapes) {
    // NR_HOSTILE_ONLY=name runs that shape alone (for a closer look).
    if (process.env.NR_HOSTILE_ONLY && process.env.NR_HOSTILE_ONLY !== shape.name) continue;
    const bytes = readFileSync(join(work, `${shape.name}.udf`));
    const e = instantiate(module);
    assert.equal(await loadFonts(e, faces), 1);
    // The bound is on processor time (the work a shape costs, which a busy
    // machine does not change as it does the wall clock); both are shown.
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    let out;
    try {
      out = session(e, shape, bytes);
    } catch (err) {
      out = { trap: String(err), logged: e.logged.join(' | ') };
    }
    const cpu = process.cpuUsage(cpuStart);
    const seconds = (cpu.user + cpu.system) / 1e6;
    const wall = (performance.now() - start) / 1000;
    const memory = e.memory.buffer.byteLength;
    const problems = [];
    if (out.trap !== undefined) problems.push(`trapped: ${out.trap} ${out.logged}`);
    else {
      if (e.logged.length) problems.push(`logged: ${e.logged.join(' | ')}`);
      if (shape.open && out.code !== 0) problems.push(`not opened: ${out.error}`);
      if (shape.open && out.code === 0 && !out.rendered) problems.push('a strip did not render');
      if (!shape.open && out.code >= 0) problems.push('opened, but should have been refused');
      if (!shape.open && out.code < 0 && !out.error.includes(shape.message)) {
        problems.push(`refused with: ${out.error}`);
      }
      if (!out.next) problems.push('the next call did not answer normally');
    }
    if (seconds > MAX_SECONDS || memory > MAX_MEMORY) {
      problems.push(`beyond the bounds: ${seconds} s, ${memory} bytes`);
    }
    rows.push({ shape: shape.name, 'cpu s': seconds.toFixed(3), 'wall s': wall.toFixed(3),
                'memory MiB': (memory / 2 ** 20).toFixed(0), pages: out.pages ?? '',
                outcome: problems.join('; ') || (out.code === 0 ? 'opened' : out.error) });
    failures.push(...problems.map((p) => `${shape.name}: ${p}`));
  }
  console.table(rows);
  assert.deepEqual(failures, []);
});
