// The other roads of the boot: a file the engine refuses, the welcome
// screen, a host call that hangs past the safety timer, an engine start that
// fails, and outside text (a file name with markup) in the page.
import assert from 'node:assert/strict';
import { copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, makeDocuments, openPage, screenshotDir, startHost, waitActive } from './harness.mjs';

let host;
let browser;
let docs;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  docs = makeDocuments(host.dir);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a file that is not a UDF opens a blank Adsız.udf and reports why, then the welcome screen', async () => {
  host.clearTrace();
  const bad = join(host.dir, 'dilekçe.udf');
  writeFileSync(bad, 'Bu bir UDF değil, düz metin.\n');
  const page = await openPage(host, browser, bad);
  assert.equal(await page.textContent('#st-name'), 'Adsız.udf');
  assert.equal(await page.getAttribute('#st-name', 'title'), '');
  assert.equal(await page.textContent('#st-page'), 'Sayfa 1 / 1');
  const ready = await host.waitTrace(/^belge hazır: /);
  assert.match(ready, /1 sayfa, dosya=\(yeni\)$/);
  const box = page.locator('.err-ov .dlg-box');
  await box.waitFor();
  // Both times as the page took them (its clock since its start): the
  // test's own clock would count how late it came to look.
  const shownAt = Number(/^belge hazır: (\d+) ms/.exec(ready)?.[1]);
  const reportedAt = await page.evaluate(
    () => globalThis.norvakPage.W._errors.at(-1).at - performance.timeOrigin,
  );
  assert.ok(reportedAt - shownAt >= 300, `rapor belge gösterildikten sonra gelir: ${shownAt} → ${reportedAt}`);
  assert.equal(await box.locator('h3').textContent(), '⚠ Belge açılamadı');
  assert.deepEqual(await box.locator('p:not(.err-detail)').allTextContents(), [
    '"dilekçe.udf" bir UDF belgesi değil: ne paketlenmiş (ZIP) UDF ne de metin (XML) UDF biçiminde.',
    'Dosyanın uzantısı yanlışlıkla .udf yapılmış ya da dosya bozulmuş olabilir.',
  ]);
  const openFail = await page.evaluate(() => globalThis.norvakPage.W._openFail);
  assert.equal(openFail.code, -2);
  assert.equal(openFail.kind, 'other');
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak.recent')), null);
  await page.screenshot({ path: join(screenshotDir(), 'open-failure.png') });
  // Closing the report closes the document: the window's next page load
  // shows the welcome screen.
  await Promise.all([page.waitForEvent('load'), box.locator('button').click()]);
  await page.locator('#empty .welcome').waitFor();
  assert.equal(await page.evaluate(() => document.getElementById('empty').style.display), 'flex');
  await page.close();
});

test('an emptied window shows the welcome screen without starting the engine, and is shown once', async () => {
  host.clearTrace();
  await host.ipc('close_document');
  const before = await host.stats();
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.locator('#empty .welcome').waitFor({ state: 'visible' });
  await host.waitTrace(/^karşılama ekranı \(argümansız açılış\)$/);
  await page.waitForSelector('#nr-loading', { state: 'detached' });
  const now = await host.stats();
  const delta = (c) => (now.commands[c] ?? 0) - (before.commands[c] ?? 0);
  assert.equal(delta('app_ready'), 1);
  assert.equal(delta('wasm_font_meta'), 0);
  assert.equal(delta('wasm_stamp'), 0);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex), null);
  assert.equal(await page.evaluate(() => document.getElementById('ruler-row').style.display), 'none');
  await page.screenshot({ path: join(screenshotDir(), 'welcome.png') });
  await page.close();
});

test('a host call that hangs is overtaken by the safety timer; app_ready still comes once', async () => {
  host.clearTrace();
  await host.ipc('set_current_file', { path: docs.sample });
  const readyBefore = await host.calls('app_ready');
  const layoutBefore = await host.calls('app_layout');
  await host.hold('app_layout');
  const page = await browser.newPage();
  await page.clock.install();
  await page.goto(host.base);
  for (const t = Date.now(); Date.now() - t < 30000 && (await host.calls('app_layout')) === layoutBefore; ) {
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.equal(await host.calls('app_ready'), readyBefore);
  assert.equal(await page.locator('#nr-loading').count(), 1);
  await page.clock.fastForward(8000);
  for (const t = Date.now(); Date.now() - t < 30000 && (await host.calls('app_ready')) === readyBefore; ) {
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.equal(await host.calls('app_ready'), readyBefore + 1);
  await host.release('app_layout');
  await waitActive(page);
  await host.waitTrace(/^startWasmEditor bitti: /);
  await page.clock.fastForward(1000);
  assert.equal(await host.calls('app_ready'), readyBefore + 1);
  assert.equal(await page.textContent('#st-page'), 'Sayfa 1 / 3');
  await page.close();
});

test('an engine start that fails ends in the status bar and still shows the window', async () => {
  host.clearTrace();
  await host.ipc('set_current_file', { path: join(host.dir, 'yok', 'kayıp.udf') });
  const readyBefore = await host.calls('app_ready');
  const page = await browser.newPage();
  await page.goto(host.base);
  await host.waitTrace(/^pencere gösterildi: /);
  assert.match(await page.textContent('#st-msg'), /^WASM HATA: .+/);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.active), false);
  assert.equal(await host.calls('app_ready'), readyBefore + 1);
  await page.close();
});

