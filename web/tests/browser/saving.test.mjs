// Saving, closing and opening through the test host: the saved file checked
// by unzip -t, xmllint and the native renderer; the write-failure box (also
// for a folder the user may not write, with an unprivileged host); the
// close question; text typed while a save is written; a further file opening
// in a new window; typing right after opening a document with a header; the
// open-failure texts; drops; and saving a signed document.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { queue, type } from './doc_helpers.mjs';
import { makeDocuments, nativePage, openPage, waitActive, withHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const dialogs = async (host) => (await host.fetch('/devhost/dialogs')).json();

test('Ctrl+S on a new document asks for a path and writes a file the peers accept', () =>
  withHost(async (host, browser) => {
    const page = await openPage(host, browser, '');
    await type(page, 'Dava dilekçesi — çığ');
    const target = join(host.dir, 'Yeni Dava.udf');
    await queue(host, 'pick_save_path', target);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));
    const [shown] = await dialogs(host);
    assert.equal(shown.title, 'Farklı kaydet');
    assert.equal(shown.suggested_name, 'Adsız.udf');
    assert.deepEqual(shown.filters.map((f) => f.name), ['UYAP UDF', 'PDF']);
    execFileSync('unzip', ['-tq', target]);
    const xml = execFileSync('unzip', ['-p', target, 'content.xml']);
    execFileSync('xmllint', ['--noout', '-'], { input: xml });
    assert.match(xml.toString('utf8'), /Dava dilekçesi — çığ/);
    const rendered = nativePage(target, 1, host.dir);
    assert.ok(rendered.width > 500);
    assert.equal(await page.locator('#st-name').textContent(), 'Yeni Dava.udf');
    // Saved: nothing offered for it any more, and Ctrl+S writes in place.
    assert.equal(await host.ipc('recovery_find', { key: target }), null);
    await type(page, ' ek');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.querySelector('#st-name .dirty'));
    assert.equal((await dialogs(host)).length, 1);
  }));

test('a write that fails shows the reason box and keeps the document dirty', () =>
  withHost(async (host, browser) => {
    const page = await openPage(host, browser, '');
    await type(page, 'x');
    // A folder where the file should be: the write fails even as root.
    await queue(host, 'pick_save_path', host.dir);
    await page.keyboard.press('Control+Shift+S');
    const box = page.locator('.err-ov');
    await box.waitFor();
    assert.match(await box.textContent(), /Belgeniz kaybolmadı — açık ve kaydedilmemiş durumda\./);
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#st-name .dirty').count(), 1);
  }));

// The host as an ordinary user (root ignores file permissions): a document
// in a folder without write permission, the file itself writable, cannot be
// replaced; the box names the folder's permissions, not another system's.
test('saving in a folder the user may not write names the folder permissions', () =>
  withHost({ unprivileged: true }, async (host, browser) => {
    const folder = join(host.dir, 'salt okunur');
    mkdirSync(folder);
    const sample = join(folder, 'dava.udf');
    copyFileSync(makeDocuments(host.dir).sample, sample);
    chmodSync(sample, 0o666);
    chmodSync(folder, 0o555);
    const before = readFileSync(sample);
    const page = await openPage(host, browser, sample);
    await type(page, 'ek ');
    await page.keyboard.press('Control+s');
    const box = page.locator('.err-ov');
    await box.waitFor();
    const text = await box.textContent();
    assert.match(text, /Bu klasöre yazma izniniz yok/);
    assert.match(
      text,
      /Klasörün izinleri bu konuma yazmanıza izin vermiyor\. Belgeyi “Farklı Kaydet” ile Belgeler gibi kendi klasörlerinizden birine kaydedin\./,
    );
    assert.match(text, /Belgeniz kaybolmadı — açık ve kaydedilmemiş durumda\./);
    assert.match(text, /geçici dosya oluşturulamadı \(.*\): Permission denied \(os error 13\)/);
    assert.doesNotMatch(text, /Windows/);
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.equal(await page.locator('#st-name .dirty').count(), 1);
    assert.deepEqual(readFileSync(sample), before);
    assert.deepEqual(readdirSync(folder), ['dava.udf']);
  }));

test('closing with changes asks once with three buttons; Vazgeç keeps the window, Kaydetme closes it', () =>
  withHost(async (host, browser) => {
    const page = await openPage(host, browser, '');
    await type(page, 'kaydedilmedi');
    await page.evaluate(() => globalThis.norvakHost.window.close());
    await page.locator('.xclose-ov').waitFor();
    await page.evaluate(() => globalThis.norvakHost.window.close());
    await sleep(300);
    assert.equal(await page.locator('.xclose-ov').count(), 1);
    assert.deepEqual(await page.locator('.xclose-ov button').allTextContents(), ['Vazgeç', 'Kaydetme', 'Kaydet']);
    await page.click('.xc-cancel');
    await sleep(200);
    assert.equal((await host.window()).destroyed, false);
    await page.evaluate(() => globalThis.norvakHost.window.close());
    await page.click('.xc-discard');
    for (const t = Date.now(); Date.now() - t < 30000 && !(await host.window()).destroyed; ) await sleep(30);
    assert.equal((await host.window()).destroyed, true);
  }));

