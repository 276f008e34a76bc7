// The moment the page script began, before any other module of it ran:
// imported first by main.js, so the start's trace can tell the loading of
// the script apart from the wiring that follows.
export const scriptStart = performance.now();
