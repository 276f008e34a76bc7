// The fixed texts and pure rules of the application windows: the settings
// rows and which real control each option presses, the shortcut list, the
// about rows and their copy, and the trace and boxes of an update check by
// hand. No DOM here.
import { clip } from '../core/text.js';

// Rows with several real buttons press the option's own button; rows of
// one on/off button (theme, ruler, grid) name the value the toggle gives.
export const SETTING_ROWS = [
  {
    label: 'Tema',
    hint: 'Uygulama arayüzünün rengi.',
    setting: 'theme',
    options: [
      ['Gece', 'dark'],
      ['Gündüz', 'light'],
    ],
  },
  {
    label: 'Render modu',
    hint: "Standart UYAP: UYAP ile birebir. Gelişmiş: UYAP'ın çizmediği görseller de çizilir.",
    buttons: [
      ['Standart UYAP', 'mode-uyap'],
      ['Gelişmiş', 'mode-adv'],
    ],
  },
  {
    label: 'Sekme adımı',
    hint: 'Tab tuşunun ilerleme adımı. Word modunda duraklar belgeye yazılır.',
    buttons: [
      ['UYAP 72 pt', 'tab-uyap'],
      ['Word 36 pt', 'tab-word'],
    ],
  },
  {
    label: 'E-imza halesi (geliştirme)',
    hint: 'İmzalı belgenin kenarındaki sıcak hale. Yalnız ekranda; PDF/yazdırmaya girmez.',
    debugOnly: true,
    buttons: [
      ['Kapalı', 'halo-kapali'],
      ['Hafif', 'halo-hafif'],
      ['Belirgin', 'halo-belirgin'],
      ['Güçlü', 'halo-guclu'],
    ],
  },
  {
    label: 'Şerit düğme etiketleri',
    hint: "Büyük düğmelerin altındaki ad. Yalın modda ad yalnız hover'da tooltip olarak çıkar.",
    buttons: [
      ['Etiketli', 'lbl-on'],
      ['Yalın', 'lbl-off'],
    ],
  },
  {
    label: 'Cetvel',
    hint: 'Yatay ve dikey cetvel şeritleri.',
    setting: 'ruler',
    options: [
      ['Açık', 'on'],
      ['Kapalı', 'off'],
    ],
  },
  {
    label: 'Izgara',
    hint: 'Sayfa üzerinde kılavuz çizgileri.',
    setting: 'grid',
    options: [
      ['Açık', 'on'],
      ['Kapalı', 'off'],
    ],
  },
];

// The toggle behind each single-button setting.
export const SETTING_TOGGLES = { theme: 'theme-toggle', ruler: 'ruler-toggle', grid: 'grid-toggle' };

export const settingRows = (debug) => SETTING_ROWS.filter((r) => debug || !r.debugOnly);

export function handlerHint(answer) {
  if (answer === 'yes') return 'Norvak Duruva varsayılan.';
  if (answer === 'no') return 'Şu anda başka bir uygulama açıyor.';
  if (answer === 'none') return 'Henüz bir varsayılan seçilmemiş.';
  return 'Durum okunamadı.';
}

function handlerName(answer) {
  if (answer === 'yes') return 'Norvak Duruva';
  if (answer === 'no') return 'başka bir uygulama';
  if (answer === 'none') return 'seçilmemiş';
  return 'belirlenemedi';
}

// [label, value] of the about panel, rows without a value dropped. The
// web engine of this program is WebKitGTK, whose version the host reports.
export function aboutRows(info) {
  const text = (v) => (v === undefined || v === null ? '' : String(v));
  const rows = [
    ['Sürüm', text(info.version)],
    ['Derleme', text(info.build)],
    ['WebKitGTK', text(info.webview2) || 'okunamadı'],
    ['Kurulum yeri', text(info.exe_dir)],
    ['Veri klasörü', text(info.data_dir)],
    ['.udf varsayılanı', handlerName(info.udf_handler)],
  ];
  return rows.filter(([, v]) => v !== '');
}