test('a file name with markup reaches the page as text', async () => {
  const name = '<img src=x onerror="window.__pwned=1">&amp;"\'.udf';
  const path = join(host.dir, name);
  copyFileSync(docs.sample, path);
  await host.ipc('set_current_file', { path });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  assert.equal(await page.textContent('#st-name'), name);
  assert.equal(await page.getAttribute('#st-name', 'title'), path);
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test('without startup_info the single commands answer; the host tab is selected only from the record', async () => {
  const tabHost = await startHost({ env: { NORVAK_TAB: 'ekle' } });
  try {
    await tabHost.ipc('set_current_file', { path: docs.sample });
    const active = (page) => page.evaluate(() => document.querySelector('.rtab.active')?.dataset.tab);
    // The tab is chosen after the mount, before the window is shown.
    const boot = async (page) => {
      tabHost.clearTrace();
      await page.goto(tabHost.base);
      await waitActive(page);
      await tabHost.waitTrace(/^pencere gösterildi: /);
    };
    const page = await browser.newPage();
    await boot(page);
    assert.equal(await active(page), 'ekle');
    assert.equal(await page.evaluate(() => document.body.dataset.build), 'release');
    await page.close();

    // The host refuses startup_info as it refuses any command: a 400 with
    // the error as a JSON string.
    const bare = await browser.newPage();
    await bare.route('**/ipc/startup_info', (r) =>
      r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Command startup_info not found') }),
    );
    const before = {
      wasm: await tabHost.calls('startup_wasm'),
      empty: await tabHost.calls('startup_empty'),
      theme: await tabHost.calls('startup_theme'),
    };
    await boot(bare);
    assert.equal(await active(bare), 'giris');
    assert.equal(await bare.evaluate(() => document.body.dataset.build), 'release');
    assert.deepEqual(
      {
        wasm: (await tabHost.calls('startup_wasm')) - before.wasm,
        empty: (await tabHost.calls('startup_empty')) - before.empty,
        theme: (await tabHost.calls('startup_theme')) - before.theme,
      },
      { wasm: 1, empty: 1, theme: 1 },
    );
    await bare.close();
  } finally {
    await tabHost.stop();
  }
});

test('host events: a spawn failure stays 12 s in the status bar, an empty open-file is ignored', async () => {
  const page = await openPage(host, browser, docs.sample);
  host.clearTrace();
  await host.emit('nr-spawn-failed', 'süreç başlatılamadı');
  await page.waitForFunction(() => document.getElementById('st-msg').textContent !== '');
  assert.equal(await page.textContent('#st-msg'), 'Yeni pencere açılamadı — süreç başlatılamadı');
  await host.waitTrace(/^spawn başarısız: süreç başlatılamadı$/);
  // An edit clears ordinary messages; a sticky one stays.
  await page.evaluate(() => {
    const { W, afterEdit } = globalThis.norvakPage;
    W.ex.nr_set_caret(0);
    globalThis.norvakPage.ins('x');
    afterEdit();
  });
  assert.equal(await page.textContent('#st-msg'), 'Yeni pencere açılamadı — süreç başlatılamadı');

  const sets = await host.calls('set_current_file');
  let reloaded = false;
  page.once('load', () => (reloaded = true));
  await host.emit('open-file', '');
  await page.waitForTimeout(300);
  assert.equal(reloaded, false);
  assert.equal(await host.calls('set_current_file'), sets);
  await page.close();
});

test('the maximise button follows the window: restore icon while maximised, "Büyüt" after a restore', async () => {
  const page = await openPage(host, browser, docs.sample);
  const look = () =>
    page.evaluate(() => {
      const b = document.getElementById('win-max');
      return [b.title, b.querySelector('use').getAttribute('href')];
    });
  const start = (await host.window()).maximized;
  await page.click('#win-max');
  await page.waitForFunction((m) => document.getElementById('win-max').title === (m ? 'Büyüt' : 'Küçült'), start);
  assert.equal((await host.window()).maximized, !start);
  assert.deepEqual(await look(), start ? ['Büyüt', '#i-max'] : ['Küçült', '#i-restore']);
  await page.click('#win-max');
  await page.waitForFunction((m) => document.getElementById('win-max').title === (m ? 'Küçült' : 'Büyüt'), start);
  assert.deepEqual(await look(), start ? ['Küçült', '#i-restore'] : ['Büyüt', '#i-max']);
  await page.close();
});
