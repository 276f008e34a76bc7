// Autosave and crash recovery through the test host: the recovery copy
// after the pause in typing, the draft offered and restored after the host
// was killed, and a save racing an autosave.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { docText, queue, type } from './doc_helpers.mjs';
import { launchBrowser, openPage, startHost, waitActive, withHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('autosave writes the copy 2–7 s after typing stops, once; after a kill the draft is offered and restored', async () => {
  let host = await startHost();
  let browser = await launchBrowser();
  try {
    let page = await openPage(host, browser, '');
    await type(page, 'Kurtarılacak metin');
    const stopped = Date.now();
    while (!(await host.calls('autosave')) && Date.now() - stopped < 9000) await sleep(100);
    const after = Date.now() - stopped;
    assert.ok(after >= 2000 && after <= 7500, `kopya ${after} ms sonra`);
    await sleep(6000);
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
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));
    const key = await page.evaluate(() => sessionStorage.getItem('nr_draft'));
    await host.release('autosave');
    await sleep(800);
    assert.ok(existsSync(target));
    assert.equal(await host.ipc('recovery_find', { key }), null);
    assert.deepEqual(await host.ipc('recovery_orphans'), []);
  }));

