// The document dialogs through the test host: page setup (every paper,
// landscape, margins typed with a decimal comma, the display mode), the
// background image (a module, an image file picked through the host, a
// change of margins only, removal), the styles (presets from the ribbon
// and the gallery, a new style, an edited one that keeps what it had) and
// the hyperlink (insert, edit, remove). Each run saves; the file is read
// back by unzip -t and xmllint --xpath on the attributes the dialog wrote.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { queue, type } from './doc_helpers.mjs';
import { screenshotDir } from './harness.mjs';
import { attr, closeShared, contentXml, engine, openShared, pageFormat, saveTo, status, tab, until, xpath } from './udf_check.mjs';

const PT = 28.346457;

let shared;
let host;
let page;
let work;

before(async () => {
  shared = await openShared('norvak-pagedialogs-');
  ({ host, page, work } = shared);
});

after(() => closeShared(shared));

const W = (fn, arg) => page.evaluate(fn, arg);

// A new blank document in the same page load; a dialog a failed test left
// open goes with the old one.
const fresh = () =>
  W(() => {
    const { W, afterEdit, doc } = globalThis.norvakPage;
    for (const ov of document.querySelectorAll('.doc-ov')) ov.remove();
    W.ex.nr_new();
    doc.path = '';
    afterEdit();
  });

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.01, `${what}: ${a} ≠ ${b}`);

// Counts the doc_set_page commands the page sends from now on.
const countPageCommands = () =>
  W(() => {
    const { W } = globalThis.norvakPage;
    W._pageCmds = 0;
    if (!W._cmdSpy) {
      const cmd = W.cmd;
      W.cmd = (name, args) => {
        if (name === 'doc_set_page') W._pageCmds += 1;
        return cmd(name, args);
      };
      W._cmdSpy = true;
    }
  });

test('page setup: every paper, landscape, margins with a decimal comma, the display mode; the saved page format', async () => {
  await fresh();
  const dialog = page.locator('.pgsetup-ov');
  const papers = [
    [1, 'A4'],
    [2, 'A5'],
    [4, 'B5 (JIS)'],
    [3, 'Letter'],
    [5, 'Legal'],
    [6, 'Executive'],
    [7, 'C5 zarf'],
    [9, 'DL zarf'],
    [8, '#10 zarf'],
    [0, 'Monarch zarf'],
  ];
  // The status-bar paper field opens the dialog; every paper of the list
  // is offered and set, Monarch's code 0 too.
  for (const [code, name] of papers) {
    await page.click('#st-size');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.ps-media option').count(), papers.length);
    await dialog.locator('.ps-media').selectOption(String(code));
    await dialog.locator('.ps-ok').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await pageFormat(page)).media, code, name);
    assert.equal(await page.textContent('#st-size'), name);
  }
  const before = await pageFormat(page);

  // The margins field opens it too; the left field has the focus.
  await page.click('#st-margins');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.doc-title').textContent(), 'Sayfa Düzenleme');
  assert.equal(await dialog.locator('.ps-media').inputValue(), '0');
  assert.equal(await W(() => document.activeElement.dataset.key), 'left');
  const field = (key) => dialog.locator(`.in[data-key="${key}"]`);
  assert.equal(await field('left').inputValue(), '1,5');
  await field('left').fill('2,5');
  await field('right').fill('1.5');
  await field('top').fill('abc');
  await field('bottom').fill('-1');
  await field('headerOff').fill('0,5');
  await dialog.locator('input[name="ps-orient"][value="0"]').check();
  assert.equal(await dialog.locator('.ps-render').getAttribute('title'), 'Standart UYAP: belge UYAP’ta göründüğü gibi birebir. Gelişmiş: UYAP’ın çizmediği görseller de çizilir.');
  await dialog.locator('.ps-render').selectOption('mode-adv');
  await page.screenshot({ path: join(screenshotDir(), 'pagesetup-dialog.png') });
  // Enter in a field presses "Tamam".
  await field('left').press('Enter');
  await dialog.waitFor({ state: 'detached' });
  const f = await pageFormat(page);
  near(f.left, 2.5 * PT, 'left');
  near(f.right, 1.5 * PT, 'right');
  near(f.top, before.top, 'an unreadable field keeps its value');
  near(f.bottom, 0, 'a negative margin ends up as 0');
  near(f.headerOff, 0.5 * PT, 'header offset');
  near(f.footerOff, before.footerOff, 'footer offset');
  assert.equal(f.orient, 0);
  assert.equal(f.media, 0);
  assert.equal(await W(() => globalThis.norvakPage.W.optimizedMode), true);
  assert.equal(await W(() => document.getElementById('mode-adv').classList.contains('active')), true);

  // Only the display mode changed: the mode button is pressed and the
  // unchanged format is sent all the same.
  await countPageCommands();
  await page.click('#st-size');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.ps-render').inputValue(), 'mode-adv');
  assert.equal(await dialog.locator('input[name="ps-orient"]:checked').getAttribute('value'), '0');
  await dialog.locator('.ps-render').selectOption('mode-uyap');
  await dialog.locator('.ps-ok').click();
  assert.equal(await W(() => globalThis.norvakPage.W._pageCmds), 1);
  assert.equal(await W(() => globalThis.norvakPage.W.optimizedMode), false);
  assert.deepEqual(await pageFormat(page), f);

  // Escape, a press on the backdrop and "Vazgeç" close without a word to
  // the engine; a second opening while one is open does nothing.
  await countPageCommands();
  await tab(page, 'sayfa');
  await page.click('#ins-pagesetup');
  await W(() => globalThis.norvakPage.W.pageSetup());
  assert.equal(await dialog.count(), 1);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await page.click('#ins-pagesetup');
  await page.mouse.click(5, 400);
  await dialog.waitFor({ state: 'detached' });
  await page.click('#ins-pagesetup');
  await dialog.locator('.ps-cancel').click();
  assert.equal(await W(() => globalThis.norvakPage.W._pageCmds), 0);

  const out = join(work, 'sayfa.udf');
  await saveTo(page, out);
  const xml = contentXml(out);
  assert.equal(attr(xml, '//pageFormat', 'mediaSizeName'), '0');
  assert.equal(attr(xml, '//pageFormat', 'paperOrientation'), '0');
  // A landscape page keeps its margins for the portrait sheet, a quarter
  // turn on: the left margin is stored as the bottom one, and so on.
  const saved = (name) => Number(attr(xml, '//pageFormat', name));
  near(saved('bottomMargin'), 2.5 * PT, 'saved left');
  near(saved('topMargin'), 1.5 * PT, 'saved right');
  near(saved('leftMargin'), before.top, 'saved top');
  near(saved('rightMargin'), 0, 'saved bottom');
  near(saved('headerFOffset'), 0.5 * PT, 'saved header offset');
});