const contentXml = (file) => execFileSync('unzip', ['-p', file, 'content.xml']).toString('utf8');
const statusSaved = (page) =>
  page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));

test('text typed while the file is written stays unsaved: the mark and the recovery copy stay, closing asks', () =>
  withHost(async (host, browser) => {
    const page = await openPage(host, browser, '');
    const target = join(host.dir, 'Yarış.udf');
    await queue(host, 'pick_save_path', target);
    await host.hold('save_udf_bytes');
    await page.keyboard.type('Önce yazılan');
    await page.keyboard.press('Control+s');
    while (!(await host.calls('save_udf_bytes'))) await sleep(50);
    // The host holds the write: these keys come while the page awaits it.
    await page.keyboard.type(' sonra eklenen');
    // A recovery copy of the draft is written meanwhile (2–7 s after the keys).
    while (!(await host.calls('autosave'))) await sleep(100);
    const draft = await page.evaluate(() => sessionStorage.getItem('nr_draft'));
    await host.release('save_udf_bytes');
    await statusSaved(page);

    const written = contentXml(target);
    assert.match(written, /Önce yazılan/);
    assert.doesNotMatch(written, /sonra eklenen/);
    assert.equal(await page.locator('#st-name .dirty').count(), 1);
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_is_dirty()), 1);
    // The draft's copy may hold the only trace of the late keys: it stays.
    assert.equal(await host.calls('recovery_clear'), 0);
    assert.notEqual(await host.ipc('recovery_find', { key: draft }), null);
    await page.evaluate(() => globalThis.norvakHost.window.close());
    await page.locator('.xclose-ov').waitFor();
    await page.click('.xc-cancel');
    await page.locator('.xclose-ov').waitFor({ state: 'detached' });
    assert.equal((await host.window()).destroyed, false);

    // The next save catches up: the file has everything, the document is
    // clean, and no copy is left, the draft's neither.
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.querySelector('#st-name .dirty'));
    assert.match(contentXml(target), /Önce yazılan sonra eklenen/);
    for (const t = Date.now(); Date.now() - t < 30000 && (await host.ipc('recovery_orphans')).length; ) await sleep(50);
    assert.deepEqual(await host.ipc('recovery_orphans'), []);
    assert.equal(await host.ipc('recovery_find', { key: target }), null);
  }));

test('the first letter typed after opening a document with a header goes into the body', () =>
  withHost(async (host, browser) => {
    const target = join(host.dir, 'Başlıklı.udf');
    const maker = await openPage(host, browser, '');
    await maker.evaluate(() => {
      const { W, ins, afterEdit } = globalThis.norvakPage;
      W.ex.nr_enter_region(1, -1);
      ins('Mahkeme Başlığı');
      W.ex.nr_select_all();
      W.ex.nr_format(0); // a bold header
      W.ex.nr_exit_region(-1);
      ins('Gövde metni');
      afterEdit();
    });
    await queue(host, 'pick_save_path', target);
    await maker.keyboard.press('Control+s');
    await statusSaved(maker);
    await maker.close();

    const page = await openPage(host, browser, target);
    const state = () =>
      page.evaluate(() => {
        const ex = globalThis.norvakPage.W.ex;
        return { region: ex.nr_region(), caret: ex.nr_caret_off() };
      });
    assert.deepEqual(await state(), { region: 0, caret: 16 });
    assert.equal(await page.locator('#fmt-bold.active').count(), 0, "the ribbon shows the body's format");
    await page.keyboard.type('X');
    assert.deepEqual(await state(), { region: 0, caret: 17 });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !document.querySelector('#st-name .dirty'));
    assert.match(contentXml(target), /<!\[CDATA\[Mahkeme Başlığı\nXGövde metni\n/);
  }));

test('opening while a document is shown opens a new window and leaves this one', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const page = await openPage(host, browser, docs.sample);
    await type(page, 'değişti');
    const other = join(host.dir, 'other.udf');
    execFileSync('cp', [docs.sample, other]);
    await queue(host, 'pick_file', other);
    await page.keyboard.press('Control+o');
    await host.waitCalls('open_new_window', 1, 30000);
    assert.equal(await host.calls('open_new_window'), 1);
    assert.equal(await page.locator('.xclose-ov').count(), 0);
    assert.equal(await page.evaluate(() => globalThis.norvakPage.doc.path), docs.sample);
    const [shown] = await dialogs(host);
    assert.equal(shown.title, 'Bir belge seçin (UDF veya Word .docx)');
  }));

