// The ribbon controls whose behaviour another part of the page brings
// (settings, about, shortcuts and the update notice): in the markup with
// their tooltips, disabled until the part that owns them wires them and
// takes them off this list.
import { holdDisabled } from './controls.js';

const PENDING = [
  // Application windows.
  'app-settings', 'app-keys', 'app-about', 'app-update',
];

export function holdPendingControls() {
  for (const id of PENDING) holdDisabled(document.getElementById(id));
}
