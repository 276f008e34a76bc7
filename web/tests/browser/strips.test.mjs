// Strip rendering after edits: only the strips the engine reports dirty are
// drawn again and the canvases still equal a fresh render; a strip that
// fails to draw does not cost the strips after it and is drawn later.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  launchBrowser,
  makeDocuments,
  nativePage,
  openPage,
  pixelDiff,
  saveThroughHost,
  startHost,
  strayStrips,
} from './harness.mjs';

let host;
let browser;
let page;

// Counts every putImageData by page and strip.
const instrument = () =>
  page.evaluate(() => {
    const proto = CanvasRenderingContext2D.prototype;
    const orig = proto.__origPut ?? proto.putImageData;
    proto.__origPut = orig;
    globalThis.__drawn = [];
    globalThis.__failOnce = null;
    proto.putImageData = function (img, x, y) {
      const i = Number(this.canvas.parentElement.dataset.i);
      const s = y / 64;
      if (globalThis.__failOnce && globalThis.__failOnce.i === i && globalThis.__failOnce.s === s) {
        globalThis.__failOnce = null;
        throw new Error('deneme: çizim başarısız');
      }
      globalThis.__drawn.push([i, s]);
      return orig.apply(this, arguments);
    };
  });

const mismatches = () => strayStrips(page);

const idle = (on = page) =>
  on.evaluate(
    () => new Promise((r) => requestIdleCallback(() => requestIdleCallback(r, { timeout: 500 }))),
  );

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  const docs = makeDocuments(host.dir);
  page = await openPage(host, browser, docs.sample);
  // The warm-up fonts lay the document out again and repaint every page:
  // the edits below start after it.
  await host.waitTrace(/^fontlar ısıtıldı: /);
  await idle();
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('after an edit only the dirty strips of the edited page are drawn again', async () => {
  assert.deepEqual(await mismatches(), []);
  // What the warm-up left for idle time is drawn first: on a busy machine
  // idle time may not have come yet, and the edit's turn would draw it.
  await page.evaluate(() => {
    const v = globalThis.norvakPage.view();
    for (const i of v.bitmapPages()) v.renderPage(i);
  });
  await instrument();
  const total = await page.evaluate(() => document.querySelector('.page canvas').height / 64);
  // One letter at the end of the page's last line.
  await page.evaluate(() => {
    const { W, ins, afterEdit } = globalThis.norvakPage;
    W.ex.nr_set_caret(W.ex.nr_hit_test(0, 590, 840));
    ins('x');
    afterEdit();
  });
  const sameTurn = await page.evaluate(() => globalThis.__drawn.slice());
  await idle();
  const drawn = await page.evaluate(() => globalThis.__drawn);
  assert.deepEqual(drawn, sameTurn, 'the page in view is drawn in the edit’s own turn');
  assert.ok(drawn.length > 0);
  assert.ok(drawn.every(([i]) => i === 0), `yalnız 1. sayfa: ${JSON.stringify(drawn)}`);
  assert.ok(drawn.length <= 3, `${drawn.length} / ${Math.ceil(total)} şerit`);
  assert.equal(new Set(drawn.map(([, s]) => s)).size, drawn.length, 'no strip twice');
  assert.deepEqual(await mismatches(), []);
  assert.equal(await page.textContent('#st-name'), '● sample.udf');
  assert.equal(await page.locator('#st-name .dirty').count(), 1);
});

test('a strip that fails to draw costs none of the others and is drawn on the next pass', async () => {
  await instrument();
  const r = await page.evaluate(() => {
    const { W, view } = globalThis.norvakPage;
    const v = view();
    const pg = v.st.pages[0];
    pg.ctx.clearRect(0, 0, pg.ctx.canvas.width, pg.ctx.canvas.height);
    W.ex.nr_invalidate();
    globalThis.__failOnce = { i: 0, s: 3 };
    v.renderPage(0);
    return { drawn: globalThis.__drawn.slice(), retry: pg.retry };
  });
  const strips = Math.ceil((await page.evaluate(() => document.querySelector('.page canvas').height)) / 64);
  assert.deepEqual(
    r.drawn.map(([, s]) => s),
    [...Array(strips).keys()].filter((s) => s !== 3),
  );
  assert.deepEqual(r.retry, [3]);
  await host.waitTrace(/^şerit çizilemedi: sayfa 1, şerit 3: deneme: çizim başarısız$/);
  await idle();
  const after = await page.evaluate(() => globalThis.__drawn.slice());
  assert.ok(after.some(([i, s]) => i === 0 && s === 3), 'strip 3 drawn on the retry');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.view().st.pages[0].retry), null);
  assert.deepEqual(await mismatches(), []);
});

test('the grid overlay takes its variables from the page scale and margins', async () => {
  await page.click('.rtab[data-tab="gorunum"]');
  await page.click('#grid-toggle');
  const v = await page.evaluate(() => {
    const p = document.querySelector('.page');
    const st = globalThis.norvakPage.view().st;
    const ex = globalThis.norvakPage.W.ex;
    return {
      gridded: p.classList.contains('gridded'),
      size: p.style.getPropertyValue('--grid-size'),
      ox: p.style.getPropertyValue('--grid-ox'),
      want: [(14.173 * st.scale).toFixed(2) + 'px', (ex.nr_margin_left_pt() * st.scale).toFixed(2) + 'px'],
      active: document.getElementById('grid-toggle').classList.contains('active'),
    };
  });
  assert.equal(v.gridded, true);
  assert.equal(v.active, true);
  assert.deepEqual([v.size, v.ox], v.want);
});

// An Enter near the start of long running text moves every line after it:
// the page in view is drawn in the key's own turn from the pages about the
// edit, laid out alone, while the page count stays; the rest of the layout
// comes after the frame, and then every canvas shows what the engine draws
// and page 1 what the native renderer draws of the saved document.
test('an Enter in long running text draws its page at once and lays out the rest after the frame', async () => {
  makeDocuments(host.dir, 'f80');
  const path = join(host.dir, 'flowing_80.udf');
  host.clearTrace();
  const long = await openPage(host, browser, path);
  await host.waitTrace(/^fontlar ısıtıldı: /);
  await idle(long);
  const turn = await long.evaluate(() => {
    const { W, afterEdit, view } = globalThis.norvakPage;
    const ex = W.ex;
    const pages = view().st.nPages;
    ex.nr_set_caret(ex.nr_hit_test(0, 300, 200));
    ex.nr_enter();
    afterEdit();
    const waiting = ex.nr_layout_pending();
    const same = globalThis.__strayStrips([0]).length === 0;
    return { pages, shown: view().st.nPages, waiting, same, still: ex.nr_layout_pending() };
  });
  assert.ok(turn.pages >= 70, JSON.stringify(turn));
  assert.deepEqual(turn, { pages: turn.pages, shown: turn.pages, waiting: 1, same: true, still: 1 });
  await long.waitForFunction(() => globalThis.norvakPage.W.ex.nr_layout_pending() === 0);
  await idle(long);
  assert.deepEqual(await strayStrips(long), []);
  const saved = join(host.dir, 'flowing_80_enter.udf');
  await saveThroughHost(long, saved);
  const px = await long.evaluate(() => globalThis.norvakPage.view().st.px);
  const d = pixelDiff(await canvasPixels(long, 0), nativePage(saved, px, host.dir));
  assert.ok(d.ok, JSON.stringify(d));
  await long.close();
});

