// The Insert tab's objects through the test host: an image picked from disk
// (the host's real re-encoding, queued as the dialog's answer) and the
// Görsel tab over it, text wrapped around an image, the barcode and QR
// dialog whose previews and inserted pictures zbarimg reads back, and the
// symbol dialog's search, recent list and coverage. Scripted editing drives
// whatever its operations reach; saved files are read back by unzip and
// xmllint, page images by render_tool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { contentXml, docText, queue, run, shown, until, xpath } from './doc_helpers.mjs';
import { engineText, hostForFile, openPage, screenshotDir } from './harness.mjs';

const BIN = process.env.NR_BIN ?? join(process.cwd(), 'build', 'bin');
const PT_PER_CM = 28.346457;

let host;
let browser;
hostForFile((h, b) => ([host, browser] = [h, b]));

const status = (page) => page.locator('#st-msg').textContent();
const imageBox = async (page, off) => {
  const t = await engineText(page, 'nr_image_box', off);
  return t ? JSON.parse(t) : null;
};
const engine = (page, fn) => page.evaluate(fn);
const shot = (page, name) => page.screenshot({ path: join(screenshotDir(), name) });

// What zbarimg reads in a PNG file: "KIND:text" lines.
const zbar = (png) =>
  execFileSync('zbarimg', ['-q', '--raw', '-Sbinary', png], { stdio: ['ignore', 'pipe', 'ignore'] })
    .toString('utf8')
    .split('\n')
    .filter(Boolean);
const zbarKinds = (png) =>
  execFileSync('zbarimg', ['-q', png], { stdio: ['ignore', 'pipe', 'ignore'] })
    .toString('utf8')
    .split('\n')
    .filter(Boolean);

// Code 39's modulo-43 check character, which zbar reads as part of the
// text.
const CODE39 = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%';
const withCheck = (text) => text + CODE39[[...text].reduce((s, c) => s + CODE39.indexOf(c), 0) % 43];

// The page image of a saved document, by the native renderer.
function pageImage(udf, scale, name) {
  const prefix = join(host.dir, name);
  execFileSync(join(BIN, 'render_tool'), [udf, prefix, String(scale)]);
  return `${prefix}-1.png`;
}

