// Header and footer editing and page numbers through the test host, on
// the project writer's three-page sample: entering by a double click in
// the margin and from the Insert tab, switching by a press, leaving by
// Escape, the banner, the stage outline and the masks through a zoom
// step; the page-number dialog with its defaults, presets and number
// rules. The run saves; the footer's attributes are read back by xmllint,
// and the PDF of the saved file (udf2pdf) by pdftotext.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { docText, type } from './doc_helpers.mjs';
import { screenshotDir } from './harness.mjs';
import { attr, closeShared, contentXml, engine, openShared, saveTo, status, tab, until } from './udf_check.mjs';

const BIN = process.env.NR_BIN ?? join(process.cwd(), 'build', 'bin');

let shared;
let page;
let work;

before(async () => {
  shared = await openShared('norvak-regions-', { sample: true });
  ({ page, work } = shared);
});

after(() => closeShared(shared));

const W = (fn, arg) => page.evaluate(fn, arg);
const region = () => W(() => globalThis.norvakPage.W.ex.nr_region());

// Where the region's masks sit on each page element, and what the engine
// says they must cover, in CSS pixels.
const masks = () =>
  W(() => {
    const { W, view } = globalThis.norvakPage;
    const ex = W.ex;
    const k = view().st.scale;
    return {
      pages: document.querySelectorAll('#pages > .page').length,
      want: { top: ex.nr_body_top_pt() * k, bottom: ex.nr_body_bottom_pt() * k, page: ex.nr_page_h_pt() * k },
      masks: [...document.querySelectorAll('#pages > .page > .hf-mask')].map((m) => {
        const s = getComputedStyle(m);
        return {
          top: parseFloat(m.style.top),
          height: parseFloat(m.style.height),
          dashTop: s.borderTopStyle,
          dashBottom: s.borderBottomStyle,
          z: s.zIndex,
          events: s.pointerEvents,
        };
      }),
    };
  });

const banner = () =>
  W(() => {
    const b = document.getElementById('hf-banner');
    return {
      display: getComputedStyle(b).display,
      text: b.textContent,
      editing: document.body.classList.contains('hf-editing'),
    };
  });

// A client point on page `i`, `y` points from the page's top, in the
// middle; the stage is scrolled to bring it into view first.
const pointOn = (i, y) =>
  W(
    ([i, y]) => {
      const { view } = globalThis.norvakPage;
      const stage = document.getElementById('stage');
      const at = () => {
        const r = document.querySelectorAll('#pages > .page')[i].getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + y * view().st.scale };
      };
      const s = stage.getBoundingClientRect();
      stage.scrollTop += at().y - (s.top + s.height / 2);
      return at();
    },
    [i, y],
  );

