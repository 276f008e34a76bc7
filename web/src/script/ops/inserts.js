// Script operations of the inserted objects: a symbol as text, a Code 39
// barcode, a QR Code picture, and the barcode dialog filled in as a user
// would.
import { W } from '../../core/state.js';
import { pause } from '../runner.js';
import { qrArgs, splitFirst } from '../rules.js';

export const insertOps = {
  symbol: (a) => W.insertSymbolRaw(a.trim()),
  barcode: (a) => W.insertBarcodeRaw(a),
  qr: (a) => W.insertQrRaw(...qrArgs(a)),
  bcdlg: async (a) => {
    const [kind, data] = splitFirst(a);
    W.barcodeDialog();
    await pause(50);
    const tab = [...document.querySelectorAll('.bc-tab')].find((t) => t.dataset.t === kind.trim());
    tab?.click();
    const area = document.querySelector('.bc-data');
    if (area) {
      area.value = data;
      area.dispatchEvent(new Event('input', { bubbles: true }));
    }
    await pause(80);
  },
};
