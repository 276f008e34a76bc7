// Container kinds, the emoji filter, the open-failure texts and the small
// text helpers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { baseName, clip, escapeHtml, openFailureText, stripEmoji, udfKind } from '../../src/core/text.js';

const bytes = (s) => new TextEncoder().encode(s);

test('container kind by the first bytes', () => {
  const cases = [
    [new Uint8Array([]), 'other'],
    [new Uint8Array([0x50]), 'other'],
    [new Uint8Array([0x50, 0x4b, 3, 4]), 'zip'],
    [new Uint8Array([0xff, 0xfe, 0x3c, 0]), 'text'],
    [new Uint8Array([0xfe, 0xff, 0, 0x3c]), 'text'],
    [bytes('\uFEFF <?xml?>'), 'text'],
    [bytes(' \t\r\n<template>'), 'text'],
    [bytes('Merhaba'), 'other'],
    [new Uint8Array([...new Array(4097).fill(0x20), 0x3c]), 'other'],
    [new Uint8Array([...new Array(4096).fill(0x20), 0x3c]), 'text'],
    [new Uint8Array([0x20, 0x20]), 'other'],
  ];
  for (const [b, want] of cases) assert.equal(udfKind(b), want, JSON.stringify([...b.slice(0, 6)]));
});

test('emoji are removed, plain symbols stay', () => {
  const cases = [
    ['', '', 0],
    [null, '', 0],
    ['Dava 😀 açıldı', 'Dava  açıldı', 1],
    ['§ ⚖ ☎ ♥ © ™', '§ ⚖ ☎ ♥ © ™', 0],
    ['☎\uFE0E', '☎', 0],
    ['©\uFE0F', '©', 1],
    ['❤\uFE0F', '', 1],
    ['1\uFE0F\u20E3 #\u20E3', '1 #', 2],
    ['👍🏽', '', 1],
    ['👨‍👩‍👧', '', 1],
    ['🇹🇷', '', 1],
    ['🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}', '', 1],
    ['ğüşıöç ĞÜŞİÖÇ', 'ğüşıöç ĞÜŞİÖÇ', 0],
  ];
  for (const [input, text, n] of cases) assert.deepEqual(stripEmoji(input), { text, n }, String(input));
});

test('the open-failure texts by code and kind', () => {
  const p = '/ev/Belgeler/karar.udf';
  const cases = [
    [{ code: -3, kind: 'text' }, '"karar.udf" metin (XML) biçiminde bir UDF'],
    [{ code: -3, kind: 'zip' }, '"karar.udf" paketlenmiş (ZIP) bir UDF, ama içindeki belge metni (content.xml) bozuk.'],
    [{ code: -2, kind: 'zip' }, '"karar.udf" paketlenmiş (ZIP) bir UDF, ama paket bozuk ya da eksik'],
    [{ code: -2, kind: 'other' }, '"karar.udf" bir UDF belgesi değil:'],
    [{ code: -4, detail: '2.1' }, '"karar.udf" UDF biçim sürümü 2.1 ile kaydedilmiş; Norvak 1.4 – 1.9'],
    [{ code: -4, detail: 'format_id yok' }, '"karar.udf" biçim sürümü bilgisi taşımıyor;'],
    [{ code: -1 }, '"karar.udf" açılamadı: yazı tipleri yüklenemedi.'],
    [{ code: -9 }, '"karar.udf" bir UDF belgesi olarak okunamadı.'],
  ];
  for (const [rec, start] of cases) {
    const t = openFailureText({ path: p, detail: '', kind: 'other', ...rec });
    assert.ok(t.startsWith(start), t);
    assert.equal(t.split('\n\n').length, 2);
  }
  assert.ok(openFailureText({ code: -9, path: 'C:\\x\\' }).startsWith('"Dosya" '));
});

test('small text helpers', () => {
  assert.equal(escapeHtml('<a href="x">&</a>'), '&lt;a href="x"&gt;&amp;&lt;/a&gt;');
  assert.equal(clip('abcdef', 4), 'abc…');
  assert.equal(clip('abcd', 4), 'abcd');
  assert.equal(clip(undefined, 4), '');
  assert.equal(clip('😀😀😀', 2), '😀…');
  assert.equal(baseName('C:\\Belgeler\\dava.udf'), 'dava.udf');
  assert.equal(baseName('/ev/dava.udf'), 'dava.udf');
  assert.equal(baseName(''), '');
});
