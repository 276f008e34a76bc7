// Script operations that open the application windows, as their ribbon
// buttons do.
import { aboutDialog, settingsDialog } from '../../ribbon/appwin.js';

export const appOps = {
  settings: () => settingsDialog(),
  about: () => aboutDialog(),
};
