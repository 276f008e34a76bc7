// The element builders every layer of the page shares; texts always go in
// as text, never as markup.

// An element of class `cls` holding `text`.
export function make(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

export function makeButton(cls, text, onClick, title) {
  const b = make('button', cls, text);
  b.type = 'button';
  if (title) b.title = title;
  if (onClick) b.addEventListener('click', onClick);
  return b;
}
