// The welcome screen through the test host: the recent cards of documents
// opened before in the page (thumbnails drawn by the host, decoded by
// ImageMagick), the order of the list after a second open and an eleventh,
// the size labels, a missing file's card, and the draft lines of unsaved
// work with their size.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { keyedPayload } from '../../src/core/bytes.js';
import { fmtSize } from '../../src/core/text.js';
import { makeDocuments, openPage, screenshotDir, withHost } from './harness.mjs';

// The welcome screen shown whole, with the thumbnails of `thumbs` cards in.
async function welcome(page, thumbs = 0) {
  await page.waitForFunction(
    (n) =>
      getComputedStyle(document.getElementById('empty')).display !== 'none' &&
      document.querySelectorAll('#wc-recent .wc-thumb img').length >= n,
    thumbs,
  );
}

const cards = (page) =>
  page.$$eval('#wc-recent .wc-card', (list) =>
    list.map((c) => ({
      path: c.dataset.path,
      missing: c.classList.contains('missing'),
      name: c.querySelector('.wc-name').textContent,
      meta: c.querySelector('.wc-meta').textContent,
      title: c.title || c.dataset.nrtip,
      pending: c.querySelector('.wc-thumb').classList.contains('pending'),
      img: c.querySelector('.wc-thumb img')?.naturalWidth ?? 0,
    })),
  );

const recentList = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('norvak.recent') ?? '[]'));
const trDate = (file) => statSync(file).mtime.toLocaleDateString('tr-TR');

test('documents opened before come back as cards with their first pages; a reopened one moves to the front', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1, 2, 4);
    // A Linux file name may hold quotes, a backslash and brackets: its
    // thumbnail still finds its own card.
    const odd = join(host.dir, 'dilekçe "son" \\ [2].udf');
    copyFileSync(docs[2], odd);
    const gone = join(host.dir, 'silinecek.udf');
    copyFileSync(docs[1], gone);
    const page = await openPage(host, browser, docs[4]);
    for (const path of [gone, docs.sample, odd, docs[1]]) {
      await host.ipc('set_current_file', { path });
      await page.reload();
      await page.waitForFunction(() => globalThis.norvakPage?.W.active === true);
    }
    rmSync(gone);
    // Back to the welcome screen as the user goes there.
    await page.keyboard.press('Control+w');
    await welcome(page, 3);
    assert.deepEqual(await recentList(page), [docs[1], odd, docs.sample, gone, docs[4]]);
    const shown = await cards(page);
    assert.deepEqual(
      shown.map((c) => [c.path, c.missing]),
      [
        [docs[1], false],
        [odd, false],
        [docs.sample, false],
        [gone, true],
      ],
    );
    for (const c of shown.filter((c) => !c.missing)) {
      assert.equal(c.meta, `${trDate(c.path)} · ${fmtSize(statSync(c.path).size)}`, c.path);
      assert.equal(c.title, c.path);
      assert.equal(c.pending, false, c.path);
      assert.equal(c.img, 224, c.path);
    }
    assert.equal(shown[1].name, 'dilekçe "son" \\ [2].udf');
    const missing = shown[3];
    assert.deepEqual([missing.meta, missing.title, missing.pending, missing.img], [
      'bulunamadı',
      `${gone}  (dosya bulunamadı)`,
      true,
      0,
    ]);
    assert.equal(await page.locator('#wc-recent .wc-recent-head').textContent(), 'Son belgeler');

    // A thumbnail is the document's first page: mostly paper, with ink.
    const png = await page.$eval(`#wc-recent .wc-card[data-path="${docs.sample}"] img`, (i) => i.src);
    const file = join(host.dir, 'thumb.png');
    writeFileSync(file, Buffer.from(png.replace(/^data:image\/png;base64,/, ''), 'base64'));
    const [w, h, mean, min] = execFileSync(
      'convert',
      [file, '-colorspace', 'gray', '-format', '%w %h %[fx:255*mean] %[fx:255*minima]', 'info:'],
      { encoding: 'utf8' },
    )
      .trim()
      .split(' ')
      .map(Number);
    assert.equal(w, 224);
    assert.ok(Math.abs(h - Math.round((224 * 842) / 595)) <= 2, `yükseklik ${h}`);
    assert.ok(mean > 200 && mean < 254, `ortalama ${mean}`);
    assert.ok(min < 100, `en koyu ${min}`);
    await page.screenshot({ path: join(screenshotDir(), 'welcome-recent.png') });

    // The missing file's card goes with its entry, and nothing opens.
    const opens = await host.calls('set_current_file');
    await page.click(`#wc-recent .wc-card.missing`);
    await page.waitForFunction(() => !document.querySelector('#wc-recent .wc-card.missing'));
    assert.deepEqual(await recentList(page), [docs[1], odd, docs.sample, docs[4]]);
    assert.equal(await host.calls('set_current_file'), opens);
    // An existing card opens its document in this window.
    await page.click(`#wc-recent .wc-card[data-path="${docs.sample}"]`);
    await page.waitForFunction((p) => globalThis.norvakPage?.W.active === true && globalThis.norvakPage.doc.path === p, docs.sample);
    assert.deepEqual((await recentList(page)).slice(0, 2), [docs.sample, docs[1]]);
  }));

