// Autosave and crash recovery through the test host: the recovery copy
// after the pause in typing, the draft offered and restored after the host
// was killed, a save racing an autosave, and the question about a copy newer
// than its file, which alone takes the keys and keeps the copy it offers.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { docText, queue, type } from './doc_helpers.mjs';
import { keyedPayload } from '../../src/core/bytes.js';
import { launchBrowser, makeDocuments, openPage, startHost, waitActive, withHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every run of the autosave tick and every autosave call, on the page's
// clock: the test checks which tick wrote the copy, not how late the
// machine's timers ran.
function recordAutosaves() {
  const every = globalThis.setInterval;
  globalThis.__ticks = [];
  globalThis.__tickMs = [];
  globalThis.__autosaves = [];
  globalThis.setInterval = (fn, ms, ...rest) => {
    if (fn?.name !== 'autosaveTick') return every(fn, ms, ...rest);
    globalThis.__tickMs.push(ms);
    return every((...a) => (globalThis.__ticks.push(Date.now()), fn(...a)), ms, ...rest);
  };
  // Host calls are requests to /ipc/<command>, started in the caller's turn.
  const request = globalThis.fetch;
  globalThis.fetch = (url, ...rest) => {
    if (String(url).endsWith('/ipc/autosave')) globalThis.__autosaves.push(Date.now());
    return request(url, ...rest);
  };
}

test('autosave writes the copy 2–7 s after typing stops, once; after a kill the draft is offered and restored', async () => {
  let host = await startHost();
  let browser = await launchBrowser();
  try {
    let page = await openPage(host, browser, '', undefined, recordAutosaves);
    await type(page, 'Kurtarılacak metin');
    await page.waitForFunction(() => globalThis.__autosaves.length > 0, null, { timeout: 60000 });
    const { ticks, tickMs, writes, editAt } = await page.evaluate(() => ({
      ticks: globalThis.__ticks,
      tickMs: globalThis.__tickMs,
      writes: globalThis.__autosaves,
      editAt: globalThis.norvakPage.W._editAt,
    }));
    // One tick every 5 s; the copy is written by the first tick that finds
    // typing stopped for 2 s, so it comes 2–7 s after the last key.
    assert.deepEqual(tickMs, [5000]);
    const wrote = ticks.findLastIndex((t) => t <= writes[0]);
    const since = ticks.map((t) => t - editAt);
    assert.ok(wrote >= 0 && writes[0] - editAt >= 2000, `kopya ${writes[0] - editAt} ms sonra; tıklar ${since}`);
    assert.ok(since.slice(0, wrote).every((d) => d < 2000), `daha önceki bir tık yazmadı: ${since}`);
    // Two more ticks with nothing typed write nothing more.
    const seen = ticks.length;
    await page.waitForFunction((n) => globalThis.__ticks.length >= n + 2, seen, { timeout: 60000 });
    assert.equal(await page.evaluate(() => globalThis.__autosaves.length), 1);
    assert.equal(await host.calls('autosave'), 1);
    const data = host.data;
    await host.kill();
    await browser.close();

    host = await startHost({ data });
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.goto(host.base);
    const draft = page.locator('.wc-draft');
    await draft.waitFor();
    assert.match(await draft.textContent(), /^⟲ Kaydedilmemiş taslak — /);
    await draft.click();
    await waitActive(page);
    const ask = page.locator('.rec-ov');
    await ask.waitFor();
    assert.match(await ask.textContent(), /Kaydedilmemiş çalışma bulundu/);
    await page.click('.rec-ov .dlg-primary');
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.includes('Kurtarma kopyası yüklendi'));
    assert.match(await docText(page), /Kurtarılacak metin/);
    // Restored work stays changed until saved: the mark shows, closing asks.
    assert.equal(await page.locator('#st-name .dirty').count(), 1);
    await page.evaluate(() => globalThis.norvakHost.window.close());
    await page.locator('.xclose-ov').waitFor();
  } finally {
    await browser.close();
    await host.stop();
  }
});

