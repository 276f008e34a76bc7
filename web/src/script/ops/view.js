// Script operations of the view: view modes, zoom steps, going to a page,
// the zoom log, the report of what is in view, and the signature's frame
// and dialog.
import { view } from '../../core/bridge.js';
import { el, W } from '../../core/state.js';
import { report } from '../runner.js';
import { viewStateText, whole } from '../rules.js';

const MODES = new Set(['fit', 'actual', 'single', 'multi']);

export const viewOps = {
  view: (a) => {
    const mode = String(a).trim();
    if (!MODES.has(mode)) throw new Error(`bilinmeyen görünüm: "${a}"`);
    W.setView(mode);
  },
  zoom: (a) => W.zoomStep(['out', '-'].includes(String(a).trim()) ? -1 : 1),
  goto: (a) => W.goTo(whole(a, 1) - 1),
  zoomdbg: (a) => {
    W._zdbg = String(a).trim() || 'zdbg.txt';
  },
  viewstate: () => {
    const { st } = view;
    report(viewStateText(st.mode, view.visiblePageW(), st.nPages, st.current, el.stage?.scrollTop ?? 0), true);
  },
  frame: (a) => W.setSigFrame?.(a),
  sigdlg: () => {
    if (W._sig?.signed) W.showSigDialog?.(W._sig);
  },
};
