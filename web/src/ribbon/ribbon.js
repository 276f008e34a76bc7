// The ribbon: the tab strip (the clicked tab and the panel of its key become
// active), the quick-access Save, and each tab's module. The Insert tab's
// signature buttons are the signature module's, wired with its title-bar
// button and status-bar badge.
import { installFileTab } from './file.js';
import { installHomeTab } from './home.js';
import { installViewTab } from './view.js';

function installTabStrip() {
  for (const tab of document.querySelectorAll('.rtab')) {
    tab.addEventListener('click', () => {
      for (const t of document.querySelectorAll('.rtab, .ribbon-body')) t.classList.remove('active');
      tab.classList.add('active');
      document.querySelector(`.ribbon-body[data-panel="${tab.dataset.tab}"]`)?.classList.add('active');
    });
  }
  document.getElementById('qa-save')?.addEventListener('click', () =>
    document.getElementById('save')?.click(),
  );
}

export function installRibbon() {
  installTabStrip();
  installFileTab();
  installHomeTab();
  installViewTab();
}
