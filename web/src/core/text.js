// Text helpers shared across the page: the container kind of a file's first
// bytes, the emoji filter, HTML escaping, clipping, base names, the
// reasons shown for a file the engine refuses, and decimal numbers as
// Turkish users write them. Pure functions.

// "zip", "text" or "other" from a file's first bytes.
export function udfKind(bytes) {
  if (!bytes || bytes.length < 2) return 'other';
  if (bytes[0] === 0x50 && bytes[1] === 0x4b) return 'zip';
  if ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff)) {
    return 'text';
  }
  let i = 0;
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) i = 3;
  while (i < bytes.length && i < 4096) {
    const b = bytes[i];
    if (b !== 0x20 && b !== 0x09 && b !== 0x0a && b !== 0x0d) break;
    i++;
  }
  return i < bytes.length && bytes[i] === 0x3c ? 'text' : 'other';
}

const KEYCAP = /([0-9#*])\uFE0F?\u20E3/gu;
const PART = '(?:\\p{Extended_Pictographic}[\\uFE0E\\uFE0F]?[\\u{1F3FB}-\\u{1F3FF}]?)';
const SEQUENCE = new RegExp(
  `(?:[\\u{1F1E6}-\\u{1F1FF}]{1,2}|${PART}(?:\\u200D${PART})*)[\\u{E0020}-\\u{E007F}]*`,
  'gu',
);
const LEFTOVERS = /[\uFE0E\uFE0F\u20E3\u{1F3FB}-\u{1F3FF}\u{E0020}-\u{E007F}]/gu;

// Removes pictographic emoji and keeps plain text symbols; gives the text
// and how many emoji went.
export function stripEmoji(input) {
  if (!input) return { text: '', n: 0 };
  let n = 0;
  let text = String(input).replace(KEYCAP, (_, base) => {
    n++;
    return base;
  });
  text = text.replace(SEQUENCE, (seq) => {
    const first = seq.codePointAt(0);
    const emoji =
      first > 0xffff ||
      /[\u200D\uFE0F\u{1F3FB}-\u{1F3FF}\u{1F1E6}-\u{1F1FF}]/u.test(seq);
    if (!emoji) return seq;
    n++;
    return first < 0x2190 ? String.fromCodePoint(first) : '';
  });
  text = text.replace(LEFTOVERS, '');
  return { text, n };
}

export const escapeHtml = (s) =>
  String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function clip(s, n) {
  if (s === null || s === undefined) return '';
  const chars = Array.from(String(s));
  return chars.length > n ? chars.slice(0, n - 1).join('') + '…' : chars.join('');
}

// The last piece of a path after its last backslash or slash.
export const baseName = (path) => String(path ?? '').split(/[\\/]/).pop();

// The reader refuses a document past one of its size limits with
// "{what}: en çok {limit} olabilir": such a file is whole, only too large,
// and must not be described as damaged.
const tooLarge = (detail) => /: en çok [\d.]+ olabilir$/.test(String(detail ?? ''));

// The modal text for a file the engine could not open (record of code,
// detail, path and kind).
export function openFailureText(rec) {
  const name = baseName(rec.path) || 'Dosya';
  const q = `"${name}"`;
  let first;
  let second;
  if (rec.code === -3 && tooLarge(rec.detail)) {
    first = ` açılamadı: belge bozuk değil, ama Norvak'ın açabileceğinden büyük (${rec.detail}).`;
    second = 'Belgeyi birkaç küçük belgeye bölerek kaydetmeyi deneyin.';
  } else if (rec.code === -3 && rec.kind === 'text') {
    first =
      " metin (XML) biçiminde bir UDF — UYAP'ın icra ekranından indirilen belgeler böyledir — ama içeriği bozuk: XML yapısı okunamadı.";
    second =
      "Dosya yarım indirilmiş ya da bir metin düzenleyiciyle değiştirilmiş olabilir. UYAP'tan yeniden indirmeyi deneyin.";
  } else if (rec.code === -3) {
    first = ' paketlenmiş (ZIP) bir UDF, ama içindeki belge metni (content.xml) bozuk.';
    second =
      'Dosya yarım kaydedilmiş ya da başka bir araçla değiştirilmiş olabilir. Kaynağından yeniden indirmeyi deneyin.';
  } else if (rec.code === -2 && rec.kind === 'zip') {
    first = ' paketlenmiş (ZIP) bir UDF, ama paket bozuk ya da eksik — içinden belge çıkarılamadı.';
    second =
      'Dosya yarım indirilmiş ya da kopyalanırken bozulmuş olabilir. Kaynağından yeniden indirmeyi deneyin.';
  } else if (rec.code === -2) {
    first = ' bir UDF belgesi değil: ne paketlenmiş (ZIP) UDF ne de metin (XML) UDF biçiminde.';
    second = 'Dosyanın uzantısı yanlışlıkla .udf yapılmış ya da dosya bozulmuş olabilir.';
  } else if (rec.code === -4) {
    const phrase =
      rec.detail && rec.detail !== 'format_id yok'
        ? `UDF biçim sürümü ${rec.detail} ile kaydedilmiş`
        : 'biçim sürümü bilgisi taşımıyor';
    first = ` ${phrase}; Norvak 1.4 – 1.9 arasındaki sürümleri açabiliyor.`;
    second =
      "Belge daha yeni bir UYAP sürümüyle üretilmiş olabilir. Norvak'ın güncel sürümünü kullandığınızdan emin olun.";
  } else if (rec.code === -1) {
    first = ' açılamadı: yazı tipleri yüklenemedi.';
    second = "Norvak'ı kapatıp yeniden açın. Sorun sürerse bilgisayarı yeniden başlatın.";
  } else {
    first = ' bir UDF belgesi olarak okunamadı.';
    second =
      'Dosya bozulmuş, yarım indirilmiş ya da UDF olmayan bir dosya olabilir. Kaynağından yeniden indirmeyi deneyin.';
  }
  return `${q}${first}\n\n${second}`;
}

// A number as Turkish users write it ("10,5"), or as a program does
// ("10.5"); anything else is NaN.
export function parseDecimal(text) {
  const t = String(text ?? '').trim();
  if (!/^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)$/.test(t)) return NaN;
  return Number(t.replace(',', '.'));
}

// With at most `digits` decimals, trailing zeros dropped, a decimal comma.
export function decimalText(v, digits = 1) {
  const k = 10 ** digits;
  const r = Math.round(Number(v) * k) / k;
  if (!Number.isFinite(r)) return '';
  return String(Object.is(r, -0) ? 0 : r).replace('.', ',');
}

// The size label of a recent card: "0 KB" for nothing, whole kilobytes
// (at least 1) below a megabyte, megabytes with one decimal from there.
export function fmtSize(bytes) {
  const n = Number(bytes) || 0;
  if (n <= 0) return '0 KB';
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

// Whole kilobytes of a recovery copy. A copy holds at least its zip
// headers, so it never shows as 0 KB: that would read as an empty draft.
export const copyKb = (bytes) => {
  const n = Number(bytes) || 0;
  return n > 0 ? Math.max(1, Math.round(n / 1024)) : 0;
};
