// The View tab (Görünüm): the grid switch. The view-mode, zoom and ruler
// buttons are wired by the zoom and ruler modules with the keys and the
// wheel that share their handlers.
import { flags, W } from '../core/state.js';

export function installViewTab() {
  const gridBtn = document.getElementById('grid-toggle');
  gridBtn?.addEventListener('click', () => {
    flags.gridOn = !flags.gridOn;
    gridBtn.classList.toggle('active', flags.gridOn);
    if (W.active) W.applyGrid?.();
  });
}
