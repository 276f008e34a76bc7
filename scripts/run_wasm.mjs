// Runs a wasm32-wasi test program under Node's WASI and exits with its status.
// Usage: node run_wasm.mjs program.wasm [args...]
import { setFlagsFromString } from 'node:v8';
import { WASI } from 'node:wasi';
import { readFile } from 'node:fs/promises';
import { basename, dirname, resolve } from 'node:path';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// Node 20 calls WASI functions from wasm through V8's fast API path, which
// after a long run (RandomEdit's identity test, some 200 MB of memory) leaves
// the process to die with a segmentation fault once wasi.start has returned.
// Without fast API calls the same calls take the ordinary path.
setFlagsFromString('--no-turbo-fast-api-calls');

const [file, ...args] = process.argv.slice(2);
const wasi = new WASI({
  version: 'preview1',
  args: [basename(file), ...args],
  env: { GTEST_COLOR: 'no' },
  // Test programs may read the system fonts and the source tree (fixtures) at
  // the same paths as natively; library code itself never touches files.
  preopens: Object.fromEntries(
    ['/usr/share/fonts', resolve(dirname(fileURLToPath(import.meta.url)), '..')]
      .filter((d) => existsSync(d)).map((d) => [d, d])),
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(file));
const imports = wasi.getImportObject();
const instance = await WebAssembly.instantiate(module, imports);
process.exitCode = wasi.start(instance);