test('an image picked from disk goes in at most 500 pt wide and within the room; the Görsel tab sizes, fits and frames it', async () => {
  // 1200 × 600 px: 900 pt at 96 dpi, which the host reduces to 500 pt.
  const png = join(host.dir, 'genis.png');
  execFileSync('convert', ['-size', '1200x600', 'gradient:#1f5f9f-#f0c040', png]);
  const page = await shown(await openPage(host, browser, ''));
  const room = await engine(page, () => {
    const ex = globalThis.norvakPage.W.ex;
    return ex.nr_page_w_pt() - ex.nr_margin_left_pt() - ex.nr_margin_right_pt();
  });
  await page.click('.rtab[data-tab="ekle"]');
  await queue(host, 'pick_image', png);
  await page.click('#ins-image');
  const box = await until(() => imageBox(page, 0), 'the picked image');
  assert.ok(box.w <= 500, `${box.w} pt wide`);
  assert.ok(Math.abs(box.w - Math.min(500, room - 2)) < 0.6, `${box.w} pt for a room of ${room} pt`);
  assert.ok(Math.abs(box.h / box.w - 0.5) < 0.01, `proportions ${box.w} × ${box.h}`);
  const dialogs = await (await host.fetch('/devhost/dialogs')).json();
  const asked = dialogs.at(-1);
  assert.equal(asked.title, 'Bir görsel seçin');
  assert.deepEqual(asked.filters, [{ name: 'Görsel', extensions: ['png', 'jpg', 'jpeg', 'gif', 'tif', 'tiff', 'bmp'] }]);

  // Selected by a click: the Görsel tab is chosen and shows the size in cm.
  const at = await page.evaluate((b) => {
    const { view } = globalThis.norvakPage;
    const r = view().st.pages[b.page].wrap.getBoundingClientRect();
    const k = view().st.scale;
    return { x: r.left + (b.x + b.w / 2) * k, y: r.top + (b.y + b.h / 2) * k };
  }, box);
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction(() => !document.getElementById('rtab-gorsel').hidden);
  assert.equal(await page.inputValue('#gr-w'), (box.w / PT_PER_CM).toFixed(2).replace('.', ','));
  assert.equal(await page.inputValue('#gr-h'), (box.h / PT_PER_CM).toFixed(2).replace('.', ','));
  assert.equal(await page.getAttribute('#gr-lock', 'title'), 'Oran KİLİTLİ (tık: serbest)');
  const textBefore = await docText(page);

  // Width 5 cm, locked: the height follows; Enter adds no paragraph.
  await page.fill('#gr-w', '5');
  await page.press('#gr-w', 'Enter');
  let b = await until(async () => {
    const v = await imageBox(page, 0);
    return v && Math.abs(v.w - 5 * PT_PER_CM) < 0.1 && v;
  }, 'width 5 cm');
  assert.ok(Math.abs(b.h - 2.5 * PT_PER_CM) < 0.1, `${b.h}`);
  assert.equal(await docText(page), textBefore);
  assert.equal(await page.inputValue('#gr-h'), '2,50');

  // Free: an empty height field gives the least 6 pt.
  await page.locator('#gr-lock').dispatchEvent('mousedown', { button: 0 });
  assert.equal(await page.getAttribute('#gr-lock', 'title'), 'Oran SERBEST (tık: kilitle)');
  assert.equal(await page.locator('#gr-lock use').getAttribute('href'), '#i-unlock');
  await page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    const cmd = W.cmd;
    W._sent = [];
    W.cmd = (name, args) => (W._sent.push([name, args]), cmd(name, args));
  });
  await page.fill('#gr-h', '');
  await page.fill('#gr-w', '4,5');
  await page.press('#gr-w', 'Enter');
  b = await until(async () => {
    const v = await imageBox(page, 0);
    return v && Math.abs(v.w - 4.5 * PT_PER_CM) < 0.1 && v;
  }, 'width 4,5 cm');
  // The page asks for its least 6 pt; the engine keeps images at 8 pt or
  // more.
  const sent = await page.evaluate(() => globalThis.norvakPage.W._sent);
  assert.deepEqual(sent.map(([n, a]) => [n, a.off, Math.round(a.w * 100) / 100, a.h]), [
    ['doc_resize_image', 0, Math.round(4.5 * PT_PER_CM * 100) / 100, 6],
  ]);
  assert.equal(b.h, 8);
  await page.fill('#gr-h', '3');
  await page.press('#gr-h', 'Enter');
  b = await until(async () => {
    const v = await imageBox(page, 0);
    return v && Math.abs(v.h - 3 * PT_PER_CM) < 0.1 && v;
  }, 'height 3 cm');
  assert.ok(Math.abs(b.w - 4.5 * PT_PER_CM) < 0.1, `${b.w}`);

  // "Sığdır": as wide as the text area, the proportions kept.
  await page.locator('#gr-lock').dispatchEvent('mousedown', { button: 0 });
  await page.locator('#gr-fit').dispatchEvent('mousedown', { button: 0 });
  const fitted = await until(async () => {
    const v = await imageBox(page, 0);
    return v && Math.abs(v.w - room) < 0.1 && v;
  }, 'fitted');
  assert.ok(Math.abs(fitted.h / fitted.w - b.h / b.w) < 0.005);
  // Frame and alignment act on the selected image, which stays selected: a
  // real press acts once (not again on its click), a script's click too.
  await page.click('#gr-frame');
  await run(page, 'click:gr-al-center');
  await until(() => engine(page, () => globalThis.norvakPage.W.ex.nr_state_alignment() === 1), 'centred');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._selImage), 0);
  const saved = join(host.dir, 'gorsel.udf');
  await run(page, `save:${saved}`);
  const xml = contentXml(saved);
  assert.equal(xpath(xml, 'string(//paragraph[1]/@Alignment)'), '1');
  assert.equal(xpath(xml, 'string(//image/@imageBorder)'), 'true');
  assert.equal(Math.round(Number(xpath(xml, 'string(//image/@width)'))), Math.round(room));

  // In a table cell: never wider than the cell.
  await run(page, 'move:docend;enter;instable:1,3');
  const cell = await engine(page, () => {
    const ex = globalThis.norvakPage.W.ex;
    const v = BigInt.asUintN(64, ex.nr_table_guides());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const g = JSON.parse(new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n)));
    ex.nr_free(a, n);
    return { w: g[0].x[1] - g[0].x[0], off: ex.nr_caret_off() };
  });
  await queue(host, 'pick_image', png);
  await page.evaluate(() => globalThis.norvakPage.W.insertImage());
  const inCell = await until(() => imageBox(page, cell.off), 'the image in the cell');
  assert.ok(inCell.w <= cell.w, `${inCell.w} pt in a cell of ${cell.w} pt`);
  await shot(page, 'gorsel-tab.png');
  // A cancelled dialog inserts nothing.
  const pages = await engine(page, () => globalThis.norvakPage.W.ex.nr_n_pages());
  await queue(host, 'pick_image', null);
  const before = await docText(page);
  await page.evaluate(() => globalThis.norvakPage.W.insertImage());
  assert.equal(await docText(page), before);
  assert.equal(await engine(page, () => globalThis.norvakPage.W.ex.nr_n_pages()), pages);
  await page.close();
});

