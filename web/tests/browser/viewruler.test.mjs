// The view over a longer document with real input: the caret kept in its
// band while typing down, the zoom ladder (one preview per step burst, one
// settle), view modes that keep the reading position, going to a page, a
// page-count change that keeps the pages out of view, and the rulers: a
// click sets a tab stop, a drag is one undo step, a drop below removes it.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { engineText, launchBrowser, makeDocuments, openPage, screenshotDir, startHost } from './harness.mjs';

const PT_PER_CM = 28.346457;
let host;
let browser;
let page;

const count = (sel) => page.locator(sel).count();
const frames = (n = 2) =>
  page.evaluate(
    (n) =>
      new Promise((r) => {
        const step = (k) => (k ? requestAnimationFrame(() => step(k - 1)) : r());
        step(n);
      }),
    n,
  );
const st = () => page.evaluate(() => ({ ...globalThis.norvakPage.view().st, pages: undefined }));
const paraTabs = async () => JSON.parse(await engineText(page, 'nr_para_state')).tabs;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const docs = makeDocuments(host.dir, 10);
  page = await openPage(host, browser, docs[10]);
  await host.waitTrace(/^fontlar ısıtıldı: /);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a ruler click sets a tab stop; a drag is one undo step; a drop below the ruler removes it', async () => {
  await page.click('.page', { position: { x: 300, y: 200 } });
  assert.deepEqual(await paraTabs(), []);
  const canvas = page.locator('#ruler-canvas');
  const r = await canvas.boundingBox();
  const g = await page.evaluate(() => {
    const { zeroX, pxPerCm } = globalThis.norvakPage.W.rulerGeom();
    return { zeroX, pxPerCm };
  });
  const at = (cm) => r.x + g.zeroX + cm * g.pxPerCm;
  await page.mouse.click(at(4), r.y + 6);
  let tabs = await paraTabs();
  assert.equal(tabs.length, 1);
  assert.ok(Math.abs(tabs[0].pos - 4 * PT_PER_CM) < 1, `tab at ${tabs[0].pos}`);
  assert.equal(tabs[0].align, 0);
  await frames();
  await page.screenshot({ path: join(screenshotDir(), 'ruler-tab.png'), clip: { x: 0, y: 120, width: 1100, height: 260 } });
  // Drag the stop in many steps to 7 cm: one undo puts it back at 4 cm.
  await page.mouse.move(at(4), r.y + 16);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(at(4 + (3 * i) / 12), r.y + 16);
  await page.mouse.up();
  tabs = await paraTabs();
  assert.equal(tabs.length, 1);
  assert.ok(Math.abs(tabs[0].pos - 7 * PT_PER_CM) < 1, `dragged to ${tabs[0].pos}`);
  await page.keyboard.press('Control+z');
  tabs = await paraTabs();
  assert.equal(tabs.length, 1, 'one undo step for the whole drag');
  assert.ok(Math.abs(tabs[0].pos - 4 * PT_PER_CM) < 1, `undone to ${tabs[0].pos}`);
  // Released 12 px below the ruler the stop stays; 13+ px below it goes.
  await page.mouse.move(at(4), r.y + 16);
  await page.mouse.down();
  await page.mouse.move(at(4), r.y + r.height + 12);
  await page.mouse.up();
  assert.equal((await paraTabs()).length, 1);
  await page.mouse.move(at(4), r.y + 16);
  await page.mouse.down();
  await page.mouse.move(at(4), r.y + r.height + 20);
  await page.mouse.up();
  assert.equal((await paraTabs()).length, 0);
  // The selector cycles its seven types. Under the pointer its title has
  // moved to the page's own tooltip.
  const tipOf = (sel) => page.$eval(sel, (e) => e.getAttribute('title') ?? e.dataset.nrtip);
  await page.click('#tab-selector');
  assert.equal(
    await tipOf('#tab-selector'),
    'Sekme/girinti türü: Orta sekme (değiştirmek için tıkla)',
  );
  for (let i = 0; i < 6; i++) await page.click('#tab-selector');
  assert.equal(
    await tipOf('#tab-selector'),
    'Sekme/girinti türü: Sol sekme (değiştirmek için tıkla)',
  );
});

test('the caret stays inside its band while typing down a long document', async () => {
  await page.click('.page', { position: { x: 300, y: 200 } });
  await page.keyboard.press('Control+Home');
  const band = () =>
    page.evaluate(() => {
      const c = document.querySelector('.caret').getBoundingClientRect();
      const s = document.getElementById('stage');
      const sr = s.getBoundingClientRect();
      const h = s.clientHeight;
      return {
        top: c.top - sr.top,
        bottom: c.bottom - sr.top,
        min: Math.max(40, 0.14 * h),
        max: h - Math.max(120, 0.38 * h),
        scroll: s.scrollTop,
      };
    });
  let scrolled = false;
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press('Enter');
    await page.keyboard.type('satır');
    const b = await band();
    assert.ok(b.top >= b.min - 1.5 && b.bottom <= b.max + 1.5, `line ${i}: ${JSON.stringify(b)}`);
    if (b.scroll > 0) scrolled = true;
  }
  assert.ok(scrolled, 'the stage followed the caret');
  await page.screenshot({ path: join(screenshotDir(), 'caret-band.png') });
});

