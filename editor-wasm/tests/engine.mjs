// Loads the engine module in Node with nothing but env.host_log as imports
// and wraps the memory conventions of its exports: arguments copied in with
// nr_alloc, packed 64-bit results split, copied out and freed.
import { readFile } from 'node:fs/promises';

export const EMPTY = 1n << 32n;

export async function compileEngine(wasmDir) {
  return WebAssembly.compile(await readFile(`${wasmDir}/bin/norvak-engine.wasm`));
}

// `onLog` (tests only) runs inside host_log after the text is recorded.
export function instantiate(module, { onLog } = {}) {
  const logged = [];
  let memory;
  let engine;
  const instance = new WebAssembly.Instance(module, {
    env: {
      host_log: (ptr, len) => {
        logged.push(new TextDecoder().decode(new Uint8Array(memory.buffer, ptr >>> 0, len >>> 0)));
        onLog?.(engine);
      },
    },
  });
  memory = instance.exports.memory;
  instance.exports._initialize?.();
  const ex = instance.exports;
  ex.nr_init();

  // Copies bytes into engine memory; returns [address, length].
  const put = (bytes) => {
    const p = ex.nr_alloc(bytes.length) >>> 0;
    new Uint8Array(memory.buffer, p, bytes.length).set(bytes);
    return [p, bytes.length];
  };
  const putText = (text) => put(new TextEncoder().encode(text));
  // Calls fn with the argument buffers in place, then frees them.
  const withArgs = (args, fn) => {
    const bufs = args.map((a) => (typeof a === 'string' ? putText(a) : put(a)));
    try {
      return fn(...bufs.flat());
    } finally {
      for (const [p, n] of bufs) ex.nr_free(p, n);
    }
  };
  const takeBytes = (packed) => {
    const addr = Number(packed >> 32n);
    const len = Number(packed & 0xffffffffn);
    const out = new Uint8Array(memory.buffer, addr, len).slice();
    ex.nr_free(addr, len);
    return out;
  };
  const takeText = (packed) => new TextDecoder().decode(takeBytes(packed));
  engine = { ex, logged, get memory() { return memory; }, put, putText, withArgs, takeBytes, takeText };
  return engine;
}

export async function loadFonts(engine, faces) {
  for (const f of faces) {
    const bytes = await readFile(f.path);
    engine.withArgs([f.family, bytes], (fp, fl, bp, bl) =>
      engine.ex.nr_add_font(fp, fl, f.bold, f.italic, bp, bl));
  }
  return engine.ex.nr_build_fonts();
}

// Strip indices of a dirty strip list result.
export function stripList(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  for (let i = 0; i < bytes.length; i += 4) out.push(view.getUint32(i, true));
  return out;
}

// Width, height and RGBA pixels of a strip image result.
export function stripImage(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { w: view.getUint32(0, true), h: view.getUint32(4, true), rgba: bytes.subarray(8) };
}
