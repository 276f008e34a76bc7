// Editing commands by name: W.cmd turns each doc_* name with its snake_case
// argument record into engine calls and refreshes the view; edInvoke is the
// one wrapper every control, menu and shortcut calls, and its thin wrappers.
// The rulers, keys, dialogs and ribbon all send commands, so this sits below
// them all.
import { colour, flag, measure, toInt } from './editrules.js';
import { withArgs } from './memory.js';
import { invoke } from './host.js';
import { cur, W } from './state.js';
import { setStatus } from './status.js';

export const FMT_CODE = {
  bold: 0,
  italic: 1,
  underline: 2,
  strike: 3,
  subscript: 4,
  superscript: 5,
  clear: 6,
  align_left: 10,
  align_center: 11,
  align_right: 12,
  align_justify: 13,
};

export const MOVE_CODE = {
  left: 0,
  right: 1,
  up: 2,
  down: 3,
  home: 4,
  end: 5,
  docstart: 6,
  docend: 7,
  wordleft: 8,
  wordright: 9,
};
export const CASE_CODE = { upper: 0, lower: 1, title: 2, sentence: 3, toggle: 4 };

const text = (v) => (v === null || v === undefined ? '' : String(v));
const withText = (s, fn) => withArgs([s], fn);

export const MERGE_MULTI_MSG =
  'Birleştirme yalnız AYNI SATIRDAKİ hücreler için yapılabiliyor (satırlar arası birleştirme henüz yok).';
export const MERGE_ONE_MSG = 'Birleştirmek için aynı satırda en az iki hücre seçin.';

// The engine call of each name; the common refresh follows unless the
// entry answers a promise of its own.
function table(view, ins) {
  const ex = W.ex;
  return {
    doc_format: (a) => {
      const code = FMT_CODE[a.kind];
      if (code !== undefined) ex.nr_format(code);
    },
    doc_font_size: (a) => ex.nr_font_size(Number(a.size_pt)),
    doc_font_size_delta: (a) => ex.nr_font_size_delta(Number(a.delta)),
    doc_font_family: (a) => withText(text(a.family), (p, n) => ex.nr_font_family(p, n)),
    doc_char_color: (a) => ex.nr_char_color(colour(a.foreground), colour(a.background)),
    doc_change_case: (a) => ex.nr_change_case(CASE_CODE[a.mode] ?? 0),
    doc_hyperlink: (a) => withText(text(a.url), (p, n) => ex.nr_apply_hyperlink(p, n)),
    doc_apply_format: () => ex.nr_apply_format(),
    doc_insert: (a) => {
      if (a.text !== undefined && a.text !== null) ins(String(a.text));
    },
    doc_move: (a) => ex.nr_move(MOVE_CODE[a.dir] ?? 1, flag(a.select)),
    doc_undo: () => ex.nr_undo(),
    doc_redo: () => ex.nr_redo(),
    doc_paste: (a) => (W.paste ? Promise.resolve(W.paste(a.rich !== false)) : Promise.resolve()),
    doc_indent: (a) => ex.nr_indent(Number(a.delta_pt)),
    doc_set_indents: (a) => ex.nr_set_indents(measure(a.left), measure(a.right), measure(a.first_line)),
    doc_para_spacing: (a) =>
      ex.nr_para_spacing(measure(a.line_spacing), measure(a.space_above), measure(a.space_below)),
    doc_set_tab: (a) => ex.nr_set_tab(Number(a.position_pt), toInt(a.align), measure(a.from_pt)),
    doc_remove_tab: (a) => ex.nr_remove_tab(Number(a.position_pt)),
    doc_clear_tabs: () => ex.nr_clear_tabs(),
    doc_toggle_marks: () => ex.nr_toggle_marks(),
    doc_apply_style: (a) => withText(text(a.name), (p, n) => ex.nr_apply_style(p, n)),
    doc_toggle_bullet: () => ex.nr_toggle_bullet(),
    doc_toggle_numbered: () => ex.nr_toggle_numbered(),
    doc_list_level: (a) => ex.nr_change_list_level(toInt(a.delta)),
    doc_number_type: (a) => withText(text(a.nt), (p, n) => ex.nr_set_number_type(p, n)),
    doc_insert_page_break: () => ex.nr_insert_page_break(),
    doc_insert_table: (a) => ex.nr_insert_table(toInt(a.rows), toInt(a.cols)),
    doc_insert_row: (a) => ex.nr_insert_row(flag(a.above)),
    doc_insert_column: (a) => ex.nr_insert_column(flag(a.left)),
    doc_delete_row: () => ex.nr_delete_row(),
    doc_delete_column: () => ex.nr_delete_column(),
    doc_delete_table: () => ex.nr_delete_table(),
    doc_select_table_part: (a) => {
      ex.nr_select_table_part(toInt(a.what));
      W.refreshOverlays?.();
    },
    doc_merge_cells: () => {
      if (ex.nr_merge_cells() === 0) {
        setStatus(ex.nr_has_multi_selection() ? MERGE_MULTI_MSG : MERGE_ONE_MSG, 6000);
      }
    },
    doc_split_cell: () => ex.nr_split_cell(),
    doc_cell_bg: (a) => ex.nr_set_cell_background(colour(a.rgb)),
    doc_table_border: (a) =>
      withText(a.mode ? String(a.mode) : 'borderCell', (p, n) => ex.nr_set_table_border(p, n)),
    doc_table_border_style: (a) => ex.nr_set_table_border_style(colour(a.color), Number(a.width ?? 0) || 0),
    doc_table_width: (a) => ex.nr_set_table_width(Number(a.pct ?? 0) || 0),
    doc_resize_image: (a) => ex.nr_resize_image(toInt(a.off), Number(a.w), Number(a.h)),
    doc_image_border: (a) => ex.nr_image_border(toInt(a.off)),
    doc_set_mode: (a) => ex.nr_set_mode(flag(a.optimized)),
    doc_set_page: (a) => {
      ex.nr_set_page(
        toInt(a.media),
        toInt(a.orient),
        Number(a.left),
        Number(a.right),
        Number(a.top),
        Number(a.bottom),
        Number(a.headerOff),
        Number(a.footerOff),
      );
      view.refreshPageDims();
      view.dims();
      view.build();
      view.renderAll();
      W._rsig = null;
      W.refreshOverlays?.();
      W.drawVRuler?.();
      view.syncViewW();
      return Promise.resolve();
    },
    doc_set_bg: (a) => {
      const spec = text(a.spec);
      if (spec) withText(spec, (p, n) => ex.nr_set_bg_image(p, n));
      else ex.nr_set_bg_image(0, 0);
      return Promise.resolve(W.ensureBgModule?.()).then(() => {
        W.afterEdit();
        W.scrollCaretW?.();
      });
    },
  };
}

