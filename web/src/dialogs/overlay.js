// The frame the insertion dialogs share: a full-window overlay with its
// panel; keys pressed inside the panel stay there, and Escape (wherever the
// focus is) or a press beside the panel closes it, going no further, so
// that a formula box below the dialog stays open.
import { make } from '../core/elements.js';

export { make };

// Builds the overlay (not yet in the page); `onClose` runs once it is gone.
export function modalOverlay(ovClass, panelClass, onClose) {
  const ov = make('div', ovClass);
  const panel = make('div', panelClass);
  panel.setAttribute('role', 'dialog');
  ov.append(panel);
  const onEscape = (e) => {
    // Removed by its owner (the formula box's teardown): no longer ours.
    if (!ov.isConnected) {
      window.removeEventListener('keydown', onEscape, true);
      return;
    }
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
  const close = () => {
    window.removeEventListener('keydown', onEscape, true);
    ov.remove();
    onClose?.();
  };
  for (const type of ['keydown', 'keyup', 'keypress']) panel.addEventListener(type, (e) => e.stopPropagation());
  window.addEventListener('keydown', onEscape, true);
  ov.addEventListener('mousedown', (e) => {
    if (e.target === ov) close();
  });
  return { ov, panel, close };
}