export const aboutCopyText = (rows) => ['Norvak Duruva', ...rows.map(([l, v]) => `${l}: ${v}`)].join('\n');

// Fixed text: exactly the keys the keyboard handling binds.
export const SHORTCUT_GROUPS = [
  [
    'Dosya',
    [
      ['Ctrl+N', 'Yeni belge'],
      ['Ctrl+O', 'Aç'],
      ['Ctrl+S', 'Kaydet'],
      ['Ctrl+Shift+S', 'Farklı kaydet'],
      ['Ctrl+P', 'Yazdır'],
      ['Ctrl+W', 'Belgeyi kapat'],
    ],
  ],
  [
    'Düzen',
    [
      ['Ctrl+Z', 'Geri al'],
      ['Ctrl+Y · Ctrl+Shift+Z', 'Yinele'],
      ['Ctrl+X / C / V', 'Kes / kopyala / yapıştır'],
      ['Ctrl+Shift+V', 'Yalnız metni yapıştır'],
      ['Ctrl+A', 'Tümünü seç'],
      ['Ctrl+F', 'Bul'],
      ['Ctrl+H', 'Bul ve değiştir'],
    ],
  ],
  [
    'Biçim',
    [
      ['Ctrl+B / I / U', 'Kalın / italik / altı çizili'],
      ['Ctrl+L / E / R / J', 'Sola / ortala / sağa / iki yana'],
      ['Ctrl+Shift+8', 'Biçim işaretleri (¶)'],
    ],
  ],
  [
    'Belge',
    [
      ['Ctrl+Enter', 'Sayfa sonu'],
      ['Ctrl+Tab', 'Sekme karakteri (tabloda)'],
      ['Ctrl+Backspace / Delete', 'Sözcük sil'],
      ['Ctrl+Home / End', 'Belge başı / sonu'],
      ['Ctrl+← / →', 'Sözcük sözcük git'],
      ['Alt+=', 'Formül ekle'],
    ],
  ],
  [
    'Görünüm',
    [
      ['Ctrl+ + / −', 'Yakınlaştır / uzaklaştır'],
      ['Ctrl+0', 'Genişliğe sığdır'],
      ['Ctrl+1', '%100'],
    ],
  ],
];

// The answer of check_update_now, a failed call included, as one record.
export function updateOutcome(answer, failure) {
  if (failure !== undefined) {
    return { status: 'error', installed: '', info: null, error: String(failure?.message ?? failure) };
  }
  const a = answer && typeof answer === 'object' ? answer : {};
  return {
    status: String(a.status ?? ''),
    installed: a.installed ? String(a.installed) : '',
    info: a.info && typeof a.info === 'object' ? a.info : null,
    error: a.error === undefined || a.error === null ? '' : String(a.error),
  };
}

export function updateTraceLine(o) {
  let line = `güncelleme denetimi (elle): ${o.status} · kurulu ${o.installed || '?'}`;
  if (o.info?.version) line += ` · yeni ${o.info.version}`;
  if (o.error) line += ` · ${o.error}`;
  return line;
}

// The status text, its sticky time and the information box of a check
// that found nothing new (current) or could not look (any other status).
export function updateReport(o) {
  if (o.status === 'current') {
    const v = o.installed || '?';
    return {
      status: `✓ Norvak Duruva güncel (${v}).`,
      title: 'Güncelleme denetimi',
      message: `Kullandığınız sürüm (${v}) en günceli.`,
    };
  }
  return {
    status: 'Güncelleme denetlenemedi.',
    title: 'Güncelleme denetlenemedi',
    message:
      'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip yeniden deneyin.\n\n' +
      `Ayrıntı: ${clip(o.error, 200) || 'bilinmiyor'}`,
  };
}

export const REPORT_STICKY_MS = 6000;

// The texts of the update notice: the version and the installed version
// clipped to 40 characters, the notes to 600.
export function noticeTexts(record, installed) {
  return {
    heading: `Yeni sürüm var: ${clip(record?.version ?? '', 40)}`,
    notes: record?.notes ? clip(record.notes, 600) : '',
    installed: clip(installed ?? '', 40) || '?',
  };
}