test('text wraps around an image in an invisible two-column table; even columns weigh 100 each', async () => {
  const page = await shown(await openPage(host, browser, ''));
  const saved = join(host.dir, 'sarma.udf');
  await run(page, 'type:Önce;enter;insimage;imgsel:5;imgwrap:5,right;type:Yanındaki metin');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._selImage), -1);
  assert.equal(await page.locator('#rtab-gorsel').isHidden(), true);
  await run(page, `move:docend;enter;type:Sonra;save:${saved}`);
  let xml = contentXml(saved);
  assert.equal(xpath(xml, 'string(//table/@border)'), 'borderNone');
  assert.equal(xpath(xml, 'count(//table/row/cell)'), '2');
  assert.equal(xpath(xml, 'count(//table/row/cell[1]//image)'), '1');
  assert.equal(xpath(xml, 'count(//table/row/cell[2]//image)'), '0');
  assert.match(xpath(xml, 'string(//content/text())'), /Yanındaki metin/);

  // "left": the image on the right, the text on its left.
  await run(page, `selall;del;insimage;imgwrap:0,left;type:Solda;save:${saved}`);
  xml = contentXml(saved);
  assert.equal(xpath(xml, 'count(//table/row/cell[2]//image)'), '1');
  assert.equal(xpath(xml, 'count(//table/row/cell[1]//image)'), '0');

  // Even columns: a three-column table gets 100,100,100; outside a table
  // nothing changes.
  await run(page, `selall;del;instable:2,3;colspans:50,30,20`);
  await page.evaluate(() => globalThis.norvakPage.W.evenColumns());
  await run(page, `save:${saved}`);
  xml = contentXml(saved);
  assert.equal(xpath(xml, 'string(//table/@columnSpans)'), '100,100,100');
  await run(page, 'move:docend;enter;type:dışarıda');
  const undoBefore = await engine(page, () => globalThis.norvakPage.W.ex.nr_can_redo());
  await page.evaluate(() => globalThis.norvakPage.W.evenColumns());
  await run(page, `save:${saved}`);
  assert.equal(xpath(contentXml(saved), 'string(//table/@columnSpans)'), '100,100,100');
  assert.equal(await engine(page, () => globalThis.norvakPage.W.ex.nr_can_redo()), undoBefore);
  await page.close();
});

