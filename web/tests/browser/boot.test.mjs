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
  openPage,
  pixelDiff,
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
  const page = await openPage(host, browser, docs.sample);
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
    /^betik başladı: \d+ ms · bağlandı \d+ ms$/,
    /^autoOpen başladı: \d+ ms · html \d+ ms · ilk kare \d+ ms$/,
    /^açılış ön-IPC'leri bitti: /,
    /^wasm hazır \(akışlı\): \d+ ms$/,
    /^fontlar alındı: \d+ ms \(\d+ dosya\) — kayıt taraması \d+ ms · aktarım \d+ ms$/,
    /^fontlar kuruldu: /,
    /^belge: parse\+layout \d+ ms · [\d.]+ MB \(okuma fontlarla ÖRTÜŞTÜ; parse \d+ · fontlar \d+ · düzen \d+ ms\)$/,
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

// The open lays out the first screen's pages: they are drawn and the window
// shown before the rest of the document is laid out; then the page list
// holds every page at its size, the first ones kept with their bitmaps, and
// page 1 is the native renderer's page 1 of the whole document.
test('a long document shows its first screen before the rest is laid out, then every page', async () => {
  const long = makeDocuments(host.dir, 40)[40];
  host.clearTrace();
  const page = await openPage(host, browser, long);
  const ready = await host.waitTrace(/^belge hazır: /);
  const head = Number(/, (\d+) sayfa, /.exec(ready)?.[1]);
  assert.ok(head >= 2 && head < 40, ready);
  assert.match(await host.waitTrace(/^belge: kalan düzen /), /^belge: kalan düzen \d+ ms, 40 sayfa, motor belleği [\d.]+ MB$/);
  const lines = host.traceLines();
  const at = (re) => lines.findIndex((l) => re.test(l));
  assert.ok(at(/^belge hazır: /) < at(/^pencere gösterildi: /), lines.join('\n'));
  assert.ok(at(/^pencere gösterildi: /) < at(/^belge: kalan düzen /), lines.join('\n'));
  await page.waitForFunction(() => globalThis.norvakPage.view().st.pages.length === 40);
  const got = await page.evaluate(() => {
    const { st } = globalThis.norvakPage.view();
    const sizes = new Set(st.pages.map((pg) => `${pg.wrap.offsetWidth}x${pg.wrap.offsetHeight}`));
    return {
      builds: st.gen,
      sizes: [...sizes],
      elements: document.querySelectorAll('.page').length,
      status: document.getElementById('st-page').textContent,
    };
  });
  assert.deepEqual(got, { builds: 1, sizes: [got.sizes[0]], elements: 40, status: 'Sayfa 1 / 40' });
  const px = await page.evaluate(() => globalThis.norvakPage.view().st.px);
  const d = pixelDiff(await canvasPixels(page, 0), nativePage(long, px, host.dir));
  assert.ok(d.ok, JSON.stringify(d));
  await page.close();
});

// Tolerance: see pixelDiff in the harness.
test("page 1's canvas equals the native renderer's image at the same scale", async () => {
  const page = await openPage(host, browser, docs.sample);
  const { px, shown } = await page.evaluate(() => {
    const c = document.querySelector('.page[data-i="0"] canvas');
    const r = c.getBoundingClientRect();
    return { px: globalThis.norvakPage.view().st.px, shown: [c.width, c.height, r.width, r.height] };
  });
  // 100 % of an A4 page at a device pixel ratio of 1: 794 device pixels,
  // shown pixel for pixel.
  assert.equal(shown[0], 794);
  assert.deepEqual(shown.slice(2), shown.slice(0, 2));
  const d = pixelDiff(await canvasPixels(page, 0), nativePage(docs.sample, px, host.dir));
  console.log(`${d.differ} / ${d.pixels} pixels differ, by at most ${d.worst}`);
  assert.ok(d.ok, JSON.stringify(d));
  await page.close();
});

