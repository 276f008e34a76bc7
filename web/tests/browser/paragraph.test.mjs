// The paragraph dialog through the test host: its fields as the caret
// paragraph has them, a confirmation that sends only the changed fields
// (so neither rounding nor a second selected paragraph loses a value),
// decimal commas, the tab list, lists in both styles, one undo step per
// confirmation, the keys that stay in it; and the scripted paraok run.
// Saved files are read back by unzip and xmllint.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { contentXml, docText, fileSession, xpath } from './doc_helpers.mjs';

const PT_PER_CM = 28.346457;

let page;
let work;
fileSession('norvak-paragraph-', (s) => ({ page, work } = s));

const status = () => page.locator('#st-msg').textContent();
const isOpen = async () => (await page.locator('.para-ov').count()) === 1;
const paraState = () =>
  page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    const v = BigInt.asUintN(64, ex.nr_para_state());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n).slice());
    ex.nr_free(a, n);
    return t;
  });

// A new document with one paragraph per entry of `paras`: its text and the
// engine calls that format it, the caret in the first one.
async function fresh(paras) {
  await page.evaluate((ps) => {
    const { W, ins, afterEdit } = globalThis.norvakPage;
    const ex = W.ex;
    document.querySelector('.para-ov')?.remove();
    ex.nr_new();
    ps.forEach(([text, fmt], i) => {
      if (i) ex.nr_enter();
      ins(text);
      const f = fmt ?? {};
      ex.nr_set_indents(f.left ?? 0, f.right ?? 0, f.first ?? 0);
      ex.nr_para_spacing(f.line ?? 0, f.above ?? 0, f.below ?? 0);
      ex.nr_clear_tabs();
      for (const [pos, align] of f.tabs ?? []) ex.nr_set_tab(pos, align, NaN);
    });
    ex.nr_set_caret(0);
    afterEdit();
  }, paras);
  await page.click('.rtab[data-tab="giris"]');
}

// The panel takes the focus a moment after it shows.
const panelFocused = () => page.waitForFunction(() => document.activeElement?.classList.contains('para-panel'));

async function openDialog() {
  await page.click('#para-dlg');
  await page.locator('.para-ov').waitFor();
  await panelFocused();
}

const field = (cls) => page.locator(`.para-ov .${cls}`);

async function saved(name) {
  const target = join(work, name);
  await page.evaluate((t) => globalThis.norvakPage.W.script(`save:${t}`), target);
  return contentXml(target);
}

const undo = () =>
  page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_undo();
    afterEdit();
  });

test('the fields show the caret paragraph, with decimal commas', async () => {
  await fresh([
    ['birinci', { left: PT_PER_CM, right: 10, first: -14.173, line: 0.15, above: 6, below: 12.34, tabs: [[90, 1], [36, 4]] }],
  ]);
  await page.evaluate(() => globalThis.norvakPage.W.ex.nr_format(13));
  await openDialog();
  const values = {};
  for (const cls of ['pd-align', 'pd-list', 'pd-left', 'pd-right', 'pd-spec', 'pd-first', 'pd-sa', 'pd-sb', 'pd-ls', 'pd-lsx']) {
    values[cls] = await field(cls).inputValue();
  }
  assert.deepEqual(values, {
    'pd-align': '3',
    'pd-list': 'none',
    'pd-left': '1',
    'pd-right': '0,35',
    'pd-spec': 'hang',
    'pd-first': '0,5',
    'pd-sa': '6',
    'pd-sb': '12,3',
    'pd-ls': 'x',
    'pd-lsx': '1,15',
  });
  assert.equal(await field('pd-lsx').isEnabled(), true);
  assert.deepEqual(await page.locator('.pd-tab').allTextContents(), ['1,27 cm — Ondalık', '3,17 cm — Sağ']);
  // The multiplier only takes a value for "Çoklu…".
  await field('pd-ls').selectOption('2');
  assert.equal(await field('pd-lsx').isEnabled(), false);
  await page.click('.pd-cancel');
  assert.equal(await isOpen(), false);
});

test('confirming untouched fields changes nothing, also where the shown value is rounded', async () => {
  // 10 pt shows as 0,35 cm (9.92 pt), 6.04 pt as 6: neither may be written
  // back rounded.
  await fresh([['metin', { left: 10, right: 7, first: 5, line: 0.15, above: 6.04, below: 3, tabs: [[36, 0]] }]]);
  const before = await paraState();
  const xmlBefore = await saved('dokunulmadan-once.udf');
  await openDialog();
  await page.click('.pd-ok');
  assert.equal(await isOpen(), false);
  assert.equal(await status(), 'Paragraf ayarları uygulandı');
  assert.equal(await paraState(), before);
  const xml = await saved('dokunulmadan.udf');
  for (const attr of ['LeftIndent', 'RightIndent', 'FirstLineIndent', 'SpaceAbove', 'SpaceBelow', 'LineSpacing', 'TabSet']) {
    assert.equal(xpath(xml, `string(//paragraph[1]/@${attr})`), xpath(xmlBefore, `string(//paragraph[1]/@${attr})`), attr);
  }
  assert.equal(xpath(xml, 'string(//paragraph[1]/@LeftIndent)'), '10');
});