test('the QR and barcode dialog: counters, limits, hints, and previews that zbarimg reads', async () => {
  const page = await shown(await openPage(host, browser, ''));
  const readPreview = async (name) => {
    const src = await page.getAttribute('.bc-previmg', 'src');
    assert.match(src, /^data:image\/png;base64,/);
    const file = join(host.dir, name);
    writeFileSync(file, Buffer.from(src.split(',')[1], 'base64'));
    return zbar(file);
  };
  const state = () =>
    page.evaluate(() => ({
      count: document.querySelector('.bc-count').textContent,
      ok: !document.querySelector('.bc-ok').disabled,
      hint: document.querySelector('.bc-hint').textContent,
      preview: !!document.querySelector('.bc-previmg'),
      sizeShown: getComputedStyle(document.querySelector('.bc-sizerow')).visibility === 'visible',
      label: document.querySelector('.bc-prevlabel').textContent,
    }));

  // Opened from the Insert tab: QR first, the focus in the text, nothing
  // to count.
  await page.click('.rtab[data-tab="ekle"]');
  await page.click('#ins-barcode');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'bc-data');
  let s = await state();
  assert.deepEqual(
    { count: s.count, ok: s.ok, preview: s.preview, sizeShown: s.sizeShown },
    { count: '', ok: false, preview: false, sizeShown: true },
  );
  assert.equal(s.hint, 'QR kod telefon kamerasıyla okunur.Bağlantı (web adresi) veya uzun metinler için idealdir.');
  assert.equal(await page.locator('.bc-prevempty').textContent(), 'Önizlemeburada görünür');
  await shot(page, 'barkod-bos.png');
  await page.click('.bc-cancel');
  assert.equal(await page.locator('.bc-ov').count(), 0);

  const url = 'https://www.uyap.gov.tr/dosya?no=2024/15&tür=ğüşiöç';
  await run(page, `bcdlg:qr|${url}`);
  s = await state();
  assert.equal(s.count, `${Buffer.byteLength(url)} / 179 bayt`);
  assert.equal(s.ok, true);
  assert.equal(s.label, '2 cm');
  assert.equal(s.hint, 'Hazır. Telefonla okutabilirsiniz.İstediğiniz boyutu seçip Ekle’ye basın.');
  assert.deepEqual(await readPreview('qr-onizleme.png'), [url]);
  await shot(page, 'barkod-qr.png');

  // 179 bytes fit, 180 do not; 90 two-byte letters are 180 bytes.
  for (const [text, count, ok] of [
    ['a', '1 / 179 bayt', true],
    ['a'.repeat(179), '179 / 179 bayt', true],
    ['a'.repeat(180), '180 / 179 bayt', false],
    ['ğ'.repeat(90), '180 / 179 bayt', false],
  ]) {
    await page.fill('.bc-data', text);
    s = await state();
    assert.equal(s.count, count, text.slice(0, 4));
    assert.equal(s.ok, ok, `${count} accepted`);
    assert.equal(s.preview, ok);
    if (!ok) {
      assert.equal(s.hint, 'Bu metin QR koda sığmayacak kadar uzun.Lütfen biraz kısaltın.');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.bc-hint')).color), 'rgb(224, 160, 48)');
    }
  }
  await page.fill('.bc-data', 'a'.repeat(179));
  assert.deepEqual(await readPreview('qr-179.png'), ['a'.repeat(179)]);
  // Enter with a refused text does nothing; Escape cancels.
  await page.fill('.bc-data', 'a'.repeat(180));
  await page.press('.bc-data', 'Enter');
  assert.equal(await page.locator('.bc-ov').count(), 1);
  assert.equal(await page.inputValue('.bc-data'), 'a'.repeat(180), 'no line break typed');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.bc-ov').count(), 0);

  // The barcode tab: the size row keeps its place but hides.
  for (const [text, count, ok, hint] of [
    ['ABC-123', '7 / 30 karakter', true, 'Hazır. Barkod okuyucuyla taranabilir.Ekle’ye basın.'],
    ['abc', '3 / 30 karakter', true, 'Hazır. Barkod okuyucuyla taranabilir.Ekle’ye basın.'],
    ['A*B', '3 / 30 karakter', false, 'Barkodda yalnız harf, rakam vebirkaç işaret (- . / boşluk) kullanılabilir. Uzun/özel metin için QR Kod’u seçin.'],
    ['Ç', '1 / 30 karakter', false, 'Barkodda yalnız harf, rakam vebirkaç işaret (- . / boşluk) kullanılabilir. Uzun/özel metin için QR Kod’u seçin.'],
    ['A'.repeat(31), '31 / 30 karakter', false, 'Bu barkod çok uzun (en fazla 30 karakter).Daha kısa bir kod girin veya QR Kod’u seçin.'],
  ]) {
    await run(page, `bcdlg:code39|${text}`);
    s = await state();
    assert.deepEqual([s.count, s.ok, s.hint, s.sizeShown, s.label], [count, ok, hint, false, ''], text);
    if (ok) assert.deepEqual(await readPreview(`barkod-${text}.png`), [withCheck(text.toUpperCase())]);
    if (text === 'ABC-123') await shot(page, 'barkod-code39.png');
    await page.keyboard.press('Escape');
  }
  // Enter inserts and closes; the text is stored in capitals.
  await run(page, 'bcdlg:code39|dosya-ii 2024');
  await page.press('.bc-data', 'Enter');
  assert.equal(await page.locator('.bc-ov').count(), 0);
  assert.equal(await status(page), 'Barkod eklendi: DOSYA-II 2024');
  // A QR Code at the chosen side: "0,5 cm" is 14 pt, "5 cm" 142 pt.
  const caretAt = () => engine(page, () => globalThis.norvakPage.W.ex.nr_caret_off());
  for (const [label, side] of [
    ['0,5 cm', 14],
    ['5 cm', 142],
  ]) {
    await run(page, 'enter');
    const off = await caretAt();
    await run(page, `bcdlg:qr|${url}`);
    await page.selectOption('.bc-size', { label });
    assert.equal((await state()).label, label);
    await page.click('.bc-ok');
    assert.equal(await status(page), 'QR kod eklendi');
    const b = await until(() => imageBox(page, off), `QR ${label}`);
    assert.deepEqual([b.w, b.h], [side, side]);
  }
  // The saved document's page, drawn by the native renderer: both codes
  // read back.
  const saved = join(host.dir, 'kodlar.udf');
  await run(page, `save:${saved}`);
  const xml = contentXml(saved);
  assert.equal(xpath(xml, 'string(//barcode/@barcodeData)'), 'DOSYA-II 2024');
  const read = zbarKinds(pageImage(saved, 3, 'kodlar'));
  assert.ok(read.includes(`CODE-39:${withCheck('DOSYA-II 2024')}`), read.join(' | '));
  assert.ok(read.includes(`QR-Code:${url}`), read.join(' | '));
  await page.close();
});

