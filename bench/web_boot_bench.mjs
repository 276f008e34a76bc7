// Boot time of the page in Chromium through the test host, up to the first
// painted page: from the navigation's start to the animation frame after
// the document is mounted (its strips in view drawn), for a 1-page and a
// 100-page document; cold (empty profile: the module is fetched, compiled
// and cached) and warm (a reload: the compiled module comes from Cache
// Storage). Median of the runs.
// Usage: node bench/web_boot_bench.mjs [BUILD_DIR] [RUNS]
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 7);
process.env.NR_BIN ??= join(build, 'bin');
process.env.NR_WEB_DIST ??= join(build, 'web', 'dist');
const { launchBrowser, makeDocuments, startHost, waitActive } = await import(
  '../web/tests/browser/harness.mjs'
);

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// ms from navigation start to the first frame after the mount, and the
// document-ready trace time.
async function boot(page, host, load) {
  host.clearTrace();
  await load();
  await waitActive(page, 60000);
  const painted = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now()))));
  const ready = Number((await host.waitTrace(/^belge hazır: /)).match(/(\d+) ms/)[1]);
  return { painted, ready };
}

const host = await startHost();
try {
  const docs = makeDocuments(host.dir, 1, 100);
  console.log('pages  kind  first_paint_ms  doc_ready_ms  (median of %d)', runs);
  for (const n of [1, 100]) {
    await host.ipc('set_current_file', { path: docs[n] });
    const cold = [];
    const warm = [];
    for (let r = 0; r < runs; r++) {
      const browser = await launchBrowser();
      const page = await browser.newPage();
      cold.push(await boot(page, host, () => page.goto(host.base)));
      warm.push(await boot(page, host, () => page.reload()));
      await browser.close();
    }
    for (const [kind, v] of [['cold', cold], ['warm', warm]]) {
      console.log(
        `${String(n).padStart(5)}  ${kind}  ${median(v.map((x) => x.painted)).toFixed(0).padStart(14)}  ` +
          `${String(median(v.map((x) => x.ready))).padStart(12)}`,
      );
    }
  }
} finally {
  await host.stop();
}