test('with two paragraphs selected, changing space before leaves each one\'s space after', async () => {
  await fresh([
    ['bir', { below: 6 }],
    ['iki', { below: 18 }],
  ]);
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_select_all();
    afterEdit();
  });
  await openDialog();
  // The dialog shows the paragraph of the selection's head.
  assert.equal(await field('pd-sb').inputValue(), '18');
  await field('pd-sa').fill('12');
  await page.click('.pd-ok');
  const xml = await saved('iki-paragraf.udf');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@SpaceAbove)'), '12');
  assert.equal(xpath(xml, 'string(//paragraph[2]/@SpaceAbove)'), '12');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@SpaceBelow)'), '6');
  assert.equal(xpath(xml, 'string(//paragraph[2]/@SpaceBelow)'), '18');
  // One undo takes the change back from both.
  await undo();
  const back = await saved('iki-paragraf-geri.udf');
  assert.equal(xpath(back, 'count(//paragraph[@SpaceAbove])'), '0');
});

test('a confirmation of many changes is one undo step; decimal commas are read', async () => {
  await fresh([['dilekçe metni', {}]]);
  const before = await paraState();
  await openDialog();
  await field('pd-align').selectOption('1');
  await field('pd-left').fill('1,5');
  await field('pd-right').fill('0.5');
  await field('pd-spec').selectOption('hang');
  await field('pd-first').fill('0,75');
  await field('pd-sb').fill('4,5');
  await field('pd-ls').selectOption('x');
  await field('pd-lsx').fill('1,25');
  // Tab stops: 3,1 then 3,0 (2.83 pt apart: replaced), then 3,2 (5.67 pt
  // from 3,0: kept); a stop at 0 is not added.
  for (const [pos, align] of [
    ['3,1', '0'],
    ['3,0', '2'],
    ['3,2', '1'],
    ['0', '0'],
  ]) {
    await field('pd-tpos').fill(pos);
    await field('pd-tal').selectOption(align);
    await page.click('.pd-tadd');
  }
  assert.deepEqual(await page.locator('.pd-tab').allTextContents(), ['3 cm — Orta', '3,2 cm — Sağ']);
  // Enter in a field confirms.
  await field('pd-lsx').press('Enter');
  assert.equal(await isOpen(), false);
  assert.equal(await docText(page), 'dilekçe metni');

  const xml = await saved('degisti.udf');
  const attr = (name) => Number(xpath(xml, `string(//paragraph[1]/@${name})`));
  assert.equal(xpath(xml, 'string(//paragraph[1]/@Alignment)'), '1');
  assert.ok(Math.abs(attr('LeftIndent') - 1.5 * PT_PER_CM) < 0.05, String(attr('LeftIndent')));
  assert.ok(Math.abs(attr('RightIndent') - 0.5 * PT_PER_CM) < 0.05);
  assert.ok(Math.abs(attr('FirstLineIndent') + 0.75 * PT_PER_CM) < 0.05, String(attr('FirstLineIndent')));
  assert.equal(attr('SpaceBelow'), 4.5);
  assert.ok(Math.abs(attr('LineSpacing') - 0.25) < 0.001);
  const tabs = xpath(xml, 'string(//paragraph[1]/@TabSet)').split(',');
  assert.equal(tabs.length, 2);
  assert.ok(Math.abs(Number(tabs[0].split(':')[0]) - 3 * PT_PER_CM) < 0.05, tabs[0]);
  assert.equal(tabs[0].split(':')[1], '2');
  assert.equal(tabs[1].split(':')[1], '1');

  // One undo restores the paragraph as it was.
  await undo();
  assert.equal(await paraState(), before);
});

