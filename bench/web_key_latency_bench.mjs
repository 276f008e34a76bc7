// Key latency of the page in Chromium through the test host: from a key
// event (its own time stamp) to the end of its handler (strips of the
// pages in view drawn, overlays and status refreshed) and to the next
// animation frame (the repainted strip on the screen), for documents of
// 100, 1,008 and 2,002 pages, typed in the middle of the document, and
// Enter and Backspace near the start of running text of those lengths; beside
// it the engine's share (the time spent inside the engine's exports during
// that key), the page's own share (the rest of the handler) and the exports
// that cost the most. Medians over the typed keys.
// Usage: node bench/web_key_latency_bench.mjs [BUILD_DIR] [KEYS] [PAGES ...]
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] ?? 'build');
const keys = Number(process.argv[3] ?? 60);
const lengths = process.argv.length > 4 ? process.argv.slice(4).map(Number) : [100, 1008, 2002];
process.env.NR_BIN ??= join(build, 'bin');
process.env.NR_WEB_DIST ??= join(build, 'web', 'dist');
const { launchBrowser, makeDocuments, startHost, waitActive } = await import(
  '../web/tests/browser/harness.mjs'
);

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// Wraps the engine's exports as the page instantiates them, so that every
// export call adds its time to globalThis.__engineMs.
function instrument() {
  globalThis.__engineMs = 0;
  globalThis.__byExport = {};
  const wrap = (result) => {
    const inst = result.instance ?? result;
    const exports = {};
    for (const [k, v] of Object.entries(inst.exports)) {
      exports[k] =
        typeof v === 'function'
          ? (...a) => {
              const t = performance.now();
              try {
                return v(...a);
              } finally {
                const d = performance.now() - t;
                globalThis.__engineMs += d;
                globalThis.__byExport[k] = (globalThis.__byExport[k] ?? 0) + d;
              }
            }
          : v;
    }
    const fake = { exports };
    return result.instance ? { module: result.module, instance: fake } : fake;
  };
  const s = WebAssembly.instantiateStreaming;
  WebAssembly.instantiateStreaming = async (...a) => wrap(await s.apply(WebAssembly, a));
  const i = WebAssembly.instantiate;
  WebAssembly.instantiate = async (...a) => wrap(await i.apply(WebAssembly, a));
  // Per key: handler end and next frame, from the event's time stamp.
  globalThis.__lat = [];
  window.addEventListener(
    'keydown',
    (e) => {
      const e0 = globalThis.__engineMs;
      const rec = { t0: e.timeStamp, engine0: e0 };
      globalThis.__lat.push(rec);
      // Bubbling listeners run after this capture one in the same task.
      window.addEventListener(
        'keydown',
        () => {
          rec.handled = performance.now() - rec.t0;
          rec.engine = globalThis.__engineMs - rec.engine0;
          requestAnimationFrame(() => (rec.frame = performance.now() - rec.t0));
        },
        { once: true },
      );
    },
    { capture: true },
  );
}

const host = await startHost();
try {
  const docs = makeDocuments(host.dir, ...lengths, ...lengths.map((n) => `f${n}`));
  // Opens the document in a fresh browser, puts the caret on page `at`
  // (clicked), types the keys and reports their medians; between keys the
  // page has its next frame and the task after it, as between a user's keys.
  const measure = async (label, path, at, pressed) => {
    await host.ipc('set_current_file', { path });
    const browser = await launchBrowser();
    const page = await browser.newPage();
    await page.addInitScript(instrument);
    host.clearTrace();
    await page.goto(host.base);
    await waitActive(page, 120000);
    await host.waitTrace(/^fontlar ısıtıldı: /, 120000);
    const n = await page.evaluate(() => globalThis.norvakPage.view().st.nPages);
    await page.evaluate((at) => {
      const stage = document.getElementById('stage');
      stage.scrollTop = globalThis.norvakPage.view().st.pages[at].wrap.offsetTop;
    }, at);
    await page.waitForFunction((at) => globalThis.norvakPage.view().st.pages[at].ctx !== null, at);
    await page.click(`.page[data-i="${at}"]`, { position: { x: 300, y: 200 } });
    const settle = () =>
      page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    for (let k = 0; k < 4; k++) {
      await page.keyboard.press(pressed(k)); // warm-up
      await settle();
    }
    await page.evaluate(() => {
      globalThis.__lat = [];
      globalThis.__byExport = {};
    });
    for (let k = 0; k < keys; k++) {
      await page.keyboard.press(pressed(k));
      await settle();
    }
    const lat = (await page.evaluate(() => globalThis.__lat)).filter((r) => r.frame !== undefined);
    const by = await page.evaluate(() => globalThis.__byExport);
    const h = median(lat.map((r) => r.handled));
    const f = median(lat.map((r) => r.frame));
    const e = median(lat.map((r) => r.engine));
    const pg = median(lat.map((r) => r.handled - r.engine));
    const top = Object.entries(by)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 5)
      .map(([k, v]) => `${k} ${(v / keys).toFixed(2)}`)
      .join(', ');
    console.log(
      `${label.padEnd(34)} ${String(n).padStart(5)}  ${h.toFixed(2).padStart(10)}  ` +
        `${f.toFixed(2).padStart(11)}  ${e.toFixed(2).padStart(9)}  ${pg.toFixed(2).padStart(7)}  ${top}`,
    );
    await browser.close();
  };
  console.log(
    `${'keys'.padEnd(34)} pages  handled_ms  to_frame_ms  engine_ms  page_ms  (median of ${keys} keys)  exports costing most (ms a key, the rest after the frame included)`,
  );
  for (const n of lengths) {
    // A typed key in the middle of the document.
    await measure('typed key, middle', docs[n], Math.floor(n / 2), (k) => (k % 8 === 7 ? 'Space' : 'e'));
  }
  for (const n of lengths) {
    // Enter and the Backspace that takes it back near the start of running
    // text, where a line more or less moves every line after it.
    await measure('Enter/Backspace, start, running text', join(host.dir, `flowing_${n}.udf`), 0,
                  (k) => (k % 2 === 0 ? 'Enter' : 'Backspace'));
  }
} finally {
  await host.stop();
}
