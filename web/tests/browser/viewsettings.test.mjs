// The window's view settings through the test host: the tab step and its
// status field, text bounds and button labels kept over a reload, the
// halo's levels and the gap between pages they must stay in, reading mode
// and full screen with the arbitration of Escape, the orientation and
// paper menus, the zoom field, the rulers after a theme change and the
// script operations of these settings. The document is saved and read
// back by unzip and xmllint.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { screenshotDir, waitActive } from './harness.mjs';
import { attr, closeShared, contentXml, openShared, pageFormat, saveTo, tab, until } from './udf_check.mjs';

let shared;
let host;
let page;
let work;

before(async () => {
  shared = await openShared('norvak-viewsettings-', { sample: true });
  ({ host, page, work } = shared);
});

after(() => closeShared(shared));

const W = (fn, arg) => page.evaluate(fn, arg);
const isActive = (id) => page.evaluate((i) => document.getElementById(i).classList.contains('active'), id);
const stored = (key) => W((k) => localStorage.getItem(k), key);
const reload = async () => {
  await page.reload();
  await waitActive(page);
};

test('the tab step: the status field toggles it, the choice select follows, the stored step comes back', async () => {
  assert.equal(await page.textContent('#st-tab'), 'Sekme 72 pt');
  await page.click('#st-tab');
  assert.equal(await page.textContent('#st-tab'), 'Sekme 36 pt');
  assert.equal(await isActive('tab-word'), true);
  assert.equal(await isActive('tab-uyap'), false);
  assert.equal(await stored('norvak.tabMode'), 'word');
  assert.equal(await W(() => globalThis.norvakPage.W.tabWordMode), true);
  await tab(page, 'sayfa');
  assert.equal(await page.inputValue('select[data-choice^="tab-uyap"]'), 'tab-word');
  await reload();
  assert.equal(await page.textContent('#st-tab'), 'Sekme 36 pt');
  // Choosing in the select clicks the real control.
  await tab(page, 'sayfa');
  await page.selectOption('select[data-choice^="tab-uyap"]', 'tab-uyap');
  assert.equal(await page.textContent('#st-tab'), 'Sekme 72 pt');
  assert.equal(await stored('norvak.tabMode'), 'uyap');
  // Anything but "word" starts with the UYAP step, and the start leaves
  // the stored text alone.
  for (const value of ['uyap', 'Word', 'başka', null]) {
    await W((v) => (v === null ? localStorage.removeItem('norvak.tabMode') : localStorage.setItem('norvak.tabMode', v)), value);
    await reload();
    assert.equal(await page.textContent('#st-tab'), 'Sekme 72 pt', String(value));
    assert.equal(await stored('norvak.tabMode'), value);
  }
});

const boundsBoxes = () =>
  page.evaluate(() =>
    [...document.querySelectorAll('#pages > .page')].map((p) => {
      const b = p.querySelectorAll(':scope > .txt-bounds');
      if (b.length !== 1) return { count: b.length };
      const r = b[0].getBoundingClientRect();
      const q = p.getBoundingClientRect();
      const s = getComputedStyle(b[0]);
      return {
        count: 1,
        left: Math.round(r.left - q.left),
        top: Math.round(r.top - q.top),
        right: Math.round(q.right - r.right),
        style: s.borderTopStyle,
        events: s.pointerEvents,
      };
    }),
  );

test('text bounds: a dashed frame at the margins of every page, redrawn with the margins, kept over a reload', async () => {
  await tab(page, 'gorunum');
  await page.click('#view-bounds');
  assert.equal(await stored('norvak.bounds'), '1');
  const scale = await W(() => globalThis.norvakPage.view().st.scale);
  const f = await pageFormat(page);
  let boxes = await boundsBoxes();
  assert.ok(boxes.length >= 3);
  for (const b of boxes) {
    assert.deepEqual(b, {
      count: 1,
      left: Math.round(f.left * scale),
      top: Math.round(f.top * scale),
      right: Math.round(f.right * scale),
      style: 'dashed',
      events: 'none',
    });
  }
  // New margins move the frame with them.
  await W(() => globalThis.norvakPage.W.setPageQuick({ left: 113.385828 }));
  boxes = await boundsBoxes();
  assert.equal(boxes[0].left, Math.round(113.385828 * scale));
  await reload();
  assert.equal(await W(() => document.body.classList.contains('show-bounds')), true);
  assert.ok((await boundsBoxes()).every((b) => b.count === 1));
  // The Page Layout tab's proxy turns them off.
  await tab(page, 'sayfa');
  await page.click('[data-proxy="view-bounds"]');
  assert.equal(await stored('norvak.bounds'), '0');
  assert.ok((await boundsBoxes()).every((b) => b.count === 0));
  await W(() => globalThis.norvakPage.W.setPageQuick({ left: 70.866142 }));
});

