// Script operations of images: inserting base64 image data, selecting the
// image at an offset and wrapping text around it.
import { W } from '../../core/state.js';
import { values, whole } from '../rules.js';

// A 1×1 pixel PNG, for a script that needs an image of any kind.
const ONE_PIXEL_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

// The size an inserted image gets, in points.
const INSERT_W_PT = 140;
const INSERT_H_PT = 100;

export const imageOps = {
  insimage: (a) => W.insertImageRaw(a.trim() || ONE_PIXEL_PNG, INSERT_W_PT, INSERT_H_PT),
  imgsel: (a) => {
    const off = whole(a, 0);
    W._selImage = off;
    W.ex.nr_set_caret(off);
  },
  // The text on the right unless the argument says left.
  imgwrap: (a) => {
    const [off, side] = values(a, 2);
    W.wrapImage(whole(off, 0), side.trim() === 'left' ? 'left' : 'right');
  },
};