test('a page-count change keeps the page elements and draws only pages in view at once', async () => {
  // Pages out of view are drawn later, in idle time: that drawing waits
  // until the check is done, after what the last test left has been drawn.
  await page.evaluate(async () => {
    const idle = () => new Promise((r) => requestIdleCallback(() => r(), { timeout: 2000 }));
    const proto = CanvasRenderingContext2D.prototype;
    const orig = proto.putImageData;
    let draws = 0;
    proto.putImageData = function (...a) {
      draws++;
      return orig.apply(this, a);
    };
    for (let quiet = 0, i = 0; quiet < 3 && i < 200; i++) {
      const seen = draws;
      await idle();
      quiet = draws === seen ? quiet + 1 : 0;
    }
    proto.putImageData = orig;
    globalThis.__idleOrig = globalThis.requestIdleCallback;
    globalThis.__idleHeld = [];
    globalThis.requestIdleCallback = (f) => globalThis.__idleHeld.push(f);
  });
  const before = await page.evaluate(() => {
    const { view } = globalThis.norvakPage;
    const v = view();
    v.st.pages.forEach((p, i) => (p.wrap.__mark = i));
    const proto = CanvasRenderingContext2D.prototype;
    const orig = proto.__origPut ?? proto.putImageData;
    proto.__origPut = orig;
    globalThis.__drawn = [];
    // Whether a page was in view is taken when it is drawn: the view may
    // scroll to the caret afterwards.
    proto.putImageData = function (...a) {
      const i = Number(this.canvas.parentElement.dataset.i);
      globalThis.__drawn.push({ i, inView: globalThis.norvakPage.view().pageInView(i) });
      return orig.apply(this, a);
    };
    return v.st.nPages;
  });
  await page.keyboard.press('Control+Enter'); // a page break
  const r = await page.evaluate(() => {
    const v = globalThis.norvakPage.view();
    const kept = v.st.pages.filter((p) => p && p.wrap.__mark !== undefined).map((p) => p.wrap.__mark);
    const outside = [...new Set(globalThis.__drawn.filter((d) => !d.inView).map((d) => d.i))];
    globalThis.requestIdleCallback = globalThis.__idleOrig;
    for (const f of globalThis.__idleHeld.splice(0)) f({ didTimeout: false, timeRemaining: () => 50 });
    return { n: v.st.nPages, kept, drawn: globalThis.__drawn.length, outside };
  });
  assert.equal(r.n, before + 1);
  assert.deepEqual(r.kept, [...Array(before).keys()], 'every old page element is kept');
  assert.deepEqual(r.outside, [], `pages drawn while out of view (of ${r.drawn} draws)`);
  await page.keyboard.press('Control+z');
  assert.equal((await st()).nPages, before);
});

test('dragging a column border moves only that border, never closer than 12 pt', async () => {
  const guides = JSON.parse(await engineText(page, 'nr_all_table_guides'));
  const g = guides[0];
  const pg = page.locator(`.page[data-i="${g.page}"]`);
  await pg.scrollIntoViewIfNeeded();
  const k = (await st()).scale;
  const box = await pg.boundingBox();
  const [, y0, y1] = g.rows[0];
  await page.mouse.click(box.x + (g.x[0] + 10) * k, box.y + ((y0 + y1) / 2) * k);
  const handle = page.locator('.tblcolh').first();
  await handle.waitFor();
  const before = JSON.parse(await engineText(page, 'nr_table_guides'))[0].x;
  const h = await handle.boundingBox();
  await page.mouse.move(h.x + 3, h.y + 4);
  await page.mouse.down();
  await page.mouse.move(h.x + 3 + 20 * k, h.y + 4, { steps: 3 });
  assert.equal(await count('.tblcolguide'), 1, 'the dashed guide follows the drag');
  await page.mouse.move(h.x + 3 + 40 * k, h.y + 4, { steps: 3 });
  await page.mouse.up();
  let x = JSON.parse(await engineText(page, 'nr_table_guides'))[0].x;
  assert.ok(Math.abs(x[1] - (before[1] + 40)) < 1.5, `border ${before[1]} → ${x[1]}`);
  assert.ok(Math.abs(x[0] - before[0]) < 0.5 && Math.abs(x.at(-1) - before.at(-1)) < 0.5, 'the table keeps its width');
  assert.equal(await count('.tblcolguide'), 0);
  // Far past the next border: the column keeps 12 pt.
  const h2 = await page.locator('.tblcolh').first().boundingBox();
  await page.mouse.move(h2.x + 3, h2.y + 4);
  await page.mouse.down();
  await page.mouse.move(h2.x + 3 + 2000, h2.y + 4, { steps: 2 });
  await page.mouse.up();
  x = JSON.parse(await engineText(page, 'nr_table_guides'))[0].x;
  assert.ok(Math.abs(x.at(-1) - x[x.length - 2] - 12) < 1.5, `last column ${x.at(-1) - x[x.length - 2]} pt`);
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  x = JSON.parse(await engineText(page, 'nr_table_guides'))[0].x;
  assert.ok(Math.abs(x[1] - before[1]) < 1.5, 'each drag is one undo step');
});