test('the canvas bitmap is exactly what the engine strips cover', async () => {
  const page = await openPage(host, browser, docs.sample);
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
      // The element is the bitmap over the device pixel ratio.
      want: [c.width / devicePixelRatio, c.height / devicePixelRatio, st.displayW],
    };
  });
  assert.deepEqual(r.canvas, r.strips);
  assert.deepEqual(r.css, r.want.slice(0, 2), JSON.stringify(r));
  assert.equal(r.css[0], r.want[2]);
  await page.close();
});

test('a second start takes the module from Cache Storage, which keeps one entry', async () => {
  const page = await openPage(host, browser, docs.sample);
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

test('a new module stamp replaces the cached module; without a stamp nothing is cached and the document still opens', async () => {
  await host.ipc('set_current_file', { path: docs.sample });
  const fresh = await launchBrowser();
  try {
    const page = await fresh.newPage();
    const keys = () => page.evaluate(async () => (await (await caches.open('nr-wasm')).keys()).map((r) => r.url));
    await page.route('**/ipc/wasm_stamp', (r) =>
      r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('damga yok') }),
    );
    await page.goto(host.base);
    await waitActive(page);
    assert.equal(await page.textContent('#st-page'), 'Sayfa 1 / 3');
    assert.deepEqual(await keys(), []);

    await page.unroute('**/ipc/wasm_stamp');
    await page.reload();
    await waitActive(page);
    const stamp = await host.ipc('wasm_stamp');
    assert.deepEqual((await keys()).map((k) => new URL(k).search), [`?v=${stamp}`]);

    const other = `0123456789abcdef-${stamp.split('-')[1]}`;
    await page.route('**/ipc/wasm_stamp', (r) =>
      r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(other) }),
    );
    host.clearTrace();
    await page.reload();
    await waitActive(page);
    await host.waitTrace(/^wasm hazır \(akışlı\): /);
    assert.deepEqual((await keys()).map((k) => new URL(k).search), [`?v=${other}`]);
    await page.close();
  } finally {
    await fresh.close();
  }
});

test('typing: emoji alone insert nothing and say so; a typed tab is one undo step', async () => {
  const page = await openPage(host, browser, docs.sample);
  const r = await page.evaluate(() => {
    const { W, ins, tabIns } = globalThis.norvakPage;
    const ex = W.ex;
    const copyAll = () => {
      ex.nr_select_all();
      const v = BigInt.asUintN(64, ex.nr_copy());
      const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
      const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n));
      ex.nr_free(a, n);
      ex.nr_set_caret(0);
      return t;
    };
    const before = copyAll();
    ins('😀🎉');
    const afterEmoji = { same: copyAll() === before, dirty: ex.nr_is_dirty(), undo: ex.nr_can_undo() };
    const msg = document.getElementById('st-msg').textContent;
    ex.nr_set_caret(0);
    tabIns(false);
    const tabbed = copyAll();
    ex.nr_undo();
    return { afterEmoji, msg, tabbed: tabbed.startsWith('\t') && tabbed.slice(1) === before, undone: copyAll() === before, more: ex.nr_can_undo() };
  });
  assert.deepEqual(r.afterEmoji, { same: true, dirty: 0, undo: 0 });
  assert.equal(r.msg, '2 emoji eklenmedi — UYAP belgelerde emoji gösteremez');
  assert.equal(r.tabbed, true);
  assert.equal(r.undone, true);
  assert.equal(r.more, 0, 'one undo undoes the whole tab');
  await page.close();
});

// The engine's own report of why it stopped reaches the host's trace as it
// comes, not only the console: a caller that catches the trap hides it.
test('an engine stop is traced with its reason', async () => {
  host.clearTrace();
  const page = await openPage(host, browser, docs.sample);
  const thrown = await page.evaluate(() => {
    try {
      globalThis.norvakPage.W.ex.nr_alloc(-1);
      return null;
    } catch (e) {
      return String(e);
    }
  });
  assert.ok(thrown, 'the export stopped');
  const line = await host.waitTrace(/^motor durdu: /);
  assert.match(line, /^motor durdu: geçersiz arabellek uzunluğu \(.+\)$/);
  await page.close();
});
