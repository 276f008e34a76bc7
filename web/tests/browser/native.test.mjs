// The native road (NORVAK_NATIVE=1) in Chromium against the test host: the
// host keeps the document and renders its pages, the page shows them as
// images by version and draws caret and selection from the answers. Keys,
// the mouse, page count changes, a late answer for a closed document, a
// failed command, and the automation script with its saved file checked by
// unzip and xmllint.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, screenshotDir, startHost } from './harness.mjs';

let host;
let browser;
const docs = {};

// Three pages, each a paragraph of its own after a page break, made and
// saved by the host's own native commands.
async function threePages(path) {
  const { id } = await host.ipc('doc_new');
  for (let p = 1; p <= 3; p++) {
    await host.ipc('doc_insert', { id, text: `Sayfa ${p}: dava dilekçesinin metni.` });
    if (p < 3) await host.ipc('doc_insert_page_break', { id });
  }
  await host.ipc('doc_save', { id, path });
  await host.ipc('close_doc', { id });
}

before(async () => {
  host = await startHost({ env: { NORVAK_NATIVE: '1', NORVAK_RENDERLOG: '1' } });
  browser = await launchBrowser();
  docs.sample = join(host.dir, 'uc.udf');
  await threePages(docs.sample);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

// The native record shown, with its pages loaded.
const record = (page) =>
  page.evaluate(() => {
    const d = globalThis.norvakPage.native.docs[globalThis.norvakPage.native.active];
    if (!d) return null;
    return {
      id: d.id,
      n_pages: d.n_pages,
      pageVer: [...d.pageVer],
      urls: d.imgs.map((img) => img.dataset.url ?? ''),
      loaded: d.imgs.map((img) => img.complete && img.naturalWidth > 0),
      caret: d.caret,
      selRects: d.selRects,
      editing: d.editing,
      dirty: d.dirty,
    };
  });

async function openNative(path) {
  await host.ipc('set_current_file', { path });
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.waitForFunction(() => {
    const n = globalThis.norvakPage?.native;
    const d = n?.docs[n.active];
    return d && d.imgs.length === d.n_pages && d.imgs.every((i) => i.complete && i.naturalWidth > 0);
  });
  // The loading indicator covers the pages until the window is shown.
  await page.waitForSelector('#nr-loading', { state: 'detached' });
  return page;
}

const waitRecord = (page, fn, arg) =>
  page.waitForFunction(
    ([src, arg]) => {
      const n = globalThis.norvakPage.native;
      const d = n.docs[n.active];
      return d && new Function('d', 'arg', `return (${src})(d, arg)`)(d, arg);
    },
    [fn.toString(), arg],
  );

test('a document opens as page images by version; typing reloads only the page that changed', async () => {
  const page = await openNative(docs.sample);
  const first = await record(page);
  assert.equal(first.n_pages, 3);
  assert.deepEqual(first.pageVer, [0, 0, 0]);
  first.urls.forEach((u, i) => assert.match(u, new RegExp(`/page/${first.id}/${i}/\\d+/0$`)));
  assert.equal(await page.textContent('#st-page'), 'Sayfa 1 / 3');
  assert.equal(await page.textContent('#st-size'), 'A4 · 21,0×29,7 cm');
  assert.equal(await page.textContent('#st-name'), 'uc.udf');
  assert.equal(await page.getAttribute('#st-name', 'title'), docs.sample);
  assert.equal(await page.locator('#pages .page.loading').count(), 0);

  await page.locator('.page[data-i="0"]').click({ position: { x: 120, y: 100 } });
  await waitRecord(page, (d) => d.caret !== null && !d.editing);
  const inserts = await host.calls('doc_insert');
  await page.keyboard.type('Yeni');
  await host.waitCalls('doc_insert', inserts + 4);
  await waitRecord(
    page,
    (d) => !d.editing && d.pageVer[0] >= 4 && d.imgs[0].complete && d.imgs[0].dataset.url.endsWith(`/${d.pageVer[0]}`),
  );
  const typed = await record(page);
  assert.equal(typed.pageVer[1], 0);
  assert.equal(typed.pageVer[2], 0);
  assert.equal(typed.urls[1], first.urls[1], 'unchanged pages keep their images');
  assert.equal(typed.urls[2], first.urls[2]);
  assert.notEqual(typed.urls[0], first.urls[0]);
  assert.match(await page.textContent('#st-name'), /^● uc\.udf$/);
  // The host re-rendered only the first page's changed bands.
  const patched = host.stderrText().split('\n').filter((l) => l.startsWith('NORVAK_PATCH'));
  assert.ok(patched.length > 0, host.stderrText());
  assert.ok(patched.every((l) => l.startsWith('NORVAK_PATCH page=0 ')), patched.join('\n'));
  await page.screenshot({ path: join(screenshotDir(), 'native-typed.png') });
  await page.close();
});

test('a page break adds a page element that loads; undo takes it away, redo brings it back at a new address', async () => {
  const page = await openNative(docs.sample);
  await page.locator('.page[data-i="2"]').click({ position: { x: 150, y: 100 } });
  await waitRecord(page, (d) => d.caret?.page === 2 && !d.editing);
  await page.evaluate(() => globalThis.norvakPage.edInvoke('doc_insert_page_break'));
  await waitRecord(page, (d) => d.n_pages === 4 && d.els.length === 4);
  await waitRecord(page, (d) => d.imgs[3].complete && d.imgs[3].naturalWidth > 0);
  assert.equal(await page.locator('#pages .page').count(), 4);
  const added = (await record(page)).urls[3];
  await page.keyboard.press('Control+z');
  await waitRecord(page, (d) => d.n_pages === 3);
  assert.equal(await page.locator('#pages .page').count(), 3);
  // The page index that comes back continues its version: its address is
  // not the one the webview may still hold for the page before.
  await page.keyboard.press('Control+y');
  await waitRecord(page, (d) => d.n_pages === 4 && d.imgs[3].complete && d.imgs[3].naturalWidth > 0);
  const back = (await record(page)).urls[3];
  assert.notEqual(back, added);
  assert.match(back, /\/[2-9]$/);
  await page.close();
});

test('one page fitted to the stage does not scroll; the wheel turns the pages', async () => {
  const page = await openNative(docs.sample);
  await page.evaluate(() => document.getElementById('view-single').click());
  await waitRecord(page, (d) => d.single && d.fitMode === 'page');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('stage')).overflowY), 'hidden');
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('#pages .page')].map((p) => p.style.display)),
    ['block', 'none', 'none'],
  );
  await page.mouse.move(500, 400);
  await page.mouse.wheel(0, 200);
  await waitRecord(page, (d) => d.current === 1);
  assert.equal(await page.textContent('#st-page'), 'Sayfa 2 / 3');
  await page.close();
});

