// The find bar through the test host, with real key presses: the query
// from the selection, stepping with its wrap message, a single match that
// is selected and brought into view, no match and an empty query,
// replacing one and all in one undo step, Escape that closes only the
// bar; and a scripted run of the find operations, saved and read back by
// unzip and xmllint.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { contentXml, docText, fileSession, xpath } from './doc_helpers.mjs';

let page;
let work;
fileSession('norvak-find-', (s) => ({ page, work } = s));

const count = () => page.locator('#fb-count').textContent();
const waitCount = (text) =>
  page.waitForFunction((t) => document.getElementById('fb-count')?.textContent === t, text);
const hits = () => page.locator('.searchhit').count();
const focusedId = () => page.evaluate(() => document.activeElement?.id ?? '');
const barOpen = () => page.evaluate(() => document.getElementById('findbar').classList.contains('open'));

// A new document holding `text` (paragraphs split at line feeds), the caret
// at its start, the bar closed and empty, the document focused. A query
// typed into the empty bar is searched only after the pause of typing, so
// no count can come from an earlier query.
async function fresh(text) {
  await page.evaluate((t) => {
    const { W, ins, afterEdit } = globalThis.norvakPage;
    W.closeFindBar();
    for (const id of ['fb-find', 'fb-replace']) document.getElementById(id).value = '';
    W.ex.nr_new();
    const parts = t.split('\n');
    parts.forEach((p, i) => {
      if (i) W.ex.nr_enter();
      ins(p);
    });
    W.ex.nr_set_caret(0);
    afterEdit();
    document.getElementById('pages').focus();
  }, text);
}

const selected = () => page.evaluate(() => globalThis.norvakPage.W.selectedText());

test('Ctrl+F takes a one-line selection as the query; Enter steps, and going round says so', async () => {
  await fresh('elma armut elma kiraz elma');
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_set_selection(0, 4);
    afterEdit();
  });
  await page.keyboard.press('Control+f');
  assert.equal(await barOpen(), true);
  assert.equal(await page.locator('#findbar').evaluate((b) => b.classList.contains('with-replace')), false);
  assert.equal(await page.inputValue('#fb-find'), 'elma');
  assert.equal(await focusedId(), 'fb-find');
  // A new search has no current match yet: every match is highlighted.
  assert.equal(await count(), '•/3');
  assert.equal(await hits(), 3);

  await page.keyboard.press('Enter');
  assert.equal(await count(), '2/3');
  assert.equal(await selected(), 'elma');
  // The current match is the selection, not a highlight.
  assert.equal(await hits(), 2);
  await page.keyboard.press('Enter');
  assert.equal(await count(), '3/3');
  await page.keyboard.press('Enter');
  assert.equal(await count(), '↻ başa sarıldı');
  await waitCount('1/3');
  await page.keyboard.press('Shift+Enter');
  assert.equal(await count(), '↻ başa sarıldı');
  await waitCount('3/3');
  assert.equal(await focusedId(), 'fb-find');
  // Enter never reached the document.
  assert.equal(await docText(page), 'elma armut elma kiraz elma');

  // Escape closes the bar, gives the document the keys back and keeps the
  // query for the next opening.
  await page.keyboard.press('Escape');
  assert.equal(await barOpen(), false);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._findActive), false);
  assert.equal(await hits(), 0);
  assert.equal(await focusedId(), 'nr-input-sink');
  assert.equal(await page.inputValue('#fb-find'), 'elma');
});

test('the first step after a new search, either way, is no wrap', async () => {
  await fresh('kalem kalem kalem');
  await page.keyboard.press('Control+f');
  await page.fill('#fb-find', 'kalem');
  await waitCount('•/3');
  await page.keyboard.press('Escape');
  // Reopened, the bar searches its kept query anew at once.
  for (const key of ['Enter', 'Shift+Enter']) {
    await page.keyboard.press('Control+f');
    assert.equal(await count(), '•/3');
    await page.keyboard.press(key);
    assert.match(await count(), /^[13]\/3$/, key);
    await page.keyboard.press('Escape');
  }
});

test('a single match: stepping selects it and brings it into view, and never wraps', async () => {
  // The match far down, out of view at the start.
  await fresh([...Array(80)].map((_, i) => `satır ${i}`).join('\n') + '\ntek eşleşme burada');
  const top = () => page.evaluate(() => document.getElementById('stage').scrollTop);
  assert.equal(await top(), 0);
  // The ribbon's button; its group may be folded in this window's width.
  await page.evaluate(() => document.getElementById('find-open').click());
  await page.fill('#fb-find', 'eşleşme');
  await waitCount('•/1');
  await page.keyboard.press('Enter');
  assert.equal(await count(), '1/1');
  assert.equal(await selected(), 'eşleşme');
  assert.ok((await top()) > 0, 'the stage scrolled to the match');
  const caretInView = await page.evaluate(() => {
    const c = document.querySelector('.selrect').getBoundingClientRect();
    const s = document.getElementById('stage').getBoundingClientRect();
    return c.top >= s.top && c.bottom <= s.bottom;
  });
  assert.ok(caretInView, 'the selected match is inside the stage');
  await page.click('#fb-next');
  assert.equal(await count(), '1/1');
  await page.click('#fb-prev');
  assert.equal(await count(), '1/1');
  assert.equal(await selected(), 'eşleşme');
  assert.equal(await focusedId(), 'fb-find');
});

