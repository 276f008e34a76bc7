// The barcode and QR dialog: a Code 39 barcode goes in as the document's
// own barcode element, which every UDF reader draws; a QR Code as an
// ordinary PNG picture of a chosen size, since a barcode element would be
// read as Code 39. The engine checks the texts, draws the previews and
// inserts; the dialog holds the limits and says what a text needs.
import { withArgs, readText } from '../core/memory.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { afterEdit, scrollCaretW } from '../view/overlays.js';
import { measureOverlay } from './boxes.js';
import { make, modalOverlay } from './overlay.js';
import { BARCODE_MAX, code39Upper, codeState, QR_DEFAULT_PT, QR_SIZES, qrMaxBytes } from './insertrules.js';

const WARN = '#e0a030';

const engineOk = (fn) => (text) => {
  try {
    return withArgs([text], (p, n) => W.ex[fn](p, n)) === 1;
  } catch {
    return false;
  }
};
const qrOk = engineOk('nr_qr_ok');
const barcodeOk = engineOk('nr_barcode_ok');

// The QR capacity of this engine instance, measured on first need.
let qrMax = 0;
export function qrCapacity() {
  if (!qrMax) qrMax = qrMaxBytes(qrOk);
  return qrMax;
}

function preview(fn, text) {
  try {
    return withArgs([text], (p, n) => readText(W.ex[fn](p, n)));
  } catch {
    return '';
  }
}

// Stored in capitals, as Code 39 carries them: a reader that draws the
// element's text as it stands would otherwise draw no bars for "abc".
export function insertBarcodeRaw(text) {
  withArgs([code39Upper(text ?? '')], (p, n) => W.ex.nr_insert_barcode(p, n));
  afterEdit();
  scrollCaretW();
}

export function insertQrRaw(text, sidePt) {
  withArgs([text ?? ''], (p, n) => W.ex.nr_insert_qr(p, n, Number(sidePt) || QR_DEFAULT_PT));
  afterEdit();
  scrollCaretW();
}

// A hint from its pieces: texts, ['b', text] in bold, and 'br'.
function hintNodes(parts) {
  return parts.map((p) => {
    if (p === 'br') return document.createElement('br');
    if (Array.isArray(p)) return make('b', '', p[1]);
    return document.createTextNode(p);
  });
}

const HINTS = {
  qr: {
    empty: [['b', 'QR kod'], ' telefon kamerasıyla okunur.', 'br', 'Bağlantı (web adresi) veya uzun metinler için idealdir.'],
    ready: ['Hazır. Telefonla okutabilirsiniz.', 'br', 'İstediğiniz boyutu seçip ', ['b', 'Ekle'], '’ye basın.'],
    long: ['Bu metin QR koda sığmayacak kadar uzun.', 'br', 'Lütfen biraz kısaltın.'],
  },
  code39: {
    empty: [['b', 'Barkod'], ' el tipi barkod okuyucuyla taranır.', 'br', 'Dosya/evrak numarası gibi kısa kodlar için idealdir.'],
    ready: ['Hazır. Barkod okuyucuyla taranabilir.', 'br', ['b', 'Ekle'], '’ye basın.'],
    chars: [
      'Barkodda yalnız harf, rakam ve',
      'br',
      'birkaç işaret (- . / boşluk) kullanılabilir. Uzun/özel metin için ',
      ['b', 'QR Kod'],
      '’u seçin.',
    ],
    long: [`Bu barkod çok uzun (en fazla ${BARCODE_MAX} karakter).`, 'br', 'Daha kısa bir kod girin veya ', ['b', 'QR Kod'], '’u seçin.'],
  },
};