test('a save while an autosave is in flight leaves no copy offered for the saved file', () =>
  withHost(async (host, browser) => {
    const page = await openPage(host, browser, '');
    await type(page, 'yarış');
    await host.hold('autosave');
    while (!(await host.calls('autosave'))) await sleep(100);
    const target = join(host.dir, 'yaris.udf');
    await queue(host, 'pick_save_path', target);
    const clears = await host.calls('recovery_clear');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));
    const key = await page.evaluate(() => sessionStorage.getItem('nr_draft'));
    await host.release('autosave');
    // The save's clearing has been asked for and every call answered, the
    // late copy's included.
    await host.waitCalls('recovery_clear', clears + 1, 60000);
    await host.settled();
    assert.ok(existsSync(target));
    assert.equal(await host.ipc('recovery_find', { key }), null);
    assert.deepEqual(await host.ipc('recovery_orphans'), []);
  }));


// A copy newer than the file it belongs to: `copyOf`'s bytes stored under
// the path of `file`, whose time is put an hour back.
async function offerCopy(host, file, copyOf) {
  const hourAgo = new Date(Date.now() - 3600 * 1000);
  utimesSync(file, hourAgo, hourAgo);
  const r = await host.fetch(`/ipc/autosave`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: keyedPayload(file, new Uint8Array(readFileSync(copyOf))),
  });
  assert.equal(r.status, 200, await r.text());
  const found = await host.ipc('recovery_find', { key: file });
  assert.equal(found?.newer, true, JSON.stringify(found));
}

const nPages = (page) => page.evaluate(() => globalThis.norvakPage.W.ex.nr_n_pages());

test('Enter on the recovery question restores the copy; no key reaches the document behind it', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1, 5);
    await offerCopy(host, docs[1], docs[5]);
    const page = await openPage(host, browser, docs[1]);
    const before = await docText(page);
    const ask = page.locator('.rec-ov');
    await ask.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Kurtar');
    // Letters, Backspace and Ctrl+S while the question is shown change
    // nothing and save nothing.
    const saves = await host.calls('save_udf_bytes');
    await page.keyboard.type('xy');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Control+s');
    assert.equal(await docText(page), before);
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_is_dirty()), 0);
    await page.keyboard.press('Enter');
    await ask.waitFor({ state: 'detached' });
    await page.waitForFunction(() =>
      document.getElementById('st-msg')?.textContent.startsWith('✓ Kurtarma kopyası yüklendi'),
    );
    assert.equal(await nPages(page), 5);
    assert.doesNotMatch(await docText(page), /xy|^\n/);
    assert.equal(await host.calls('save_udf_bytes'), saves);
    assert.equal(await host.calls('autosave'), 1, 'only the copy this test made');
  }));

test('while the copy is offered no autosave replaces it, even when the document changes', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1, 5);
    await offerCopy(host, docs[1], docs[5]);
    await host.ipc('set_current_file', { path: docs[1] });
    const page = await browser.newPage();
    // Page time runs only when the test moves it, so every autosave tick
    // that time passes has run when the clock call returns.
    await page.clock.install();
    await page.goto(host.base);
    await waitActive(page);
    await page.clock.runFor(1000);
    await page.locator('.rec-ov').waitFor();
    await page.evaluate(() => {
      // The host's client library sends every command through fetch.
      const send = globalThis.fetch.bind(globalThis);
      globalThis.__asked = [];
      globalThis.fetch = (url, init) => {
        const m = /\/ipc\/([^/?]+)/.exec(String(url));
        if (m) globalThis.__asked.push(m[1]);
        return send(url, init);
      };
      // A change that reached the document some other way than the keys.
      globalThis.norvakPage.ins('yeni');
      globalThis.norvakPage.afterEdit();
    });
    await page.clock.runFor(60000);
    assert.deepEqual(await page.evaluate(() => globalThis.__asked.filter((c) => c === 'autosave')), []);
    await page.click('.rec-ov .dlg-primary');
    await page.waitForFunction(() =>
      document.getElementById('st-msg')?.textContent.startsWith('✓ Kurtarma kopyası yüklendi'),
    );
    assert.equal(await nPages(page), 5);
    // Once answered, the restored work is kept as usual.
    await page.clock.runFor(60000);
    assert.ok(await page.evaluate(() => globalThis.__asked.includes('autosave')));
  }));
