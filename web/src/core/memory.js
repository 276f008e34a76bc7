// Moving bytes and text in and out of the engine's memory. The memory may
// grow during any export call and replace its buffer, so every copy takes a
// fresh view of it.
import { unpack } from './bytes.js';
import { trc } from './host.js';
import { hold } from './state.js';

export const enc = new TextEncoder();
export const dec = new TextDecoder();

const mem = () => hold.ex.memory.buffer;

// Copies bytes into a fresh engine buffer: [address, length]. The caller
// frees it with nr_free after the call.
export function push(bytes) {
  const ex = hold.ex;
  const p = ex.nr_alloc(bytes.length) >>> 0;
  new Uint8Array(mem(), p, bytes.length).set(bytes);
  return [p, bytes.length];
}

export const pushText = (text) => push(enc.encode(text));

// Copies out the buffer of a packed result and frees it; an empty result
// gives empty bytes and frees nothing.
export function readOut(result) {
  const [addr, len] = unpack(result);
  if (len === 0) return new Uint8Array(0);
  const copy = new Uint8Array(mem(), addr, len).slice();
  hold.ex.nr_free(addr, len);
  return copy;
}

export const readText = (result) => dec.decode(readOut(result));

// Hands the buffer of a packed result to `use` as a view of engine memory,
// without a copy, and frees it after; `use` must not call the engine (a
// grown memory would detach the view). An empty result gives empty bytes.
export function useOut(result, use) {
  const [addr, len] = unpack(result);
  if (len === 0) return use(new Uint8Array(0));
  try {
    return use(new Uint8Array(mem(), addr, len));
  } finally {
    hold.ex.nr_free(addr, len);
  }
}

export function readJson(result, fallback) {
  try {
    const t = readText(result);
    return t ? JSON.parse(t) : fallback;
  } catch {
    return fallback;
  }
}

// Gives the memory of bytes the engine has copied back now rather than at
// the next collection, which after a start may not come for a long while:
// the fonts alone are tens of megabytes held twice, in the page and in the
// engine. Where buffers cannot be detached they wait for the collector.
export function release(bytes) {
  const buffer = bytes?.buffer;
  if (!buffer || typeof buffer.transfer !== 'function' || buffer.detached) return;
  try {
    buffer.transfer(0);
  } catch {
    // a shared or fixed buffer stays until it is collected
  }
}

// Calls fn with the (address, length) pairs of the arguments in place
// (texts as UTF-8), then frees them whatever fn did.
export function withArgs(args, fn) {
  const bufs = [];
  try {
    for (const a of args) bufs.push(typeof a === 'string' ? pushText(a) : push(a));
    return fn(...bufs.flat());
  } finally {
    for (const [p, n] of bufs) hold.ex.nr_free(p, n);
  }
}

// The text of the engine's panic report, from its own memory.
export function hostLog(addr, len) {
  try {
    const text = dec.decode(new Uint8Array(mem(), addr >>> 0, len >>> 0));
    hold.panic = text;
    console.error('[WASM PANIC]', text);
    // Each report, as it comes: a trap caught by a background caller leaves
    // the next export to fail with no word of the first.
    trc(`motor durdu: ${text}`);
  } catch {
    // the report itself must not fail the trap that follows
  }
}
