// The ribbon controls whose behaviour another part of the page brings
// (find and replace, table and image tools, page layout and view settings,
// the paragraph, style, page and hyperlink dialogs, header and footer,
// symbols, barcodes, formulas): in the markup with their
// tooltips, disabled until the part that owns them wires them and takes
// them off this list.
import { holdDisabled } from './controls.js';

const PENDING = [
  // Find and replace.
  'find-open', 'find-replace',
  // Paragraph dialog, borders menu of the table tools.
  'para-dlg', 'dd-borders',
  // Style gallery and style editor.
  'style-gallery', 'style-new',
  // Insert: table, image, barcode, symbol, formulas, hyperlink, header and
  // footer, page numbers.
  'ins-table', 'ins-image', 'ins-barcode', 'ins-symbol', 'ins-formula', 'ins-dollar-fx', 'ins-link',
  'ins-header', 'ins-footer', 'ins-pagenum',
  // Page layout: page setup, orientation, paper, background, tab step.
  'ins-pagesetup', 'dd-orient', 'dd-psize', 'ins-bgimage', 'tab-uyap', 'tab-word',
  // View: reading mode, full screen, text bounds, rendering mode, halo,
  // button labels.
  'view-read', 'view-full', 'view-bounds', 'mode-uyap', 'mode-adv',
  'halo-kapali', 'halo-hafif', 'halo-belirgin', 'halo-guclu', 'lbl-on', 'lbl-off',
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
  // The preset styles are added and applied by the style dialogs.
  for (const b of document.querySelectorAll('[data-preset]')) holdDisabled(b);
}