test('no match says "yok", an empty query "0/0" with no highlights; typing keeps the count in step', async () => {
  await fresh('dava ve ek');
  await page.keyboard.press('Control+f');
  await page.fill('#fb-find', 'yokyok');
  await waitCount('yok');
  assert.equal(await hits(), 0);
  // Stepping with nothing found changes nothing.
  await page.keyboard.press('Enter');
  assert.equal(await count(), 'yok');
  await page.fill('#fb-find', '');
  await waitCount('0/0');
  assert.equal(await hits(), 0);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._findActive), false);

  await page.fill('#fb-find', 'ek');
  await waitCount('•/1');
  // Typing in the document re-runs the search after each key.
  await page.evaluate(() => document.getElementById('pages').focus());
  await page.keyboard.press('End');
  await page.keyboard.type(' ek');
  assert.equal(await count(), '•/2');
  assert.equal(await hits(), 2);
  await page.keyboard.press('Backspace');
  assert.equal(await count(), '•/1');
  // Case sensitivity counts at once.
  await page.fill('#fb-find', 'DAVA');
  await waitCount('•/1');
  await page.check('#fb-case');
  assert.equal(await count(), 'yok');
  await page.uncheck('#fb-case');
  assert.equal(await count(), '•/1');
});

test('replace: the first press shows the match, the second replaces; all in one undo step', async () => {
  await fresh('dava dava dava dava');
  await page.keyboard.press('Control+h');
  assert.equal(await page.locator('#findbar').evaluate((b) => b.classList.contains('with-replace')), true);
  await page.fill('#fb-find', 'dava');
  await waitCount('•/4');
  await page.fill('#fb-replace', 'belge😀');
  await page.click('#fb-rep-one');
  assert.equal(await count(), '1/4');
  assert.equal(await selected(), 'dava');
  // Enter in the replace field replaces the current match and gives the
  // query field the focus; the emoji never reaches the document.
  await page.focus('#fb-replace');
  await page.keyboard.press('Enter');
  assert.equal(await docText(page), 'belge dava dava dava');
  assert.equal(await focusedId(), 'fb-find');
  assert.equal(await count(), '1/3');

  // Replace all with an empty text deletes every match, one undo brings
  // them all back.
  await page.fill('#fb-replace', '');
  await page.click('#fb-rep-all');
  assert.equal(await count(), '3 değişti');
  assert.equal(await docText(page), 'belge   ');
  await page.evaluate(() => document.getElementById('pages').focus());
  await page.keyboard.press('Control+z');
  assert.equal(await docText(page), 'belge dava dava dava');
  // Nothing to replace: 0.
  await page.fill('#fb-find', 'yokyok');
  await waitCount('yok');
  await page.click('#fb-rep-all');
  assert.equal(await count(), '0 değişti');

  // Ctrl+F on the open bar hides the replace row again; the toggle shows it.
  await page.evaluate(() => document.getElementById('pages').focus());
  await page.keyboard.press('Control+f');
  assert.equal(await page.locator('#findbar').evaluate((b) => b.classList.contains('with-replace')), false);
  await page.click('#fb-toggle-rep');
  assert.equal(await page.locator('#findbar').evaluate((b) => b.classList.contains('with-replace')), true);
  await page.click('#fb-close');
  assert.equal(await barOpen(), false);
});

test('Escape in the query field closes the bar and does not also leave the header', async () => {
  await fresh('gövde');
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_enter_region(1, -1);
    afterEdit();
  });
  await page.keyboard.press('Control+f');
  assert.equal(await barOpen(), true);
  await page.keyboard.press('Escape');
  assert.equal(await barOpen(), false);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_region()), 1);
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_enter_region(0, -1);
    afterEdit();
  });
});

test('a scripted run: one match, none, going round, replacing one and all, saved', async () => {
  await fresh('');
  const target = join(work, 'bul.udf');
  await page.evaluate(
    (t) =>
      globalThis.norvakPage.W.script(
        'type:Sayın Mahkeme, davacı vekili olarak;enter;type:dava dilekçesi ve dava harcı;' +
          // One match, selected by the first step.
          'find:vekili;findnext;replaceone:VEKİLİ;' +
          // None.
          'find:icra;replaceall:X;' +
          // Going round: three steps over two matches, then replacing the
          // current one and the rest.
          'find:dava;findnext;findnext;findnext;replaceone:talep;replaceall:DAVA;' +
          `save:${t}`,
      ),
    target,
  );
  const xml = contentXml(target);
  assert.equal(
    xpath(xml, 'string(//content/text())'),
    'Sayın Mahkeme, talepcı VEKİLİ olarak\nDAVA dilekçesi ve DAVA harcı\n',
  );
  // The steps went from the caret after "VEKİLİ" over both matches of the
  // second line and round to the one in "davacı", which the replace-one
  // then found current; the replace-all took the other two.
  assert.equal(await count(), '2 değişti');
});