test('button labels off hides the large buttons’ labels, and stays off after a reload', async () => {
  const labelShown = () => page.evaluate(() => getComputedStyle(document.querySelector('#view-read .zbl')).visibility);
  assert.equal(await labelShown(), 'visible');
  await W(() => document.getElementById('lbl-off').click());
  assert.equal(await W(() => document.body.dataset.btnlabels), 'off');
  assert.equal(await labelShown(), 'hidden');
  assert.equal(await stored('norvak.btnLabels'), '0');
  await reload();
  assert.equal(await labelShown(), 'hidden');
  assert.equal(await isActive('lbl-off'), true);
  await W(() => document.getElementById('lbl-on').click());
  assert.equal(await W(() => document.body.dataset.btnlabels), undefined);
  assert.equal(await stored('norvak.btnLabels'), '1');
});

// The pixels of a screenshot rectangle (viewport CSS pixels, scale 1).
async function shotPixels(clip) {
  const png = join(work, 'gap.png');
  writeFileSync(png, await page.screenshot({ clip }));
  const rgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 });
  return { w: clip.width, h: clip.height, rgb };
}

test('the halo: its levels, kapali drops it, and at every level it stays inside the gap between pages', async () => {
  // The two checks of the file at open (engine start, start-up) must not
  // overwrite the signature set here.
  await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks >= 2);
  await W(() => {
    const { W } = globalThis.norvakPage;
    // At 100 % the halo's factor is at its largest (a page 794 px wide).
    W.setView('actual');
    W._sig = { signed: true, valid: true };
    W.drawSigSeal();
  });
  // At load: belirgin, not stored.
  assert.equal(await W(() => document.body.dataset.halo), 'belirgin');
  assert.equal(await stored('norvak.sigHalo'), null);
  const gapShot = async (level) => {
    await W((l) => globalThis.norvakPage.W.setHaloLevel(l, true, false), level);
    const geo = await W(() => {
      const [a, b] = [...document.querySelectorAll('#pages > .page')];
      const stage = document.getElementById('stage');
      stage.scrollTop += b.getBoundingClientRect().top - innerHeight / 2;
      const ra = a.getBoundingClientRect();
      const rb = b.getBoundingClientRect();
      return { x: Math.round(rb.left + rb.width / 2), top: Math.ceil(rb.top), aBottom: Math.floor(ra.bottom) };
    });
    const px = await shotPixels({ x: geo.x, y: geo.aBottom - 30, width: 1, height: geo.top - geo.aBottom + 60 });
    const at = (y) => [...px.rgb.subarray(y * 3, y * 3 + 3)];
    const rows = px.h;
    return { rows, at, paperFrom: geo.top - (geo.aBottom - 30) + 1 };
  };
  for (const level of ['hafif', 'belirgin', 'guclu']) {
    const { rows, at, paperFrom } = await gapShot(level);
    assert.ok((await page.locator('.esig-halo').count()) >= 2, level);
    // The next page's paper from its first row on: white, no grey from the
    // page above (its top margin has no ink).
    for (let y = paperFrom; y < Math.min(rows, paperFrom + 25); y++) {
      assert.deepEqual(at(y), [255, 255, 255], `${level}: row ${y - paperFrom} of the next page is ${at(y)}`);
    }
    // The gap itself shows the halo's warm smoke.
    const mid = at(Math.floor((paperFrom + 30) / 2));
    assert.ok(mid[0] > mid[2] + 20, `${level}: gap ${mid}`);
  }
  await page.screenshot({ path: join(screenshotDir(), 'halo-guclu-gap.png') });
  // kapali: no layers; back to a level brings them again.
  await W(() => document.getElementById('halo-kapali').click());
  assert.equal(await W(() => globalThis.norvakPage.W.sealOff), true);
  assert.equal(await W(() => document.body.dataset.halo), undefined);
  assert.equal(await page.locator('.esig-halo').count(), 0);
  assert.equal(await stored('norvak.sigHalo'), 'kapali');
  await W(() => document.getElementById('halo-hafif').click());
  assert.ok((await page.locator('.esig-halo').count()) >= 3);
  assert.equal(await W(() => document.body.dataset.halo), undefined);
  // A development build shows the stored level; an unknown one is hafif,
  // and stored so.
  await W(() => localStorage.setItem('norvak.sigHalo', 'parlak'));
  await W(() => globalThis.norvakPage.W.applyDevHalo());
  assert.equal(await isActive('halo-hafif'), true);
  assert.equal(await stored('norvak.sigHalo'), 'hafif');
  // A release build never reads it: the reloaded window shows belirgin.
  await W(() => localStorage.setItem('norvak.sigHalo', 'kapali'));
  await reload();
  assert.equal(await W(() => document.body.dataset.build), 'release');
  assert.equal(await W(() => document.body.dataset.halo), 'belirgin');
  assert.equal(await W(() => globalThis.norvakPage.W.sealOff), false);
  await W(() => localStorage.removeItem('norvak.sigHalo'));
});

