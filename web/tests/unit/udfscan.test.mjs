// The families a UDF file names, read by the page before the engine opens
// it: the same list as the engine's for documents of the project's writer,
// zip entries read by `unzip`'s rules (stored or deflated), a bare XML file,
// and nothing (never a failure) from a broken file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { compileEngine, instantiate, loadFonts } from '../../../editor-wasm/tests/engine.mjs';
import { familiesIn, namedFamilies, zipEntry } from '../../src/core/udfscan.js';

const bin = process.env.NR_BIN ?? join(import.meta.dirname, '../../../build/bin');
const wasmDir = process.env.NR_WASM_DIR ?? join(import.meta.dirname, '../../../build/wasm');
const have = existsSync(join(bin, 'engine_page_dump')) && existsSync(join(wasmDir, 'bin', 'norvak-engine.wasm'));

test('the families read from the file are the engine’s for the same file', { skip: !have && 'no build' }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'nr-udfscan-'));
  try {
    execFileSync(join(bin, 'engine_page_dump'), [dir, '3']);
    const e = instantiate(await compileEngine(wasmDir));
    await loadFonts(e, [
      { family: 'Times New Roman', bold: 0, italic: 0, path: '/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf' },
    ]);
    for (const name of ['sample.udf', 'sample_3.udf']) {
      const bytes = new Uint8Array(readFileSync(join(dir, name)));
      assert.equal(e.withArgs([bytes], (p, n) => e.ex.nr_open(p, n)), 0);
      const engine = JSON.parse(e.takeText(e.ex.nr_document_families()));
      const page = await namedFamilies(bytes);
      assert.deepEqual([...page].sort(), [...engine].sort(), name);
      assert.ok(page.length >= 1);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('stored and deflated entries, the bare XML, and broken files', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'nr-udfscan-'));
  try {
    const xml =
      '<?xml version="1.0" encoding="UTF-8"?><template><content><![CDATA[x]]></content>' +
      '<styles><style name="a" family="Calibri" size="11"/><style name="b" family=\'Arial\'/></styles>' +
      '<elements><paragraph><content family="A &amp; B" startOffset="0" length="1"/>' +
      '<content family="calibri"/><content family="Courier&#x20;New"/></paragraph></elements></template>';
    const want = ['Calibri', 'Arial', 'A & B', 'Courier New'];
    writeFileSync(join(dir, 'content.xml'), xml);
    writeFileSync(join(dir, 'other.txt'), 'family="Nope"');
    for (const [flag, name] of [['-0', 'stored.udf'], ['-9', 'deflated.udf']]) {
      execFileSync('zip', ['-q', '-X', flag, name, 'other.txt', 'content.xml'], { cwd: dir });
      const bytes = new Uint8Array(readFileSync(join(dir, name)));
      assert.equal(zipEntry(bytes, 'content.xml').method, flag === '-0' ? 0 : 8);
      assert.deepEqual(await namedFamilies(bytes), want, name);
      // A content.xml longer than the limit is not read.
      assert.equal(zipEntry(bytes, 'content.xml').length, Buffer.byteLength(xml));
      assert.deepEqual(await namedFamilies(bytes, Buffer.byteLength(xml)), want, `${name} at the limit`);
      assert.deepEqual(await namedFamilies(bytes, Buffer.byteLength(xml) - 1), [], `${name} past it`);
      // Cut short: the end record is gone, nothing is read.
      assert.deepEqual(await namedFamilies(bytes.subarray(0, bytes.length - 30)), [], `${name} cut`);
    }
    execFileSync('zip', ['-q', '-X', 'none.udf', 'other.txt'], { cwd: dir });
    assert.deepEqual(await namedFamilies(new Uint8Array(readFileSync(join(dir, 'none.udf')))), []);
    assert.deepEqual(await namedFamilies(new TextEncoder().encode(xml)), want);
    assert.deepEqual(await namedFamilies(new TextEncoder().encode(xml), 100), []);
    assert.deepEqual(await namedFamilies(new Uint8Array([0x50, 0x4b, 3, 4, 0, 0])), []);
    assert.deepEqual(await namedFamilies(null), []);
    assert.deepEqual(familiesIn('<a family=""/><b family="  "/>'), []);
    // The document's text is no markup, whatever it says.
    assert.deepEqual(
      familiesIn('<c><![CDATA[ family="Metin" ]]></c><d family="Arial"/><![CDATA[ family="Yok"'),
      ['Arial'],
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
