// Page bitmaps: a long document scrolled end to end keeps canvases only on
// the few pages near the view, a page far away is drawn afresh when it comes
// near, an edit and a typed key do no work on far pages, and at a device
// pixel ratio of 2 a page is shown pixel for pixel, equal to the native
// renderer's image.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  launchBrowser,
  makeDocuments,
  nativePage,
  openPage,
  pixelDiff,
  startHost,
  strayStrips,
} from './harness.mjs';

let host;
let docs;

before(async () => {
  host = await startHost();
  docs = makeDocuments(host.dir, 200, 1000);
});
after(async () => {
  await host?.stop();
});

// The canvases in the page, those with a bitmap, the pixels they hold, and
// the view's own list.
const bitmaps = (page) =>
  page.evaluate(() => {
    const all = [...document.querySelectorAll('#pages canvas')];
    const withBitmap = all.filter((c) => c.width * c.height > 0);
    return {
      canvases: all.length,
      withBitmap: withBitmap.length,
      pixels: withBitmap.reduce((n, c) => n + c.width * c.height, 0),
      view: globalThis.norvakPage.view().bitmapPages(),
      pages: withBitmap.map((c) => Number(c.parentElement.dataset.i)).sort((a, b) => a - b),
    };
  });

// The pages the stage shows have their canvases and are drawn.
const shownDrawn = (page) =>
  page.waitForFunction(() => {
    const v = globalThis.norvakPage.view();
    const sr = document.getElementById('stage').getBoundingClientRect();
    return v.st.pages.every((pg) => {
      const r = pg.wrap.getBoundingClientRect();
      return r.bottom <= sr.top || r.top >= sr.bottom || (pg.ctx && !pg.fresh);
    });
  });

const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

const scrollTo = (page, top) =>
  page.evaluate(
    (top) =>
      new Promise((r) => {
        const stage = document.getElementById('stage');
        const before = stage.scrollTop;
        stage.scrollTop = top;
        if (stage.scrollTop === before) r();
        else stage.addEventListener('scroll', () => r(), { once: true });
      }),
    top,
  );

test('a 200-page document scrolled end to end keeps at most 8 bitmaps; a far page is drawn again when it comes near', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openPage(host, browser, docs[200]);
    await host.waitTrace(/^fontlar ısıtıldı: /);
    await shownDrawn(page);
    await page.waitForFunction(() => globalThis.norvakPage.view().idleQueue().length === 0);
    const first = await page.evaluate(() => {
      const c = document.querySelector('.page[data-i="0"] canvas');
      c.__first = true;
      const stage = document.getElementById('stage');
      return { end: stage.scrollHeight - stage.clientHeight, step: c.parentElement.offsetHeight * 1.5 };
    });
    let worst = { withBitmap: 0 };
    const seen = new Set();
    for (let top = 0; ; top = Math.min(first.end, top + first.step)) {
      await scrollTo(page, top);
      await shownDrawn(page);
      const b = await bitmaps(page);
      assert.equal(b.canvases, b.withBitmap, 'a canvas given up leaves the page');
      assert.deepEqual(b.view, b.pages, "the view's list is the page's");
      if (b.withBitmap > worst.withBitmap) worst = { ...b, top };
      for (const i of b.pages) seen.add(i);
      if (top === first.end) break;
    }
    console.log(`at most ${worst.withBitmap} canvases (${(worst.pixels / 1e6).toFixed(1)} Mpx) at ${worst.top} px`);
    assert.ok(worst.withBitmap <= 8, JSON.stringify(worst));
    assert.ok(seen.has(0) && seen.has(199), 'end to end');
    const atEnd = await bitmaps(page);
    assert.ok(!atEnd.pages.includes(0) && atEnd.pages.includes(199), JSON.stringify(atEnd.pages));
    // Back at the top: page 1 has a new canvas, drawn afresh, equal to the
    // engine's render.
    await scrollTo(page, 0);
    await shownDrawn(page);
    assert.equal(await page.evaluate(() => document.querySelector('.page[data-i="0"] canvas').__first), undefined);
    assert.ok(await page.evaluate(() => !!globalThis.norvakPage.view().st.pages[0].ctx));
    assert.deepEqual(await strayStrips(page, [0]), []);
  } finally {
    await browser.close();
  }
});

