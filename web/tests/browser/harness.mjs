// The front end's test harness: the test host (norvak-devhost, the real
// command layer) on a free port with its own data folder and trace file,
// Debian's Chromium driven by playwright-core, documents made by the
// project's own writer, and page images from the native renderer.
//
// A test:
//   test('…', () =>
//     withHost({ env }, async (host, browser) => {  // env: extra NORVAK_ switches
//       const page = await openPage(host, browser, path);  // what the window opens
//       ...
//     }));
// (or startHost/launchBrowser in before/after for a whole file).
//
// The host serves only whoever holds its key (it reads the port and the key
// from its port file, mode 0600): host.ipc, host.fetch and the other calls
// here send it as a header, and every browser launched here holds the
// cookie of each host running, so page.goto(host.base) just works.
import { execFileSync, spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { chownSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const BIN = process.env.NR_BIN ?? join(process.cwd(), 'build', 'bin');
const WEB = process.env.NR_WEB_DIST ?? join(BIN, '..', 'web', 'dist');
const CHROMIUM = process.env.NR_CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The unprivileged user ("nobody") an unprivileged host runs as under root.
export const NOBODY = 65534;

// `data`: a data folder to use instead of a fresh one (a restart).
// `unprivileged`: the host runs as an ordinary user, so that file
// permissions apply to it, which root ignores: as NOBODY when the tests run
// as root (its folder handed to that user), as this user otherwise.
// `args`: more arguments of the host (--update-server FILE).
export async function startHost({ env = {}, data: dataDir, unprivileged = false, args = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-web-'));
  const data = dataDir ?? join(dir, 'data');
  mkdirSync(data, { recursive: true });
  const trace = join(dir, 'trace.log');
  const portFile = join(dir, 'port');
  const hostArgs = ['--port-file', portFile, '--web', WEB, ...args];
  let command = join(BIN, 'norvak-devhost');
  let own = {};
  if (unprivileged && process.getuid() === 0) {
    const runtime = join(dir, 'run');
    mkdirSync(runtime, { mode: 0o700 });
    for (const p of [dir, data, runtime]) chownSync(p, NOBODY, NOBODY);
    hostArgs.unshift(`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', command);
    command = 'setpriv';
    own = { HOME: dir, XDG_RUNTIME_DIR: runtime };
  }
  const proc = spawn(command, hostArgs, {
    env: { ...process.env, ...own, XDG_DATA_HOME: data, NORVAK_TRACE_FILE: trace, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => proc.on('exit', r));
  for (const t = Date.now(); Date.now() - t < 60000 && !existsSync(portFile); ) {
    if (proc.exitCode !== null) throw new Error(`norvak-devhost durdu: ${stderr}`);
    await sleep(10);
  }
  const [port, key] = readFileSync(portFile, 'utf8').trim().split('\n');
  const base = `http://127.0.0.1:${port}`;
  // fetch on this host with its key; `path` from the root.
  const hostFetch = (path, init = {}) =>
    fetch(base + path, { ...init, headers: { ...init.headers, 'X-Norvak-Devhost-Key': key } });
  const cookie = { name: `norvak-devhost-${port}`, value: key, url: base, httpOnly: true, sameSite: 'Strict' };

  const post = async (path, body, type = 'application/json') => {
    const r = await hostFetch(path, {
      method: 'POST',
      headers: { 'Content-Type': type },
      body: body === undefined ? '' : type === 'application/json' ? JSON.stringify(body) : body,
    });
    const text = await r.text();
    if (r.status !== 200) throw new Error(`${path}: ${r.status} ${text}`);
    return r.headers.get('Content-Type')?.startsWith('application/json') && text ? JSON.parse(text) : text;
  };
  const get = async (path) => (await hostFetch(path)).json();
  const traceText = () => (existsSync(trace) ? readFileSync(trace, 'utf8') : '');

  const host = {
    base,
    dir,
    fetch: hostFetch,
    cookie,
    ipc: (command, args) => post(`/ipc/${command}`, args),
    hold: (command) => post(`/devhost/hold/${command}`),
    release: (command) => post(`/devhost/release/${command}`),
    emit: (event, payload) => post(`/devhost/emit/${event}`, payload),
    stats: () => get('/devhost/stats'),
    window: () => get('/devhost/window'),
    calls: async (command) => (await get('/devhost/stats')).commands[command] ?? 0,
    // Waits until `command` has been called at least `n` times.
    async waitCalls(command, n, ms = 15000) {
      for (let t = 0; t < ms; t += 25) {
        if ((await this.calls(command)) >= n) return;
        await sleep(25);
      }
      throw new Error(`${command} ${n} kez çağrılmadı`);
    },
    // Every call made so far has its answer.
    async settled() {
      for (;;) {
        const s = await this.stats();
        if (s.answers >= s.calls) return;
        await sleep(25);
      }
    },
    // The page's trace lines (js_log), without the process id.
    traceLines: () =>
      traceText()
        .split('\n')
        .filter(Boolean)
        .map((l) => l.replace(/^\[\d+\] /, '')),
    clearTrace: () => writeFileSync(trace, ''),
    async waitTrace(re, ms = 15000) {
      for (let t = 0; t < ms; t += 25) {
        const line = this.traceLines().find((l) => re.test(l));
        if (line) return line;
        await sleep(25);
      }
      throw new Error(`iz satırı gelmedi: ${re}\n${traceText()}`);
    },
    data,
    // What the host wrote to its standard error so far.
    stderrText: () => stderr,
    // The host killed as a crash would end it.
    async kill() {
      proc.kill('SIGKILL');
      await exited;
      liveHosts.delete(host);
    },
    async stop() {
      proc.kill('SIGTERM');
      await exited;
      liveHosts.delete(host);
      rmSync(dir, { recursive: true, force: true });
    },
  };
  liveHosts.add(host);
  await Promise.all([...liveContexts].map((c) => c.addCookies([cookie])));
  return host;
}

// The hosts and the browsers running: each browser holds every host's key.
const liveHosts = new Set();
const liveContexts = new Set();

// `profile`: a profile folder of an earlier launch (its local storage kept,
// as a restart of the program finds the webview's); the caller removes it.
// `deviceScaleFactor`: the device pixel ratio the page sees (1 unless set).
export async function launchBrowser({ viewport = { width: 1100, height: 850 }, deviceScaleFactor, profile: kept } = {}) {
  const profile = kept ?? mkdtempSync(join(tmpdir(), 'norvak-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
    ...(deviceScaleFactor ? { deviceScaleFactor } : {}),
  });
  if (liveHosts.size) await context.addCookies([...liveHosts].map((h) => h.cookie));
  liveContexts.add(context);
  return {
    context,
    profile,
    // The question whether .udf files should open with the program comes
    // 2.5 s after a document shows and takes the keys; pages answer it in
    // advance unless a test asks for it.
    async newPage({ askDefault = false } = {}) {
      const page = await context.newPage();
      page.on('pageerror', (e) => console.error('[sayfa hatası]', e.message));
      if (!askDefault) await page.addInitScript(() => localStorage.setItem('norvak.defaultAsked', 'no'));
      return page;
    },
    async close() {
      liveContexts.delete(context);
      await context.close();
      if (!kept) rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One test host and one browser for all the tests of a file: started before
// the first, stopped after the last; `set(host, browser)` receives them.
export function hostForFile(set, options = {}) {
  let host;
  let browser;
  before(async () => {
    host = await startHost(options);
    browser = await launchBrowser(options);
    set(host, browser);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });
}

// A host and a browser for one test, both stopped however it ends.
// `withHost(body)` or `withHost({ env, data, viewport }, body)`.
export async function withHost(options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const host = await startHost(options);
  let browser;
  try {
    browser = await launchBrowser(options);
    return await body(host, browser);
  } finally {
    await browser?.close();
    await host.stop();
  }
}

// A page on the window's document (`path`; '' for a new one), mounted.
// `init`, when given, runs in the page before any of its scripts.
export async function openPage(host, browser, path, pageOptions, init) {
  await host.ipc('set_current_file', { path });
  const page = await browser.newPage(pageOptions);
  await page.addInitScript(`globalThis.__strayStrips = ${strayStripsInPage};`);
  if (init) await page.addInitScript(init);
  await page.goto(host.base);
  await waitActive(page);
  return page;
}

// The engine is up and the document mounted, laid out past its first screen.
export const waitActive = (page, timeout = 20000) =>
  page.waitForFunction(
    () => globalThis.norvakPage?.W.active === true && !globalThis.norvakPage.W.restPending,
    null,
    { timeout },
  );

// Documents made by the project's writer: sample.udf (3 pages) and
// sample_<n>.udf for each n.
export function makeDocuments(dir, ...pages) {
  execFileSync(join(BIN, 'engine_page_dump'), [dir, ...pages.map(String)]);
  return {
    sample: join(dir, 'sample.udf'),
    ...Object.fromEntries(pages.map((n) => [n, join(dir, `sample_${n}.udf`)])),
  };
}

// Page `n` (from 1) of a document rendered by the native renderer at
// `scale` pixels per point, decoded by ImageMagick: {width, height, rgb}.
export function nativePage(udf, scale, dir, n = 1) {
  const prefix = join(dir, 'native');
  execFileSync(join(BIN, 'render_tool'), [udf, prefix, String(scale)]);
  const png = `${prefix}-${n}.png`;
  const [w, h] = execFileSync('identify', ['-format', '%w %h', png], { encoding: 'utf8' })
    .trim()
    .split(' ')
    .map(Number);
  const rgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
  return { width: w, height: h, rgb };
}

// The pixels of page i's canvas as RGBA, with its bitmap size.
export async function canvasPixels(page, i) {
  const { width, height, data } = await page.evaluate((i) => {
    const c = document.querySelector(`.page[data-i="${i}"] canvas`);
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let k = 0; k < d.length; k += 0x8000) s += String.fromCharCode(...d.subarray(k, k + 0x8000));
    return { width: c.width, height: c.height, data: btoa(s) };
  }, i);
  return { width, height, rgba: Buffer.from(data, 'base64') };
}

// Compares a canvas (RGBA) with a native page image (RGB). The native
// renderer and the engine share one renderer source; the page adds only the
// trip through engine memory and putImageData. What may differ is a rare
// pixel of a glyph edge, so at most 0.1 % of the pixels may differ, none by
// more than 8 levels per channel, and every canvas pixel is opaque.
export function pixelDiff(got, want) {
  if (got.width !== want.width || got.height !== want.height) {
    return { ok: false, size: [got.width, got.height, want.width, want.height] };
  }
  let differ = 0;
  let worst = 0;
  let transparent = 0;
  for (let p = 0, q = 0; q < want.rgb.length; p += 4, q += 3) {
    let d = 0;
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(got.rgba[p + c] - want.rgb[q + c]));
    if (d) differ++;
    if (got.rgba[p + 3] !== 255) transparent++;
    worst = Math.max(worst, d);
  }
  const pixels = want.width * want.height;
  return { ok: differ <= pixels / 1000 && worst <= 8 && !transparent, differ, pixels, worst, transparent };
}

export const screenshotDir = () => {
  const d = process.env.NR_SCREENSHOTS ?? join(tmpdir(), 'norvak-web-shots');
  mkdirSync(d, { recursive: true });
  return d;
};

// The text of a packed engine result: export `name` called in the page with
// `args`, its buffer decoded as UTF-8 and freed.
export const engineText = (page, name, ...args) =>
  page.evaluate(
    ([name, args]) => {
      const ex = globalThis.norvakPage.W.ex;
      const v = BigInt.asUintN(64, ex[name](...args));
      const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
      if (!n) return '';
      const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n));
      ex.nr_free(a, n);
      return t;
    },
    [name, args],
  );

// The strips, as [page, strip], whose canvas pixels differ from what the
// engine renders of them now (rendering records no signatures), over the
// pages `only` or every page that has a canvas. Runs in the page; pages from
// openPage also have it as globalThis.__strayStrips, for a test that asks in
// the same turn as its edit.
function strayStripsInPage(only) {
  const { W, view } = globalThis.norvakPage;
  const ex = W.ex;
  const bad = [];
  for (const [i, pg] of view().st.pages.entries()) {
    if (!pg?.ctx || (only && !only.includes(i))) continue;
    for (let s = 0; ; s++) {
      const v = BigInt.asUintN(64, ex.nr_render_strip(i, s));
      const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
      if (!n) break;
      const bytes = new Uint8Array(ex.memory.buffer, a, n).slice();
      ex.nr_free(a, n);
      const d = new DataView(bytes.buffer);
      const have = pg.ctx.getImageData(0, s * 64, d.getUint32(0, true), d.getUint32(4, true)).data;
      if (have.some((b, k) => b !== bytes[8 + k])) bad.push([i, s]);
    }
  }
  return bad;
}
export const strayStrips = (page, only = null) => page.evaluate(strayStripsInPage, only);

// Writes the engine's document to `path` through the host, as a save does.
export const saveThroughHost = (page, path) =>
  page.evaluate(async (path) => {
    const ex = globalThis.norvakPage.W.ex;
    const v = BigInt.asUintN(64, ex.nr_save());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const bytes = new Uint8Array(ex.memory.buffer, a, n).slice();
    ex.nr_free(a, n);
    const k = new TextEncoder().encode(path);
    const body = new Uint8Array(4 + k.length + bytes.length);
    new DataView(body.buffer).setUint32(0, k.length, true);
    body.set(k, 4);
    body.set(bytes, 4 + k.length);
    await globalThis.norvakHost.invoke('save_udf_bytes', body);
  }, path);