test('header and footer: double click, a press in the other band, the ribbon, Escape; banner and masks follow', async () => {
  assert.deepEqual(await banner(), {
    display: 'none',
    text: 'Üstbilgi düzenleniyor — Esc ile çık',
    editing: false,
  });
  // A double click in the top margin of the second page enters the header.
  let p = await pointOn(1, 20);
  await page.mouse.dblclick(p.x, p.y);
  assert.equal(await region(), 1);
  assert.deepEqual(await banner(), { display: 'flex', text: 'Üstbilgi düzenleniyor — Esc ile çık', editing: true });
  assert.equal(await status(page), 'Üstbilgi düzenleniyor — Esc ile çık');
  assert.equal(await W(() => getComputedStyle(document.getElementById('stage')).outlineStyle), 'solid');
  let m = await masks();
  assert.equal(m.masks.length, m.pages);
  for (const k of m.masks) {
    assert.ok(Math.abs(k.top - m.want.top) < 0.01 && Math.abs(k.height - (m.want.page - m.want.top)) < 0.01, JSON.stringify(k));
    assert.deepEqual([k.dashTop, k.dashBottom, k.z, k.events], ['dashed', 'none', '6', 'none']);
  }
  await type(page, 'ÜST YAZI');
  await page.screenshot({ path: join(screenshotDir(), 'header-editing.png') });

  // A press in the footer band goes straight to the footer.
  p = await pointOn(1, (await W(() => globalThis.norvakPage.W.ex.nr_page_h_pt())) - 15);
  await page.mouse.click(p.x, p.y);
  assert.equal(await region(), 2);
  assert.equal((await banner()).text, 'Altbilgi düzenleniyor — Esc ile çık');
  m = await masks();
  for (const k of m.masks) {
    assert.ok(k.top === 0 && Math.abs(k.height - m.want.bottom) < 0.01, JSON.stringify(k));
    assert.deepEqual([k.dashTop, k.dashBottom], ['none', 'dashed']);
  }

  // A zoom step rebuilds the pages; the masks follow the new scale.
  const scale = await W(() => globalThis.norvakPage.view().st.scale);
  await W(() => globalThis.norvakPage.W.zoomStep(1));
  await until(async () => (await W(() => globalThis.norvakPage.view().st.scale)) !== scale);
  await until(async () => {
    const z = await masks();
    return z.masks.length === z.pages && z.masks.every((k) => Math.abs(k.height - z.want.bottom) < 0.01);
  });

  // Escape leaves, hides the banner, clears the hint.
  await page.keyboard.press('Escape');
  assert.equal(await region(), 0);
  assert.deepEqual(await banner(), { display: 'none', text: 'Altbilgi düzenleniyor — Esc ile çık', editing: false });
  assert.equal(await status(page), '');
  assert.equal((await masks()).masks.length, 0);
  assert.doesNotMatch(await docText(page), /ÜST YAZI/, 'typed into the header, not the body');

  // From the Insert tab; on the way out of a saved document, whose edit
  // cycle clears no message, another message is left alone.
  await saveTo(page, join(work, 'bolgeler.udf'));
  await tab(page, 'ekle');
  await page.click('#ins-footer');
  assert.equal(await region(), 2);
  await W(() => globalThis.norvakPage.W.setSt('Başka bir ileti'));
  await page.keyboard.press('Escape');
  assert.equal(await region(), 0);
  assert.equal(await status(page), 'Başka bir ileti');
  await page.click('#ins-header');
  assert.equal(await region(), 1);
  // A single press in the body band returns to the body.
  p = await pointOn(1, 300);
  await page.mouse.click(p.x, p.y);
  assert.equal(await region(), 0);
  // In the body a single press in the margin does not enter.
  p = await pointOn(1, 20);
  await page.mouse.click(p.x, p.y);
  assert.equal(await region(), 0);
  // The script's region row refreshes the banner too.
  await W(() => globalThis.norvakPage.W.script('region:2'));
  assert.equal((await banner()).editing, true);
  await W(() => globalThis.norvakPage.W.script('region:0'));
  assert.equal((await banner()).editing, false);
});

// The last line of every page of the saved file's PDF (udf2pdf, then
// pdftotext), after checking that each page starts with the header typed
// in the first test.
function footers(udf) {
  const pdf = join(work, 'sayfa-numarasi.pdf');
  execFileSync(join(BIN, 'udf2pdf'), [udf, pdf]);
  const pages = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' })
    .split('\f')
    .filter((t) => t.trim());
  return pages.map((text, i) => {
    assert.match(text.trimStart(), /^ÜST YAZI/, `page ${i + 1}`);
    return text.trimEnd().split('\n').at(-1).trim();
  });
}

const pn = () => page.locator('.pn-ov');
const pnView = () =>
  W(() => {
    const q = (s) => document.querySelector(`.pn-panel ${s}`);
    return {
      ok: q('.pn-ok').textContent,
      del: !!q('.pn-del'),
      align: q('.pn-al.on')?.textContent ?? null,
      tiles: [...document.querySelectorAll('.pn-tile.on')].map((t) => t.textContent),
      two: q('.pn-two').checked,
      sep: q('.pn-sep').value,
      sepOff: q('.pn-sep').disabled,
      start: q('.pn-start').value,
      size: q('.pn-size').value,
      preview: q('.pn-num').textContent,
      focus: document.activeElement === q('.pn-ok'),
    };
  });
const pnState = async () => (await engine(page, 'nr_page_number_state')).split('\u001f');

