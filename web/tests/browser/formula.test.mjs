// Formula editing through the test host: a formula written in the box's
// structured surface and in its LaTeX line, saved, opened again and edited
// in place; the surface's keys (its own undo, AltGr characters, the Turkish
// dead caret, the host's clipboard); the outside-click rule; the Formül
// tab's settings; the walk of fxsmoke; and the dollar conversion. Saved
// files are read back by unzip and xmllint.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { contentXml, docText, run, shown, until, xpath } from './doc_helpers.mjs';
import { hostForFile, openPage, screenshotDir } from './harness.mjs';

let host;
let browser;
hostForFile((h, b) => ([host, browser] = [h, b]));

const status = (page) => page.locator('#st-msg').textContent();
const latex = (page) => page.evaluate(() => globalThis.norvakPage.W.mathLatex());
const boxOpen = (page) => page.evaluate(() => globalThis.norvakPage.W._fxActive);
const shot = (page, name) => page.screenshot({ path: join(screenshotDir(), name) });

// A key-down on the editing surface, as the layout would send it.
const keyOnStage = (page, init) =>
  page.evaluate((i) => {
    document.querySelector('.fx-stage').dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i }));
  }, init);

// The centre of the image at `off` on screen.
const imageCentre = (page, off) =>
  page.evaluate((o) => {
    const { W, view } = globalThis.norvakPage;
    const v = BigInt.asUintN(64, W.ex.nr_image_box(o));
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const b = JSON.parse(new TextDecoder().decode(new Uint8Array(W.ex.memory.buffer, a, n)));
    W.ex.nr_free(a, n);
    const r = view().st.pages[b.page].wrap.getBoundingClientRect();
    const k = view().st.scale;
    return { x: r.left + (b.x + b.w / 2) * k, y: r.top + (b.y + b.h / 2) * k };
  }, off);

test('a formula typed in the surface and the LaTeX line is saved, opened again with the same LaTeX, and edited in place', async () => {
  const first = join(host.dir, 'formul.udf');
  const page = await shown(await openPage(host, browser, ''));
  await run(page, 'type:Alan;fxdlg:\\frac{a}{b};fxkey:+c');
  assert.equal(await boxOpen(page), true);
  assert.equal(await page.isVisible('#rtab-formul'), true);
  assert.equal(await page.evaluate(() => document.querySelector('.rtab.active').dataset.tab), 'formul');
  assert.equal(await page.textContent('.fx-ok'), 'Ekle');
  const written = await latex(page);
  assert.match(written, /^\\frac\{a\}\{b\}\+c$/);
  assert.equal(await page.inputValue('.fx-latex'), written);
  await shot(page, 'formul-kutusu.png');
  await run(page, `fxcommit;save:${first}`);
  assert.equal(await boxOpen(page), false);
  assert.equal(await page.isHidden('#rtab-formul'), true);
  assert.equal(await page.evaluate(() => document.querySelector('.rtab.active').dataset.tab), 'giris');
  let xml = contentXml(first);
  assert.equal(xpath(xml, 'string(//image/@latexSource)'), written);
  assert.equal(xpath(xml, 'string(//image/@formulaSize)'), '12.0');
  await page.close();

  // Opened again: the same source, and a double click edits it in place.
  const again = await shown(await openPage(host, browser, first));
  const off = 4;
  assert.equal(await again.evaluate((o) => globalThis.norvakPage.W.formulaLatexAt(o), off), written);
  const at = await imageCentre(again, off);
  await again.mouse.dblclick(at.x, at.y);
  await until(() => boxOpen(again), 'the box on the formula');
  assert.equal(await again.textContent('.fx-ok'), 'Güncelle');
  assert.equal(await again.inputValue('.fx-latex'), written);
  // The LaTeX line re-opens the editor on what it says, delimiters off.
  await again.fill('.fx-latex', '$$\\sqrt{x}+1$$');
  const edited = await latex(again);
  assert.match(edited, /^\\sqrt\{x\}\+1$/);
  await again.press('.fx-latex', 'Enter');
  assert.equal(await boxOpen(again), false);
  assert.equal(await status(again), 'Formül güncellendi');
  const second = join(host.dir, 'formul2.udf');
  await run(again, `save:${second}`);
  xml = contentXml(second);
  assert.equal(xpath(xml, 'count(//image[@latexSource])'), '1');
  assert.equal(xpath(xml, 'string(//image/@latexSource)'), edited);
  assert.equal(xpath(xml, 'string(//content/text())').startsWith('Alan'), true);
  await again.close();
  const third = await shown(await openPage(host, browser, second));
  assert.equal(await third.evaluate((o) => globalThis.norvakPage.W.formulaLatexAt(o), off), edited);
  await third.close();
});

