// Images on the engine path and the contextual Görsel tab: an image picked
// from disk (the host hands it over already re-encoded, with its size in
// points), base64 image data from the clipboard or a script, text wrapped
// around an image, equal table columns, and the tab's size, alignment,
// frame and wrap controls over the selected image.
import { invoke } from '../core/host.js';
import { readJson, withArgs } from '../core/memory.js';
import { W } from '../core/state.js';
import { afterEdit, scrollCaretW } from '../view/overlays.js';
import { focusPages } from './controls.js';
import { cmText, fitApplied, heightApplied, percentApplied, widthApplied } from './imagerules.js';

const $ = (id) => document.getElementById(id);

export function insertImageRaw(b64, wPt, hPt) {
  withArgs([String(b64 ?? '')], (p, n) => W.ex.nr_insert_image(p, n, Number(wPt), Number(hPt)));
  afterEdit();
}

// One picker at a time: a second press while the dialog is open would
// queue a second dialog behind it.
let picking = false;
export async function insertImage() {
  if (picking) return;
  picking = true;
  let img = null;
  try {
    img = await invoke('pick_image');
  } catch (e) {
    console.log('görsel seç', e);
    return;
  } finally {
    picking = false;
  }
  if (!img?.data_base64) return;
  insertImageRaw(img.data_base64, img.w_pt, img.h_pt);
  scrollCaretW();
}

// Side "right": the text on the right, the image in the left column.
export function wrapImage(off, side) {
  W.ex.nr_wrap_image(Number(off), side === 'left' ? 0 : 1);
  W._selImage = -1;
  afterEdit();
  scrollCaretW();
}

export function evenColumns() {
  const guides = readJson(W.ex.nr_table_guides(), null);
  const x = Array.isArray(guides) ? guides[0]?.x : null;
  if (!Array.isArray(x) || x.length < 2) return;
  const weights = Array(x.length - 1).fill(100).join(',');
  withArgs([weights], (p, n) => W.ex.nr_set_col_spans(p, n));
  afterEdit();
}

const selected = () => (W._selImage >= 0 ? W._selImage : -1);

function selectedBox() {
  const off = selected();
  if (off < 0) return null;
  const box = readJson(W.ex.nr_image_box(off), null);
  return box && typeof box === 'object' && Number.isFinite(box.w) && Number.isFinite(box.h) ? box : null;
}

function syncGorselRibbon() {
  const box = selectedBox();
  const focus = document.activeElement;
  if (box) {
    for (const [id, v] of [
      ['gr-w', cmText(box.w)],
      ['gr-h', cmText(box.h)],
      ['gr-pct', '100'],
    ]) {
      const f = $(id);
      if (f && f !== focus) f.value = v;
    }
  }
  const lock = $('gr-lock');
  if (lock) {
    lock.querySelector('use')?.setAttribute('href', W._grLock ? '#i-lock' : '#i-unlock');
    lock.classList.toggle('active', !!W._grLock);
    lock.title = W._grLock ? 'Oran KİLİTLİ (tık: serbest)' : 'Oran SERBEST (tık: kilitle)';
    delete lock.dataset.nrtip;
  }
}

function resize(size) {
  if (!size) return;
  W.cmd('doc_resize_image', { off: selected(), w: size.w, h: size.h });
}

// The page format record for "Sığdır"; the engine's own when the page
// layout tools do not offer one.
function pageFormat() {
  if (typeof W.pageFormat === 'function') return W.pageFormat() ?? {};
  return readJson(W.ex.nr_page_format(), {}) ?? {};
}

function align(kind) {
  const off = selected();
  if (off < 0) return;
  W.ex.nr_set_caret(off);
  W.cmd('doc_format', { kind }).finally(() => afterEdit());
}

function bindFields() {
  const fields = {
    'gr-w': (box) => widthApplied(box, $('gr-w').value, $('gr-h').value, W._grLock),
    'gr-h': (box) => heightApplied(box, $('gr-w').value, $('gr-h').value, W._grLock),
    'gr-pct': (box) => percentApplied(box, $('gr-pct').value),
  };
  for (const [id, applied] of Object.entries(fields)) {
    const f = $(id);
    if (!f) continue;
    let cancelled = false;
    f.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter' || e.key === 'Escape') {
        e.preventDefault();
        cancelled = e.key === 'Escape';
        f.blur();
        focusPages();
      }
    });
    f.addEventListener('blur', () => {
      const box = selectedBox();
      if (cancelled || !box) {
        cancelled = false;
        syncGorselRibbon();
        return;
      }
      resize(applied(box));
    });
  }
}

function bindButtons() {
  // On the press, so that the document keeps the caret; a click without a
  // press (the keyboard's, a script's) acts too.
  const press = (id, fn) => {
    const b = $(id);
    b?.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      if (W.active) fn();
    });
    b?.addEventListener('click', (e) => {
      if (e.detail === 0 && W.active) fn();
    });
  };
  press('gr-lock', () => {
    W._grLock = !W._grLock;
    syncGorselRibbon();
  });
  press('gr-frame', () => {
    if (selected() >= 0) W.cmd('doc_image_border', { off: selected() });
  });
  press('gr-fit', () => {
    const box = selectedBox();
    resize(box && fitApplied(box, W.ex.nr_page_w_pt(), pageFormat()));
  });
  press('gr-al-left', () => align('align_left'));
  press('gr-al-center', () => align('align_center'));
  press('gr-al-right', () => align('align_right'));
  press('gr-wrap-right', () => selected() >= 0 && wrapImage(selected(), 'right'));
  press('gr-wrap-left', () => selected() >= 0 && wrapImage(selected(), 'left'));
}

// At the engine's start; the members work wherever they are called from,
// the tab only where the page has its fields.
export function installImages() {
  W.insertImage = insertImage;
  W.insertImageRaw = insertImageRaw;
  W.wrapImage = wrapImage;
  W.evenColumns = evenColumns;
  W._grLock = true;
  if (!$('gr-w')) return;
  W.syncGorselRibbon = syncGorselRibbon;
  bindFields();
  bindButtons();
  syncGorselRibbon();
}

export function installImageButton() {
  $('ins-image')?.addEventListener('click', () => {
    if (W.active) insertImage();
  });
}