test('the symbol dialog: "Sık" first, search by name and code, insertion, the recent list and missing glyphs', async () => {
  const page = await shown(await openPage(host, browser, ''));
  await page.evaluate(() => localStorage.removeItem('norvak.sym.recent'));
  await page.click('.rtab[data-tab="ekle"]');
  await page.click('#ins-symbol');
  const activeTab = () => page.evaluate(() => document.querySelector('.sym-tab.on')?.dataset.tab ?? null);
  const grid = () => page.evaluate(() => [...document.querySelectorAll('.sym-grid .sym-cell')].map((b) => b.textContent));
  // By its character: hovering moves a title into the page's own tooltip.
  const cellOf = (ch) => page.locator('.sym-grid .sym-cell').getByText(ch, { exact: true });
  assert.equal(await activeTab(), 'Sık');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'sym-search');
  assert.equal(await page.textContent('.sym-title'), 'Sembol Ekle');
  assert.equal(await page.getAttribute('.sym-search', 'placeholder'), 'Ara: ad (toplam, kök, alfa…) ya da Unicode kodu');
  assert.equal(await page.locator('.sym-tab').count(), 19);
  const sik = await grid();
  assert.equal(sik[0], '§');
  assert.equal(sik.filter((c) => c === '°').length, 1, 'the repeated degree sign shows once');
  // The panel keeps its size whatever it shows.
  const size = () => page.evaluate(() => {
    const r = document.querySelector('.sym-panel').getBoundingClientRect();
    return [r.width, r.height];
  });
  assert.deepEqual(await size(), [660, 560]);
  await page.click('.sym-tab[data-tab="Müzik"]');
  assert.deepEqual(await size(), [660, 560]);
  await page.click('.sym-tab[data-tab="Son"]');
  assert.equal(await page.textContent('.sym-empty'), 'Bu kategoride sembol yok (Son kullanılanlar boş).');

  const textBefore = await docText(page);
  // The search table: query → the first characters listed.
  for (const [q, want] of [
    ['toplam', ['∑']],
    ['sum', ['∑']],
    ['∑', ['∑']],
    ['kok', ['√', '∛']],
    ['SIGMA', ['∑', 'σ', 'Σ']],
    ['U+2192', ['→']],
    ['u2192', ['→']],
    ['2192', ['→']],
    ['a', []],
    ['cafe', []],
    ['U+FFFF', []],
    ['U+0085', []],
  ]) {
    await page.fill('.sym-search', q);
    const got = await grid();
    assert.deepEqual([...got].sort(), [...want].sort(), `"${q}" → ${got.join(' ')}`);
    assert.equal(await activeTab(), null, 'no tab during a search');
    if (want.length) {
      assert.match(await page.textContent('.sym-info'), new RegExp(`^U\\+${want.length === 1 ? want[0].codePointAt(0).toString(16).toUpperCase().padStart(4, '0') : ''}`));
    }
  }
  await page.fill('.sym-search', 'U+2192');
  assert.equal(await page.textContent('.sym-code'), 'U+2192 (ondalık 8594)');
  assert.equal(await page.textContent('.sym-prev'), '→');
  await shot(page, 'sembol-arama.png');
  // Typing in the search reached nothing but the search.
  assert.equal(await docText(page), textBefore);
  await page.fill('.sym-search', '');
  assert.equal(await activeTab(), 'Son');

  // A click inserts at the caret and keeps the dialog open.
  await page.click('.sym-tab[data-tab="Sık"]');
  assert.equal(await page.inputValue('.sym-search'), '');
  assert.equal(await cellOf('§').getAttribute('title'), 'U+00A7');
  await cellOf('§').click();
  assert.equal(await docText(page), '§');
  assert.equal(await status(page), 'Eklendi: § (U+00A7)');
  assert.equal(await page.locator('.sym-ov').count(), 1);
  // Closed by "Kapat", by Escape and by a press beside the panel.
  await page.click('.sym-close');
  assert.equal(await page.locator('.sym-ov').count(), 0);
  await page.click('#ins-symbol');
  assert.equal(await activeTab(), 'Son');
  assert.deepEqual(await grid(), ['§']);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.sym-ov').count(), 0);
  await page.click('#ins-symbol');
  await page.mouse.click(20, 420);
  assert.equal(await page.locator('.sym-ov').count(), 0);

  // A glyph the font lacks: dimmed, warned about on hover, inserted all the
  // same, and reported as notdef.
  const missing = await page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    const all = globalThis.norvakPage.W.SYMBOL_CATS.flatMap(([, c]) => c.split(' '));
    return all.find((ch) => ex.nr_font_covers(ch.codePointAt(0)) === 0);
  });
  assert.ok(missing, 'a symbol the document font lacks');
  const hex = missing.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
  await page.click('#ins-symbol');
  await page.fill('.sym-search', `U+${hex}`);
  const cell = cellOf(missing);
  assert.equal(await cell.evaluate((b) => getComputedStyle(b).opacity), '0.32');
  await cell.hover();
  assert.equal(await page.textContent('.sym-warn'), '⚠ Bu font sembolü içermiyor — başka font seçin (ör. Segoe UI Symbol)');
  // (Reading the text above left the caret at the start.)
  await run(page, 'move:docend');
  await cell.click();
  assert.equal(await status(page), `Eklendi (font içermiyor, notdef): U+${hex}`);
  assert.equal(await docText(page), `§${missing}`);

  // The 25th distinct symbol pushes the oldest out.
  const chars = await page.evaluate(() => globalThis.norvakPage.W.SYMBOL_CATS[3][1].split(' ').slice(0, 25));
  await page.click('.sym-tab[data-tab="Matematik"]');
  for (const ch of chars) await cellOf(ch).click();
  const recent = await page.evaluate(() => JSON.parse(localStorage.getItem('norvak.sym.recent')));
  assert.equal(recent.length, 24);
  assert.equal(recent[0], chars[24]);
  assert.ok(!recent.includes('§'), 'the oldest went');
  await page.keyboard.press('Escape');
  // The script's symbol is plain text at the caret; "§" without one.
  await run(page, 'selall;del;symbol:₺;symbol:');
  assert.equal(await docText(page), '₺§');
  await page.close();
});