test('the surface keys: its own undo, AltGr and dead-caret typing, the host clipboard, Escape', async () => {
  const page = await shown(await openPage(host, browser, ''));
  await run(page, 'type:belge metni');
  const text = await docText(page);
  await run(page, 'move:docend');
  await page.click('.rtab[data-tab="ekle"]');
  await page.click('#ins-formula');
  await until(() => page.evaluate(() => document.activeElement?.classList.contains('fx-stage')), 'focus on the surface');
  await page.keyboard.type('xy');
  assert.equal(await latex(page), 'xy');
  // Ctrl+Z undoes the formula's last edit, not the document's.
  await page.keyboard.press('Control+z');
  assert.equal(await latex(page), 'x');
  await page.keyboard.press('Control+y');
  assert.equal(await latex(page), 'xy');
  await page.keyboard.press('Control+z');
  assert.equal(await docText(page), text);

  // AltGr characters of a Turkish keyboard, sent as Ctrl+Alt (as some
  // layouts do) and with the AltGraph state: each does what the plain key
  // does, and none reaches the document.
  const typedFrom = async (init) => {
    await page.fill('.fx-latex', 'x');
    const handled = await page.evaluate((i) => {
      const ev = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i });
      return !document.querySelector('.fx-stage').dispatchEvent(ev);
    }, init);
    return [handled, await latex(page)];
  };
  for (const [ch, code, typesText] of [
    ['{', 'Digit7', true],
    ['}', 'Digit0', false],
    ['[', 'Digit8', true],
    [']', 'Digit9', false],
    ['\\', 'Minus', true],
    ['|', 'Equal', true],
    ['#', 'Digit3', true],
    ['$', 'Digit4', true],
    ['@', 'KeyQ', true],
  ]) {
    const plain = await typedFrom({ key: ch, code });
    assert.equal(plain[0], true, `${ch} handled`);
    if (typesText) assert.notEqual(plain[1], 'x', `${ch} types`);
    assert.deepEqual(await typedFrom({ key: ch, code, ctrlKey: true, altKey: true }), plain, `Ctrl+Alt ${ch}`);
    assert.deepEqual(await typedFrom({ key: ch, code, modifierAltGraph: true }), plain, `AltGraph ${ch}`);
  }
  assert.equal(await docText(page), text);
  await page.locator('.fx-stage').focus();

  // Shift+3 as a dead key opens a superscript; the releasing space is
  // swallowed.
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('e');
  await keyOnStage(page, { key: 'Dead', code: 'Digit3', shiftKey: true });
  await keyOnStage(page, { key: ' ', code: 'Space' });
  await page.keyboard.type('2');
  assert.equal(await latex(page), 'e^{2}');

  // The host's clipboard: Ctrl+C gives it the selection's LaTeX, Ctrl+V
  // takes its text as LaTeX.
  await page.keyboard.press('Control+a');
  const selected = await page.evaluate(() => globalThis.norvakPage.W.mathSelectedLatex());
  assert.ok(selected, 'a selection');
  await page.keyboard.press('Control+c');
  await until(async () => (await (await host.fetch('/devhost/clipboard')).json()).text === selected, 'copied');
  await host.fetch('/devhost/clipboard', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: '\\alpha' }),
  });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Control+v');
  // The engine writes the letter itself back.
  await until(async () => (await latex(page)) === 'e^{2}α', 'pasted');
  await page.keyboard.press('Control+a');
  const whole = await page.evaluate(() => globalThis.norvakPage.W.mathSelectedLatex());
  await page.keyboard.press('Control+x');
  await until(async () => (await latex(page)) === '', 'cut');
  await until(async () => (await (await host.fetch('/devhost/clipboard')).json()).text === whole, 'cut to the clipboard');
  // An empty formula cannot be confirmed; Escape closes and writes nothing.
  assert.equal(await page.isDisabled('.fx-ok'), true);
  await page.keyboard.press('Escape');
  assert.equal(await boxOpen(page), false);
  assert.equal(await docText(page), text);
  await page.close();
});

