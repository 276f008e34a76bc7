// Editing with real key and mouse input through the test host: typing
// (keys, text input, a composition, AltGr), deletes, selections by keyboard
// and mouse, formatting with the button's state, undo and redo, Tab in a
// table, the dirty mark, the command dispatcher, and a save that the
// project's reader and unzip open with the typed text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { engineText, launchBrowser, saveThroughHost, screenshotDir, startHost, waitActive } from './harness.mjs';

const BIN = process.env.NR_BIN ?? join(process.cwd(), 'build', 'bin');

let host;
let browser;
let page;
let cdp;

// The document's body text, read without moving the caret for good.
const docText = () =>
  page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    const anchor = ex.nr_sel_start();
    const head = ex.nr_caret_off();
    ex.nr_select_all();
    const v = BigInt.asUintN(64, ex.nr_selected_text());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    const t = n ? new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n)) : '';
    if (n) ex.nr_free(a, n);
    ex.nr_set_selection(anchor, head);
    return t.replace(/\n$/, ''); // the last paragraph's end
  });

const engine = (fn, arg) => page.evaluate(fn, arg);
const count = (sel) => page.locator(sel).count();

// A key as a Turkish Q keyboard on Windows reports it: AltGr holds Ctrl and
// Alt, the key names the character.
async function rawKey(key, code, modifiers = 0) {
  const base = { key, code, modifiers, windowsVirtualKeyCode: 0 };
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  page = await browser.newPage();
  await host.ipc('set_current_file', { path: '' }); // a new, blank document
  await page.goto(host.base);
  await waitActive(page);
  cdp = await page.context().newCDPSession(page);
  await host.waitTrace(/^fontlar ısıtıldı: /);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('typing by keys, text input, a composition and AltGr reaches the document', async () => {
  await page.click('.page', { position: { x: 200, y: 150 } });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nr-input-sink');
  // "ü" is no key of the test keyboard: it arrives as text input.
  await page.keyboard.type('Merhaba dünya');
  assert.equal(await docText(), 'Merhaba dünya');
  assert.match(await page.textContent('#st-name'), /^● /);
  // Key events whose key names are Turkish letters.
  await page.keyboard.press('Enter');
  for (const [k, c] of [
    ['ğ', 'BracketLeft'],
    ['ü', 'BracketRight'],
    ['ş', 'Semicolon'],
    ['ı', 'KeyI'],
    ['ö', 'Comma'],
    ['ç', 'Period'],
    ['İ', 'Quote'],
  ]) {
    await rawKey(k, c);
  }
  // The same letters as text input.
  await page.keyboard.insertText(' ğüşıöçİ');
  // An input method's composition: only the committed text is typed.
  await cdp.send('Input.imeSetComposition', { text: 'ş', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: 'şe', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.insertText', { text: 'şey' });
  // AltGr+Q gives "@", AltGr+E "€" (Ctrl and Alt held: 2 | 1).
  await rawKey('@', 'KeyQ', 3);
  await rawKey('€', 'KeyE', 3);
  assert.equal(await docText(), 'Merhaba dünya\nğüşıöçİ ğüşıöçİşey@€');
  assert.equal(await page.evaluate(() => document.getElementById('nr-input-sink').value), '');
});

test('Backspace, Delete and the word deletes', async () => {
  const typed = await docText();
  await page.keyboard.type(' kelime');
  await page.keyboard.press('Backspace');
  assert.equal(await docText(), typed + ' kelim');
  await page.keyboard.press('Control+Backspace');
  assert.equal(await docText(), typed + ' ');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Delete');
  assert.ok((await docText()).startsWith('erhaba dünya\n'));
  await page.keyboard.press('Control+Delete');
  assert.match(await docText(), /^ ?dünya\nğüşıöçİ ğüşıöçİşey@€ $/);
});

test('Shift+arrows and a mouse drag give selection rectangles; the caret is drawn', async () => {
  await page.keyboard.press('Control+Home');
  assert.equal(await count('.caret'), 1);
  assert.equal(await count('.selrect'), 0);
  for (let i = 0; i < 5; i++) await page.keyboard.press('Shift+ArrowRight');
  assert.equal(await count('.selrect'), 1);
  const sel = await engine(() => {
    const ex = globalThis.norvakPage.W.ex;
    return [ex.nr_sel_start(), ex.nr_caret_off()];
  });
  assert.deepEqual(sel, [0, 5]);
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await count('.selrect'), 2, 'two lines, two rectangles');
  await page.screenshot({ path: join(screenshotDir(), 'selection-keys.png'), clip: { x: 0, y: 150, width: 1100, height: 300 } });
  // A drag over the second line from its start.
  const box = await page.locator('.page').first().boundingBox();
  const caret = await page.locator('.caret').boundingBox();
  const y = caret.y + caret.height / 2;
  await page.mouse.move(box.x + 96, y);
  await page.mouse.down();
  await page.mouse.move(box.x + 140, y, { steps: 4 });
  await page.mouse.move(box.x + 200, y, { steps: 4 });
  await page.mouse.up();
  assert.equal(await count('.selrect'), 1);
  const [a, h] = await engine(() => {
    const ex = globalThis.norvakPage.W.ex;
    return [ex.nr_sel_start(), ex.nr_caret_off()];
  });
  assert.ok(h > a, `drag selection ${a}..${h}`);
  await page.screenshot({ path: join(screenshotDir(), 'selection-drag.png'), clip: { x: 0, y: 150, width: 1100, height: 300 } });
  // Shift+click extends from the anchor the drag left.
  await page.keyboard.down('Shift');
  await page.mouse.click(box.x + 300, y);
  await page.keyboard.up('Shift');
  const [a2, h2] = await engine(() => {
    const ex = globalThis.norvakPage.W.ex;
    return [ex.nr_sel_start(), ex.nr_caret_off()];
  });
  assert.equal(a2, a);
  assert.ok(h2 > h, `extended to ${h2}`);
  // Double click selects the word, triple click the line.
  await page.mouse.dblclick(box.x + 110, y);
  const word = await engine(() => {
    const ex = globalThis.norvakPage.W.ex;
    return ex.nr_caret_off() - ex.nr_sel_start();
  });
  assert.ok(word > 0);
  await page.mouse.click(box.x + 110, y, { clickCount: 3 });
  const line = await engine(() => {
    const ex = globalThis.norvakPage.W.ex;
    return ex.nr_caret_off() - ex.nr_sel_start();
  });
  assert.ok(line >= word);
});

test('Ctrl+B toggles bold and the button; Ctrl+Z and Ctrl+Y undo and redo', async () => {
  await page.keyboard.press('Control+End');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Shift+ArrowLeft');
  assert.equal(await page.locator('#fmt-bold').getAttribute('class'), 'fmtbtn');
  await page.keyboard.press('Control+b');
  assert.equal(await engine(() => globalThis.norvakPage.W.ex.nr_state_bold()), 1);
  assert.match(await page.locator('#fmt-bold').getAttribute('class'), /\bactive\b/);
  assert.equal(await page.locator('#edit-undo').isDisabled(), false);
  await page.keyboard.press('Control+z');
  assert.equal(await engine(() => globalThis.norvakPage.W.ex.nr_state_bold()), 0);
  assert.doesNotMatch(await page.locator('#fmt-bold').getAttribute('class'), /\bactive\b/);
  assert.equal(await page.locator('#edit-redo').isDisabled(), false);
  await page.keyboard.press('Control+y');
  assert.equal(await engine(() => globalThis.norvakPage.W.ex.nr_state_bold()), 1);
  // The button sends the same command; the typing goes on in the pages.
  await page.click('#fmt-bold');
  assert.equal(await engine(() => globalThis.norvakPage.W.ex.nr_state_bold()), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nr-input-sink');
  const before = await docText();
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await docText(), before, 'formatting undo leaves the text');
});

test('Tab moves through a table and adds a row in its last cell; Ctrl+Tab writes a tab', async () => {
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await engine(() => globalThis.norvakPage.W.cmd('doc_insert_table', { rows: 2, cols: 2 }));
  const rows = async () => JSON.parse(await engineText(page, 'nr_all_table_guides'))[0].rows.length;
  assert.equal(await rows(), 2);
  assert.equal(await page.locator('#rtab-tablo').isHidden(), false, 'the Tablo tab shows in a table');
  await page.keyboard.type('a');
  for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
  await page.keyboard.type('d');
  assert.equal(await rows(), 2);
  await page.keyboard.press('Tab');
  assert.equal(await rows(), 3, 'Tab in the last cell adds a row');
  await page.keyboard.press('Control+Tab');
  assert.match(await docText(), /\t/);
  assert.ok((await count('.tblcolsel')) >= 2, 'column strips over the table');
});

test('the command dispatcher: unknown names, format kinds, colours and merge refusals', async () => {
  const r = await engine(async () => {
    const { W } = globalThis.norvakPage;
    const seq = W._editSeq;
    await W.cmd('doc_backspace');
    const unknown = W._editSeq === seq;
    await W.cmd('doc_format', { kind: 'nothing' });
    const refreshed = W._editSeq === seq + 1;
    await W.cmd('doc_select_table_part', { what: 0 });
    await W.cmd('doc_merge_cells');
    const msg = document.getElementById('st-msg').textContent;
    W.ex.nr_select_all();
    await W.cmd('doc_char_color', { foreground: 0xff0000, background: null });
    return { unknown, refreshed, msg };
  });
  assert.deepEqual(r, {
    unknown: true,
    refreshed: true,
    msg: 'Birleştirmek için aynı satırda en az iki hücre seçin.',
  });
  // The sticky merge message survives the refresh of the next edit.
  await page.keyboard.press('Control+End');
  await page.keyboard.type('x');
  assert.equal(await page.textContent('#st-msg'), 'Birleştirmek için aynı satırda en az iki hücre seçin.');
});

test('saving gives a file the project reader and unzip open with the typed text', async () => {
  const path = join(host.dir, 'yazılan.udf');
  await saveThroughHost(page, path);
  execFileSync('unzip', ['-tq', path]);
  const xml = execFileSync('unzip', ['-p', path, 'content.xml'], { encoding: 'utf8' });
  assert.match(xml, /dünya/);
  assert.match(xml, /ğüşıöçİ/);
  const dump = execFileSync(join(BIN, 'udf_tool'), ['dump', path], { encoding: 'utf8' });
  assert.match(dump, /dünya/);
  assert.match(dump, /ğüşıöçİ/);
});
