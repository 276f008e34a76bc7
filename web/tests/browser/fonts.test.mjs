// Fonts for the engine: the document's own families before its first
// render, the fallback faces of symbols with the core set (the canvas
// against render_tool, the PDF's faces by pdffonts), loads on demand matched
// without regard to case, a warm-up that finds everything loaded doing
// nothing, the style box and its previewing combo, no background module
// fetched for a document without one, and no face kept by the page once the
// engine has it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  canvasPixels,
  launchBrowser,
  makeDocuments,
  nativePage,
  pixelDiff,
  screenshotDir,
  startHost,
  waitActive,
} from './harness.mjs';

let host;
let browser;
let docs;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  docs = makeDocuments(host.dir, 300);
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
  // from the core set and the document's own families alone. A long file's
  // families come from the engine's parse rather than from its bytes.
  for (const file of [docs.sample, docs[300]]) await firstRenderWithOwnFamilies(file);
});

async function firstRenderWithOwnFamilies(file) {
  await host.ipc('set_current_file', { path: file });
  await host.hold('wasm_font_meta_warm');
  try {
    const asked = await host.calls('wasm_fonts_for_family');
    const bg = [];
    const page = await browser.newPage();
    page.on('request', (r) => r.url().includes('/bgmodule/') && bg.push(r.url()));
    await page.goto(host.base);
    await waitActive(page);
    const core = new Set((await host.ipc('wasm_font_meta')).map((m) => m.family));
    // The sample names Calibri and Courier New beside the core set, which
    // holds the layout's fallback families (Cambria among them).
    assert.deepEqual([...core].sort(), [
      'Arial',
      'Arial Unicode MS',
      'Cambria',
      'Cambria Math',
      'Segoe UI Symbol',
      'Times New Roman',
    ]);
    assert.equal((await host.calls('wasm_fonts_for_family')) - asked, 2);
    for (const f of ['Calibri', 'Cambria', 'Courier New']) assert.ok((await loaded(page)).includes(f), f);
    const px = await page.evaluate(() => globalThis.norvakPage.view().st.px);
    const d = pixelDiff(await canvasPixels(page, 0), nativePage(file, px, host.dir));
    assert.ok(d.ok, JSON.stringify(d));
    assert.deepEqual(bg, [], 'a document without a built-in background fetches none');
    await page.close();
  } finally {
    await host.release('wasm_font_meta_warm');
    await host.ipc('set_current_file', { path: docs.sample });
  }
}

