// Both roads agree: one editing script run on the native road (the host's
// editor, driven by the page's runEditScript from NORVAK_EDIT) and on the
// engine road (the engine module in the page, driven through its exports as
// the engine's script runner drives them) saves the same content.xml, byte
// for byte.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, startHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Operations both runners know and do alike (the engine's "tab" first
// widens the tab grid, so it is left out).
const SCRIPT = [
  'type:T.C. ANKARA 3. İŞ MAHKEMESİ',
  'selset:0,10',
  'bold',
  'align:center',
  'caret:30',
  'enter',
  'type:Davacı vekili dilekçesinde özetle, ',
  'type:müvekkilinin işe iade talebini bildirmiştir.',
  'enter',
  'type:1. Sonuç',
  'bullet',
  'indent:18',
  'settab:120,1',
  'settab:240,2',
  'linespacing:0.5',
  'selset:31,40',
  'italic',
  'underline',
  'fontsize:14',
  'color:C00000',
  'sizedelta:2',
  'move:docend',
  'enter',
  'type:Hüküm fıkrası',
  'setindent:10,5,-12',
  'case:upper',
  'selset:90,96',
  'case:lower',
  'strike',
  'undo',
  'redo',
  'move:wordleft,sel',
  'sup',
];

let native;
let engine;
let browser;
const work = mkdtempSync(join(tmpdir(), 'norvak-roads-'));

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await native?.stop();
  await engine?.stop();
  rmSync(work, { recursive: true, force: true });
});

const contentXml = (udf) => execFileSync('unzip', ['-p', udf, 'content.xml']);

async function nativeRoad() {
  const saved = join(work, 'yerel.udf');
  // The script reaches the page through the host, set before the page loads.
  native = await startHost({
    env: { NORVAK_NATIVE: '1', NORVAK_NEW: '1', NORVAK_EDIT: [...SCRIPT, `save:${saved}`].join(';') },
  });
  const page = await browser.newPage();
  await page.goto(native.base);
  await native.waitCalls('doc_save', 1, 60000);
  // The call is counted when it arrives; the file is there once the atomic
  // write has renamed it into place.
  for (let t = 0; t < 60000 && !existsSync(saved); t += 25) await sleep(25);
  await page.close();
  return saved;
}

async function engineRoad() {
  engine = await startHost();
  const page = await openPage(engine, browser, '');
  const b64 = await page.evaluate(async (ops) => {
    const { W, ins } = globalThis.norvakPage;
    const ex = W.ex;
    const MOVE_W = { left: 0, right: 1, up: 2, down: 3, home: 4, end: 5, docstart: 6, docend: 7, wordleft: 8, wordright: 9 };
    const FMT = { bold: 0, italic: 1, underline: 2, strike: 3, sub: 4, sup: 5, clearfmt: 6 };
    const CASE = { upper: 0, lower: 1, title: 2, sentence: 3, toggle: 4 };
    const num = (t) => (t === undefined || t.trim() === '' ? NaN : Number(t));
    // Pieces as both runners read a script: split at ";", trimmed.
    for (const piece of ops.split(';').map((p) => p.trim()).filter(Boolean)) {
      const at = piece.indexOf(':');
      const name = (at < 0 ? piece : piece.slice(0, at)).toLowerCase();
      const arg = at < 0 ? '' : piece.slice(at + 1);
      const v = arg.split(',');
      if (name === 'type') ins(arg);
      else if (name === 'enter') ex.nr_enter();
      else if (name in FMT) ex.nr_format(FMT[name]);
      else if (name === 'align') await W.cmd('doc_format', { kind: `align_${arg}` });
      else if (name === 'caret') ex.nr_set_caret(Number(arg));
      else if (name === 'selset') ex.nr_set_selection(Number(v[0]), Number(v[1]));
      else if (name === 'move') ex.nr_move(MOVE_W[v[0]] ?? 1, v[1] === 'sel' ? 1 : 0);
      else if (name === 'bullet') ex.nr_toggle_bullet();
      else if (name === 'indent') ex.nr_indent(Number(arg));
      else if (name === 'settab') ex.nr_set_tab(Number(v[0]), Number(v[1]), NaN);
      else if (name === 'linespacing') ex.nr_para_spacing(Number(arg), NaN, NaN);
      else if (name === 'setindent') ex.nr_set_indents(num(v[0]), num(v[1]), num(v[2]));
      else if (name === 'fontsize') ex.nr_font_size(Number(arg));
      else if (name === 'sizedelta') ex.nr_font_size_delta(Number(arg));
      else if (name === 'color') ex.nr_char_color(Number.parseInt(arg, 16), -1);
      else if (name === 'case') ex.nr_change_case(CASE[arg] ?? 0);
      else if (name === 'undo') ex.nr_undo();
      else if (name === 'redo') ex.nr_redo();
      else throw new Error(`bilinmeyen işlem ${name}`);
      W.afterEdit();
    }
    const packed = BigInt.asUintN(64, ex.nr_save());
    const [addr, len] = [Number(packed >> 32n), Number(packed & 0xffffffffn)];
    const bytes = new Uint8Array(ex.memory.buffer, addr, len).slice();
    ex.nr_free(addr, len);
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000) s += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
    return btoa(s);
  }, SCRIPT.join(';'));
  await page.close();
  const saved = join(work, 'motor.udf');
  writeFileSync(saved, Buffer.from(b64, 'base64'));
  return saved;
}

test('one script on both roads saves the same content.xml', async () => {
  const fromNative = contentXml(await nativeRoad());
  const fromEngine = contentXml(await engineRoad());
  execFileSync('xmllint', ['--noout', '-'], { input: fromNative });
  const text = execFileSync('xmllint', ['--xpath', 'string(/template/content)', '-'], {
    input: fromNative,
    encoding: 'utf8',
  });
  assert.match(text, /^T\.C\. ANKARA 3\. İŞ MAHKEMESİ\n/);
  assert.equal(fromNative.toString('utf8'), fromEngine.toString('utf8'));
  assert.ok(fromNative.equals(fromEngine));
});