test('presses outside confirm, presses on the tab and its galleries do not; a selection seeds and is replaced', async () => {
  const page = await shown(await openPage(host, browser, ''));
  await run(page, 'type:Sonuç: $x^2$ olur');
  // The selected "$x^2$" seeds the box without its dollars.
  await run(page, 'selset:7,12');
  await page.click('.rtab[data-tab="ekle"]');
  await page.click('#ins-formula');
  await until(() => boxOpen(page), 'open');
  assert.equal(await latex(page), 'x^{2}');
  // A family button and a gallery item keep the box open.
  await page.click('#fx-fam-2');
  assert.equal(await page.isVisible('#fxpop'), true);
  assert.equal(await page.textContent('#fxpop .fxpop-t'), 'Kök (karekök · n. derece)');
  await page.click('#fxpop .fxpop-g button >> nth=0');
  assert.equal(await page.isHidden('#fxpop'), true);
  assert.equal(await boxOpen(page), true);
  await page.keyboard.type('y');
  const formula = await latex(page);
  assert.match(formula, /\\sqrt\{y\}/);
  // The size select: the surface keeps its size, the written formula
  // takes the new one.
  const surface = () => page.evaluate(() => document.querySelector('.fx-img').getBoundingClientRect().height);
  const h = await surface();
  await page.selectOption('#fx-size', '18');
  assert.equal(await surface(), h);
  assert.equal(await boxOpen(page), true);
  // A press on the page confirms: the formula takes the selection's place.
  const paper = await page.locator('.page').first().boundingBox();
  await page.mouse.click(paper.x + paper.width / 2, paper.y + paper.height - 80);
  assert.equal(await boxOpen(page), false);
  assert.equal(await status(page), 'Formül eklendi');
  const after = await docText(page);
  assert.ok(after.startsWith('Sonuç: ') && after.endsWith(' olur') && !after.includes('$'), after);
  assert.equal([...after].length, 'Sonuç: '.length + 1 + ' olur'.length, after);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.formulaLatexAt(7)), formula);
  const saved = join(host.dir, 'secim.udf');
  await run(page, `save:${saved}`);
  assert.equal(xpath(contentXml(saved), 'string(//image/@formulaSize)'), '18.0');
  // The next new formula starts at 18; a formula opened for editing shows
  // its own size.
  await run(page, 'move:docend;fxdlg:z');
  assert.equal(await page.inputValue('#fx-size'), '18');
  await run(page, 'fxsize:9;fxcommit');
  const at = await imageCentre(page, 7);
  await page.mouse.dblclick(at.x, at.y);
  await until(() => boxOpen(page), 'editing');
  assert.equal(await page.inputValue('#fx-size'), '18');
  await page.keyboard.press('Escape');
  await page.close();
});

test('bold on a selection leaves the whole-formula setting; italic names its state', async () => {
  const page = await shown(await openPage(host, browser, ''));
  await run(page, 'fxdlg:ab;fxsel:L');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_math_has_selection()), 1);
  await page.click('#fx-bold');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._fxBold), false);
  assert.equal(await page.evaluate(() => document.getElementById('fx-bold').classList.contains('on')), false);
  assert.match(await latex(page), /bf|bold/);
  // Without a selection: the whole formula's settings.
  await keyOnStage(page, { key: 'ArrowRight', code: 'ArrowRight' });
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_math_has_selection()), 0);
  await page.click('#fx-bold');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._fxBold), true);
  assert.equal(await page.evaluate(() => document.getElementById('fx-bold').classList.contains('on')), true);
  const tip = () => page.evaluate(() => {
    const e = document.getElementById('fx-italic');
    return [e.classList.contains('on'), e.getAttribute('title') ?? e.dataset.nrtip];
  });
  assert.deepEqual(await tip(), [true, 'İtalik AÇIK (değişkenler) — kapatmak için tıkla']);
  await page.click('#fx-italic');
  assert.deepEqual(await tip(), [false, 'İtalik kapalı (hepsi dik) — açmak için tıkla']);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._fxItal), 0);
  await page.click('#fx-italic');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._fxItal), -1);
  await page.keyboard.press('Escape');
  await page.close();
});

