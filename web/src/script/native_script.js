// The native road's automation script (NORVAK_EDIT): a line of operations
// run against the native document that is current when it starts, each a
// host command with the document's id, most of them applied to the view as
// a key or a click would be. A failing operation is logged and the next one
// runs.
import { clipCopy, clipCut, clipPaste } from '../clipboard/clipboard.js';
import { invoke } from '../core/host.js';
import { cur } from '../core/state.js';
import { newDoc } from '../files/welcome.js';
import { applyEditResp } from '../view/native.js';

export const OP_PAUSE_MS = 120;
const CLICK_PAUSE_MS = 60;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The operations of a script: pieces between ";" trimmed, empty ones
// dropped; the name before the first ":" in lower case, the argument after
// it as written.
export function scriptOps(script) {
  return String(script ?? '')
    .split(';')
    .map((piece) => piece.trim())
    .filter(Boolean)
    .map((piece) => {
      const at = piece.indexOf(':');
      return at < 0
        ? { op: piece, name: piece.toLowerCase(), arg: '' }
        : { op: piece, name: piece.slice(0, at).trim().toLowerCase(), arg: piece.slice(at + 1) };
    });
}

// A whole number in decimal, or the default; a measure, or null when empty.
export const wholeOr = (text, fallback) => {
  const v = Number.parseInt(String(text).trim(), 10);
  return Number.isNaN(v) ? fallback : v;
};
export const measureOrNull = (text) => {
  const t = String(text ?? '').trim();
  if (!t) return null;
  const v = Number.parseFloat(t);
  return Number.isNaN(v) ? null : v;
};
const numbers = (arg) => String(arg).split(',');

// What each operation sends: [command, arguments, applied] steps, or a
// function for the ones the page runs itself.
function steps({ name, arg }, caretPage) {
  const state = (command, args = {}) => [[command, args, true]];
  const fmt = (kind) => state('doc_format', { kind });
  const spacing = (key) => {
    const args = { line_spacing: null, space_above: null, space_below: null };
    args[key] = measureOrNull(arg);
    return state('doc_para_spacing', args);
  };
  switch (name) {
    case 'caret':
      return state('doc_caret_set', { off: wholeOr(arg, 0) });
    case 'point': {
      const [page, x, y] = numbers(arg);
      return state('doc_caret_point', { page: wholeOr(page, 0), x_pt: measureOrNull(x) ?? 0, y_pt: measureOrNull(y) ?? 0, select: false });
    }
    case 'move': {
      const [dir, sel] = numbers(arg);
      return state('doc_move', { dir: dir.trim(), select: String(sel ?? '').trim() === 'sel' });
    }
    case 'selset': {
      const [anchor, head] = numbers(arg);
      return state('doc_select', { anchor: wholeOr(anchor, 0), head: wholeOr(head, 0) });
    }
    case 'selall':
      return [
        ['doc_move', { dir: 'docstart', select: false }, false],
        ['doc_move', { dir: 'docend', select: true }, true],
      ];
    case 'sel':
      return [
        ['doc_caret_set', { off: wholeOr(numbers(arg)[0], 0) }, true],
        () => ['doc_caret_point', { page: caretPage(), x_pt: 0, y_pt: 0, select: false }, true],
        ['doc_move', { dir: 'right', select: true }, false],
      ];
    case 'type':
      return state('doc_insert', { text: arg });
    case 'tab':
      return state('doc_insert', { text: '\t' });
    case 'enter':
      return state('doc_enter');
    case 'bs':
      return state('doc_backspace');
    case 'del':
      return state('doc_delete');
    case 'bold':
    case 'italic':
    case 'underline':
    case 'strike':
      return fmt(name);
    case 'sub':
      return fmt('subscript');
    case 'sup':
      return fmt('superscript');
    case 'clearfmt':
      return fmt('clear');
    case 'align':
      return fmt(`align_${arg.trim()}`);
    case 'color':
      return state('doc_char_color', { foreground: Number.parseInt(arg.trim(), 16), background: null });
    case 'hl':
      return state('doc_char_color', { foreground: null, background: Number.parseInt(arg.trim(), 16) });
    case 'fontsize':
      return state('doc_font_size', { size_pt: measureOrNull(arg) ?? 0 });
    case 'sizedelta':
      return state('doc_font_size_delta', { delta: measureOrNull(arg) ?? 0 });
    case 'family':
      return state('doc_font_family', { family: arg.trim() });
    case 'case':
      return state('doc_change_case', { mode: arg.trim() });
    case 'bullet':
      return state('doc_toggle_bullet');
    case 'indent':
      return state('doc_indent', { delta_pt: measureOrNull(arg) ?? 0 });
    case 'linespacing':
      return spacing('line_spacing');
    case 'spaceabove':
      return spacing('space_above');
    case 'spacebelow':
      return spacing('space_below');
    case 'setindent': {
      const [left, right, first] = numbers(arg);
      return state('doc_set_indents', { left: measureOrNull(left), right: measureOrNull(right), first_line: measureOrNull(first) });
    }
    case 'settab': {
      const [position, align] = numbers(arg);
      return state('doc_set_tab', { position_pt: measureOrNull(position) ?? 0, align: wholeOr(align, 0), from_pt: null });
    }
    case 'cleartabs':
      return state('doc_clear_tabs');
    case 'copyfmt':
      return state('doc_copy_format');
    case 'applyfmt':
      return state('doc_apply_format');
    case 'mode': {
      const m = arg.trim();
      return state('doc_set_mode', { optimized: m === 'adv' || m === '1' });
    }
    case 'marks':
      return state('doc_toggle_marks');
    case 'undo':
      return state('doc_undo');
    case 'redo':
      return state('doc_redo');
    case 'save':
      return [['doc_save', { path: arg.trim() || null }, false]];
    default:
      return null;
  }
}

// The operations the page runs itself rather than as one host command.
async function pageOp({ name, arg }) {
  switch (name) {
    case 'copy':
      await clipCopy();
      return true;
    case 'cut':
      await clipCut();
      return true;
    case 'paste':
      await clipPaste(true);
      return true;
    case 'newdoc':
      await newDoc();
      return true;
    case 'grid':
      document.getElementById('grid-toggle')?.click();
      return true;
    case 'click':
      document.getElementById(arg.trim())?.click();
      await pause(CLICK_PAUSE_MS);
      return true;
    default:
      return false;
  }
}

export async function runEditScript(script) {
  const d = cur();
  if (!d) return;
  for (const op of scriptOps(script)) {
    try {
      if (!(await pageOp(op))) {
        for (let step of steps(op, () => d.caret?.page ?? 0) ?? []) {
          if (typeof step === 'function') step = step();
          const [command, args, applied] = step;
          const resp = await invoke(command, { ...args, id: d.id });
          // copyfmt answers its description, not a state.
          if (applied && resp && typeof resp === 'object') applyEditResp(d, resp);
        }
      }
    } catch (e) {
      console.log('editScript op başarısız:', op.op, e);
    }
    await pause(OP_PAUSE_MS);
  }
}