// A small picture file for the host's image dialog.
function picture() {
  const png = join(work, 'antet.png');
  execFileSync('convert', ['-size', '60x80', 'xc:#204080', png]);
  return png;
}

const bg = (p) => p.locator('.bgimg-ov');

test('background: a module, an image file, the margins alone, removal; the saved bgImage', async () => {
  await fresh();
  const dialog = bg(page);
  const save = async (name) => {
    const out = join(work, name);
    await saveTo(page, out);
    return contentXml(out);
  };
  // Nothing chosen on a document without a background.
  await tab(page, 'sayfa');
  await page.click('#ins-bgimage');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.bg-mod').count(), 8);
  assert.equal(await dialog.locator('.bg-remove').count(), 0);
  assert.equal(await dialog.locator('.bg-prev-img').isVisible(), false);
  await dialog.locator('.bg-ok').click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await status(page), 'Arka plan seçilmedi');

  // A module with 1 cm margins: the preview inside the margins.
  await page.click('#ins-bgimage');
  await dialog.locator('.bg-mod[data-id="adalet/solust"]').click();
  // The page's tooltip keeps the title in data-nrtip once shown.
  assert.equal(await dialog.locator('.bg-mod.on').evaluate((b) => b.title || b.dataset.nrtip), 'Adalet Bakanlığı (Sol Üst)');
  assert.match(await dialog.locator('.bg-prev-img').getAttribute('src'), /\/bgmodule\/adalet\/solust$/);
  for (const m of await dialog.locator('.bg-m').all()) await m.fill('1');
  assert.deepEqual(
    await dialog.locator('.bg-prev-img').evaluate((i) => [i.style.left, i.style.top, i.style.width, i.style.height].map(parseFloat)),
    [7, 7.1, 133.9, 195.9],
  );
  await dialog.locator('.bg-m').first().press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await until(async () => (await status(page)) === 'Arka plan resmi uygulandı');
  let xml = await save('modul.udf');
  assert.equal(attr(xml, '//bgImage', 'bgImageSource'), '/resources/modules/adalet/solust/1.jpg');
  // Whole points, truncated: 1 cm is 28.35 pt.
  assert.equal(attr(xml, '//bgImage', 'bgImageLeftMargin'), '28');
  assert.equal(attr(xml, '//bgImage', 'bgImageRigtMargin'), '28');

  // Reopened: the module is selected again, "Kaldır" offered.
  await page.click('#ins-bgimage');
  assert.equal(await dialog.locator('.bg-mod.on').getAttribute('data-id'), 'adalet/solust');
  assert.equal(await dialog.locator('.bg-m').first().inputValue(), '0,99');
  assert.equal(await dialog.locator('.bg-remove').count(), 1);
  // A cancelled pick changes nothing; a picked file replaces the module.
  await queue(host, 'pick_image', null);
  await dialog.locator('.bg-browse').click();
  await host.waitCalls('pick_image', 1);
  assert.equal(await dialog.locator('.bg-mod.on').count(), 1);
  await queue(host, 'pick_image', picture());
  await dialog.locator('.bg-browse').click();
  await until(async () => (await dialog.locator('.bg-file').textContent()) === '(dosyadan görsel seçildi)');
  assert.equal(await dialog.locator('.bg-mod.on').count(), 0);
  assert.match(await dialog.locator('.bg-prev-img').getAttribute('src'), /^data:image\/png;base64,/);
  await page.screenshot({ path: join(screenshotDir(), 'background-dialog.png') });
  await dialog.locator('.bg-ok').click();
  await until(async () => (await status(page)) === 'Arka plan resmi uygulandı');
  xml = await save('dosyadan.udf');
  const data = attr(xml, '//bgImage', 'bgImageData');
  assert.ok(data.length > 40, 'image data saved');
  assert.equal(attr(xml, '//bgImage', 'bgImageSource'), '');

  // Reopened: the file note, no module; new margins keep the image data.
  await page.click('#ins-bgimage');
  assert.equal(await dialog.locator('.bg-file').textContent(), '(mevcut: dosyadan görsel)');
  assert.equal(await dialog.locator('.bg-mod.on').count(), 0);
  await dialog.locator('.bg-m').first().fill('2,5');
  await dialog.locator('.bg-ok').click();
  await until(async () => (await status(page)) === 'Arka plan resmi uygulandı');
  xml = await save('kenar.udf');
  assert.equal(attr(xml, '//bgImage', 'bgImageData'), data);
  assert.equal(attr(xml, '//bgImage', 'bgImageLeftMargin'), '70');

  // Removal.
  await page.click('#ins-bgimage');
  await dialog.locator('.bg-remove').click();
  await until(async () => (await status(page)) === 'Arka plan resmi kaldırıldı');
  xml = await save('bos.udf');
  assert.equal(xpath(xml, 'count(//bgImage)'), '0');
});