test('zoom steps: one preview and one settle; the ladder and its ends', async () => {
  await page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    W.zoomPreviews = 0;
    W.zoomSettles = 0;
  });
  assert.equal(await page.textContent('#st-zoom'), '%100');
  await page.keyboard.press('Control+Equal');
  await frames();
  let s = await st();
  assert.equal(s.mode, 'zoom');
  assert.equal(s.zoom, 1.1);
  assert.equal(await page.textContent('#st-zoom'), '%110');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._zooming), true);
  await page.waitForFunction(() => globalThis.norvakPage.W._zooming === false);
  let counts = await page.evaluate(() => [globalThis.norvakPage.W.zoomPreviews, globalThis.norvakPage.W.zoomSettles]);
  assert.deepEqual(counts, [1, 1]);
  // Two steps in one frame: one preview of two levels, one settle.
  await page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    W.zoomStep(1);
    W.zoomStep(1);
  });
  await page.waitForFunction(() => globalThis.norvakPage.W.zoomSettles === 2);
  counts = await page.evaluate(() => [globalThis.norvakPage.W.zoomPreviews, globalThis.norvakPage.W.zoomSettles]);
  assert.deepEqual(counts, [2, 2]);
  assert.equal((await st()).zoom, 1.5);
  // Steps within the settle time render once at the end.
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Control+Minus');
    await frames();
  }
  await page.waitForFunction(() => globalThis.norvakPage.W._zooming === false);
  counts = await page.evaluate(() => [globalThis.norvakPage.W.zoomPreviews, globalThis.norvakPage.W.zoomSettles]);
  assert.deepEqual(counts, [5, 3]);
  assert.equal((await st()).zoom, 1.0);
  for (let i = 0; i < 15; i++) await page.evaluate(() => globalThis.norvakPage.W.zoomStep(1));
  await page.waitForFunction(() => globalThis.norvakPage.W._zooming === false);
  assert.equal((await st()).zoom, 4.0);
  assert.equal(await page.textContent('#st-zoom'), '%400');
  // Ctrl+wheel zooms around the pointer and never the page itself.
  await page.keyboard.press('Control+1');
  const box = await page.locator('#stage').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 200);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForFunction(() => globalThis.norvakPage.W._zooming === false);
  assert.equal((await st()).zoom, 1.1);
  assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
  await page.keyboard.press('Control+1');
  assert.equal((await st()).mode, 'actual');
});

test('view modes keep the reading position; going to a page clamps', async () => {
  await page.evaluate(() => {
    const v = globalThis.norvakPage.view();
    v.st.pages[2].wrap.scrollIntoView({ block: 'start' });
    document.getElementById('stage').scrollTop += 40;
  });
  await frames();
  await page.click('.rtab[data-tab="gorunum"]');
  await page.click('#view-single');
  let s = await st();
  assert.equal(s.mode, 'single');
  assert.equal(s.current, 2);
  assert.match(await page.getAttribute('#view-single', 'class'), /\bactive\b/);
  // In "single" the wheel turns one page per event.
  const box = await page.locator('#stage').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 200);
  await page.mouse.wheel(0, 300);
  await frames();
  assert.equal((await st()).current, 3);
  await page.mouse.wheel(0, -300);
  await frames();
  assert.equal((await st()).current, 2);
  await page.click('#view-actual');
  const top = await page.evaluate(() => {
    const v = globalThis.norvakPage.view();
    return v.st.pages[2].wrap.getBoundingClientRect().top - document.getElementById('stage').getBoundingClientRect().top;
  });
  // The gap above the single page comes back with it.
  assert.ok(top <= 48 && top > -200, `page 3 at the top of the stage: ${top}`);
  await page.evaluate(() => globalThis.norvakPage.W.goTo(999));
  s = await st();
  assert.equal(s.current, s.nPages - 1);
  assert.equal(await page.textContent('#st-page'), `Sayfa ${s.nPages} / ${s.nPages}`);
  await page.click('#view-fit');
  assert.equal((await st()).mode, 'fit');
  await page.keyboard.press('Control+0');
  assert.match(await page.getAttribute('#view-fit', 'class'), /\bactive\b/);
});
