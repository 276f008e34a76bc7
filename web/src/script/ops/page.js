// Script operations of the page: page breaks, the header and footer
// regions, page numbers, margins and the background picture.
import { PT_PER_CM } from '../../core/geometry.js';
import { readJson } from '../../core/memory.js';
import { W } from '../../core/state.js';
import { measure, values, whole } from '../rules.js';

const ex = () => W.ex;

export const pageOps = {
  pagebreak: () => ex().nr_insert_page_break(),
  // The banner, the masks and every strip follow the region.
  region: (a) => {
    ex().nr_enter_region(whole(a, 0), -1);
    W.refreshRegion?.();
  },
  pagenum: () => ex().nr_toggle_page_number(),
  // Margins in centimetres; paper, orientation and the header and footer
  // offsets stay as they are.
  setpage: (a) => {
    const cm = values(a, 4).map((v) => measure(v) * PT_PER_CM);
    const f = readJson(ex().nr_page_format(), {});
    return W.cmd('doc_set_page', {
      media: f.media,
      orient: f.orient,
      headerOff: f.headerOff,
      footerOff: f.footerOff,
      left: cm[0],
      right: cm[1],
      top: cm[2],
      bottom: cm[3],
    });
  },
  bgimg: (a) => W.cmd('doc_set_bg', { spec: a }),
};
