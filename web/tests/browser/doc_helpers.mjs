// What the editing tests share: the document's whole text read from the
// engine, typing at the caret, an answer queued for a desktop dialog, a wait
// for a state, and a saved file's content.xml read back by unzip and
// xmllint.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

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

// The saved content.xml, the container tested by unzip and the XML checked
// well-formed by xmllint.
export function contentXml(udf) {
  execFileSync('unzip', ['-tq', udf]);
  const xml = execFileSync('unzip', ['-p', udf, 'content.xml']);
  execFileSync('xmllint', ['--noout', '-'], { input: xml });
  return xml;
}

// xmllint ends its answer with a line feed of its own.
export const xpath = (xml, expr) =>
  execFileSync('xmllint', ['--xpath', expr, '-'], { input: xml }).toString('utf8').replace(/\n$/, '');

// Runs a script of operations through the page's own runner.
export const run = (page, script) => page.evaluate((s) => globalThis.norvakPage.W.script(s), script);

// The window is shown: the loading veil no longer lies over the pages, so
// that a click there reaches them.
export const shown = (page) => page.waitForSelector('#nr-loading', { state: 'detached' }).then(() => page);
