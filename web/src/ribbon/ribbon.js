// The ribbon: the tab strip (the clicked tab and the panel of its key become
// active), the quick-access Save, the markup conventions, each tab's
// module, and the folding for narrow windows. The Insert tab's signature buttons are the signature module's,
// wired with its title-bar button and status-bar badge; the view buttons
// are the zoom and ruler modules', wired with the keys that share them.
import { installColourMembers } from './colour.js';
import { installConventions, wire } from './controls.js';
import { installFileTab } from './file.js';
import { installFolding } from './fold.js';
import { installHomeTab } from './home.js';
import { installListMembers } from './lists.js';
import { installPageTab } from './page.js';
import { installTableTools } from './table.js';
import { installViewTab } from './view.js';

function installTabStrip() {
  for (const tab of document.querySelectorAll('.rtab')) {
    tab.addEventListener('click', () => {
      for (const t of document.querySelectorAll('.rtab, .ribbon-body')) t.classList.remove('active');
      tab.classList.add('active');
      document.querySelector(`.ribbon-body[data-panel="${tab.dataset.tab}"]`)?.classList.add('active');
    });
  }
  wire('qa-save', () => document.getElementById('save')?.click());
}

// A press on a ribbon button leaves the keyboard focus in the document, so
// that typing and shortcuts go on after it; fields and lists take it.
function keepDocumentFocus() {
  document.addEventListener('mousedown', (e) => {
    const t = e.target instanceof Element ? e.target : null;
    if (t?.closest('.ribbon button, .tb-quick button, .zfold-pop button')) e.preventDefault();
  });
}

export function installRibbon() {
  installTabStrip();
  installFileTab();
  installHomeTab();
  installViewTab();
  installTableTools();
  installPageTab();
  installConventions();
  installColourMembers();
  installListMembers();
  keepDocumentFocus();
  installFolding();
}
