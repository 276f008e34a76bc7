// W.script: the automation script over every family of operations. A new
// family is a module under ops/ that exports its table of rows and joins
// the list below.
import { W } from '../core/state.js';
import { joinFamilies, runScript } from './runner.js';
import { appOps } from './ops/app.js';
import { clipboardOps } from './ops/clipboard.js';
import { fileOps } from './ops/files.js';
import { findOps } from './ops/find.js';
import { formulaOps } from './ops/formula.js';
import { imageOps } from './ops/images.js';
import { insertOps } from './ops/inserts.js';
import { interfaceOps } from './ops/interface.js';
import { layoutOps } from './ops/layout.js';
import { pageOps } from './ops/page.js';
import { paragraphOps } from './ops/paragraphs.js';
import { tableOps } from './ops/tables.js';
import { textOps } from './ops/text.js';
import { viewOps } from './ops/view.js';

export const FAMILIES = [
  textOps,
  paragraphOps,
  tableOps,
  pageOps,
  imageOps,
  insertOps,
  formulaOps,
  clipboardOps,
  findOps,
  fileOps,
  viewOps,
  interfaceOps,
  layoutOps,
  appOps,
];

// Installed with the rest of the engine path's members, once the document
// is mounted: the script drives that document.
export function installScript() {
  const rows = joinFamilies(FAMILIES);
  W.script = (text) => runScript(rows, text);
}