const styleAttrs = async (name) => JSON.parse(await engine(page, 'nr_style_attrs', name));
const styleNames = async () => JSON.parse(await engine(page, 'nr_style_names')).map((s) => s.n);
const addStyle = async (spec) => {
  await engine(page, 'nr_add_style', spec);
  await W(() => globalThis.norvakPage.W.refreshStylePicker());
};

test('styles: presets from the ribbon and the gallery, a new style, an edited one keeps what it had', async () => {
  await fresh();
  await type(page, 'Başlık satırı');
  await tab(page, 'giris');
  await page.click('[data-preset="Başlık 1"]');
  await page.click('[data-preset="Başlık 1"]');
  assert.equal((await styleNames()).filter((n) => n === 'Başlık 1').length, 1);
  assert.deepEqual(await styleAttrs('Başlık 1'), {
    size: '20',
    bold: 'true',
    foreground: '-14731164',
    SpaceBelow: '6',
    description: 'Başlık 1',
  });
  assert.equal(await page.inputValue('#style-picker'), 'Başlık 1');

  // The gallery under its button: the presets in their own looks.
  await page.click('#style-gallery');
  const pop = page.locator('.colorpop.sg-pop');
  assert.equal(await pop.locator('.cp-title').textContent(), 'Stil Galerisi (tıkla → ekle + uygula)');
  assert.equal(await pop.locator('.sg-item').count(), 9);
  const [btn, box] = await Promise.all([page.locator('#style-gallery').boundingBox(), pop.boundingBox()]);
  assert.ok(Math.abs(box.y - (btn.y + btn.height + 6)) < 1.5, `${box.y} vs ${btn.y + btn.height}`);
  const vurgu = pop.locator('.sg-item', { hasText: /^Vurgu$/ });
  assert.deepEqual(await vurgu.evaluate((b) => [getComputedStyle(b).color, getComputedStyle(b).fontWeight]), ['rgb(192, 0, 0)', '700']);
  await page.keyboard.press('Escape');
  await pop.waitFor({ state: 'detached' });
  await page.click('#style-gallery');
  await vurgu.click();
  await pop.waitFor({ state: 'detached' });
  assert.equal(await page.inputValue('#style-picker'), 'Vurgu');

  // A new style: an empty name is refused in red; the fields are written.
  const dialog = page.locator('.style-ov');
  await page.click('#style-new');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.doc-title').textContent(), 'Yeni Stil');
  assert.equal(await W(() => document.activeElement.classList.contains('st-name')), true);
  await dialog.locator('.st-ok').click();
  assert.equal(await dialog.locator('.st-name').evaluate((i) => i.style.borderColor), 'rgb(238, 85, 85)');
  assert.equal(await dialog.count(), 1);
  await dialog.locator('.st-name').fill('  Dilekçe  ');
  await dialog.locator('.st-size').fill('14');
  await dialog.locator('.st-b').check();
  await dialog.locator('.st-al').selectOption('3');
  await dialog.locator('.st-li').fill('1,5');
  // The colour popover picks for the dialog only: #0070C0, the thirteenth
  // standard colour.
  await dialog.locator('.st-fg-btn').click();
  await page.locator('.colorpop .cp-sw').nth(12).click();
  await page.locator('.colorpop').waitFor({ state: 'detached' });
  assert.equal(await dialog.locator('.st-fg-btn').evaluate((b) => b.style.background), 'rgb(0, 112, 192)');
  await page.screenshot({ path: join(screenshotDir(), 'style-dialog.png') });
  await dialog.locator('.st-li').press('Enter');
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await styleAttrs('Dilekçe'), {
    size: '14',
    bold: 'true',
    foreground: String((0xff000000 | 0x0070c0) | 0),
    Alignment: '3',
    LeftIndent: '42.52',
    description: 'Dilekçe',
  });
  assert.equal(await page.inputValue('#style-picker'), 'Dilekçe');

  // A selection of two sizes starts the new style at 12.
  await W(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_select_all();
    W.ex.nr_font_size(9);
    W.ex.nr_set_selection(0, 3);
    W.ex.nr_font_size(18);
    W.ex.nr_select_all();
    afterEdit();
  });
  await page.click('#style-new');
  assert.equal(await dialog.locator('.st-size').inputValue(), '12');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  // An edit without changes keeps every attribute the style had: a size
  // the field rounds, a negative left indent, a right indent and a space
  // below the editor has no field for, a line spacing its list lacks.
  await addStyle('Geniş\nGeniş Gövde\nsize=10.5\nLeftIndent=-14.2\nRightIndent=28.35\nSpaceBelow=6\nLineSpacing=0.15\nitalic=true');
  const kept = await styleAttrs('Geniş');
  // The style box is a previewing combo over a hidden select.
  await W(() => {
    const s = document.getElementById('style-picker');
    s.value = 'Geniş';
    s.dispatchEvent(new Event('change'));
  });
  await page.click('#style-edit');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.doc-title').textContent(), 'Stil Düzenle');
  assert.equal(await dialog.locator('.st-name').inputValue(), 'Geniş Gövde');
  assert.equal(await dialog.locator('.st-name').evaluate((i) => i.readOnly), true);
  assert.equal(await W(() => document.activeElement.classList.contains('st-size')), true);
  assert.equal(await dialog.locator('.st-size').inputValue(), '11');
  assert.equal(await dialog.locator('.st-li').inputValue(), '-0,5');
  assert.equal(await dialog.locator('.st-del').count(), 1);
  // Escape closes the colour popover first, the dialog next.
  await dialog.locator('.st-fg-btn').click();
  await page.locator('.colorpop').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.colorpop').waitFor({ state: 'detached' });
  assert.equal(await dialog.count(), 1);
  await dialog.locator('.st-ok').click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await styleAttrs('Geniş'), kept);

  // A change is written, the rest kept.
  await page.click('#style-edit');
  await dialog.locator('.st-size').fill('16');
  await dialog.locator('.st-ok').click();
  assert.deepEqual(await styleAttrs('Geniş'), { ...kept, size: '16' });

  // The root style: no "Sil", but it saves.
  await W(() => globalThis.norvakPage.W.styleEditor('default'));
  await dialog.waitFor();
  assert.equal(await dialog.locator('.st-del').count(), 0);
  await dialog.locator('.st-size').fill('13');
  await dialog.locator('.st-ok').click();
  assert.equal((await styleAttrs('default')).size, '13');

  // "Sil" removes a style.
  await W(() => globalThis.norvakPage.W.styleEditor('Dilekçe'));
  await dialog.locator('.st-del').click();
  assert.ok(!(await styleNames()).includes('Dilekçe'));

  const out = join(work, 'stiller.udf');
  await saveTo(page, out);
  const xml = contentXml(out);
  const style = (name, key) => attr(xml, `//styles/style[@name="${name}"]`, key);
  assert.equal(xpath(xml, 'count(//styles/style[@name="Başlık 1"])'), '1');
  assert.equal(style('Başlık 1', 'foreground'), '-14731164');
  assert.equal(style('Vurgu', 'foreground'), '-4194304');
  assert.equal(style('Geniş', 'size'), '16');
  assert.equal(style('Geniş', 'LeftIndent'), '-14.2');
  assert.equal(style('Geniş', 'RightIndent'), '28.35');
  assert.equal(style('Geniş', 'SpaceBelow'), '6');
  assert.equal(style('Geniş', 'LineSpacing'), '0.15');
  assert.equal(xpath(xml, 'count(//styles/style[@name="Dilekçe"])'), '0');
});

