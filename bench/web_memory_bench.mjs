// Memory of the page in Chromium through the test host while a 200-page
// document is scrolled end to end, beside LibreOffice Writer's window paged
// through the same text in the same run (app_startup_bench
// --libreoffice-scroll, on a virtual X server of its own). Ours: the sum of
// the PSS of Chromium's renderer processes and of all its processes, after
// the document is shown, the peak while scrolling and after it; the canvases
// alive at most; the engine module's memory.
// Usage: node bench/web_memory_bench.mjs [BUILD_DIR] [PAGES]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] ?? 'build');
const pages = Number(process.argv[3] ?? 200);
process.env.NR_BIN ??= join(build, 'bin');
process.env.NR_WEB_DIST ??= join(build, 'web', 'dist');
const { launchBrowser, openPage, startHost } = await import('../web/tests/browser/harness.mjs');

const read = (p) => {
  try {
    return readFileSync(p, 'utf8');
  } catch {
    return '';
  }
};

// The processes of the Chromium whose profile is `profile`: its browser
// process and everything below it, each with its PSS (MB) and type.
function chromiumProcesses(profile) {
  const all = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    const close = stat.lastIndexOf(')');
    if (close < 0) continue;
    all.push({ pid: Number(name), ppid: Number(stat.slice(close + 2).split(' ')[1]), cmd: read(`/proc/${name}/cmdline`) });
  }
  const root = all.find((p) => p.cmd.includes(`--user-data-dir=${profile}`) && !p.cmd.includes('--type='));
  if (!root) return [];
  const below = new Set([root.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (!below.has(p.pid) && below.has(p.ppid)) grew = below.add(p.pid);
  }
  return all
    .filter((p) => below.has(p.pid))
    .map((p) => {
      const m = read(`/proc/${p.pid}/smaps_rollup`).match(/\nPss:\s+(\d+)/);
      const type = (p.cmd.match(/--type=([a-z-]+)/) ?? [])[1] ?? 'browser';
      return { pid: p.pid, type, mb: m ? Number(m[1]) / 1024 : 0 };
    });
}

function memory(profile) {
  const list = chromiumProcesses(profile);
  const sum = (l) => l.reduce((n, p) => n + p.mb, 0);
  return { renderer: sum(list.filter((p) => p.type === 'renderer')), all: sum(list) };
}

const docs = mkdtempSync(join(tmpdir(), 'nr-memory-bench-'));
try {
  // The peer first: it writes the document both programs open.
  const peer = execFileSync(join(build, 'bin', 'app_startup_bench'), [join(build, 'bin', 'norvak-app'), '--libreoffice-scroll', String(pages), docs], {
    encoding: 'utf8',
  }).trim();
  const host = await startHost();
  try {
    const browser = await launchBrowser();
    try {
      const page = await openPage(host, browser, join(docs, `belge-${pages}.udf`));
      await host.waitTrace(/^fontlar ısıtıldı: /, 60000);
      await page.waitForFunction(() => globalThis.norvakPage.view().idleQueue().length === 0);
      const shown = memory(browser.profile);
      const engine = await page.evaluate(() => globalThis.norvakPage.W.ex.memory.buffer.byteLength / 1048576);
      const step = await page.evaluate(() => document.querySelector('.page').offsetHeight);
      const end = await page.evaluate(() => {
        const s = document.getElementById('stage');
        return s.scrollHeight - s.clientHeight;
      });
      let peak = { ...shown };
      let canvases = 0;
      for (let top = 0; ; top = Math.min(end, top + step)) {
        await page.evaluate(
          (top) =>
            new Promise((r) => {
              const s = document.getElementById('stage');
              s.scrollTop = top;
              // The safety net draws what came into view within 60 ms.
              setTimeout(() => requestAnimationFrame(() => r()), 90);
            }),
          top,
        );
        canvases = Math.max(canvases, await page.evaluate(() => document.querySelectorAll('#pages canvas').length));
        const m = memory(browser.profile);
        peak = { renderer: Math.max(peak.renderer, m.renderer), all: Math.max(peak.all, m.all) };
        if (top === end) break;
      }
      const after = memory(browser.profile);
      const f = (m) => `renderer ${m.renderer.toFixed(0)} MB, all processes ${m.all.toFixed(0)} MB`;
      console.log(`${pages} pages in Chromium (the same text as LibreOffice's), scrolled end to end:`);
      console.log(`  shown:  ${f(shown)}; engine module ${engine.toFixed(0)} MB`);
      console.log(`  peak:   ${f(peak)}; at most ${canvases} canvases alive`);
      console.log(`  after:  ${f(after)}`);
      console.log(`  beside: ${peer}`);
    } finally {
      await browser.close();
    }
  } finally {
    await host.stop();
  }
} finally {
  rmSync(docs, { recursive: true, force: true });
}