test('the mouse: a drag selects, a double click a word, a triple click the line', async () => {
  const page = await openNative(docs.sample);
  const box = await page.locator('.page[data-i="0"]').boundingBox();
  const y = box.y + 90;
  await page.mouse.move(box.x + 80, y);
  await page.mouse.down();
  await page.mouse.move(box.x + 300, y, { steps: 5 });
  await page.mouse.up();
  await waitRecord(page, (d) => d.selRects.length > 0 && !d.editing);
  assert.ok((await page.locator('.page[data-i="0"] .selrect').count()) > 0);
  // Below the last page and outside every page the drag goes on extending
  // on the caret's page.
  await page.mouse.move(box.x + 80, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 200, box.y + box.height + 400, { steps: 4 });
  await page.mouse.up();
  await waitRecord(page, (d) => d.selRects.length > 0 && d.caret?.page === 0 && !d.editing);

  await page.mouse.dblclick(box.x + 120, y);
  await waitRecord(page, (d) => d.selRects.length === 1 && !d.editing);
  const word = (await record(page)).selRects[0].w_pt;
  await page.mouse.click(box.x + 120, y, { clickCount: 3 });
  await waitRecord(page, (d, w) => d.selRects.length > 0 && d.selRects[0].w_pt > w && !d.editing, word);
  await page.screenshot({ path: join(screenshotDir(), 'native-line.png') });
  await page.close();
});