test('the formula operations of a script drive the open box as its keys and tab would', async () => {
  const page = await shown(await openPage(host, browser, ''));
  // Each script opens a box, works in it and reads the formula; Vazgeç
  // closes it without writing.
  for (const [script, want] of [
    ['fxdlg:ab;fxnav:L;fxkey:x', 'axb'],
    ['fxdlg:ab;fxnav:LLR;fxkey:y', 'ayb'],
    ['fxdlg:ab;fxnav:B', 'a'],
    ['fxdlg:ab;fxnav:xq', 'ab'],
    ['fxdlg:ab;fxkey:c;fxundo', 'ab'],
    ['fxdlg:ab;fxkey:cd;fxundo:2;fxredo:1', 'abc'],
    ['fxdlg:a;fxpaste:\\beta', 'aβ'],
    ['fxdlg:;fxstruct:1;fxkey:x', '\\sqrt{x}'],
    ['fxdlg:;fxstruct:4', '\\sqrt[]{}'],
    ['fxdlg:;fxstruct:9', ''],
    ['fxdlg:x;fxselall;fxfenced:[]', '\\left[ x \\right]'],
    ['fxdlg:;fxmatrix:2,3,2', '\\begin{bmatrix} &  &  \\\\  &  & \\end{bmatrix}'],
    ['fxdlg:;fxmatrix:2,2,1;fxmatop:0', '\\begin{pmatrix} &  \\\\  &  \\\\  & \\end{pmatrix}'],
    ['fxdlg:;fxfunc:lim', '\\lim '],
    ['fxdlg:;fxfunc:', '\\sin '],
    ['fxdlg:;fxbigop:∏', '\\prod '],
    ['fxdlg:;fxbigop:', '\\sum '],
    ['fxdlg:x;fxselall;fxaccent:2', '\\vec{x}'],
    ['fxdlg:xy;fxsel:L;fxselital', 'x\\mathit{y}'],
    ['fxdlg:xy;fxselall;fxselbold', '\\mathbf{xy}'],
  ]) {
    await run(page, script);
    assert.equal(await boxOpen(page), true, script);
    assert.equal(await latex(page), want, script);
    // The surface shows what the engine holds.
    assert.equal(await page.inputValue('.fx-latex'), want, script);
    await page.click('.fx-cancel');
    assert.equal(await boxOpen(page), false, script);
  }
  // Without a box the structure operations change nothing; the document
  // stays empty.
  await run(page, 'fxstruct:0;fxbigop:∑;fxkey:x');
  assert.equal(await docText(page), '');
  await run(page, 'fxsize:18');
  assert.equal(await page.inputValue('#fx-size'), '18');
  // "formula" writes at once, in the size set.
  const saved = join(host.dir, 'aninda.udf');
  await run(page, `formula:x_1;save:${saved}`);
  const xml = contentXml(saved);
  assert.equal(xpath(xml, 'string(//image/@latexSource)'), 'x_1');
  assert.equal(xpath(xml, 'string(//image/@formulaSize)'), '18.0');
  await page.close();
});

test('fxsmoke walks the whole editor without a failure', async () => {
  const page = await shown(await openPage(host, browser, ''));
  host.clearTrace();
  await run(page, 'fxsmoke');
  const line = await host.waitTrace(/^fxsmoke: /);
  assert.match(line, /^fxsmoke: \d+ öğe · latex \d+ karakter · HATA=0$/);
  const items = Number(/(\d+) öğe/.exec(line)[1]);
  // 1 fraction + 2 + 2 + 4 + 6 + 10 + 6 + 6 gallery items + the integral
  // and 12 frequent symbols + one symbol of each of the 18 categories.
  assert.ok(items >= 37 + 13 + 18, `${items} items`);
  assert.equal(await page.locator('#st-msg').textContent(), line);
  assert.deepEqual(host.traceLines().filter((l) => l.startsWith('fxsmoke HATA')), []);
  // The editor stays open, with one formula editor and no symbol window.
  assert.equal(await boxOpen(page), true);
  assert.equal(await page.locator('.fx-box').count(), 1);
  assert.equal(await page.locator('.sym-ov').count(), 0);
  await shot(page, 'fxsmoke.png');
  await page.keyboard.press('Escape');
  await page.close();
});

test('the dollar conversion turns $…$ LaTeX into formulas in one undo step and leaves amounts alone', async () => {
  const page = await shown(await openPage(host, browser, ''));
  await run(page, 'type:Bedel $100 oldu');
  await page.click('.rtab[data-tab="ekle"]');
  await page.click('#ins-dollar-fx');
  assert.equal(
    await status(page),
    'Dönüştürülecek $…$ bulunamadı (içinde \\ ^ _ { gibi LaTeX işareti olan bloklar aranır; $100 gibi metinlere dokunulmaz).',
  );
  await run(page, 'selall;del;type:Alan $x^2$ ve $\\frac{1}{2}$ ile $100');
  const text = await docText(page);
  await page.click('#ins-dollar-fx');
  assert.equal(await status(page), '2 formül dönüştürüldü ($…$ → denklem). Geri almak için Ctrl+Z.');
  assert.match(await docText(page), /\$100$/);
  await run(page, 'undo');
  assert.equal(await docText(page), text);
  await page.close();
});
