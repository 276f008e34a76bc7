// The table tools through the test host, used as a user would: the size
// picker and the size dialog, the contextual Tablo tab, the borders menu
// with widths and colours, merging and splitting, and the width and cell
// background that only the advanced rendering mode takes. Each run saves;
// the file is read back by unzip and xmllint.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { contentXml, fileSession, xpath } from './doc_helpers.mjs';

let page;
let work;
fileSession('norvak-tables-', (s) => ({ page, work } = s));

const status = () => page.locator('#st-msg').textContent();
const tab = (name) => page.click(`.rtab[data-tab="${name}"]`);

// A new document, standard rendering, the Giriş tab.
async function fresh() {
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W._optimized = false;
    W.ex.nr_set_mode(0);
    W.ex.nr_new();
    afterEdit();
  });
  await tab('giris');
}

// Saved through the script's save, read back.
async function saved(name) {
  const target = join(work, name);
  await page.evaluate((t) => globalThis.norvakPage.W.script(`save:${t}`), target);
  return contentXml(target);
}

const inTable = () => page.evaluate(() => globalThis.norvakPage.W.ex.nr_table_state() > -1.5);

test('the picker: hovering marks the block and names it, a click inserts that size', async () => {
  await fresh();
  await tab('ekle');
  await page.click('#ins-table');
  const picker = page.locator('#tblpicker');
  assert.equal(await picker.isVisible(), true);
  assert.equal(await page.locator('#tblpicker .tp-cell').count(), 64);
  assert.equal(await page.textContent('.tp-label'), 'Tablo ekle');
  const cell = page.locator('.tp-cell[data-r="2"][data-c="3"]');
  await cell.hover();
  assert.equal(await page.textContent('.tp-label'), '3 × 4 tablo');
  assert.equal(await page.locator('.tp-cell.on').count(), 12);
  await cell.click();
  assert.equal(await picker.isVisible(), false);
  assert.equal(await inTable(), true);

  // Escape and a press outside close the picker without inserting.
  await page.click('#ins-table');
  await page.keyboard.press('Escape');
  assert.equal(await picker.isVisible(), false);
  await page.click('#ins-table');
  await page.mouse.click(600, 600);
  assert.equal(await picker.isVisible(), false);

  const xml = await saved('secici.udf');
  assert.equal(xpath(xml, 'count(//table)'), '1');
  assert.equal(xpath(xml, 'count(//table/row)'), '3');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '4');
});

test('the size dialog: the last size, refused sizes keep it open, Enter inserts, Escape does not', async () => {
  await fresh();
  await page.evaluate(() => localStorage.removeItem('norvak.tableSize'));
  await tab('ekle');
  const openDialog = async () => {
    await page.click('#ins-table');
    await page.click('.tp-more');
    await page.locator('.tblsize-ov').waitFor();
  };
  await openDialog();
  assert.equal(await page.inputValue('#tbs-c'), '5');
  assert.equal(await page.inputValue('#tbs-r'), '3');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tbs-c');
  // Only one at a time.
  await page.evaluate(() => document.querySelector('.tp-more').click());
  assert.equal(await page.locator('.tblsize-ov').count(), 1);

  for (const [c, r, message, focus] of [
    ['64', '3', 'Sütun sayısı 1 ile 63 arasında olmalı.', 'tbs-c'],
    ['0', '3', 'Sütun sayısı 1 ile 63 arasında olmalı.', 'tbs-c'],
    ['63', '501', 'Satır sayısı 1 ile 500 arasında olmalı.', 'tbs-r'],
  ]) {
    await page.fill('#tbs-c', c);
    await page.fill('#tbs-r', r);
    await page.click('.tblsize-ov [data-a="ok"]');
    assert.equal(await page.textContent('.tblsize-err'), message, `${c} × ${r}`);
    assert.equal(await page.evaluate(() => document.activeElement.id), focus);
    assert.equal(await page.locator('.tblsize-ov').count(), 1);
  }
  assert.equal(await inTable(), false);
  await page.fill('#tbs-c', '2');
  await page.fill('#tbs-r', '4');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('.tblsize-ov').count(), 0);
  assert.equal(await inTable(), true);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('norvak.tableSize'))), { r: 4, c: 2 });

  // The next dialog starts from that size; Escape inserts nothing and goes
  // no further.
  await openDialog();
  assert.equal(await page.inputValue('#tbs-c'), '2');
  assert.equal(await page.inputValue('#tbs-r'), '4');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.tblsize-ov').count(), 0);

  const xml = await saved('boyut.udf');
  assert.equal(xpath(xml, 'count(//table)'), '1');
  assert.equal(xpath(xml, 'count(//table/row)'), '4');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '2');
});