test('a late answer for a closed document is dropped; a failed command frees the loading', async () => {
  const page = await openNative(docs.sample);
  await host.hold('doc_insert');
  await page.evaluate(() => {
    globalThis.lateAnswer = globalThis.norvakPage.edInvoke('doc_insert', { text: 'geç' });
  });
  await page.waitForFunction(() => globalThis.norvakPage.native.docs[0].editing);
  await page.evaluate(() => globalThis.norvakPage.W.closeDoc(0));
  await host.release('doc_insert');
  await page.evaluate(() => globalThis.lateAnswer);
  assert.equal(await page.textContent('#st-name'), 'Dosya seçilmedi');
  assert.equal(await page.textContent('#st-page'), 'Sayfa 0 / 0');
  assert.equal(await page.locator('#pages .page').count(), 0);
  await page.close();

  const again = await openNative(docs.sample);
  await again.evaluate(() => globalThis.norvakPage.edInvoke('doc_set_tab', { position_pt: 10, align: 1.5 }));
  assert.equal((await record(again)).editing, false);
  await again.close();
});

test('before any document the status bar shows the empty state', async () => {
  await host.ipc('set_current_file', { path: join(host.dir, 'yok.udf') });
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.waitForSelector('#nr-loading', { state: 'detached' });
  assert.equal(await page.textContent('#st-name'), 'Dosya seçilmedi');
  assert.equal(await page.textContent('#st-page'), 'Sayfa 0 / 0');
  assert.equal(await page.textContent('#st-size'), '—');
  assert.equal(await page.textContent('#st-zoom'), '%—');
  // Without a document the script runs nothing.
  const before = await host.stats();
  await page.evaluate(() => globalThis.norvakPage.W.runEditScript('type:x;bold;save:/tmp/x.udf'));
  const now = await host.stats();
  for (const c of ['doc_insert', 'doc_format', 'doc_save']) {
    assert.equal(now.commands[c] ?? 0, before.commands[c] ?? 0, c);
  }
  await page.close();
});

test('the automation script types, formats and saves a file that xmllint reads', async () => {
  const saved = join(host.dir, 'betik.udf');
  const script = [
    'type:Betik metni',
    'selset:0,5',
    'BOLD',
    'caret:12',
    '',
    '  enter ',
    'type:ikinci: satır',
    'align:center',
    'settab:100,1',
    'bilinmeyen',
    'fontsize:14',
    'undo',
    'redo',
    `save:${saved}`,
  ].join(';');
  const scripted = await startHost({ env: { NORVAK_NATIVE: '1', NORVAK_NEW: '1', NORVAK_EDIT: script } });
  try {
    const page = await browser.newPage();
    await page.goto(scripted.base);
    // The script's last step is the save; the host counts it once answered.
    await scripted.waitCalls('doc_save', 1);
    const xml = execFileSync('unzip', ['-p', saved, 'content.xml']);
    execFileSync('xmllint', ['--noout', '-'], { input: xml });
    const xpath = (q) => execFileSync('xmllint', ['--xpath', q, '-'], { input: xml, encoding: 'utf8' }).trim();
    assert.equal(xpath('string(/template/content)'), 'Betik metni\nikinci: satır');
    assert.equal(xpath('string(/template/elements/paragraph[1]/content[1]/@bold)'), 'true');
    assert.equal(xpath('string(/template/elements/paragraph[2]/@Alignment)'), '1');
    assert.equal(xpath('string(/template/elements/paragraph[2]/@TabSet)'), '100:1:0');
    await page.close();
  } finally {
    await scripted.stop();
  }
});