test('an edit shifts the far pages; drawn when they come near, they show the edited text', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openPage(host, browser, docs[200]);
    await host.waitTrace(/^fontlar ısıtıldı: /);
    await page.click('.page', { position: { x: 300, y: 200 } });
    // New lines at the top push every later line down the document.
    for (let k = 0; k < 6; k++) await page.keyboard.press('Enter');
    await page.keyboard.type('Araya giren satır');
    const far = await page.evaluate(() => globalThis.norvakPage.view().st.pages[120].wrap.offsetTop);
    await scrollTo(page, far);
    await shownDrawn(page);
    assert.ok(await page.evaluate(() => !!globalThis.norvakPage.view().st.pages[120].ctx));
    assert.deepEqual(await strayStrips(page, [120]), []);
  } finally {
    await browser.close();
  }
});

test('a typed key in a 1,000-page document reads a few page rectangles and changes only pages near the caret', async () => {
  const browser = await launchBrowser();
  try {
    const page = await openPage(host, browser, docs[1000]);
    await host.waitTrace(/^fontlar ısıtıldı: /);
    // In the middle of the document.
    const mid = await page.evaluate(() => globalThis.norvakPage.view().st.pages[500].wrap.offsetTop);
    await scrollTo(page, mid);
    await shownDrawn(page);
    await page.click('.page[data-i="500"]', { position: { x: 300, y: 200 } });
    await page.keyboard.press('e');
    // The first key's frame is its own: counted with the second it would
    // double the reads on a busy machine.
    await shownDrawn(page);
    await nextFrame(page);
    await page.evaluate(() => {
      globalThis.__rects = 0;
      const orig = Element.prototype.getBoundingClientRect;
      Element.prototype.getBoundingClientRect = function () {
        globalThis.__rects++;
        return orig.call(this);
      };
      globalThis.__touched = new Set();
      new MutationObserver((list) => {
        for (const m of list) {
          const p = (m.target.closest ? m.target : m.target.parentElement)?.closest('.page');
          if (p) globalThis.__touched.add(Number(p.dataset.i));
        }
      }).observe(document.getElementById('pages'), { subtree: true, childList: true, attributes: true });
    });
    await page.keyboard.press('e');
    await nextFrame(page);
    const r = await page.evaluate(() => ({ rects: globalThis.__rects, touched: [...globalThis.__touched] }));
    // A pass over the view halves its way to the pages in view (about 65
    // reads at 1,000 pages); a scroll event in the window may add a second.
    assert.ok(r.rects < 200, `${r.rects} rectangles read for one key`);
    assert.ok(r.touched.length > 0 && r.touched.every((i) => Math.abs(i - 500) <= 6), JSON.stringify(r.touched));
  } finally {
    await browser.close();
  }
});

test('at a device pixel ratio of 2 a page is shown pixel for pixel and equals the native image', async () => {
  const browser = await launchBrowser({ deviceScaleFactor: 2 });
  try {
    const sample = makeDocuments(host.dir).sample;
    const page = await openPage(host, browser, sample);
    const r = await page.evaluate(() => {
      const c = document.querySelector('.page[data-i="0"] canvas');
      const rect = c.getBoundingClientRect();
      return { dpr: devicePixelRatio, px: globalThis.norvakPage.view().st.px, bitmap: [c.width, c.height], css: [rect.width, rect.height] };
    });
    assert.equal(r.dpr, 2);
    assert.equal(r.bitmap[0], 1587); // 793.7 CSS pixels of A4 at 100 %
    assert.deepEqual(r.css, [r.bitmap[0] / 2, r.bitmap[1] / 2]);
    const d = pixelDiff(await canvasPixels(page, 0), nativePage(sample, r.px, host.dir));
    assert.ok(d.ok, JSON.stringify(d));
  } finally {
    await browser.close();
  }
});