// Installs W.cmd over the mounted view; `ins` types at the caret.
export function installCmd(view, ins) {
  const cmds = table(view, ins);
  W.cmd = (name, extra) => {
    const fn = Object.hasOwn(cmds, name) ? cmds[name] : null;
    if (!fn) return Promise.resolve();
    const out = fn(extra ?? {});
    if (out instanceof Promise) return out;
    W.afterEdit();
    W.scrollCaretW?.();
    return Promise.resolve();
  };
}

// How the native road applies a command's answer to its record; the view
// registers it, being above this layer.
let applyAnswer = null;
export function setNativeAnswer(apply) {
  applyAnswer = apply;
}

// The native road's commands go to the host one after another, each once
// the one before it is answered: a transport that serves requests side by
// side (the test host's HTTP) could otherwise run a triple click's line
// selection before the click's own caret placement.
let nativeTail = Promise.resolve();
export function invokeInOrder(name, args) {
  const sent = nativeTail.then(() => invoke(name, args));
  nativeTail = sent.catch(() => {});
  return sent;
}

// A native command for record `d`: the record is busy until the answer is
// applied; a failed command clears the mark itself, so that the background
// loading that waits for it does not wait for ever.
export function nativeCommand(d, name, extra) {
  d.editing = true;
  return invokeInOrder(name, { ...(extra ?? {}), id: d.id }).then(
    (resp) => applyAnswer?.(d, resp),
    (e) => {
      d.editing = false;
      console.error(name, e);
    },
  );
}

// The page's one command wrapper: the engine when it runs, else the host
// command of the native path (nothing without a native document).
export function edInvoke(name, extra) {
  if (W.active && W.cmd) return W.cmd(name, extra);
  const d = cur();
  if (!d) return Promise.resolve();
  return nativeCommand(d, name, extra);
}

export const fmtCmd = (kind) => edInvoke('doc_format', { kind });
export const editCmd = (name) => edInvoke(name);
export const moveCmd = (dir, select) => edInvoke('doc_move', { dir, select: !!select });
export const insertText = (t) => edInvoke('doc_insert', { text: t });
export const clipPaste = (rich) => edInvoke('doc_paste', { rich: rich !== false });
