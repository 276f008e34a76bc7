// Entry points that the keyboard and mouse call but other parts of the page
// own (opening, saving, clipboard, find bar, formatting marks, paste badge).
// Each is a one-line stand-in that reaches the owner through W when it is
// there: the owners sit in higher layers, which input may not import.
import { W } from '../core/state.js';

export const doSave = () => W.doSave?.();
export const doSaveAs = () => W.doSaveAs?.();
export const clipCopy = () => W.clipCopy?.();
export const clipCut = () => W.clipCut?.();
export const hidePasteBadge = () => W.hidePasteBadge?.();
export const togglePasteMenu = (badge) => W.togglePasteMenu?.(badge);
export const openFindBar = (withReplace) => W.openFindBar?.(withReplace);
export const runFind = () => W.runFind?.();
export const toggleMarks = () => W.cmd?.('doc_toggle_marks');
export const setPainter = (on) => W.setPainter?.(on);
export const closeToWelcome = () => W.closeToWelcome?.();
export const openFile = () => W.openFile?.();
export const newDoc = () => W.newDoc?.();
