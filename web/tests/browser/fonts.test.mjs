// Fonts for the engine: the document's own families before its first
// render, loads on demand matched without regard to case, a warm-up that
// finds everything loaded doing nothing, the style box and its previewing
// combo, and no background module fetched for a document without one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  launchBrowser,
  makeDocuments,
  nativePage,
  pixelDiff,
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
  await host.ipc('set_current_file', { path: docs.sample });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const loaded = (page) =>
  page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    const v = BigInt.asUintN(64, W.ex.nr_font_families());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const text = new TextDecoder().decode(new Uint8Array(W.ex.memory.buffer, a, n));
    W.ex.nr_free(a, n);
    return JSON.parse(text);
  });

test("the document's families outside the core set are loaded before the first render", async () => {
  // No warm-up while the first picture is taken: what the page shows comes
  // from the core set and the document's own families alone.
  await host.hold('wasm_font_meta_warm');
  try {
    const asked = await host.calls('wasm_fonts_for_family');
    const bg = [];
    const page = await browser.newPage();
    page.on('request', (r) => r.url().includes('/bgmodule/') && bg.push(r.url()));
    await page.goto(host.base);
    await waitActive(page);
    const core = new Set((await host.ipc('wasm_font_meta')).map((m) => m.family));
    // The sample names Calibri, Cambria and Courier New beside the core set.
    assert.deepEqual([...core].sort(), ['Arial', 'Cambria Math', 'Times New Roman']);
    assert.equal((await host.calls('wasm_fonts_for_family')) - asked, 3);
    for (const f of ['Calibri', 'Cambria', 'Courier New']) assert.ok((await loaded(page)).includes(f), f);
    const px = await page.evaluate(() => globalThis.norvakPage.view().st.px);
    const d = pixelDiff(await canvasPixels(page, 0), nativePage(docs.sample, px, host.dir));
    assert.ok(d.ok, JSON.stringify(d));
    assert.deepEqual(bg, [], 'a document without a built-in background fetches none');
    await page.close();
  } finally {
    await host.release('wasm_font_meta_warm');
  }
});

test('on-demand loads: an empty name asks nothing, names match without regard to case, an unknown family is false', async () => {
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  await host.waitTrace(/^fontlar ısıtıldı: /).catch(() => {});
  const ensure = (f) => page.evaluate((f) => globalThis.norvakPage.W.ensureFontLoaded(f), f);
  const asked = () => host.calls('wasm_fonts_for_family');
  let n = await asked();
  assert.equal(await ensure(''), false);
  assert.equal(await asked(), n);
  assert.equal(await ensure('Liberation Mono'), true);
  assert.equal(await asked(), ++n);
  assert.ok((await loaded(page)).includes('Liberation Mono'));
  assert.equal(await ensure('LIBERATION mono'), true);
  assert.equal(await asked(), n, 'a loaded family is not asked for again');
  assert.equal(await ensure('Böyle Bir Yazı Tipi Yok'), false);
  await page.close();
});

test('a warm-up that finds every family loaded does nothing', async () => {
  host.clearTrace();
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  await host.waitTrace(/^fontlar ısıtıldı: \d+ dosya · \d+ ms$/);
  const seq = await page.evaluate(() => globalThis.norvakPage.W._editSeq ?? 0);
  await page.evaluate(() => globalThis.norvakPage.W.warmFonts());
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._editSeq ?? 0), seq, 'no repaint');
  assert.equal(host.traceLines().filter((l) => l.startsWith('fontlar ısıtıldı')).length, 1);
  await page.close();
});

test('style box: "Stil Yok" cannot be edited; its combo opens and closes from its button', async () => {
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  const labels = await page.evaluate(() => [...document.querySelectorAll('#style-picker option')].map((o) => o.text));
  assert.equal(labels[0], 'Stil Yok');
  await page.click('#style-edit');
  assert.equal(
    await page.textContent('#st-msg'),
    'Düzenlemek için önce listeden bir stil seç (Stil Yok düzenlenemez)',
  );
  const btn = page.locator('#style-picker + .combo-btn');
  assert.equal(await btn.locator('.combo-cur').textContent(), 'Stil Yok');
  await btn.click();
  assert.deepEqual(await page.locator('.combo-pop .combo-it').allTextContents(), labels);
  assert.equal(await page.locator('.combo-pop .combo-it.sel').textContent(), 'Stil Yok');
  await btn.click();
  assert.equal(await page.locator('.combo-pop').count(), 0);
  // The font box shows each family in its own face.
  await page.locator('#font-family + .combo-btn').click();
  const faces = await page.evaluate(() =>
    [...document.querySelectorAll('.combo-pop .combo-it')].slice(0, 3).map((b) => [b.textContent, b.style.fontFamily]),
  );
  for (const [name, face] of faces) assert.equal(face.replace(/["']/g, ''), name);
  await page.close();
});
