// The signature interface's pure pieces: the Turkish signing time, the
// signer list and its rows, the card choice, and the frame image, which
// xmllint must accept as well-formed XML.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import {
  cardLabel,
  frameCss,
  frameKey,
  frameMinPt,
  preselectedCard,
  sigFrameSvg,
  signerHeading,
  signerList,
  signerRows,
  sigTime,
  slotOf,
} from '../../src/dialogs/sigrules.js';

test('signing times in local Turkish form; what is no date stays as it is', () => {
  process.env.TZ = 'Europe/Istanbul'; // UTC+3 all year
  const cases = [
    ['2025-12-08T07:05:00Z', '8 Aralık 2025 10:05'],
    ['2024-02-29T21:30:59Z', '1 Mart 2024 00:30'],
    ['2026-08-01T00:00:00Z', '1 Ağustos 2026 03:00'],
    ['dün öğleden sonra', 'dün öğleden sonra'],
    ['', ''],
    [null, ''],
  ];
  for (const [input, want] of cases) assert.equal(sigTime(input), want, String(input));
});

test('signers come from the list, else from the first signer fields', () => {
  const two = { signers: [{ name: 'A' }, { name: 'B' }], signer: 'A, B' };
  assert.deepEqual(signerList(two).map((s) => s.name), ['A', 'B']);
  assert.deepEqual(signerList({ signers: [], signer: 'Hakim', serial: '10:01', signed_at: 'x' }), [
    { name: 'Hakim', serial: '10:01', signed_at: 'x' },
  ]);
  assert.deepEqual(signerList({ signers: [], signer: '' }), []);
  assert.deepEqual(signerList(null), []);
  assert.equal(signerHeading(1), 'İmzalayan');
  assert.equal(signerHeading(2), 'İmzalayanlar (2)');
});

test('a signer block shows only the rows that have a value', () => {
  process.env.TZ = 'UTC';
  assert.deepEqual(
    signerRows({
      issuer: 'Norvak Test CA',
      serial: '10:01',
      signed_at: '2025-12-08T10:05:00Z',
      cert_not_before: '2025-01-01T00:00:00Z',
      cert_not_after: '2026-01-01T00:00:00Z',
    }),
    [
      ['Sertifika sağlayıcı', 'Norvak Test CA'],
      ['Seri no', '10:01'],
      ['İmza zamanı', '8 Aralık 2025 10:05'],
      ['Sertifika', '1 Ocak 2025 00:00 — 1 Ocak 2026 00:00'],
    ],
  );
  assert.deepEqual(signerRows({ name: 'x', serial: '', signed_at: 'bozuk' }), [['İmza zamanı', 'bozuk']]);
});

test('card choice: the first card that has not signed, labels and slots', () => {
  const cases = [
    [[{ already_signed: true }, { already_signed: false }], 1],
    [[{ already_signed: false }, { already_signed: false }], 0],
    [[{ already_signed: true }, { already_signed: true }], 0],
  ];
  for (const [cards, want] of cases) assert.equal(preselectedCard(cards), want);
  assert.equal(cardLabel({ subject: 'Ayşe', serial: '10:01', already_signed: false }), 'Ayşe — 10:01');
  assert.equal(cardLabel({ subject: 'Ayşe', serial: '10:01', already_signed: true }), 'Ayşe — 10:01  ✓ imzaladı');
  for (const [v, want] of [
    ['3', 3],
    ['0', 0],
    ['', 0],
    ['yok', 0],
    ['-2', 0],
  ]) {
    assert.equal(slotOf(v), want, v);
  }
});

test('the frame image: well-formed, one flower per 42 pt, thin lines kept visible', () => {
  const W = 595.28;
  const H = 841.89;
  const svg = sigFrameSvg(W, H, '#8e2d2a', 0.75);
  execFileSync('xmllint', ['--noout', '-'], { input: svg });
  const count = (re) => (svg.match(re) ?? []).length;
  // Top and bottom: 13 flowers (12 inner); left and right: 19 (18 inner).
  const inner = 2 * 12 + 2 * 18;
  assert.equal(count(/ r="5"/g), inner);
  assert.equal(count(/ r="7.5"/g), 4);
  assert.equal(count(/ r="1.6"/g), 4);
  assert.equal(count(/ r="0.8"/g), 2 * 13 + 2 * 19);
  assert.equal(count(/ r="0.9"/g), inner);
  assert.equal(count(/M/g), 4 * inner + 8 * 4);
  assert.match(svg, /viewBox="0 0 595.28 841.89" preserveAspectRatio="none"/);
  assert.match(svg, /<rect x="16.6" y="16.6" width="562.08" height="808.69"\/>/);
  assert.match(svg, /stroke-width="0.75"/);
  assert.match(sigFrameSvg(W, H, '#8e2d2a', 0.3), /stroke-width="0.55"/);
  // No coordinate carries more than two decimals.
  assert.equal(count(/\d\.\d{3}/g), 0);
  assert.ok(frameCss(svg).startsWith('url("data:image/svg+xml,%3Csvg'));
  assert.equal(frameMinPt(1.3333), 0.56);
  assert.equal(frameMinPt(0), 15);
  assert.equal(frameKey(595.28, 841.89, true, 0.56), '595.28x841.89|1|0.56');
});
