// Byte-level conventions between the page, the engine and the host: packed
// 64-bit engine results, little-endian strip lists and images, the raw IPC
// body of saving and autosave, and the cache key of the engine module.

// (address, length) of a packed result: address in the high 32 bits.
export function unpack(result) {
  const v = BigInt.asUintN(64, BigInt(result));
  return [Number(v >> 32n), Number(v & 0xffffffffn)];
}

// Strip indexes of a dirty list (u32 little-endian each).
export function stripList(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  for (let i = 0; i + 4 <= bytes.length; i += 4) out.push(view.getUint32(i, true));
  return out;
}

// Width, height and the RGBA bytes (a view, not a copy) of a strip image.
export function stripImage(bytes) {
  if (bytes.length < 8) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const w = view.getUint32(0, true);
  const h = view.getUint32(4, true);
  if (w === 0 || h === 0 || bytes.length - 8 !== w * h * 4) return null;
  return { w, h, rgba: new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 8, w * h * 4) };
}

const utf8 = new TextEncoder();

// The raw body of save_udf_bytes and autosave: u32 LE key length in bytes,
// the key in UTF-8 (empty when absent), then the document bytes.
export function keyedPayload(key, bytes) {
  const k = utf8.encode(key ?? '');
  const out = new Uint8Array(4 + k.length + bytes.length);
  new DataView(out.buffer).setUint32(0, k.length, true);
  out.set(k, 4);
  out.set(bytes, 4 + k.length);
  return out;
}

// Cache Storage takes only http(s) keys, and the window's scheme is neither:
// the key is the scheme's /wasm address with its scheme made https, plus the
// module stamp.
export function wasmCacheKey(schemeBase, stamp) {
  const base = String(schemeBase).replace(/^[a-z][a-z0-9+.-]*:/i, 'https:');
  return new URL(`/wasm?v=${encodeURIComponent(stamp)}`, base).href;
}
