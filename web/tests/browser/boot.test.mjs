// A document boots in Chromium through the test host: the trace, one
// app_ready, the status bar, page 1's pixels beside the native renderer's
// image, the bitmap size beside the engine's strips, and the module cache.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  launchBrowser,
  makeDocuments,
  nativePage,
  screenshotDir,
  startHost,
  waitActive,
} from './harness.mjs';

let host;
let browser;
let docs;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  docs = makeDocuments(host.dir);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a UDF document boots, is traced, shown once and named in the status bar', async () => {
  host.clearTrace();
  await host.ipc('set_current_file', { path: docs.sample });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  const ready = await host.waitTrace(/^belge hazır: /);
  assert.match(ready, /^belge hazır: \d+ ms, 3 sayfa, dosya=.*sample\.udf$/);
  await host.waitTrace(/^pencere gösterildi: /);

  assert.equal(await page.textContent('#st-page'), 'Sayfa 1 / 3');
  assert.equal(await page.textContent('#st-name'), 'sample.udf');
  assert.equal(await page.getAttribute('#st-name', 'title'), docs.sample);
  assert.equal(await page.textContent('#st-size'), 'A4');
  assert.equal(await page.evaluate(() => document.body.dataset.build), 'release');
  assert.equal(await page.locator('.page').count(), 3);
  // The loading overlay is removed after its fade; the window was shown by
  // app_ready, once; the page's own show was refused.
  await page.waitForSelector('#nr-loading', { state: 'detached' });
  assert.equal(await host.calls('app_ready'), 1);
  assert.deepEqual(await host.window(), {
    shown: true,
    maximized: false,
    minimized: false,
    fullscreen: false,
    destroyed: false,
    close_requests: 0,
  });
  assert.deepEqual(
    await page.evaluate(() => JSON.parse(localStorage.getItem('norvak.recent'))),
    [docs.sample],
  );
  // Trace lines of the boot, in their order.
  const lines = host.traceLines();
  const order = [
    /^autoOpen başladı: \d+ ms · html \d+ ms · ilk kare \d+ ms$/,
    /^açılış ön-IPC'leri bitti: /,
    /^wasm hazır \(akışlı\): \d+ ms$/,
    /^fontlar alındı: \d+ ms \(\d+ dosya\) — kayıt taraması \d+ ms · aktarım \d+ ms$/,
    /^fontlar kuruldu: /,
    /^belge: parse\+layout \d+ ms · [\d.]+ MB \(okuma fontlarla ÖRTÜŞTÜ\)$/,
    /^belge hazır: /,
    /^startWasmEditor bitti: /,
    /^açılış göstergesi: [1-9]\d*x[1-9]\d* px, \d+ ms'de kaldırıldı$/,
    /^pencere gösterildi: \d+ ms \(app_ready \d+ ms\)$/,
  ];
  let at = -1;
  for (const re of order) {
    const k = lines.findIndex((l, i) => i > at && re.test(l));
    assert.ok(k > at, `iz sırası: ${re}\n${lines.join('\n')}`);
    at = k;
  }
  await page.screenshot({ path: join(screenshotDir(), 'boot-dark.png') });
  await page.close();
});

// The native renderer and the engine share one renderer source; the page
// adds only the trip through engine memory and putImageData. What may
// differ is a rare pixel of a glyph edge, so at most 0.1 % of the pixels
// may differ, none by more than 8 levels per channel.
test("page 1's canvas equals the native renderer's image at the same scale", async () => {
  await host.ipc('set_current_file', { path: docs.sample });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  const px = await page.evaluate(() => globalThis.norvakPage.view().st.px);
  assert.equal(px, 1.5); // 100 % of an A4 page at a device pixel ratio of 1
  const got = await canvasPixels(page, 0);
  const want = nativePage(docs.sample, px, host.dir);
  assert.equal(got.width, want.width);
  assert.equal(got.height, want.height);
  let differ = 0;
  let worst = 0;
  for (let p = 0, q = 0; q < want.rgb.length; p += 4, q += 3) {
    let d = 0;
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(got.rgba[p + c] - want.rgb[q + c]));
    if (d) differ++;
    worst = Math.max(worst, d);
    assert.equal(got.rgba[p + 3], 255);
  }
  const pixels = want.width * want.height;
  console.log(`${differ} / ${pixels} pixels differ, by at most ${worst}`);
  assert.ok(differ <= pixels / 1000, `${differ} / ${pixels} piksel farklı`);
  assert.ok(worst <= 8, `en büyük fark ${worst}`);
  await page.close();
});

test('the canvas bitmap is exactly what the engine strips cover', async () => {
  await host.ipc('set_current_file', { path: docs.sample });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  const r = await page.evaluate(() => {
    const { W, view } = globalThis.norvakPage;
    const ex = W.ex;
    const c = document.querySelector('.page[data-i="0"] canvas');
    const mem = () => ex.memory.buffer;
    const strip = (s) => {
      const v = BigInt.asUintN(64, ex.nr_render_strip(0, s));
      const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
      if (!n) return null;
      const d = new DataView(mem(), a, 8);
      const out = { w: d.getUint32(0, true), h: d.getUint32(4, true) };
      ex.nr_free(a, n);
      return out;
    };
    let rows = 0;
    let width = 0;
    for (let s = 0; ; s++) {
      const one = strip(s);
      if (!one) break;
      width = one.w;
      rows += one.h;
    }
    const st = view().st;
    return {
      canvas: [c.width, c.height],
      strips: [width, rows],
      css: [parseFloat(c.parentElement.style.width), parseFloat(c.parentElement.style.height)],
      want: [st.displayW, Math.round(ex.nr_page_h_pt() * st.scale)],
    };
  });
  assert.deepEqual(r.canvas, r.strips);
  assert.ok(Math.abs(r.css[0] - r.want[0]) < 0.001 && r.css[1] === r.want[1], JSON.stringify(r));
  await page.close();
});

test('a second start takes the module from Cache Storage, which keeps one entry', async () => {
  await host.ipc('set_current_file', { path: docs.sample });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  host.clearTrace();
  await page.reload();
  await waitActive(page);
  await host.waitTrace(/^wasm hazır \(akışlı\/önbellek\): \d+ ms$/);
  const keys = await page.evaluate(async () =>
    (await (await caches.open('nr-wasm')).keys()).map((r) => r.url),
  );
  const stamp = await host.ipc('wasm_stamp');
  assert.deepEqual(keys, [`${host.base.replace('http:', 'https:')}/wasm?v=${stamp}`]);
  await page.close();
});
