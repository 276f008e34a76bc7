// The Page Layout tab (Sayfa Düzeni): page setup, the orientation and paper
// menus, the background image; and the buttons of the other tabs that open
// the document dialogs: the hyperlink, header and footer, page numbers and
// the quick preset styles. All of them act on the engine's document only.
import { PAPERS } from '../core/geometry.js';
import { W } from '../core/state.js';
import { showMenu } from '../dialogs/boxes.js';
import { ddItem, wire } from './controls.js';

// Runs `fn` only while the engine's document is mounted.
const onEngine = (fn) => () => {
  if (W.active) fn();
};

function orientMenu(anchor) {
  if (!W.active) return;
  const f = W.pageFormat?.() ?? {};
  showMenu(anchor, [
    ddItem('Dikey', '', f.orient !== 0, () => W.setPageQuick?.({ orient: 1 })),
    ddItem('Yatay', '', f.orient === 0, () => W.setPageQuick?.({ orient: 0 })),
  ]);
}

function paperMenu(anchor) {
  if (!W.active) return;
  const f = W.pageFormat?.() ?? {};
  showMenu(
    anchor,
    PAPERS.map((p) => ddItem(p.name, p.size, f.media === p.code, () => W.setPageQuick?.({ media: p.code }))),
  );
}

export function installPageTab() {
  wire('ins-pagesetup', onEngine(() => W.pageSetup?.()));
  wire('dd-orient', (e) => orientMenu(e.currentTarget));
  wire('dd-psize', (e) => paperMenu(e.currentTarget));
  wire('ins-bgimage', onEngine(() => W.bgDialog?.()));
  wire('ins-link', onEngine(() => W.linkDialog?.()));
  wire('ins-header', onEngine(() => W.enterRegion?.(1)));
  wire('ins-footer', onEngine(() => W.enterRegion?.(2)));
  wire('ins-pagenum', onEngine(() => W.pageNumberDialog?.()));
  for (const b of document.querySelectorAll('[data-preset]')) {
    b.addEventListener('click', onEngine(() => W.applyPresetStyle?.(b.dataset.preset)));
  }
}
