// The ribbon controls whose behaviour another part of the page brings
// (find and replace, table and image tools, the paragraph dialog, symbols,
// barcodes, formulas, settings): in the markup with their tooltips,
// disabled until the part that owns them wires them and takes them off
// this list.
import { holdDisabled } from './controls.js';

const PENDING = [
  // Application windows.
  'app-settings', 'app-keys', 'app-about', 'app-update',
  // Insert: image, barcode, symbol, formulas.
  'ins-image', 'ins-barcode', 'ins-symbol', 'ins-formula', 'ins-dollar-fx',
  // Even columns of the table tools: the image and list tools' member.
  'tbl-col-even',
  // Formula editing.
  'fx-font', 'fx-size', 'fx-bold', 'fx-italic', 'fx-gallery', 'fx-recent', 'fx-symsearch',
  // Image tools.
  'gr-w', 'gr-h', 'gr-pct', 'gr-lock', 'gr-al-left', 'gr-al-center', 'gr-al-right', 'gr-fit', 'gr-frame',
  'gr-wrap-right', 'gr-wrap-left',
];

export function holdPendingControls() {
  for (const id of PENDING) holdDisabled(document.getElementById(id));
}