test('the 63 × 500 table is accepted', async () => {
  await fresh();
  await page.evaluate(() => localStorage.setItem('norvak.tableSize', '{"r":500,"c":63}'));
  await tab('ekle');
  await page.click('#ins-table');
  await page.click('.tp-more');
  await page.click('.tblsize-ov [data-a="ok"]');
  assert.equal(await page.locator('.tblsize-ov').count(), 0);
  const xml = await saved('buyuk.udf');
  assert.equal(xpath(xml, 'count(//table/row)'), '500');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '63');
});

test('the Tablo tab follows the caret; the borders menu, widths and colours reach every cell', async () => {
  await fresh();
  // Outside a table the borders menu only explains itself.
  await page.click('#dd-borders');
  assert.equal(
    await status(),
    "Kenarlıklar için imleci bir tablonun içine koyun (paragraf kenarlığı UDF'te yok).",
  );
  assert.equal(await page.locator('.popmenu:visible').count(), 0);
  assert.equal(await page.locator('#rtab-tablo').isVisible(), false);

  await page.evaluate(() => globalThis.norvakPage.edInvoke('doc_insert_table', { rows: 2, cols: 3 }));
  assert.equal(await page.locator('#rtab-tablo').isVisible(), true);
  await tab('tablo');
  assert.equal(await page.locator('#tbl-row-above').isEnabled(), true);

  await page.click('#tbl-bdr-menu');
  const items = page.locator('body > .popmenu > button');
  assert.equal(await items.count(), 12);
  assert.deepEqual(
    (await items.allTextContents()).map((t) => t.trim()),
    [
      'Tüm kenarlıklarher hücre çerçeveli',
      'Dış kenarlıklaryalnız tablonun çevresi',
      'Yatay kenarlıklardış çerçeve + satır çizgileri',
      'Kenarlık yok',
      'Kalınlık: 0,5 pt',
      'Kalınlık: 0,75 pt',
      'Kalınlık: 1 pt',
      'Kalınlık: 1,5 pt',
      'Kalınlık: 2 pt',
      'Kalınlık: 3 pt',
      'Kenarlık rengi…',
      'Hücre dolgusu…Gelişmiş görünümde çizilir',
    ],
  );
  await items.nth(2).click();
  assert.equal(xpath(await saved('kenar.udf'), 'string(//table/@border)'), 'borderRow');

  // Width 2 pt from the menu: the drop-down follows, the menu ticks it.
  await page.click('#tbl-bdr-menu');
  await items.nth(8).click();
  assert.equal(await page.inputValue('#tbl-bdr-width'), '2');
  let xml = await saved('kenar.udf');
  assert.equal(xpath(xml, 'count(//cell[@borderWidth="2.00"])'), '6');
  assert.equal(xpath(xml, 'count(//cell[@borderColor])'), '0');
  await page.click('#tbl-bdr-menu');
  assert.equal((await items.nth(8).textContent()).startsWith('✓'), true);
  assert.equal((await items.nth(4).textContent()).startsWith('✓'), false);
  await page.keyboard.press('Escape');

  // Red keeps the width chosen before; "Kalınlık" then keeps red and
  // drops the explicit width.
  await page.click('#tbl-bdr-color');
  await page.locator('.colorpop .cp-grid').first().locator('.cp-sw').nth(6).click();
  xml = await saved('kenar.udf');
  assert.equal(xpath(xml, 'count(//cell[@borderColor="-65536" and @borderWidth="2.00"])'), '6');
  await page.selectOption('#tbl-bdr-width', '0');
  xml = await saved('kenar.udf');
  assert.equal(xpath(xml, 'count(//cell[@borderColor="-65536"])'), '6');
  assert.equal(xpath(xml, 'count(//cell[@borderWidth])'), '0');

  // The hidden targets of the menu.
  for (const [id, mode] of [
    ['tbl-bdr-box', 'borderTable'],
    ['tbl-bdr-none', 'borderNone'],
    ['tbl-bdr-all', 'borderCell'],
  ]) {
    await page.evaluate((i) => document.getElementById(i).click(), id);
    assert.equal(xpath(await saved('kenar.udf'), 'string(//table/@border)'), mode, id);
  }

  // Rows and columns, then the caret leaves the table: the tab goes and
  // the Giriş tab comes back.
  await page.click('#tbl-row-below');
  await page.click('#tbl-col-left');
  xml = await saved('kenar.udf');
  assert.equal(xpath(xml, 'count(//table/row)'), '3');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '4');
  await page.click('#tbl-delete');
  assert.equal(await inTable(), false);
  assert.equal(await page.locator('#rtab-tablo').isVisible(), false);
  assert.equal(await page.locator('.rtab.active').getAttribute('data-tab'), 'giris');
  assert.equal(xpath(await saved('kenar.udf'), 'count(//table)'), '0');
});

