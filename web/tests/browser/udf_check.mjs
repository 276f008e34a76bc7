// What the page-layout, dialog and region tests share: a state to wait for,
// the page's document saved to a file, and the saved file read back by the
// independent tools (unzip -t, xmllint --xpath).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, makeDocuments, openPage, startHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `what` answers something true and returns it.
export async function until(what, ms = 20000) {
  for (let t = 0; t < ms; t += 25) {
    const v = await Promise.resolve().then(what).catch(() => false);
    if (v) return v;
    await sleep(25);
  }
  throw new Error(`beklenen durum gelmedi: ${what}`);
}

// Saves the page's document to `path` as Ctrl+S would write it.
export const saveTo = (page, path) => page.evaluate((p) => globalThis.norvakPage.W.writeTo(p), path);

// The saved content.xml, after unzip -t passed the container and xmllint
// found it well-formed.
export function contentXml(udf) {
  const tested = execFileSync('unzip', ['-t', udf], { encoding: 'utf8' });
  if (!/No errors detected/.test(tested)) throw new Error(`unzip -t: ${tested}`);
  const xml = execFileSync('unzip', ['-p', udf, 'content.xml']);
  execFileSync('xmllint', ['--noout', '-'], { input: xml });
  return xml;
}

// xmllint ends its answer with a line feed of its own; an expression that
// selects nothing answers ''.
export function xpath(xml, expr) {
  try {
    return execFileSync('xmllint', ['--xpath', expr, '-'], { input: xml, stdio: ['pipe', 'pipe', 'pipe'] })
      .toString('utf8')
      .replace(/\n$/, '');
  } catch (e) {
    if (/XPath set is empty/.test(String(e.stderr))) return '';
    throw e;
  }
}

// The value of attribute `name` of the first element `path` selects.
export const attr = (xml, path, name) => xpath(xml, `string(${path}/@${name})`);

// Engine export `name` called in the page, with the text `arg` copied in
// when given; a packed result comes back as its text (freed), '' when
// empty. The page is redrawn after a call that answers nothing.
export const engine = (page, name, arg) =>
  page.evaluate(
    ([name, arg]) => {
      const { W, afterEdit } = globalThis.norvakPage;
      const ex = W.ex;
      let args = [];
      let bytes = null;
      if (arg !== null) {
        bytes = new TextEncoder().encode(arg);
        const p = ex.nr_alloc(bytes.length) >>> 0;
        new Uint8Array(ex.memory.buffer, p, bytes.length).set(bytes);
        args = [p, bytes.length];
      }
      const v = ex[name](...args);
      if (bytes) ex.nr_free(...args);
      if (typeof v !== 'bigint') {
        afterEdit();
        return undefined;
      }
      const [a, n] = [Number(BigInt.asUintN(64, v) >> 32n), Number(BigInt.asUintN(64, v) & 0xffffffffn)];
      if (!n) return '';
      const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n).slice());
      ex.nr_free(a, n);
      return t;
    },
    [name, arg ?? null],
  );

// The engine's page format record.
export const pageFormat = async (page) => JSON.parse(await engine(page, 'nr_page_format'));

// A page and its host for a whole file: a fresh data folder, the writer's
// three-page sample in `work`, the page on that sample or, without
// `sample`, on a new document. The fonts warmed after the start redraw
// the page, which clears a status message of a changed document: the
// tests begin once that is done.
export async function openShared(prefix, { sample = false } = {}) {
  const host = await startHost();
  const browser = await launchBrowser();
  const work = mkdtempSync(join(tmpdir(), prefix));
  const docs = makeDocuments(work);
  const page = await openPage(host, browser, sample ? docs.sample : '');
  await host.waitTrace(/^fontlar ısıtıldı: /);
  return { host, browser, page, work, docs };
}

export async function closeShared(s) {
  await s?.browser?.close();
  await s?.host?.stop();
  if (s?.work) rmSync(s.work, { recursive: true, force: true });
}

export const status = (page) => page.locator('#st-msg').textContent();

export const tab = (page, key) => page.click(`.rtab[data-tab="${key}"]`);
