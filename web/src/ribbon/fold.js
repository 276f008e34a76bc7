// Folding for narrow windows: the title bar keeps its window buttons and the
// ribbon its band, whatever the width down to the least window size. Tabs
// that do not fit the title bar go into its overflow menu; groups that do
// not fit a panel go into the panel's overflow pop-up, which shows the very
// same elements (moved there while it is open), so every control keeps its
// id, handlers and state.
import { escapeHtml } from '../core/text.js';
import { closePop, popOwner } from '../dialogs/popover.js';
import { showMenu } from '../dialogs/boxes.js';
import { make, makeButton } from './controls.js';

const titlebar = () => document.querySelector('.titlebar');
const strip = () => document.querySelector('.rtabs');

let tabMore = null;
let open = null; // { pop, frame, groups: [[element, placeholder]], button }

const overflows = (e) => e.scrollWidth > e.clientWidth + 0.5;

function tabMenu() {
  const folded = [...strip().querySelectorAll('.rtab.rfold')];
  showMenu(
    tabMore,
    folded.map((t) => ({
      html: `<span>${escapeHtml(t.textContent)}</span>`,
      hint: t.classList.contains('active') ? '✓' : '',
      onClick: () => t.click(),
    })),
  );
}

function foldTabs() {
  const bar = titlebar();
  const tabs = strip();
  if (!bar || !tabs) return;
  if (!tabMore) {
    tabMore = makeButton('rtab-more', '»', () => (popOwner() === tabMore ? closePop() : tabMenu()), 'Diğer sekmeler');
    tabs.after(tabMore);
  }
  bar.classList.remove('narrow');
  tabMore.hidden = true;
  const all = [...tabs.querySelectorAll('.rtab')];
  for (const t of all) t.classList.remove('rfold');
  if (!overflows(tabs)) return;
  bar.classList.add('narrow');
  if (!overflows(tabs)) return;
  tabMore.hidden = false;
  // From the right; the selected tab stays in the strip.
  for (const t of all.slice().reverse()) {
    if (!overflows(tabs)) break;
    if (t.hidden || t.classList.contains('active')) continue;
    t.classList.add('rfold');
  }
  tabMore.classList.toggle('active', all.some((t) => t.classList.contains('rfold') && t.classList.contains('active')));
}

function closeGroups() {
  if (!open) return;
  const { pop, groups, button } = open;
  open = null;
  for (const [g, mark] of groups) {
    g.classList.add('zfold');
    mark.replaceWith(g);
  }
  pop.remove();
  button.classList.remove('active');
  document.removeEventListener('mousedown', outside, true);
  document.removeEventListener('keydown', escape, true);
}

// Presses inside the pop-up, on its button or in a pop-up opened from it
// (a colour picker, a menu, a combo list) keep it open.
function outside(e) {
  if (!open) return;
  const t = e.target;
  if (open.pop.contains(t) || open.button.contains(t)) return;
  if (t instanceof Element && t.closest('.popmenu, .colorpop, .combo-pop, .dlg-ov')) return;
  closeGroups();
}

function escape(e) {
  if (e.key === 'Escape' && open && !popOwner()) closeGroups();
}

function showGroups(frame, button) {
  if (open) {
    const same = open.frame === frame;
    closeGroups();
    if (same) return;
  }
  const pop = make('div', 'zfold-pop');
  const groups = [];
  for (const g of frame.querySelectorAll(':scope > .zsec.zfold')) {
    const mark = document.createComment('zfold');
    g.replaceWith(mark);
    g.classList.remove('zfold');
    pop.append(g);
    groups.push([g, mark]);
  }
  document.body.append(pop);
  const r = button.getBoundingClientRect();
  pop.style.left = `${Math.max(8, Math.min(r.right - pop.offsetWidth, innerWidth - pop.offsetWidth - 8))}px`;
  pop.style.top = `${r.bottom + 4}px`;
  button.classList.add('active');
  open = { pop, frame, groups, button };
  document.addEventListener('mousedown', outside, true);
  document.addEventListener('keydown', escape, true);
}

function foldPanel(frame) {
  let button = frame.querySelector(':scope > .zmore');
  if (!button) {
    button = makeButton('zmore', '»', () => showGroups(frame, button), 'Sığmayan gruplar');
    frame.append(button);
  }
  const parts = [...frame.querySelectorAll(':scope > .zsec, :scope > .zdivider')];
  for (const p of parts) p.classList.remove('zfold');
  button.hidden = true;
  if (!overflows(frame)) return;
  button.hidden = false;
  // From the right: a group and the divider before it.
  for (let i = parts.length - 1; i > 0 && overflows(frame); i--) {
    if (!parts[i].classList.contains('zsec')) continue;
    parts[i].classList.add('zfold');
    if (parts[i - 1].classList.contains('zdivider')) parts[i - 1].classList.add('zfold');
  }
}

let scheduled = false;

export function refold() {
  scheduled = false;
  closeGroups();
  foldTabs();
  const frame = document.querySelector('.ribbon-body.active > .tool-frame');
  if (frame) foldPanel(frame);
}

export function scheduleRefold() {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(refold);
}

export function installFolding() {
  // Groups moving into the open pop-up change size; that is no reason to
  // fold again (which would close it).
  const ro = new ResizeObserver((entries) => {
    if (open && entries.every((en) => open.pop.contains(en.target))) return;
    scheduleRefold();
  });
  for (const e of document.querySelectorAll('.titlebar, .ribbon, .rtab, .zsec')) ro.observe(e);
  // Contextual tabs come and go by their hidden attribute.
  new MutationObserver(scheduleRefold).observe(strip(), { subtree: true, attributeFilter: ['hidden'] });
  refold();
}