test('merging the cells of one row and splitting them again; cells of two rows are refused', async () => {
  await fresh();
  await page.evaluate(() => globalThis.norvakPage.edInvoke('doc_insert_table', { rows: 2, cols: 3 }));
  await tab('tablo');
  await page.click('#tbl-sel-row');
  await page.click('#tbl-merge');
  let xml = await saved('birlestir.udf');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '1');
  assert.equal(xpath(xml, 'string(//table/row[1]/cell[1]/@cellSpan)'), '3');
  assert.equal(xpath(xml, 'count(//table/row[2]/cell)'), '3');

  await page.click('#tbl-split');
  xml = await saved('birlestir.udf');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '3');

  // A column spans two rows.
  await page.click('#tbl-sel-col');
  await page.click('#tbl-merge');
  assert.equal(
    await status(),
    'Birleştirme yalnız AYNI SATIRDAKİ hücreler için yapılabiliyor (satırlar arası birleştirme henüz yok).',
  );
  // One cell alone cannot be merged.
  await page.click('#tbl-sel-cell');
  await page.click('#tbl-merge');
  assert.equal(await status(), 'Birleştirmek için aynı satırda en az iki hücre seçin.');
  xml = await saved('birlestir.udf');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '3');
  assert.equal(xpath(xml, 'count(//table/row[2]/cell)'), '3');
  assert.equal(xpath(xml, 'count(//cell[@cellSpan])'), '0');
});

test('width and cell background: refused in standard rendering, applied in the advanced mode', async () => {
  await fresh();
  await page.evaluate(() => globalThis.norvakPage.edInvoke('doc_insert_table', { rows: 2, cols: 2 }));
  await tab('tablo');
  const width = page.locator('#tbl-width');
  assert.equal(await page.locator('#tbl-cellbg.needs-adv').count(), 1);
  assert.equal(await width.evaluate((w) => w.classList.contains('needs-adv')), true);

  // Standard rendering: the drop-down does not open and nothing changes.
  await page.evaluate(() => document.getElementById('st-msg').replaceChildren());
  await width.click({ force: true });
  assert.equal(
    await status(),
    'Tablo genişliği yalnız Gelişmiş render modunda ayarlanır (Görünüm → Gelişmiş).',
  );
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'tbl-width');
  // A change that gets through all the same is put back.
  await width.selectOption('50');
  assert.equal(await width.inputValue(), '0');
  await page.click('#tbl-cellbg');
  assert.equal(
    await status(),
    'Hücre arka plan rengi yalnız Gelişmiş render modunda görünür (Görünüm → Gelişmiş).',
  );
  assert.equal(await page.locator('.colorpop').count(), 0);
  let xml = await saved('genislik.udf');
  assert.equal(xpath(xml, 'count(//table/@fillMajorSpace)'), '0');
  assert.equal(xpath(xml, 'count(//cell[@background])'), '0');

  // The advanced mode, as the view settings set it.
  await page.evaluate(() => {
    const { W, edInvoke } = globalThis.norvakPage;
    W._optimized = true;
    return edInvoke('doc_set_mode', { optimized: true });
  });
  assert.equal(await page.locator('#tbl-cellbg.needs-adv').count(), 0);
  await width.selectOption('50');
  await page.click('#tbl-cellbg');
  await page.locator('.colorpop .cp-grid').first().locator('.cp-sw').nth(6).click();
  xml = await saved('genislik.udf');
  assert.equal(xpath(xml, 'string(//table/@fillMajorSpace)'), '50.0');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell[1][@background="-65536"])'), '1');
  assert.equal(xpath(xml, 'count(//cell[@background])'), '1');
  assert.equal(await width.inputValue(), '50');
  await width.selectOption('0');
  xml = await saved('genislik.udf');
  assert.equal(xpath(xml, 'count(//table/@fillMajorSpace)'), '0');
});
