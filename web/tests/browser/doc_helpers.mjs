// What the editing tests share: the document's whole text read from the
// engine, typing at the caret, an answer queued for a desktop dialog, a
// wait for a state, a saved file's content.xml read back by unzip and
// xmllint, and the one host and page a test file shares.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { launchBrowser, openPage, startHost } from './harness.mjs';

export async function docText(page) {
  return page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    ex.nr_set_selection(0, 1 << 30);
    const v = BigInt(ex.nr_selected_text());
    const addr = Number(v >> 32n);
    const len = Number(v & 0xffffffffn);
    const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, addr, len).slice());
    ex.nr_set_caret(0);
    // The last paragraph's end comes along with the whole text.
    return t.replace(/\n$/, '');
  });
}

export const type = (page, text) =>
  page.evaluate((t) => {
    globalThis.norvakPage.ins(t);
    globalThis.norvakPage.afterEdit();
  }, text);

export async function queue(host, kind, answer) {
  const r = await host.fetch(`/devhost/queue/${kind}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(answer),
  });
  assert.equal(r.status, 200);
}

// Waits until `what` gives a true value (a failing call counts as not yet).
export async function until(what, label = String(what), ms = 20000) {
  for (let t = 0; t < ms; t += 25) {
    const v = await Promise.resolve().then(what).catch(() => false);
    if (v) return v;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`beklenen durum gelmedi: ${label}`);
}

// The saved content.xml, the archive tested by unzip and the XML checked
// well-formed by xmllint.
export function contentXml(udf) {
  execFileSync('unzip', ['-tq', udf]);
  // A table of 63 × 500 cells writes some megabytes.
  const xml = execFileSync('unzip', ['-p', udf, 'content.xml'], { maxBuffer: 1 << 28 });
  execFileSync('xmllint', ['--noout', '-'], { input: xml, maxBuffer: 1 << 28 });
  return xml;
}

// xmllint ends its answer with a line feed of its own.
export const xpath = (xml, expr) =>
  execFileSync('xmllint', ['--xpath', expr, '-'], { input: xml, maxBuffer: 1 << 28 })
    .toString('utf8')
    .replace(/\n$/, '');

// One host, browser and page on a new document for all the tests of a
// file, with a work folder named after `prefix`, handed to `ready` before
// the first test; all of it goes after the last one.
export function fileSession(prefix, ready) {
  const s = { host: null, browser: null, page: null, work: null };
  before(async () => {
    s.host = await startHost();
    s.browser = await launchBrowser();
    s.work = mkdtempSync(join(tmpdir(), prefix));
    s.page = await openPage(s.host, s.browser, '');
    ready(s);
  });
  after(async () => {
    await s.browser?.close();
    await s.host?.stop();
    if (s.work) rmSync(s.work, { recursive: true, force: true });
  });
  return s;
}

// Runs a script of operations through the page's own runner.
export const run = (page, script) => page.evaluate((s) => globalThis.norvakPage.W.script(s), script);

// The window is shown: the loading veil no longer lies over the pages, so
// that a click there reaches them.
export const shown = (page) => page.waitForSelector('#nr-loading', { state: 'detached' }).then(() => page);
