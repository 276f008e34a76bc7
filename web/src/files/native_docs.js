// The native road's list of open documents: opening a path (a second one
// goes to a new window), a new blank document, switching, closing, and the
// hidden tab strip. Each record is the host's answer to open_doc or doc_new
// with the view's fields added; the view of the active one is the native
// view's `apply`.
import { invoke } from '../core/host.js';
import { cur, el, native, W } from '../core/state.js';
import { apply, buildPages, mountPages, refreshState, viewFields } from '../view/native.js';

export function renderTabs() {
  const strip = el.tabsEl;
  if (!strip) return;
  strip.replaceChildren();
  native.docs.forEach((d, i) => {
    const tab = document.createElement('div');
    tab.className = i === native.active ? 'tab active' : 'tab';
    tab.title = d.path || '';
    const name = document.createElement('span');
    name.className = 'tname';
    name.textContent = d.name ?? '';
    const x = document.createElement('span');
    x.className = 'x';
    x.textContent = '×';
    x.title = 'Kapat';
    x.addEventListener('click', (e) => {
      e.stopPropagation();
      closeDoc(i);
    });
    tab.append(name, x);
    tab.addEventListener('click', () => switchTo(i));
    strip.append(tab);
  });
}

export function addDoc(info) {
  const d = { ...info, ...viewFields(info) };
  buildPages(d);
  native.docs.push(d);
  native.active = native.docs.length - 1;
  mountPages();
  renderTabs();
  apply();
  if (el.stage) el.stage.scrollTop = 0;
  return d;
}

export async function openPath(path) {
  if (cur()) {
    await invoke('open_new_window', { path });
    return;
  }
  addDoc(await invoke('open_doc', { path }));
  await refreshState();
}

export async function newNativeDoc() {
  addDoc(await invoke('doc_new'));
  await refreshState();
}

function remount(scrollTop) {
  mountPages();
  renderTabs();
  apply();
  if (el.stage && scrollTop !== undefined) el.stage.scrollTop = scrollTop;
}

export function switchTo(i) {
  if (i === native.active || i < 0 || i >= native.docs.length) return;
  const old = cur();
  if (old && el.stage) old.scrollTop = el.stage.scrollTop;
  native.active = i;
  remount(cur().scrollTop);
  refreshState();
}

export function closeDoc(i) {
  if (i < 0 || i >= native.docs.length) return;
  const [d] = native.docs.splice(i, 1);
  invoke('close_doc', { id: d.id }).catch(() => {});
  const last = native.docs.length - 1;
  if (last < 0) native.active = -1;
  else if (native.active > i) native.active -= 1;
  else if (native.active === i) native.active = Math.min(i, last);
  else native.active = Math.min(native.active, last);
  remount(cur()?.scrollTop);
}

export function closeAll() {
  for (const d of native.docs) invoke('close_doc', { id: d.id }).catch(() => {});
  native.docs.length = 0;
  native.active = -1;
  remount();
}

export function installNativeDocs() {
  W.openPath = openPath;
  W.switchTo = switchTo;
  W.closeDoc = closeDoc;
  W.closeAll = closeAll;
  W.renderTabs = renderTabs;
}
