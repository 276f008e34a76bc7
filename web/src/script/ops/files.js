// Script operations of files: saving (the Ctrl+S road or to a path), PDF
// export and printing without a dialog or through it, opening another
// document in this window now or later, and the recovery question with a
// preset answer.
import { enc, readOut } from '../../core/memory.js';
import { invoke } from '../../core/host.js';
import { W } from '../../core/state.js';
import { openInThisWindow } from '../../files/open.js';
import { END, errText, report } from '../runner.js';
import { printSettings, splitFirst, whole } from '../rules.js';

const OPEN_LATER_MS = 1500;

// The document handed to the host for printing or export.
async function stashDocument() {
  await invoke('stash_doc', readOut(W.ex.nr_save()));
}

const exportTo = (compress) => async (path) => {
  await stashDocument();
  await invoke('export_pdf_to', { path, compress_images: compress });
};

async function printSet(a) {
  const [path, json] = splitFirst(a);
  let result = 'OK';
  try {
    await stashDocument();
    await invoke('print_with_settings', printSettings(path, json));
  } catch (e) {
    result = `ERR: ${errText(e)}`;
  }
  report(`printset: ${result}`);
  if (path) {
    const bytes = Array.from(enc.encode(result));
    await invoke('write_file_bytes', { path: `${path}.result.txt`, bytes }).catch(() => {});
  }
}

async function printDialog() {
  try {
    await W.printDoc();
    report(document.querySelector('.print-ov') ? 'print → MODAL AÇIK' : 'print → MODAL YOK');
  } catch (e) {
    report(`print → ERR: ${errText(e)}`);
  }
}

// "delay|path" or the path alone; the script goes on at once and the page
// reloads when the time has come.
function openLater(a) {
  const [first, rest] = splitFirst(a);
  const [delay, path] = a.includes('|') ? [whole(first, OPEN_LATER_MS), rest] : [OPEN_LATER_MS, a];
  setTimeout(() => openInThisWindow(path, false, true), delay);
}

const endWhenReloaded = (reloads) => (reloads ? END : undefined);

export const fileOps = {
  // A ".pdf" path exports a PDF and leaves the document's own path.
  save: (a) => (a ? W.writeTo(a) : W.doSave()),
  exportpdf: (a) => W.exportPdfTo(a, false),
  pdfexport: exportTo(false),
  pdfexportc: exportTo(true),
  printpdf: async (a) => {
    await stashDocument();
    await invoke('print_test_to_pdf', { path: a });
  },
  printset: printSet,
  print: printDialog,
  openthis: async (a) => endWhenReloaded(await openInThisWindow(a, false, true)),
  opennew: async (a) => endWhenReloaded(await openInThisWindow(a)),
  openlater: openLater,
  recover: async (a) => {
    W._autoRecover = String(a).trim() === 'yes' ? 'yes' : 'no';
    W._recAsked = false;
    await W.checkRecovery?.();
  },
};
