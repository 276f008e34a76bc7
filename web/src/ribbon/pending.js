// The ribbon controls whose behaviour another part of the page brings
// (find and replace, table and image tools, the paragraph dialog, symbols,
// barcodes, formulas, settings): in the markup with their tooltips,
// disabled until the part that owns them wires them and takes them off
// this list.
import { holdDisabled } from './controls.js';

const PENDING = [
  // Application windows.
  'app-settings', 'app-keys', 'app-about', 'app-update',
  // Find and replace.
  'find-open', 'find-replace',
  // Paragraph dialog, borders menu of the table tools.
  'para-dlg', 'dd-borders',
  // Insert: table, image, barcode, symbol, formulas.
  'ins-table', 'ins-image', 'ins-barcode', 'ins-symbol', 'ins-formula', 'ins-dollar-fx',
  // Table tools.
  'tbl-row-above', 'tbl-row-below', 'tbl-row-del', 'tbl-col-left', 'tbl-col-right', 'tbl-col-del',
  'tbl-sel-cell', 'tbl-sel-row', 'tbl-sel-col', 'tbl-sel-table', 'tbl-merge', 'tbl-cellbg', 'tbl-split',
  'tbl-bdr-menu', 'tbl-bdr-width', 'tbl-bdr-color', 'tbl-bdr-all', 'tbl-bdr-box', 'tbl-bdr-none',
  'tbl-width', 'tbl-col-even', 'tbl-delete',
  // Formula editing.
  'fx-font', 'fx-size', 'fx-bold', 'fx-italic', 'fx-gallery', 'fx-recent', 'fx-symsearch',
  // Image tools.
  'gr-w', 'gr-h', 'gr-pct', 'gr-lock', 'gr-al-left', 'gr-al-center', 'gr-al-right', 'gr-fit', 'gr-frame',
  'gr-wrap-right', 'gr-wrap-left',
];

export function holdPendingControls() {
  for (const id of PENDING) holdDisabled(document.getElementById(id));
}