const runsWithLink = (xml) => {
  const text = xpath(xml, 'string(//content/text())');
  const runs = [];
  const n = Number(xpath(xml, 'count(//content[@urlLinkData])'));
  for (let i = 1; i <= n; i++) {
    const at = `(//content[@urlLinkData])[${i}]`;
    const start = Number(attr(xml, at, 'startOffset'));
    runs.push([text.slice(start, start + Number(attr(xml, at, 'length'))), attr(xml, at, 'urlLinkData')]);
  }
  return runs;
};

test('hyperlink: inserted on the selection, edited, removed with an empty address', async () => {
  await fresh();
  await type(page, 'Kanun metni burada. https://adalet.gov.tr');
  const dialog = page.locator('.link-ov');
  const linkSelection = async (from, to, address) => {
    await W(([a, b]) => globalThis.norvakPage.W.ex.nr_set_selection(a, b), [from, to]);
    await tab(page, 'ekle');
    await page.click('#ins-link');
    await dialog.waitFor();
    const shown = await dialog.locator('.lk-url').inputValue();
    assert.equal(await W(() => document.activeElement.selectionEnd - document.activeElement.selectionStart), shown.length);
    if (address !== null) await dialog.locator('.lk-url').fill(address);
    await dialog.locator('.lk-url').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    return shown;
  };
  const save = async () => {
    const out = join(work, 'kopru.udf');
    await saveTo(page, out);
    return runsWithLink(contentXml(out));
  };
  assert.equal(await linkSelection(0, 11, '  https://mevzuat.gov.tr/  '), 'Kanun metni');
  assert.deepEqual(await save(), [['Kanun metni', 'https://mevzuat.gov.tr/']]);
  assert.equal(await linkSelection(0, 11, 'https://www.resmigazete.gov.tr'), 'Kanun metni');
  assert.deepEqual(await save(), [['Kanun metni', 'https://www.resmigazete.gov.tr']]);
  // A selected address comes ready.
  assert.equal(await linkSelection(20, 41, null), 'https://adalet.gov.tr');
  assert.deepEqual(await save(), [
    ['Kanun metni', 'https://www.resmigazete.gov.tr'],
    ['https://adalet.gov.tr', 'https://adalet.gov.tr'],
  ]);
  // An empty address removes the link.
  await linkSelection(0, 11, '');
  assert.deepEqual(await save(), [['https://adalet.gov.tr', 'https://adalet.gov.tr']]);
  // Vazgeç and Escape change nothing.
  await W(() => globalThis.norvakPage.W.linkDialog());
  await dialog.locator('.lk-cancel').click();
  await W(() => globalThis.norvakPage.W.linkDialog());
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await save(), [['https://adalet.gov.tr', 'https://adalet.gov.tr']]);
});

test('stylefontpop opens the new-style editor with its family list', async () => {
  await page.evaluate(() => globalThis.norvakPage.W.script('stylefontpop'));
  await page.locator('.style-ov').waitFor();
  await page.locator('.combo-pop').waitFor();
  const z = await page.locator('.combo-pop').evaluate((p) => getComputedStyle(p).zIndex);
  assert.equal(z, '9100');
  assert.ok((await page.locator('.combo-pop .combo-it').count()) > 1);
  await page.keyboard.press('Escape');
  await page.locator('.combo-pop').waitFor({ state: 'detached' });
  await page.locator('.style-ov .st-cancel').click();
  await page.locator('.style-ov').waitFor({ state: 'detached' });
});