const fullscreen = async () => (await host.window()).fullscreen;

test('reading mode and full screen: F11 once per press, Escape to the innermost owner first', async () => {
  await tab(page, 'gorunum');
  // Reading mode: ribbon and rulers hidden, an exit button.
  await page.click('#view-read');
  assert.equal(await W(() => document.body.classList.contains('reading')), true);
  assert.equal(await page.locator('.ribbon').isVisible(), false);
  assert.equal(await page.locator('#ruler-row').isVisible(), false);
  const exit = page.locator('#reading-exit.reading-exit');
  assert.equal(await exit.getAttribute('title'), 'Okuma modundan çık (Esc)');
  assert.equal(await exit.textContent(), 'Okuma modundan çık');
  await exit.click();
  assert.equal(await W(() => document.body.classList.contains('reading')), false);
  assert.equal(await exit.count(), 0);

  // A held F11 toggles once; a request while one runs is dropped.
  await host.hold('set_fullscreen_smooth');
  await page.keyboard.down('F11');
  await page.keyboard.down('F11');
  await page.keyboard.up('F11');
  await host.waitCalls('set_fullscreen_smooth', 1);
  await page.keyboard.press('F11');
  await page.keyboard.press('Escape');
  await host.release('set_fullscreen_smooth');
  await until(async () => (await fullscreen()) && (await isActive('view-full')));
  assert.equal(await host.calls('set_fullscreen_smooth'), 1);
  await host.waitTrace(/^tam ekran: giriş \(\d+ms\)$/);

  // A menu open in full screen takes the first Escape.
  await tab(page, 'sayfa');
  await page.click('#dd-orient');
  await page.locator('.popmenu:not([id])').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.popmenu:not([id])').waitFor({ state: 'detached' });
  assert.equal(await fullscreen(), true);
  // Reading mode inside full screen: the first Escape leaves reading only.
  await tab(page, 'gorunum');
  await page.click('#view-read');
  await page.keyboard.press('Escape');
  assert.equal(await W(() => document.body.classList.contains('reading')), false);
  assert.equal(await fullscreen(), true);
  // Header editing keeps full screen: Escape leaves the header.
  await W(() => globalThis.norvakPage.W.enterRegion(1));
  await page.keyboard.press('Escape');
  assert.equal(await W(() => globalThis.norvakPage.W.ex.nr_region()), 0);
  assert.equal(await fullscreen(), true);
  // Now Escape is full screen's.
  await page.keyboard.press('Escape');
  await until(async () => !(await fullscreen()) && !(await isActive('view-full')));
  await host.waitTrace(/^tam ekran: çıkış \(\d+ms\)$/);
});