test('of ten recent paths four are cards and the menu lists all; an eleventh open drops the oldest', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1);
    const ten = Array.from({ length: 10 }, (_, i) => {
      const p = join(host.dir, `belge-${i}.udf`);
      copyFileSync(docs[1], p);
      return p;
    });
    const page = await browser.newPage();
    await page.addInitScript((list) => {
      if (!localStorage.getItem('norvak.recent')) localStorage.setItem('norvak.recent', JSON.stringify(list));
    }, ten);
    await page.goto(host.base);
    await welcome(page, 4);
    assert.deepEqual(
      (await cards(page)).map((c) => c.path),
      ten.slice(0, 4),
    );
    await page.click('.rtab[data-tab="dosya"]');
    await page.click('#file-recent');
    assert.equal(await page.locator('.popmenu button').count(), 10);
    await page.keyboard.press('Escape');

    await host.ipc('set_current_file', { path: docs.sample });
    await page.reload();
    await page.waitForFunction(() => globalThis.norvakPage?.W.active === true);
    assert.deepEqual(await recentList(page), [docs.sample, ...ten.slice(0, 9)]);
  }));

test('size labels of the cards, and a thumbnail that cannot be drawn leaves a blank page', () =>
  withHost(async (host, browser) => {
    const files = {
      big: join(host.dir, 'büyük.udf'),
      small: join(host.dir, 'küçük.udf'),
      empty: join(host.dir, 'boş.udf'),
    };
    writeFileSync(files.big, Buffer.alloc(1572864, 0x41));
    writeFileSync(files.small, Buffer.alloc(300, 0x41));
    writeFileSync(files.empty, '');
    const page = await browser.newPage();
    await page.addInitScript((list) => localStorage.setItem('norvak.recent', JSON.stringify(list)), Object.values(files));
    await page.goto(host.base);
    await welcome(page);
    await host.waitCalls('recent_thumb', 3);
    await host.settled();
    const shown = await cards(page);
    assert.deepEqual(
      shown.map((c) => c.meta.split(' · ')[1]),
      ['1.5 MB', '1 KB', '0 KB'],
    );
    // Not a document: no picture, the box stays a blank page.
    assert.deepEqual(
      (await cards(page)).map((c) => [c.pending, c.img]),
      [
        [true, 0],
        [true, 0],
        [true, 0],
      ],
    );
  }));

test('a never-saved draft is offered with its real size, above the recent cards', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1, 30);
    // A short document of a few hundred bytes, packed by zip(1).
    const xml =
      '<?xml version="1.0" encoding="UTF-8" ?>\n<template format_id="1.8"><content><![CDATA[Kısa taslak\n]]></content>' +
      '<properties><pageFormat mediaSizeName="1" leftMargin="42.5" rightMargin="42.5" topMargin="42.5" ' +
      'bottomMargin="42.5" paperOrientation="1" /></properties><elements resolver="hvl-default"><paragraph>' +
      '<content startOffset="0" length="12" /></paragraph></elements><styles /></template>\n';
    writeFileSync(join(host.dir, 'content.xml'), xml);
    execFileSync('zip', ['-q', '-X', '-9', 'taslak.udf', 'content.xml'], { cwd: host.dir });
    const small = readFileSync(join(host.dir, 'taslak.udf'));
    const large = readFileSync(docs[30]);
    // Below half a kilobyte: whole kilobytes rounded would make it 0.
    assert.ok(small.length > 0 && small.length < 512, `${small.length} bayt`);
    assert.ok(large.length >= 1536, `${large.length} bayt`);
    for (const [key, bytes] of [
      ['draft:kisa-1', small],
      ['draft:uzun-2', large],
    ]) {
      const r = await host.fetch('/ipc/autosave', {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: keyedPayload(key, bytes),
      });
      assert.equal(r.status, 200, await r.text());
    }
    const page = await browser.newPage();
    await page.addInitScript((p) => localStorage.setItem('norvak.recent', JSON.stringify([p])), docs[1]);
    await page.goto(host.base);
    await welcome(page, 1);
    const order = await page.$$eval('#wc-recent > *', (list) => list.map((e) => e.className));
    assert.deepEqual(order, ['wc-draft', 'wc-draft', 'wc-recent-head', 'wc-grid']);
    const lines = await page.$$eval('.wc-draft', (list) => list.map((e) => e.textContent));
    for (const l of lines) assert.match(l, /^⟲ Kaydedilmemiş taslak — .+ \(\d+ KB\)$/);
    assert.deepEqual(
      lines.map((l) => Number(l.match(/\((\d+) KB\)$/)[1])).sort((a, b) => a - b),
      [1, Math.round(large.length / 1024)],
    );
  }));