test('files the engine refuses get the text of their code and kind, then the welcome screen', () =>
  withHost(async (host, browser) => {
    const mk = (name, py) => {
      const p = join(host.dir, name);
      execFileSync('/usr/bin/python3', ['-c', py, p]);
      return p;
    };
    const cases = [
      [mk('metin.udf', "import sys;open(sys.argv[1],'wb').write(b'\\xef\\xbb\\xbf\\n\\n<?xml version=\"1.0\"?><template format_id=\"1.8\"><content')"), ' metin (XML) biçiminde bir UDF'],
      [mk('icerik.udf', "import sys,zipfile;z=zipfile.ZipFile(sys.argv[1],'w');z.writestr('content.xml','<template format_id=\"1.8\"><content><![CDATA[x');z.close()"), ' paketlenmiş (ZIP) bir UDF, ama içindeki belge metni (content.xml) bozuk.'],
      [mk('paket.udf', "import sys;open(sys.argv[1],'wb').write(b'PK\\x03\\x04'+bytes(40))"), ' paketlenmiş (ZIP) bir UDF, ama paket bozuk ya da eksik'],
      [mk('resim.udf', "import sys;open(sys.argv[1],'wb').write(b'\\x89PNG not a document')"), ' bir UDF belgesi değil:'],
      [mk('surum.udf', "import sys,zipfile;z=zipfile.ZipFile(sys.argv[1],'w');z.writestr('content.xml','<?xml version=\"1.0\"?><template format_id=\"2.7\"><content><![CDATA[x]]></content><elements resolver=\"hvl-default\"><paragraph><content startOffset=\"0\" length=\"1\"/></paragraph></elements></template>');z.close()"), ' UDF biçim sürümü 2.7 ile kaydedilmiş; Norvak 1.4 – 1.9 arasındaki sürümleri açabiliyor.'],
    ];
    for (const [path, phrase] of cases) {
      await host.ipc('set_current_file', { path });
      const page = await browser.newPage();
      await page.goto(host.base);
      const box = page.locator('.err-ov');
      await box.waitFor();
      const name = path.split('/').pop();
      const first = await box.locator('p').first().textContent();
      assert.ok(first.startsWith(`"${name}"${phrase}`), first);
      await box.locator('.dlg-primary').click();
      await page.locator('#empty').waitFor({ state: 'visible' });
      await page.close();
    }
  }));

test('a drop opens the first .udf, .usf or .docx; other files get the notice', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const page = await browser.newPage();
    await page.goto(host.base);
    await page.locator('#empty').waitFor({ state: 'visible' });
    await host.emit('__window-drag-drop', { type: 'enter', paths: [] });
    await page.locator('#dropmask').waitFor();
    await host.emit('__window-drag-drop', { type: 'drop', paths: ['/x/a.pdf'] });
    await page.locator('.info-ov').waitFor();
    assert.match(await page.locator('.info-ov').textContent(), /Yalnız \.udf, \.usf ve \.docx dosyaları açılabilir\./);
    assert.equal(await page.locator('#dropmask').count(), 0);
    await page.keyboard.press('Escape');
    await host.emit('__window-drag-drop', { type: 'drop', paths: ['/x/a.pdf', docs.sample, '/x/b.udf'] });
    await waitActive(page);
    assert.equal(await page.evaluate(() => globalThis.norvakPage.doc.path), docs.sample);
  }));

test('saving a signed document asks first; after the write the page no longer counts it as signed', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const page = await openPage(host, browser, docs.sample);
    // The checks at open would replace the status set here.
    await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks >= 2);
    await page.evaluate(() => (globalThis.norvakPage.W._sig = { signed: true, valid: true, signer: 'Hakim' }));
    await page.keyboard.press('Control+s');
    const ask = page.locator('.dlg-ov', { hasText: 'Belge e-imzalı' });
    await ask.waitFor();
    await ask.locator('.dlg-ghost').click();
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent === 'Kaydetme iptal edildi — e-imza korundu');
    await page.keyboard.press('Control+s');
    await ask.waitFor();
    assert.equal(await ask.locator('.dlg-primary').textContent(), 'Kaydet ve imzayı kaldır');
    await ask.locator('.dlg-primary').click();
    await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W._sig.signed), false);
    // The next save writes without asking.
    await page.keyboard.press('Control+s');
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.dlg-ov', { hasText: 'Belge e-imzalı' }).count(), 0);
  }));
