// The pure rules of the find bar: the count display and whether a step
// went round the end. Plain values only, so the Node unit tests run them
// directly.

export const WRAP_TEXT = '↻ başa sarıldı';

// "0/0" for an empty query, "yok" for a query without matches, else the
// current match from 1 ("•" while none is selected yet), a slash and the
// number of matches.
export function countText(query, current, count) {
  if (count <= 0) return query ? 'yok' : '0/0';
  return `${current >= 0 ? current + 1 : '•'}/${count}`;
}

// A step went round when a match was current before it and, forward, the
// new one is not after it or, backward, not before it. A single match is
// never a wrap: stepping only selects it again.
export function wrapped(before, after, dir, count) {
  if (count <= 1 || before < 0) return false;
  return dir > 0 ? after <= before : after >= before;
}

// The selection's text as a query: only a non-empty one of one line.
export const queryFromSelection = (text) => (text && !text.includes('\n') ? text : '');

export const replacedText = (n) => `${Math.max(0, Number(n) || 0)} değişti`;
