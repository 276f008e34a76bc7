// Formulas on the engine path: inline images that keep their LaTeX source.
// The members the keys, the mouse and the script call, the dollar
// conversion of the whole document, the Formül tab and the Insert tab's
// two formula buttons.
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { tabWordMode } from '../input/keys.js';
import { afterEdit, scrollCaretW } from '../view/overlays.js';
import {
  formulaDialog,
  formulaLatexAt,
  fxApplySize,
  insertFormulaRaw,
  mathLatex,
  mathSelectedLatex,
  setFormulaRaw,
} from './box.js';
import { installFormulaActions, installFormulaTab } from './tab.js';
import { FX_SIZE_DEFAULT } from './rules.js';

// Every $…$ block of the document holding LaTeX becomes a formula, in one
// undo step; amounts such as $100 stay text.
export function convertDollarMath() {
  const n = W.ex.nr_convert_dollar_math(tabWordMode() ? 1 : 0);
  if (n > 0) {
    afterEdit();
    scrollCaretW();
    setStatus(`${n} formül dönüştürüldü ($…$ → denklem). Geri almak için Ctrl+Z.`);
  } else {
    setStatus(
      'Dönüştürülecek $…$ bulunamadı (içinde \\ ^ _ { gibi LaTeX işareti olan bloklar aranır; $100 gibi metinlere dokunulmaz).',
    );
  }
  return n;
}

// At the engine's start.
export function installFormulas() {
  Object.assign(W, {
    formulaDialog,
    formulaLatexAt,
    insertFormulaRaw,
    setFormulaRaw,
    mathLatex,
    mathSelectedLatex,
    fxApplySize,
    convertDollarMath,
    _fxActive: false,
    _fxRender: null,
    _fxFocus: null,
    _fxDeadCaret: false,
    _fxSize: FX_SIZE_DEFAULT,
  });
  installFormulaActions();
  installFormulaTab();
}

export function installFormulaButtons() {
  const on = (id, fn) =>
    document.getElementById(id)?.addEventListener('click', () => {
      if (W.active) fn();
    });
  on('ins-formula', () => formulaDialog());
  on('ins-dollar-fx', convertDollarMath);
}
