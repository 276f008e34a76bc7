// The automation script of the engine path: one line of operations that the
// page runs by itself right after the document opened, so that a window
// started with NORVAK_EDIT edits, inspects and saves with no hand on it.
// The operations live in one module per family (ops/), each a table of
// rows by name; this module splits the script, runs the rows strictly one
// after another and keeps a failing row from stopping the rest.
import { traceSent, trc } from '../core/host.js';
import { W } from '../core/state.js';
import { setStatus } from '../core/status.js';
import { parseScript } from './rules.js';

// The pace of the script: every operation is followed by a redraw and this
// pause, so that a run can be watched and the page settles between rows.
const OP_PAUSE_MS = 40;

// What a row answers when it reloaded the page: nothing after it may run in
// this page load.
export const END = Symbol('script end');

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

export const errText = (e) => e?.message ?? String(e);

// How long an inspection's report stays in the status bar.
export const REPORT_MS = 60000;

// The report of an inspection: sticky in the status bar, and traced when
// its row says so. Every report is sticky, also where a plain message would
// do: the redraw after each operation clears a plain message as soon as the
// document has changes, so the report would be gone before anyone read it.
export function report(text, traced = false) {
  setStatus(text, REPORT_MS);
  if (traced) trc(text);
}

// One table of rows from the families; a name two families both claim is
// a mistake of the page, not of a script.
export function joinFamilies(families) {
  const rows = new Map();
  for (const family of families) {
    for (const [name, run] of Object.entries(family)) {
      if (rows.has(name)) throw new Error(`betik işlemi iki kez tanımlı: ${name}`);
      rows.set(name, run);
    }
  }
  return rows;
}

// Runs the script over the rows. A row gets its argument text and answers
// nothing, a promise, or END.
export async function runScript(rows, text) {
  W._scripted = true;
  for (const op of parseScript(text)) {
    // In the trace before it runs: an operation may reload the page or
    // never return, and the trace is how a run is followed.
    trc(`script op: ${op.text}`);
    await traceSent();
    try {
      const run = rows.get(op.name);
      if ((await run?.(op.arg)) === END) return;
      W.afterEdit?.();
    } catch (e) {
      console.log('W.script op başarısız:', op.text, e);
      trc(`script op HATA: ${op.text} -> ${errText(e)}`);
      continue;
    }
    await pause(OP_PAUSE_MS);
  }
}
