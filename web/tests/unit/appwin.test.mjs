// The size labels of recent cards and recovery copies, and the texts of the
// application windows that come from host answers: the about rows and their
// copy, the default-program hint, an update check's trace line and boxes,
// and the update notice's clipping.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { copyKb, fmtSize } from '../../src/core/text.js';
import {
  aboutCopyText,
  aboutRows,
  handlerHint,
  noticeTexts,
  settingRows,
  updateOutcome,
  updateReport,
  updateTraceLine,
} from '../../src/ribbon/apprules.js';

test('size labels: whole kilobytes, at least one, megabytes with one decimal', () => {
  const cases = [
    [0, '0 KB'],
    [undefined, '0 KB'],
    [300, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [1572864, '1.5 MB'],
    [12582912, '12.0 MB'],
  ];
  for (const [bytes, want] of cases) assert.equal(fmtSize(bytes), want, String(bytes));
});

test('a recovery copy of a few hundred bytes is 1 KB, not an empty 0 KB', () => {
  const cases = [
    [447, 1],
    [1, 1],
    [1535, 1],
    [1536, 2],
    [0, 0],
    [undefined, 0],
  ];
  for (const [bytes, want] of cases) assert.equal(copyKb(bytes), want, String(bytes));
});

test('about rows: empty values dropped, the engine version or "okunamadı", the handler named', () => {
  const full = {
    version: '1.0.0-rc.36',
    build: 'x86_64 · release',
    webview2: '2.50.6',
    exe_dir: '/opt/norvak',
    data_dir: '/home/k/.local/share/com.norvak.editor',
    udf_handler: 'no',
  };
  assert.deepEqual(aboutRows(full), [
    ['Sürüm', '1.0.0-rc.36'],
    ['Derleme', 'x86_64 · release'],
    ['WebKitGTK', '2.50.6'],
    ['Kurulum yeri', '/opt/norvak'],
    ['Veri klasörü', '/home/k/.local/share/com.norvak.editor'],
    ['.udf varsayılanı', 'başka bir uygulama'],
  ]);
  // A failed app_info: "?" and the error as the build.
  assert.deepEqual(aboutRows({ version: '?', build: 'bağlantı yok' }), [
    ['Sürüm', '?'],
    ['Derleme', 'bağlantı yok'],
    ['WebKitGTK', 'okunamadı'],
    ['.udf varsayılanı', 'belirlenemedi'],
  ]);
  for (const [answer, name] of [
    ['yes', 'Norvak Duruva'],
    ['none', 'seçilmemiş'],
    ['YES', 'belirlenemedi'],
  ]) {
    assert.equal(aboutRows({ udf_handler: answer }).at(-1)[1], name, answer);
  }
  assert.equal(
    aboutCopyText([
      ['Sürüm', '1'],
      ['Derleme', 'x'],
    ]),
    'Norvak Duruva\nSürüm: 1\nDerleme: x',
  );
});

test('default-program hint per answer of udf_default_handler', () => {
  const cases = [
    ['yes', 'Norvak Duruva varsayılan.'],
    ['no', 'Şu anda başka bir uygulama açıyor.'],
    ['none', 'Henüz bir varsayılan seçilmemiş.'],
    ['', 'Durum okunamadı.'],
    [undefined, 'Durum okunamadı.'],
  ];
  for (const [answer, want] of cases) assert.equal(handlerHint(answer), want, String(answer));
});

test('the halo row only in development builds', () => {
  const labels = (debug) => settingRows(debug).map((r) => r.label);
  assert.ok(labels(true).includes('E-imza halesi (geliştirme)'));
  assert.ok(!labels(false).includes('E-imza halesi (geliştirme)'));
  assert.equal(labels(true).length, labels(false).length + 1);
});

test('a check by hand: trace line and boxes for each outcome', () => {
  const cases = [
    [
      updateOutcome({ status: 'current', installed: '1.0.0-rc.36' }),
      'güncelleme denetimi (elle): current · kurulu 1.0.0-rc.36',
      '✓ Norvak Duruva güncel (1.0.0-rc.36).',
      'Kullandığınız sürüm (1.0.0-rc.36) en günceli.',
    ],
    [
      updateOutcome({ status: 'error', installed: '1.0.0-rc.36', error: 'sunucuya ulaşılamadı: x' }),
      'güncelleme denetimi (elle): error · kurulu 1.0.0-rc.36 · sunucuya ulaşılamadı: x',
      'Güncelleme denetlenemedi.',
      'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip yeniden deneyin.\n\n' +
        'Ayrıntı: sunucuya ulaşılamadı: x',
    ],
    [
      updateOutcome(null, new Error('IPC kapalı')),
      'güncelleme denetimi (elle): error · kurulu ? · IPC kapalı',
      'Güncelleme denetlenemedi.',
      'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip yeniden deneyin.\n\nAyrıntı: IPC kapalı',
    ],
    // "new" without a record is no answer to act on.
    [
      updateOutcome({ status: 'new', installed: '1' }),
      'güncelleme denetimi (elle): new · kurulu 1',
      'Güncelleme denetlenemedi.',
      'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip yeniden deneyin.\n\nAyrıntı: bilinmiyor',
    ],
  ];
  for (const [o, trace, status, message] of cases) {
    assert.equal(updateTraceLine(o), trace);
    const r = updateReport(o);
    assert.equal(r.status, status, trace);
    assert.equal(r.message, message, trace);
  }
  const found = updateOutcome({ status: 'new', installed: '1', info: { version: '2.0', url: 'https://x' } });
  assert.equal(updateTraceLine(found), 'güncelleme denetimi (elle): new · kurulu 1 · yeni 2.0');
  const long = updateReport(updateOutcome({ status: 'error', installed: '1', error: 'e'.repeat(300) }));
  assert.ok(long.message.endsWith(`Ayrıntı: ${'e'.repeat(199)}…`));
});

test('the notice clips the versions to 40 and the notes to 600 characters', () => {
  const t = noticeTexts({ version: 'v'.repeat(41), notes: 'n'.repeat(601) }, '');
  assert.equal(t.heading, `Yeni sürüm var: ${'v'.repeat(39)}…`);
  assert.equal(t.notes, `${'n'.repeat(599)}…`);
  assert.equal(t.installed, '?');
  const short = noticeTexts({ version: '2.0', notes: '' }, '1.0.0-rc.36');
  assert.deepEqual(short, { heading: 'Yeni sürüm var: 2.0', notes: '', installed: '1.0.0-rc.36' });
});
