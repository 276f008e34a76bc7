// Script operations of tables: inserting, growing and shrinking them,
// selecting their parts, widths, borders and cell backgrounds, and the
// selection strips kept visible for an inspection.
import { withArgs } from '../../core/memory.js';
import { W } from '../../core/state.js';
import { hexColour, values, whole } from '../rules.js';

const ex = () => W.ex;
const number = (text) => Number.parseFloat(text) || 0;

export const tableOps = {
  instable: (a) => {
    const [rows, cols] = values(a, 2);
    ex().nr_insert_table(whole(rows, 2), whole(cols, 2));
  },
  rowabove: () => ex().nr_insert_row(1),
  rowbelow: () => ex().nr_insert_row(0),
  colleft: () => ex().nr_insert_column(1),
  colright: () => ex().nr_insert_column(0),
  rowdel: () => ex().nr_delete_row(),
  coldel: () => ex().nr_delete_column(),
  colselat: (a) => {
    const [start, index] = values(a, 2);
    ex().nr_select_column_at(whole(start, 0), whole(index, 0));
  },
  rowselat: (a) => {
    const [start, index] = values(a, 2);
    ex().nr_select_row_at(whole(start, 0), whole(index, 0));
  },
  selpart: (a) => ex().nr_select_table_part(whole(a, 0)),
  colspans: (a) => withArgs([a], (p, n) => ex().nr_set_col_spans(p, n)),
  // The colour in decimal here, -1 leaving it.
  bdrstyle: (a) => {
    const [colour, width] = values(a, 2);
    ex().nr_set_table_border_style(whole(colour, -1), number(width));
  },
  tblwidth: (a) => ex().nr_set_table_width(number(a)),
  cellbg: (a) => W.cmd('doc_cell_bg', { rgb: a.trim() ? hexColour(a) : -1 }),
  tblborder: (a) => W.cmd('doc_table_border', { mode: a }),
  colstrips: () => {
    W._showStrips = 1;
  },
};
