// Packed engine results, strip lists and images, the raw IPC body and the
// module cache key.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyedPayload, stripImage, stripList, unpack, wasmCacheKey } from '../../src/core/bytes.js';

test('a packed 64-bit result splits into address and length', () => {
  assert.deepEqual(unpack((0x12345678n << 32n) | 0x9abcdef0n), [0x12345678, 0x9abcdef0]);
  assert.deepEqual(unpack(-1n), [0xffffffff, 0xffffffff]); // an i64 export gives signed values
  assert.deepEqual(unpack(1n << 32n), [1, 0]);
  assert.deepEqual(unpack(0n), [0, 0]);
});

test('strip lists and strip images, little-endian', () => {
  assert.deepEqual(stripList(new Uint8Array([1, 0, 0, 0, 0x10, 0x27, 0, 0])), [1, 10000]);
  assert.deepEqual(stripList(new Uint8Array([])), []);
  const img = new Uint8Array(8 + 2 * 3 * 4).fill(7);
  img.set([2, 0, 0, 0, 3, 0, 0, 0]);
  const s = stripImage(img);
  assert.equal(s.w, 2);
  assert.equal(s.h, 3);
  assert.equal(s.rgba.length, 24);
  assert.equal(s.rgba.buffer, img.buffer, 'the pixels are not copied again');
  assert.equal(stripImage(img.subarray(0, 20)), null);
  assert.equal(stripImage(new Uint8Array(0)), null);
});

test('the raw body of save and autosave', () => {
  const doc = new Uint8Array([0x50, 0x4b, 3]);
  assert.deepEqual([...keyedPayload('', doc)], [0, 0, 0, 0, 0x50, 0x4b, 3]);
  assert.deepEqual([...keyedPayload(null, doc)], [0, 0, 0, 0, 0x50, 0x4b, 3]);
  const key = '/ev/Şükrü/dilekçe.udf';
  const body = keyedPayload(key, doc);
  const k = new TextEncoder().encode(key);
  assert.equal(k.length, 25); // bytes, not characters (21)
  assert.equal(new DataView(body.buffer).getUint32(0, true), 25);
  assert.equal(new TextDecoder().decode(body.subarray(4, 29)), key);
  assert.deepEqual([...body.subarray(29)], [...doc]);
});

test('the module cache key is an https address with the stamp', () => {
  assert.equal(
    wasmCacheKey('http://127.0.0.1:4312', '0123456789abcdef-2823399'),
    'https://127.0.0.1:4312/wasm?v=0123456789abcdef-2823399',
  );
  assert.equal(wasmCacheKey('norvak://localhost', 'a-1'), 'https://localhost/wasm?v=a-1');
});
