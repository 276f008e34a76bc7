// Script operations of the window's view settings and the page's dialogs:
// the tab step, full screen after a delay, the signature halo's level, the
// ribbon's button labels, the page-number dialog and the style editor's
// family list. Each goes through the setting's owner or the dialog itself,
// as a click would.
import { W } from '../../core/state.js';
import { setBtnLabels, setHaloLevel, setTabMode, toggleFullscreen } from '../../view/settings.js';
import { pause } from '../runner.js';
import { whole } from '../rules.js';

const keyword = (arg) => String(arg).trim();

export const layoutOps = {
  tabmode: (a) => setTabMode(keyword(a) === 'word'),
  // Full screen acts on a shown window: the script goes on and ends first.
  fsat: (a) => {
    setTimeout(() => toggleFullscreen(), Math.max(0, whole(a, 0)));
  },
  // An unknown level counts as "hafif".
  halo: (a) => setHaloLevel(keyword(a), true),
  btnlabels: (a) => setBtnLabels(keyword(a) !== 'off'),
  pndlg: () => W.pageNumberDialog?.(),
  stylefontpop: async () => {
    W.styleEditor?.();
    await pause(60);
    const family = document.querySelector('.style-ov .st-fam');
    const combo = family?.nextElementSibling;
    if (combo?.classList.contains('combo-btn')) combo.click();
  },
};
