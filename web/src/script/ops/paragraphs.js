// Script operations of paragraphs, tab stops, lists and styles, the
// paragraph dialog driven through its fields, and the report of the caret
// paragraph's state.
import { readJson, withArgs } from '../../core/memory.js';
import { W } from '../../core/state.js';
import { pause, report } from '../runner.js';
import { measure, measureOrLeave, paraStateText, values, whole } from '../rules.js';

const ex = () => W.ex;
// The dialog builds itself and takes the focus in this time.
const DIALOG_PAUSE_MS = 120;
const keyword = (arg) => String(arg).trim();

// The list-style preference. The Home tab owns it; until its setter is on
// W the stored value is written here, under the key and in the values the
// paste and the list buttons read.
function setListMode(mode) {
  if (W.setListMode) {
    W.setListMode(mode);
    return;
  }
  try {
    localStorage.setItem('norvak.listMode', mode);
  } catch {
    // the preference stays as it was
  }
}

export const paragraphOps = {
  indent: (a) => ex().nr_indent(measure(a)),
  linespacing: (a) => ex().nr_para_spacing(measure(a), NaN, NaN),
  spaceabove: (a) => ex().nr_para_spacing(NaN, measure(a), NaN),
  spacebelow: (a) => ex().nr_para_spacing(NaN, NaN, measure(a)),
  setindent: (a) => {
    const [left, right, first] = values(a, 3);
    ex().nr_set_indents(measureOrLeave(left), measureOrLeave(right), measureOrLeave(first));
  },
  settab: (a) => {
    const [position, align] = values(a, 2);
    ex().nr_set_tab(measure(position), whole(align, 0), NaN);
  },
  removetab: (a) => ex().nr_remove_tab(measure(a)),
  cleartabs: () => ex().nr_clear_tabs(),
  bullet: () => ex().nr_toggle_bullet(),
  numbered: () => ex().nr_toggle_numbered(),
  textlist: (a) => W.textList?.(keyword(a) !== 'bullet'),
  demote: () => W.cmd('doc_list_level', { delta: 1 }),
  promote: () => W.cmd('doc_list_level', { delta: -1 }),
  numtype: (a) => W.cmd('doc_number_type', { nt: a }),
  listmode: (a) => setListMode(keyword(a) === 'uyap' ? 'uyap' : 'word'),
  style: (a) => W.cmd('doc_apply_style', { name: a }),
  newstyle: (a) => {
    withArgs([a.replace(/\|/g, '\n')], (p, n) => ex().nr_add_style(p, n));
    W.refreshStylePicker?.();
  },
  delstyle: (a) => {
    withArgs([a], (p, n) => ex().nr_delete_style(p, n));
    W.refreshStylePicker?.();
  },
  paradlg: async () => {
    W.paraDialog?.();
    await pause(DIALOG_PAUSE_MS);
  },
  // Space below typed into the dialog and confirmed, as a user would.
  paraok: async (a) => {
    W.paraDialog?.();
    await pause(DIALOG_PAUSE_MS);
    const sb = document.querySelector('.para-ov .pd-sb');
    if (!sb) {
      report('paraok: DİYALOG AÇILMADI');
      return;
    }
    sb.value = String(a).trim() || '6';
    document.querySelector('.para-ov .pd-ok')?.click();
    await pause(DIALOG_PAUSE_MS);
  },
  parastate: () => report(paraStateText(readJson(ex().nr_para_state(), {}))),
};
