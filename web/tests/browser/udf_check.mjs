// What the page-layout, dialog and region tests share: a state to wait for,
// the page's document saved to a file, and the saved file read back by the
// independent tools (unzip -t, xmllint --xpath).
import { execFileSync } from 'node:child_process';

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

// The engine's page format record.
export const pageFormat = (page) =>
  page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    const v = BigInt.asUintN(64, W.ex.nr_page_format());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const t = new TextDecoder().decode(new Uint8Array(W.ex.memory.buffer, a, n).slice());
    W.ex.nr_free(a, n);
    return JSON.parse(t);
  });

export const status = (page) => page.locator('#st-msg').textContent();

export const tab = (page, key) => page.click(`.rtab[data-tab="${key}"]`);
