// Script operations of the find bar: a search as typed into the bar,
// steps through its matches and replacing one or all of them, each shown
// in the bar's count as a user would see it.
import { fbUpdateCount, openFindBar, runFind } from '../../dialogs/find.js';
import { replacedText } from '../../dialogs/findrules.js';
import { W } from '../../core/state.js';

function search() {
  if (!W.search) throw new Error('arama yok');
  return W.search;
}

export const findOps = {
  find: (a) => {
    openFindBar(false);
    const input = document.getElementById('fb-find');
    if (input) input.value = a;
    runFind();
  },
  findnext: () => {
    search().next();
    fbUpdateCount();
  },
  findprev: () => {
    search().prev();
    fbUpdateCount();
  },
  replaceone: (a) => {
    search().replaceOne(a);
    fbUpdateCount();
  },
  replaceall: (a) => {
    const n = search().replaceAll(a);
    const count = document.getElementById('fb-count');
    if (count) count.textContent = replacedText(n);
  },
};
