// When pages are drawn, on a 100-page document: the pages in view in the
// same turn and the rest in idle time, the scroll safety net for pages the
// idle queue has not reached, one relayout per resize, and the single-page
// view with its one page element.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, makeDocuments, openPage, startHost } from './harness.mjs';

let host;
let browser;
let page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const docs = makeDocuments(host.dir, 100);
  page = await openPage(host, browser, docs[100]);
  await host.waitTrace(/^fontlar ısıtıldı: /);
  // Every putImageData, by page.
  await page.evaluate(() => {
    const proto = CanvasRenderingContext2D.prototype;
    const orig = proto.putImageData;
    globalThis.__pages = new Set();
    proto.putImageData = function (...a) {
      globalThis.__pages.add(Number(this.canvas.parentElement.dataset.i));
      return orig.apply(this, a);
    };
  });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the pages in view are drawn in the same turn, the pages near them in idle time, far ones not at all', async () => {
  const r = await page.evaluate(() => {
    const { W, view } = globalThis.norvakPage;
    const v = view();
    document.getElementById('stage').scrollTop = 0;
    globalThis.__pages.clear();
    W.ex.nr_invalidate();
    v.renderAll();
    const now = [...globalThis.__pages].sort((a, b) => a - b);
    const inView = [...Array(v.st.nPages).keys()].filter((i) => v.pageInView(i));
    return { now, inView, n: v.st.nPages, queued: v.idleQueue() };
  });
  assert.equal(r.n, 100);
  assert.deepEqual(r.now, r.inView);
  assert.ok(r.inView.length >= 1 && r.inView.length < 5, JSON.stringify(r.inView));
  assert.ok(r.queued.length > 0, 'the pages below the view wait for idle time');
  await page.waitForFunction(() => globalThis.norvakPage.view().idleQueue().length === 0, null, { timeout: 20000 });
  const after = await page.evaluate(() => ({
    drawn: [...globalThis.__pages].sort((a, b) => a - b),
    bitmaps: globalThis.norvakPage.view().bitmapPages(),
  }));
  assert.deepEqual(after.drawn, [...r.inView, ...r.queued].sort((a, b) => a - b));
  assert.ok(after.drawn.every((i) => after.bitmaps.includes(i)), JSON.stringify(after));
  assert.ok(Math.max(...after.drawn) < 6, `far pages drawn: ${after.drawn}`);
});

test('a fast scroll past the idle queue is drawn by the safety net', async () => {
  const r = await page.evaluate(async () => {
    const { W, view } = globalThis.norvakPage;
    const v = view();
    const stage = document.getElementById('stage');
    stage.scrollTop = 0;
    // No idle time at all: only the safety net can draw the new pages.
    const ric = globalThis.requestIdleCallback;
    globalThis.requestIdleCallback = () => 0;
    try {
      W.ex.nr_invalidate();
      v.renderAll();
      globalThis.__pages.clear();
      const target = v.st.pages[60].wrap;
      stage.scrollTop = target.offsetTop - stage.offsetTop;
      const t0 = performance.now();
      await new Promise((res) => stage.addEventListener('scroll', res, { once: true }));
      while (!globalThis.__pages.has(60) && performance.now() - t0 < 5000) {
        await new Promise((res) => setTimeout(res, 5));
      }
      return {
        drawn: globalThis.__pages.has(60),
        page: document.getElementById('st-page').textContent,
        notFar: !globalThis.__pages.has(10),
      };
    } finally {
      globalThis.requestIdleCallback = ric;
      v.renderAll();
    }
  });
  assert.equal(r.drawn, true);
  assert.equal(r.page, 'Sayfa 61 / 100');
  assert.equal(r.notFar, true, 'pages far from the view wait for idle time');
});

test('a resize gives one relayout; the single view builds one page', async () => {
  await page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    const orig = W.relayoutView;
    globalThis.__relayouts = 0;
    W.relayoutView = () => {
      globalThis.__relayouts++;
      orig();
    };
  });
  await page.setViewportSize({ width: 900, height: 700 });
  await page.waitForFunction(() => globalThis.__relayouts > 0);
  // The resize's second report (window and stage) would come within frames.
  await page.evaluate(
    () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))),
  );
  assert.equal(await page.evaluate(() => globalThis.__relayouts), 1);
  const r = await page.evaluate(() => {
    const { view } = globalThis.norvakPage;
    const v = view();
    v.st.mode = 'single';
    v.st.current = 4;
    v.dims();
    v.build();
    v.renderAll();
    const out = {
      elements: [...document.querySelectorAll('.page')].map((p) => p.dataset.i),
      entries: v.st.pages.filter(Boolean).length,
      visible: v.visiblePageW(),
    };
    v.st.mode = 'actual';
    v.dims();
    v.build();
    v.renderAll();
    return out;
  });
  assert.deepEqual(r, { elements: ['4'], entries: 1, visible: 4 });
});
