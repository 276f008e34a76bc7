// Script operations that act on the page as a user would (clicks, key and
// mouse events through the real handlers, the ribbon's tabs, the combo
// boxes) and that report what the page shows: error boxes, fonts, table
// strips, open windows. Outside text reaches the status bar as text only.
import { fontsLoaded } from '../../core/fonts.js';
import { invoke, trc } from '../../core/host.js';
import { el, W } from '../../core/state.js';
import { pause, report } from '../runner.js';
import { keyEventInit, splitFirst, values, whole } from '../rules.js';

const STRIPS = '.tblcolsel, .tblrowsel';

// SVG elements have no click method.
function clickOn(target) {
  if (typeof target.click === 'function') target.click();
  else target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
}

const keyDown = (target, init) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));

const centre = (r) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
const px = (v) => Math.round(v);

// The armed strip after a hover: its class (tblcol → c, tblrow → r), box,
// and its arrow's opacity and top border.
function armedText(strip) {
  if (!strip) return 'yok';
  const r = strip.getBoundingClientRect();
  const arrow = getComputedStyle(strip, '::after');
  const cls = strip.className.replace('tblcol', 'c').replace('tblrow', 'r');
  return (
    `${cls}@${px(r.left)},${px(r.top)} ${px(r.width)}x${px(r.height)} ` +
    `ok-op=${arrow.opacity} bt=${arrow.borderTopWidth}`
  );
}

async function hover(a) {
  const strip = document.querySelectorAll(STRIPS)[whole(a, 0)];
  if (strip) {
    const { x, y } = centre(strip.getBoundingClientRect());
    el.stage?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y }));
  }
  await pause(250);
  const n = document.querySelectorAll(STRIPS).length;
  report(`hover: ${n} şerit · ${armedText(document.querySelector('.tblcolsel.armed, .tblrowsel.armed'))}`);
}

// Its first two class names, its tag name, or "yok".
function elementName(e) {
  if (!e) return 'yok';
  const classes = Array.from(e.classList).slice(0, 2);
  return classes.length ? classes.join('.') : e.tagName.toLowerCase();
}

function hitTest(a) {
  const [index, dy] = values(a, 2);
  const strip = document.querySelectorAll(STRIPS)[whole(index, 0)];
  if (!strip) {
    report('hittest: ŞERİT YOK');
    return;
  }
  const { x, y } = centre(strip.getBoundingClientRect());
  const at = document.elementFromPoint(x, y + whole(dy, 0));
  report(`hittest @${px(x)},${px(y + whole(dy, 0))} → ${elementName(at)}`);
}

async function ribbonTab(a) {
  const tab = Array.from(document.querySelectorAll('.rtab')).find((t) => t.dataset.tab === a);
  tab?.click();
  await pause(80);
  const active = document.querySelector('.rtab.active')?.dataset.tab ?? '(yok)';
  const panel = document.querySelector('.ribbon-body.active')?.dataset.panel ?? '(yok)';
  report(`rtab:${a} -> buton=${tab ? 'var' : 'YOK'} aktif sekme=${active} panel=${panel}`);
}

function hasFont(family) {
  const loaded = fontsLoaded();
  const yes = loaded.has(String(family).toLowerCase());
  report(`font "${family}": ${yes ? 'YÜKLÜ' : 'YOK'} · toplam ${loaded.size}`);
}

export const interfaceOps = {
  sleep: (a) => pause(whole(a, 0)),
  click: async (a) => {
    const target = document.getElementById(a);
    if (target) clickOn(target);
    await pause(60);
  },
  qclick: async (a) => {
    const target = document.querySelector(a);
    if (target) clickOn(target);
    await pause(80);
  },
  clicksel: async (a) => {
    const target = document.querySelector(a);
    trc(`clicksel ${a} -> ${target ? 'var' : 'YOK'}`);
    if (target) clickOn(target);
    await pause(80);
  },
  keysel: async (a) => {
    const [selector, key] = splitFirst(a);
    const target = document.querySelector(selector);
    if (target) keyDown(target, { key });
    await pause(80);
  },
  // Through the page's own keyboard handler, as a key press would go.
  key: (a) => {
    keyDown(document, keyEventInit(a));
  },
  hover,
  hittest: hitTest,
  combopop: (a) => {
    const box = document.getElementById(String(a).trim() === 'style' ? 'style-picker' : 'font-family');
    const button = box?.nextElementSibling;
    if (button?.classList.contains('combo-btn')) button.click();
  },
  rtab: ribbonTab,
  errdelay: (a) => {
    W._errBoxMs = whole(a, 30);
  },
  errors: () => {
    const shown = W._errors ?? [];
    report(`HATA-KUTUSU sayi=${shown.length} son="${shown.at(-1)?.title ?? ''}"`);
  },
  fontloaded: hasFont,
  fontcount: () => report(`FONT AİLE: ${fontsLoaded().size}`),
  fontlist: async () => {
    const list = await invoke('wasm_font_list').catch(() => []);
    report(`DROPDOWN AİLE: ${Array.isArray(list) ? list.length : 0}`);
  },
  ovcount: () => report(`sym-ov=${document.querySelectorAll('.sym-ov').length}`, true),
};