test('page numbers: the dialog’s defaults, its number rules, a preset on the right; the saved footer and the PDF', async () => {
  await tab(page, 'ekle');
  await page.click('#ins-pagenum');
  await pn().waitFor();
  assert.deepEqual(await pnView(), {
    ok: 'Ekle',
    del: false,
    align: 'Orta',
    tiles: ['1/3'],
    two: true,
    sep: '/',
    sepOff: false,
    start: '1',
    size: '11',
    preview: '1/3',
    focus: true,
  });
  // A second opening while it is open does nothing.
  await W(() => globalThis.norvakPage.W.pageNumberDialog());
  assert.equal(await pn().count(), 1);

  // İlk numara: clamped to 9999, letters give 1.
  const start = pn().locator('.pn-start');
  await start.click();
  await start.press('Control+a');
  await page.keyboard.type('12345');
  assert.equal(await start.inputValue(), '9999');
  await start.press('Control+a');
  await page.keyboard.type('e');
  assert.equal(await start.inputValue(), '1');
  // The total off disables its separator.
  await pn().locator('.pn-two').uncheck();
  assert.equal((await pnView()).sepOff, true);
  assert.equal((await pnView()).preview, '1');
  // A long prefix shrinks the preview's font, the text stays whole.
  const initialFont = await pn().locator('.pn-num').evaluate((n) => parseFloat(n.style.fontSize));
  const long = 'Bu belgenin sayfa numarası uzun bir metin'.slice(0, 40);
  await pn().locator('.pn-pre').fill(long);
  const fit = await pn().locator('.pn-num').evaluate((n) => [parseFloat(n.style.fontSize), n.scrollWidth <= n.clientWidth]);
  assert.ok(fit[0] < initialFont && fit[1], JSON.stringify([initialFont, fit]));
  assert.equal(await pn().locator('.pn-pre').inputValue(), long);

  // "Sayfa 1/3" on the right.
  await pn().locator('.pn-tile', { hasText: /^Sayfa 1\/3$/ }).click();
  await pn().locator('.pn-al', { hasText: 'Sağ' }).click();
  const view = await pnView();
  assert.deepEqual([view.tiles, view.align, view.preview, view.sepOff], [['Sayfa 1/3'], 'Sağ', 'Sayfa 1/3', false]);
  await page.screenshot({ path: join(screenshotDir(), 'pagenumber-dialog.png') });
  await pn().locator('.pn-ok').click();
  await pn().waitFor({ state: 'detached' });
  assert.equal(await status(page), 'Sayfa numarası eklendi — sağda');
  assert.deepEqual(await pnState(), ['2', '1', '/', 'Sayfa ', '', '1', '0', '0', '11', '0', '0']);

  // Reopened: "Uygula", "Kaldır", the tile selected. Escape, a press on
  // the backdrop and Enter on "Vazgeç" close without a change.
  await page.click('#ins-pagenum');
  const again = await pnView();
  assert.deepEqual([again.ok, again.del, again.tiles, again.align], ['Uygula', true, ['Sayfa 1/3'], 'Sağ']);
  await page.keyboard.press('Escape');
  await pn().waitFor({ state: 'detached' });
  await page.click('#ins-pagenum');
  await page.mouse.click(4, 300);
  await pn().waitFor({ state: 'detached' });
  await page.click('#ins-pagenum');
  await pn().locator('.pn-al', { hasText: 'Sol' }).click();
  await pn().locator('.pn-cancel').focus();
  await page.keyboard.press('Enter');
  await pn().waitFor({ state: 'detached' });
  assert.equal((await pnState())[0], '2');

  const out = join(work, 'sayfa-numarasi.udf');
  await saveTo(page, out);
  const xml = contentXml(out);
  assert.equal(attr(xml, '//footer', 'pageNumber-foreStr'), 'Sayfa ');
  assert.equal(attr(xml, '//footer', 'pageNumber-seperator'), '/');
  assert.equal(attr(xml, '//footer', 'pageNumber-fontBold'), 'false');
  assert.deepEqual(footers(out), ['Sayfa 1/3', 'Sayfa 2/3', 'Sayfa 3/3']);

  // A separator the list does not offer, as another program stored it,
  // is kept by the dialog: UYAP's blank, slash, blank.
  await engine(page, 'nr_set_page_number', ['2', '1', ' / ', 'Sayfa ', '', '1', '0', '0', '11', '0', '0'].join('\u001f'));
  await page.click('#ins-pagenum');
  assert.deepEqual([(await pnView()).sep, (await pnView()).preview], [' / ', 'Sayfa 1 / 3']);
  await pn().locator('.pn-ok').click();
  assert.equal(await status(page), 'Sayfa numarası güncellendi — sağda');
  await saveTo(page, out);
  assert.deepEqual(footers(out), ['Sayfa 1 / 3', 'Sayfa 2 / 3', 'Sayfa 3 / 3']);

  // Removal.
  await page.click('#ins-pagenum');
  await pn().locator('.pn-del').click();
  assert.equal(await status(page), 'Sayfa numarası kaldırıldı');
  assert.deepEqual(await pnState(), ['']);
  // The script's row opens the dialog.
  await W(() => globalThis.norvakPage.W.script('pndlg'));
  await pn().waitFor();
  assert.equal((await pnView()).ok, 'Ekle');
  await pn().locator('.pn-ok').click();
  assert.deepEqual(await pnState(), ['1', '1', '/', '', '', '1', '0', '0', '11', '0', '0']);
});