test('the page keeps no copy of the font bytes it handed to the engine, and fetches a file once', async () => {
  // The warm-up is held so that every face fetched has been handed over.
  await host.hold('wasm_font_meta_warm');
  try {
    const page = await browser.newPage();
    const fetched = [];
    page.on('request', (r) => r.url().includes('/font/') && fetched.push(new URL(r.url()).pathname));
    await page.addInitScript(() => {
      const read = Response.prototype.arrayBuffer;
      globalThis.fontBuffers = [];
      Response.prototype.arrayBuffer = async function () {
        const buffer = await read.call(this);
        if (this.url.includes('/font/')) globalThis.fontBuffers.push(buffer);
        return buffer;
      };
    });
    await page.goto(host.base);
    await waitActive(page);
    const sizes = await page.evaluate(() => globalThis.fontBuffers.map((b) => b.byteLength));
    assert.ok(sizes.length >= 6, `${sizes.length} faces fetched`);
    assert.deepEqual(sizes.filter((n) => n > 0), [], 'every fetched face given back');
    assert.ok((await loaded(page)).includes('Times New Roman'), 'the engine kept its own copy');
    // One file stands in for several families (DejaVu Sans for the symbol
    // and Unicode ones): its bytes travel once, and serve every family.
    assert.deepEqual(fetched, [...new Set(fetched)], 'no font file fetched twice');
    const core = await host.ipc('wasm_font_meta');
    const shared = core.filter((m) => m.file !== undefined);
    assert.ok(shared.length > 0, 'the core set has families sharing a file');
    for (const m of shared) {
      assert.ok(!fetched.includes(`/font/${m.idx}`), `${m.family}: its own copy not fetched`);
      assert.ok(fetched.includes(`/font/${m.file}`), `${m.family}: the shared file fetched`);
    }
    const families = (await loaded(page)).map((f) => f.toLowerCase());
    for (const m of core) assert.ok(families.includes(m.family.toLowerCase()), m.family);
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

// A UDF of these paragraphs ([text, content attributes]), written by
// Python's zipfile, as another program would.
function writeUdf(path, paragraphs) {
  let text = '';
  let elements = '';
  for (const [t, attrs] of paragraphs) {
    const line = `${t}\n`;
    elements += `<paragraph><content startOffset="${text.length}" length="${line.length}" ${attrs} /></paragraph>`;
    text += line;
  }
  const xml =
    '<?xml version="1.0" encoding="UTF-8" ?><template format_id="1.8">' +
    `<content><![CDATA[${text}]]></content>` +
    '<properties><pageFormat mediaSizeName="1" leftMargin="42.52" rightMargin="42.52" topMargin="42.52" ' +
    'bottomMargin="42.52" paperOrientation="1" headerFOffset="20" footerFOffset="20" /></properties>' +
    `<elements resolver="hvl-default">${elements}</elements>` +
    '<styles><style name="hvl-default" family="Times New Roman" size="12" /></styles></template>';
  execFileSync('/usr/bin/python3', [
    '-c',
    'import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],"w",zipfile.ZIP_DEFLATED) as z: z.writestr("content.xml",sys.argv[2])',
    path,
    xml,
  ]);
}

// "<family> <weight> <slant>" of every face a PDF embeds, sorted: the
// descriptors read from qpdf's plain form, the faces taken out by qpdf.
function embeddedFaces(pdf, dir) {
  const plain = join(dir, 'plain.pdf');
  execFileSync('qpdf', ['--qdf', '--object-streams=disable', pdf, plain]);
  const text = readFileSync(plain, 'latin1');
  const faces = [];
  for (const m of text.matchAll(/\/FontFile2 (\d+) 0 R\s+\/FontName \/[A-Z]{6}\+(\S+)/g)) {
    const file = join(dir, `face-${m[1]}.ttf`);
    writeFileSync(file, execFileSync('qpdf', [`--show-object=${m[1]}`, '--filtered-stream-data', plain]));
    const style = execFileSync('fc-scan', ['--format', '%{weight} %{slant}', file], { encoding: 'utf8' });
    faces.push(`${m[2].replace(/#20/g, ' ')} ${style.trim()}`);
  }
  return faces.sort();
}

test('symbols only the fallback faces have show on screen as in print; a missing family keeps its bold and italic', async () => {
  const udf = join(host.dir, 'simgeler.udf');
  writeUdf(udf, [
    ['Bedel 150 ₺ · KDV 20 € · ∑ = 170 ₺', 'family="Times New Roman" size="20"'],
    ['Aptos kalın ₺ 45', 'family="Aptos" size="20" bold="true"'],
    ['Aptos eğik € 12', 'family="Aptos" size="20" italic="true"'],
    ['Aptos düz ∑ 7', 'family="Aptos" size="20"'],
  ]);
  await host.ipc('set_current_file', { path: udf });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  // The engine names its families with each word capitalised.
  const families = (await loaded(page)).map((f) => f.toLowerCase());
  for (const f of ['segoe ui symbol', 'arial unicode ms', 'cambria', 'aptos']) assert.ok(families.includes(f), f);
  const px = await page.evaluate(() => globalThis.norvakPage.view().st.px);
  const d = pixelDiff(await canvasPixels(page, 0), nativePage(udf, px, host.dir));
  assert.ok(d.ok, JSON.stringify(d));
  const shot = join(screenshotDir(), 'symbols-page.png');
  await page.locator('.page[data-i="0"]').screenshot({ path: shot });
  // The PDF of the same document: each embedded face's family as the PDF
  // names it, with the weight and slant fontconfig reads from the face
  // itself (fc-scan; 80 regular, 200 bold; slant 100 italic).
  const pdf = join(host.dir, 'simgeler.pdf');
  await page.evaluate((path) => globalThis.norvakPage.W.exportPdfTo(path, false), pdf);
  assert.deepEqual(embeddedFaces(pdf, host.dir), [
    'Aptos 200 0',
    'Aptos 80 0',
    'Aptos 80 100',
    'Segoe UI Symbol 200 0',
    'Segoe UI Symbol 80 0',
    'Times New Roman 80 0',
  ]);
  const text = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
  assert.match(text, /Bedel 150 ₺ · KDV 20 € · ∑ = 170 ₺/);
  await page.close();
  await host.ipc('set_current_file', { path: docs.sample });
});
