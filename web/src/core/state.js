// Page-wide state declared at load and shared by every part of the page: the
// engine-instance object W and its start-up record, the view flags, the
// native path's document list, and the element handles looked up once.
export const W = { active: false, ex: null };
export const hold = { ex: null, panic: '' };

export { ZOOM_LEVELS } from './editrules.js';

export const flags = {
  rulerOn: true,
  // The ruler bands keep their space until a document or the welcome screen
  // is there, so that the stage does not shift twice.
  rulerBootPhase: true,
  gridOn: false,
  welcomeShown: false,
  // The host keeps the documents (NORVAK_NATIVE): set when the start takes
  // the native road.
  nativeRoad: false,
};

// The native path's open documents and the index of the shown one.
export const native = { docs: [], active: -1 };
export const cur = () => (native.active < 0 ? null : native.docs[native.active] ?? null);
// The document the rulers draw: the engine's ruler record on the engine
// path, else the shown native document.
export const rdoc = () => (W.active && W.rulerDoc ? W.rulerDoc : cur());

const $ = (id) => document.getElementById(id);
export const el = {
  stage: $('stage'),
  pagesEl: $('pages'),
  emptyEl: $('empty'),
  tabsEl: $('tabs'),
  docnameEl: $('st-name'),
  pageInfoEl: $('pageinfo'),
  prevBtn: $('prev'),
  nextBtn: $('next'),
  stPage: $('st-page'),
  stSize: $('st-size'),
  stZoom: $('st-zoom'),
  stMargins: $('st-margins'),
  rulerRow: $('ruler-row'),
  rulerCanvas: $('ruler-canvas'),
  vrulerWrap: $('vruler'),
  vrulerCanvas: $('vruler-canvas'),
  xcrossEl: $('xcross'),
  ycrossEl: $('ycross'),
};

// The page's modal windows: the boxes and questions, the print, PDF,
// signature and close windows, the ribbon's dialogs. While one is open it
// owns the keyboard, so no key reaches the document behind it.
const MODAL_SELECTOR = [
  '.dlg-ov',
  '.print-ov',
  '.pdfx-ov',
  '.sig-modal',
  '.xclose-ov',
  '.pn-ov',
  '.para-ov',
  '.pgsetup-ov',
  '.bgimg-ov',
  '.link-ov',
  '.style-ov',
  '.sym-ov',
  '.tblsize-ov',
  '.upd-ov',
].join(', ');
// Each is put straight into the body: looking among its children alone
// spares a walk through every page of a long document on every key.
export const modalOpen = () => {
  for (const c of document.body.children) if (c.matches(MODAL_SELECTOR)) return true;
  return false;
};