export function barcodeDialog() {
  if (document.querySelector('.bc-ov')) return;
  let kind = 'qr';
  const { ov, panel, close: done } = modalOverlay('bc-ov', 'bc-panel', () =>
    document.getElementById('pages')?.focus({ preventScroll: true }),
  );
  const title = make('div', 'bc-title', 'Barkod / QR Kod Ekle');
  const seg = make('div', 'bc-seg');
  const tabs = [
    ['qr', 'QR Kod'],
    ['code39', 'Barkod'],
  ].map(([t, label]) => {
    const b = make('button', 'bc-tab', label);
    b.type = 'button';
    b.dataset.t = t;
    seg.append(b);
    return b;
  });
  const body = make('div', 'bc-body');
  const left = make('div', 'bc-left');
  const box = make('div', 'bc-prevbox');
  const label = make('div', 'bc-prevlabel');
  left.append(box, label);
  const right = make('div', 'bc-right');
  const data = make('textarea', 'bc-data');
  data.rows = 3;
  data.placeholder = 'Buraya yazın…';
  data.spellcheck = false;
  const sizeRow = make('div', 'bc-sizerow');
  const size = make('select', 'bc-size');
  for (const [pt, text] of QR_SIZES) {
    const o = make('option', '', text);
    o.value = String(pt);
    o.selected = pt === QR_DEFAULT_PT;
    size.append(o);
  }
  sizeRow.append(make('span', '', 'Boyut'), size);
  const hint = make('div', 'bc-hint');
  right.append(data, sizeRow, hint);
  body.append(left, right);
  const strip = make('div', 'bc-strip');
  const count = make('span', 'bc-count');
  const cancel = make('button', 'bc-cancel', 'Vazgeç');
  cancel.type = 'button';
  const ok = make('button', 'bc-ok', 'Ekle');
  ok.type = 'button';
  strip.append(count, cancel, ok);
  panel.append(title, seg, body, strip);

  let valid = false;
  const showPreview = (b64) => {
    if (b64) {
      const img = make('img', 'bc-previmg');
      img.alt = '';
      img.src = `data:image/png;base64,${b64}`;
      box.replaceChildren(img);
    } else {
      const empty = make('div', 'bc-prevempty');
      empty.append('Önizleme', document.createElement('br'), 'burada görünür');
      box.replaceChildren(empty);
    }
  };
  const refresh = () => {
    for (const t of tabs) t.classList.toggle('on', t.dataset.t === kind);
    sizeRow.style.visibility = kind === 'qr' ? 'visible' : 'hidden';
    label.textContent = '';
    const text = data.value.trim();
    const state = codeState(kind, text, kind === 'qr' ? qrOk : barcodeOk, kind === 'qr' && text ? qrCapacity() : 0);
    valid = state.valid;
    count.textContent = state.count;
    let b64 = '';
    if (valid) {
      b64 = preview(kind === 'qr' ? 'nr_qr_preview' : 'nr_barcode_preview', text);
      if (kind === 'qr') label.textContent = size.options[size.selectedIndex]?.text ?? '';
    }
    showPreview(b64);
    hint.replaceChildren(...hintNodes(HINTS[kind][state.hint]));
    hint.style.color = state.hint === 'empty' || state.hint === 'ready' ? '' : WARN;
    ok.disabled = !valid;
    ok.style.opacity = valid ? '1' : '0.45';
    ok.style.cursor = valid ? 'pointer' : 'not-allowed';
  };
  const insert = () => {
    if (!valid) return;
    const text = data.value.trim();
    const side = Number(size.value) || QR_DEFAULT_PT;
    done();
    if (kind === 'qr') {
      insertQrRaw(text, side);
      setStatus('QR kod eklendi');
    } else {
      insertBarcodeRaw(text);
      setStatus(`Barkod eklendi: ${code39Upper(text)}`);
    }
  };
  for (const t of tabs) {
    t.addEventListener('click', () => {
      kind = t.dataset.t;
      refresh();
      data.focus();
    });
  }
  data.addEventListener('input', refresh);
  size.addEventListener('change', refresh);
  // The text is complete when Enter is pressed: it inserts, never breaks
  // the line.
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.tagName !== 'BUTTON') {
      e.preventDefault();
      insert();
    }
  });
  ok.addEventListener('click', insert);
  cancel.addEventListener('click', done);

  document.body.append(ov);
  refresh();
  data.focus();
  measureOverlay(ov, 'barkod');
}

export function installBarcodes() {
  W.barcodeDialog = barcodeDialog;
  W.insertBarcodeRaw = insertBarcodeRaw;
  W.insertQrRaw = insertQrRaw;
  document.getElementById('ins-barcode')?.addEventListener('click', () => {
    if (W.active) barcodeDialog();
  });
}