test('lists: Word style types the last code, UYAP style sets the attribute, never both', async () => {
  await page.evaluate(() => {
    localStorage.removeItem('norvak.last.num');
    localStorage.setItem('norvak.listMode', 'word');
  });
  await fresh([['madde', {}]]);
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_toggle_bullet();
    afterEdit();
  });
  await openDialog();
  assert.equal(await field('pd-list').inputValue(), 'bullet');
  assert.equal(await field('pd-lmode').inputValue(), 'word');
  await field('pd-list').selectOption('number');
  await page.click('.pd-ok');
  let xml = await saved('liste.udf');
  assert.equal(xpath(xml, 'count(//paragraph[@Bulleted])'), '0');
  assert.equal(xpath(xml, 'count(//paragraph[@Numbered])'), '0');
  assert.equal(await docText(page), '1.\tmadde');

  // Back to none: the typed marker goes.
  await openDialog();
  assert.equal(await field('pd-list').inputValue(), 'number');
  await field('pd-list').selectOption('none');
  await page.click('.pd-ok');
  assert.equal(await docText(page), 'madde');

  // The UYAP style: the numbering attribute, no typed marker.
  await page.evaluate(() => localStorage.setItem('norvak.listMode', 'uyap'));
  await openDialog();
  await field('pd-list').selectOption('number');
  await page.click('.pd-ok');
  xml = await saved('liste.udf');
  assert.equal(xpath(xml, 'count(//paragraph[@Numbered="true"])'), '1');
  assert.equal(await docText(page), 'madde');
  await page.evaluate(() => localStorage.setItem('norvak.listMode', 'word'));
});

test('a list style change without lists stores the style and leaves the dialog open', async () => {
  await page.evaluate(() => localStorage.setItem('norvak.listMode', 'word'));
  await fresh([['liste yok', {}]]);
  await openDialog();
  await field('pd-lmode').selectOption('uyap');
  assert.equal(await status(), 'Liste tarzı: UYAP (otomatik işaret) — kaydedildi.');
  assert.equal(await isOpen(), true);
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak.listMode')), 'uyap');
  // Cancelled: the style stays.
  await page.click('.pd-cancel');
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak.listMode')), 'uyap');

  // With a typed list the change converts it and ends the dialog.
  await page.evaluate(() => {
    localStorage.setItem('norvak.listMode', 'word');
    const { W, afterEdit } = globalThis.norvakPage;
    W.textList(true);
    afterEdit();
  });
  await openDialog();
  await field('pd-lmode').selectOption('uyap');
  assert.equal(await isOpen(), false);
  assert.equal(await status(), 'Liste tarzı: UYAP (otomatik işaret) — kaydedildi · belgedeki 1 liste öğesi dönüştürüldü.');
  assert.equal(await docText(page), 'liste yok');
  await page.evaluate(() => localStorage.setItem('norvak.listMode', 'word'));
});

test('keys stay in the dialog; Escape, İptal and a press outside close it unapplied', async () => {
  await fresh([['yazı', {}]]);
  await openDialog();
  // Letters typed with the panel focused never reach the document, Ctrl+A
  // selects nothing there.
  await page.keyboard.type('xyz');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(), false);
  assert.equal(await docText(page), 'yazı');

  await openDialog();
  await field('pd-sb').fill('30');
  await page.mouse.click(5, 400);
  assert.equal(await isOpen(), false);
  await openDialog();
  assert.equal(await field('pd-sb').inputValue(), '0');
  await page.click('.pd-cancel');
  // At most one dialog.
  await page.evaluate(() => {
    globalThis.norvakPage.W.paraDialog();
    globalThis.norvakPage.W.paraDialog();
  });
  assert.equal(await page.locator('.para-ov').count(), 1);
  await page.keyboard.press('Escape');
  assert.equal(xpath(await saved('vazgec.udf'), 'count(//paragraph[@SpaceBelow])'), '0');
});

test('the menus of the spacing buttons open the dialog from their last item', async () => {
  await fresh([['aralık', {}]]);
  await page.click('#dd-linespace');
  await page.locator('body > .popmenu > button').last().click();
  await page.locator('.para-ov').waitFor();
  await panelFocused();
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(), false);
});

test('paraok: the scripted run types the space below into the dialog and confirms; paradlg opens it', async () => {
  await fresh([['betik', {}]]);
  const target = join(work, 'paraok.udf');
  await page.evaluate((t) => globalThis.norvakPage.W.script(`paraok:12,5;paraok;save:${t}`), target);
  // The second paraok writes its default, 6; the first one's 12,5 came
  // before it in the same undo history.
  let xml = contentXml(target);
  assert.equal(xpath(xml, 'string(//paragraph[1]/@SpaceBelow)'), '6');
  await undo();
  xml = await saved('paraok-geri.udf');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@SpaceBelow)'), '12.5');
  await page.evaluate(() => globalThis.norvakPage.W.script('paradlg'));
  assert.equal(await isOpen(), true);
  await page.keyboard.press('Escape');
});
