// Checks the engine module's boundary: it imports env.host_log and nothing
// else, exports its memory and the allocation pair, and the pair behaves.
import { readFile } from 'node:fs/promises';
import assert from 'node:assert/strict';
import { test } from 'node:test';

const wasmDir = process.argv[2];
const bytes = await readFile(`${wasmDir}/bin/norvak-engine.wasm`);
const module = await WebAssembly.compile(bytes);

test('imports only env.host_log', () => {
  assert.deepEqual(WebAssembly.Module.imports(module),
                   [{ module: 'env', name: 'host_log', kind: 'function' }]);
});

test('exports memory and the frame functions', () => {
  const names = new Map(WebAssembly.Module.exports(module).map((e) => [e.name, e.kind]));
  assert.equal(names.get('memory'), 'memory');
  for (const f of ['nr_alloc', 'nr_free', 'nr_init']) assert.equal(names.get(f), 'function', f);
});

test('allocation pair', () => {
  const logged = [];
  let memory;
  const instance = new WebAssembly.Instance(module, {
    env: {
      host_log: (ptr, len) => logged.push(new TextDecoder().decode(new Uint8Array(memory.buffer, ptr, len))),
    },
  });
  memory = instance.exports.memory;
  instance.exports._initialize?.();
  const { nr_alloc, nr_free, nr_init } = instance.exports;
  nr_init();
  assert.equal(nr_alloc(0), 1);
  nr_free(1, 0);
  nr_free(0, 10);
  const p = nr_alloc(4096) >>> 0;
  assert.ok(p > 1);
  assert.ok(new Uint8Array(memory.buffer, p, 4096).every((b) => b === 0));
  new Uint8Array(memory.buffer, p, 4096).fill(0xab);
  nr_free(p, 4096);
  // A freed zero-filled allocation of the same size comes back zeroed again.
  const q = nr_alloc(4096) >>> 0;
  assert.ok(new Uint8Array(memory.buffer, q, 4096).every((b) => b === 0));
  nr_free(q, 4096);
  // Large buffers grow the memory instead of failing.
  const big = nr_alloc(64 << 20) >>> 0;
  assert.ok(big > 1);
  nr_free(big, 64 << 20);
  assert.deepEqual(logged, []);
  // A negative length is fatal: reported, then the trap.
  assert.throws(() => nr_alloc(-1), WebAssembly.RuntimeError);
  assert.equal(logged.length, 1);
  assert.match(logged[0], /geçersiz arabellek uzunluğu/);
});