test('the orientation and paper menus keep what they do not change; the saved page format', async () => {
  // Four different margins and offsets, to see each one kept.
  await W(() => globalThis.norvakPage.W.setPageQuick({ left: 70.87, right: 42.52, top: 56.69, bottom: 28.35, headerOff: 14, footerOff: 21 }));
  const before = await pageFormat(page);
  await tab(page, 'sayfa');
  await page.click('#dd-orient');
  const items = page.locator('.popmenu button');
  assert.deepEqual(await items.allTextContents(), ['✓Dikey', 'Yatay']);
  await items.nth(1).click();
  let f = await pageFormat(page);
  assert.deepEqual(f, { ...before, orient: 0 });
  assert.equal(await page.textContent('#st-size'), 'A4 · yatay');

  // Every paper of the menu, in its order, each with its size; code 0 is
  // a paper like the others.
  const papers = [
    [1, 'A4', '21 × 29,7 cm'],
    [2, 'A5', '14,8 × 21 cm'],
    [4, 'B5 (JIS)', '18,2 × 25,7 cm'],
    [3, 'Letter', '21,6 × 27,9 cm'],
    [5, 'Legal', '21,6 × 35,6 cm'],
    [6, 'Executive', '18,4 × 26,7 cm'],
    [7, 'C5 zarf', '16,2 × 22,9 cm'],
    [9, 'DL zarf', '11 × 22 cm'],
    [8, '#10 zarf', '10,5 × 24,1 cm'],
    [0, 'Monarch zarf', '9,8 × 19,1 cm'],
  ];
  for (const [i, [code, name, size]] of papers.entries()) {
    await page.click('.zcaret[data-for="dd-psize"]');
    const menu = page.locator('.popmenu button');
    assert.equal(await menu.count(), papers.length);
    assert.equal(await menu.nth(i).locator('.pm-sub').textContent(), size);
    await menu.nth(i).click();
    f = await pageFormat(page);
    assert.deepEqual(f, { ...before, orient: 0, media: code }, name);
    assert.equal(await page.textContent('#st-size'), `${name} · yatay`);
  }
  // The paper in use, chosen again, still sends the format and rebuilds
  // the pages.
  await W(() => {
    document.querySelector('#pages > .page').dataset.old = '1';
  });
  await page.click('#dd-psize');
  assert.equal(await page.locator('.popmenu button').last().locator('.pm-check').textContent(), '✓');
  await page.locator('.popmenu button').last().click();
  assert.equal(await page.locator('#pages > .page[data-old]').count(), 0);

  const out = join(work, 'menuler.udf');
  await saveTo(page, out);
  const xml = contentXml(out);
  assert.equal(attr(xml, '//pageFormat', 'mediaSizeName'), '0');
  assert.equal(attr(xml, '//pageFormat', 'paperOrientation'), '0');
  // Landscape margins are stored for the portrait sheet, a quarter turn on.
  for (const [key, name] of [
    ['left', 'bottomMargin'],
    ['right', 'topMargin'],
    ['top', 'leftMargin'],
    ['bottom', 'rightMargin'],
    ['headerOff', 'headerFOffset'],
    ['footerOff', 'footerFOffset'],
  ]) {
    const saved = Number(attr(xml, '//pageFormat', name));
    assert.ok(Math.abs(saved - before[key]) < 0.01, `${name}: ${saved} ≠ ${before[key]}`);
  }
  await W(() => globalThis.norvakPage.W.setPageQuick({ media: 1, orient: 1 }));
});

test('the zoom field switches between 100 % and fit width', async () => {
  await W(() => globalThis.norvakPage.W.setView('actual'));
  assert.equal(await page.textContent('#st-zoom'), '%100');
  await page.click('#st-zoom');
  assert.equal(await isActive('view-fit'), true);
  await page.click('#st-zoom');
  assert.equal(await isActive('view-actual'), true);
  assert.equal(await page.textContent('#st-zoom'), '%100');
});

// The ruler's work bar below its ticks (CSS y 20 of 24), and a tick's
// colour: the darkest and the lightest pixel along that band.
const rulerBar = () =>
  page.evaluate(() => {
    const c = document.getElementById('ruler-canvas');
    const k = c.height / 24;
    const bar = c.getContext('2d').getImageData(Math.floor(c.width / 2), Math.floor(20.5 * k), 1, 1).data;
    return [bar[0], bar[1], bar[2]];
  });

test('the rulers take the theme’s colours when the theme changes', async () => {
  const dark = await rulerBar();
  await page.click('#theme-toggle');
  assert.equal(await W(() => document.body.dataset.theme), 'light');
  const light = await rulerBar();
  // The work bar: the dark theme's slate, the light theme's white.
  assert.deepEqual([dark, light], [
    [60, 71, 80],
    [255, 255, 255],
  ]);
  await page.click('#theme-toggle');
  assert.deepEqual(await rulerBar(), dark);
});

test('script operations of the settings: tabmode, halo, btnlabels, fsat', async () => {
  const run = (s) => page.evaluate((t) => globalThis.norvakPage.W.script(t), s);
  await run('tabmode:word;halo:guclu;btnlabels:off');
  assert.equal(await page.textContent('#st-tab'), 'Sekme 36 pt');
  assert.equal(await W(() => document.body.dataset.halo), 'guclu');
  assert.equal(await W(() => document.body.dataset.btnlabels), 'off');
  await run('tabmode:uyap;halo:yok;btnlabels:on');
  assert.equal(await page.textContent('#st-tab'), 'Sekme 72 pt');
  assert.equal(await isActive('halo-hafif'), true);
  assert.equal(await W(() => document.body.dataset.btnlabels), undefined);
  // fsat returns at once and toggles after its delay.
  const calls = await host.calls('set_fullscreen_smooth');
  await run('fsat:50');
  await host.waitCalls('set_fullscreen_smooth', calls + 1);
  await until(fullscreen);
  await run('fsat');
  await until(async () => !(await fullscreen()));
});
