// Script operations of the caret, the selection, typing and the character
// format: engine exports where one does the whole step, the command
// dispatcher where the ribbon goes through it too.
import { ins, tabIns } from '../../core/bridge.js';
import { CASE_CODE, FMT_CODE, MOVE_CODE } from '../../core/dispatch.js';
import { readText } from '../../core/memory.js';
import { W } from '../../core/state.js';
import { tabWordMode } from '../../input/keys.js';
import { hexColour, measure, values, whole } from '../rules.js';

// The caret moves of `move`, by the codes of nr_move.
export const MOVE_W = MOVE_CODE;

const ex = () => W.ex;
const keyword = (arg) => String(arg).trim();

const format = (kind) => () => ex().nr_format(FMT_CODE[kind]);

export const textOps = {
  caret: (a) => ex().nr_set_caret(whole(a, 0)),
  selset: (a) => {
    const [anchor, head] = values(a, 2);
    ex().nr_set_selection(whole(anchor, 0), whole(head, 0));
  },
  selall: () => ex().nr_select_all(),
  // An unknown direction moves one character right.
  move: (a) => {
    const [dir, sel] = values(a, 2);
    ex().nr_move(MOVE_W[keyword(dir)] ?? MOVE_W.right, keyword(sel) === 'sel' ? 1 : 0);
  },
  type: (a) => ins(a),
  enter: () => ex().nr_enter(),
  tab: () => tabIns(tabWordMode()),
  bs: () => ex().nr_backspace(),
  del: () => ex().nr_delete(),
  bold: format('bold'),
  italic: format('italic'),
  underline: format('underline'),
  strike: format('strike'),
  sub: format('subscript'),
  sup: format('superscript'),
  clearfmt: format('clear'),
  // Another word than the four sides does nothing.
  align: (a) => W.cmd('doc_format', { kind: `align_${keyword(a)}` }),
  case: (a) => ex().nr_change_case(CASE_CODE[keyword(a)] ?? CASE_CODE.upper),
  color: (a) => ex().nr_char_color(hexColour(a), -1),
  hl: (a) => ex().nr_char_color(-1, hexColour(a)),
  fontsize: (a) => ex().nr_font_size(measure(a)),
  sizedelta: (a) => ex().nr_font_size_delta(measure(a)),
  family: (a) => W.cmd('doc_font_family', { family: a }),
  // The family's faces first, so that the text is not drawn in a stand-in.
  font: async (a) => {
    await W.ensureFontLoaded?.(a);
    await W.cmd('doc_font_family', { family: a });
  },
  copyfmt: () => readText(ex().nr_copy_format()),
  applyfmt: () => ex().nr_apply_format(),
  link: (a) => W.cmd('doc_hyperlink', { url: a }),
  undo: () => ex().nr_undo(),
  redo: () => ex().nr_redo(),
  mode: (a) => ex().nr_set_mode(keyword(a) === 'adv' || keyword(a) === '1' ? 1 : 0),
  marks: () => ex().nr_toggle_marks(),
};
