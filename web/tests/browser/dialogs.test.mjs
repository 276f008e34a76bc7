// The page's boxes, menus and tooltip: the error box's record, status line
// and keys; the floating menu's keyboard; the question box; the tooltip that
// takes over the title; the default-program question, whose first button
// makes the program the .udf handler (xdg-mime in a private XDG home).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { docText } from './doc_helpers.mjs';
import { controlsOf, illegible } from './legibility.mjs';
import { launchBrowser, openPage, screenshotDir, startHost, waitActive } from './harness.mjs';

let host;
let browser;
let page;
let xdgRoot;

before(async () => {
  // The machine's own choice of program for .udf files is never asked.
  xdgRoot = mkdtempSync(join(tmpdir(), 'norvak-xdg-'));
  const xdg = privateXdg(xdgRoot);
  host = await startHost({ env: xdg, data: xdg.XDG_DATA_HOME });
  browser = await launchBrowser();
  page = await openPage(host, browser, '');
});
after(async () => {
  await browser?.close();
  await host?.stop();
  if (xdgRoot) rmSync(xdgRoot, { recursive: true, force: true });
});

test('an error box records itself, warns in the status bar, and Enter closes it without a paragraph', async () => {
  const before = await docText(page);
  await page.evaluate(() => {
    globalThis.norvakPage.dialogs.errorBox('Kayıt', 'Birinci kısım.\n\nİkinci\nkısım.', 'EACCES (os error 13)');
  });
  const box = page.locator('.err-ov');
  await box.waitFor();
  assert.deepEqual(await box.locator('p').allTextContents(), ['Birinci kısım.', 'İkinci kısım.', 'EACCES (os error 13)']);
  assert.equal(await box.locator('h3').textContent(), '⚠ Kayıt');
  assert.equal(await page.locator('#st-msg').textContent(), '⚠ Birinci kısım.\n\nİkinci\nkısım.');
  const errors = await page.evaluate(() => globalThis.norvakPage.W._errors);
  assert.equal(errors.at(-1).detail, 'EACCES (os error 13)');
  await page.keyboard.press('Enter');
  await box.waitFor({ state: 'detached' });
  assert.equal(await docText(page), before);
  await host.waitTrace(/^hata kutusu: \d+x\d+ px · z=9999 · display=flex · merkezdeki eleman=/);
});

test('a floating menu: arrows wrap, Enter runs, Escape closes; a removed menu lets keys pass', async () => {
  const run = () =>
    page.evaluate(() => {
      const anchor = document.getElementById('st-name');
      globalThis.__ran = [];
      globalThis.norvakPage.dialogs.showMenu(
        anchor,
        ['bir', 'iki', 'üç'].map((t) => ({ html: `<span>${t}</span>`, onClick: () => globalThis.__ran.push(t) })),
      );
    });
  const active = () => page.locator('.popmenu .mk-active').textContent();
  await run();
  await page.keyboard.press('ArrowDown');
  assert.equal(await active(), 'bir');
  await page.keyboard.press('ArrowUp');
  assert.equal(await active(), 'üç');
  await page.keyboard.press('Home');
  assert.equal(await active(), 'bir');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => globalThis.__ran), ['üç']);
  assert.equal(await page.locator('.popmenu:not([hidden])').count(), 0);
  await run();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.popmenu:not([hidden])').count(), 0);
  assert.deepEqual(await page.evaluate(() => globalThis.__ran), []);
  // A menu taken out by other code no longer swallows the keys.
  await run();
  await page.evaluate(() => document.querySelector('.popmenu:not([hidden])').remove());
  await page.evaluate(() => window.addEventListener('keydown', (e) => (globalThis.__key = e.key), { once: true }));
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => globalThis.__key), 'ArrowDown');
});

test('the question box: Vazgeç has the focus, so Enter cancels', async () => {
  const answer = page.evaluate(() => globalThis.norvakPage.dialogs.askConfirm('Soru', 'Emin misiniz?', ''));
  await page.locator('.dlg-ov .dlg-primary', { hasText: 'Devam et' }).waitFor();
  await page.keyboard.press('Enter');
  assert.equal(await answer, false);
});

test('the tooltip takes the title over and shows after its delay, inside the window', async () => {
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'tip-probe';
    b.title = 'Kopyala (Ctrl+C)';
    b.textContent = 'X';
    b.style.cssText = 'position:fixed;right:0;bottom:0';
    document.body.append(b);
  });
  await page.hover('#tip-probe');
  const tip = page.locator('#nr-tip.on');
  await tip.waitFor();
  assert.equal(await tip.textContent(), 'Kopyala (Ctrl+C)');
  assert.equal(await page.getAttribute('#tip-probe', 'title'), null);
  const r = await tip.boundingBox();
  const vp = page.viewportSize();
  assert.ok(r.x + r.width <= vp.width - 5 && r.y + r.height <= vp.height, JSON.stringify(r));
});

test('the default-program question comes after the document, Escape is "Şimdi değil", "Bir daha sorma" sticks', async () => {
  // A profile of its own: the other pages' profile has the question
  // answered, and a question this one brings up must not reach them.
  const own = await launchBrowser();
  const p = await own.newPage({ askDefault: true });
  await p.goto(host.base);
  await waitActive(p);
  const q = p.locator('.dlg-ov', { hasText: 'UDF dosyaları Norvak ile açılsın mı?' });
  await q.waitFor({ timeout: 10000 });
  assert.deepEqual(await q.locator('button').allTextContents(), ['Varsayılan yap', 'Şimdi değil', 'Bir daha sorma']);
  await p.keyboard.press('Escape');
  await q.waitFor({ state: 'detached' });
  assert.equal(await p.evaluate(() => localStorage.getItem('norvak.defaultAsked')), null);
  await p.reload();
  await waitActive(p);
  await q.waitFor({ timeout: 10000 });
  await q.locator('button', { hasText: 'Bir daha sorma' }).click();
  assert.equal(await p.evaluate(() => localStorage.getItem('norvak.defaultAsked')), 'no');
  await own.close();
});

test('in both themes the question, information and error boxes read and fit', async () => {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => {
      if ((document.body.dataset.theme === 'light' ? 'light' : 'dark') !== t) document.getElementById('theme-toggle').click();
    }, theme);
    const boxes = [
      ['question', () => globalThis.norvakPage.dialogs.askConfirm('Belge e-imzalı', 'Kaydetmek e-imzayı kaldırır (dosya yeniden yazılır). Devam edilsin mi?', 'Kaydet ve imzayı kaldır')],
      ['info', () => globalThis.norvakPage.dialogs.infoBox('Norvak Duruva', 'Dosya bulunamadı (silinmiş veya taşınmış olabilir):\n\n/belgeler/dilekçe.udf')],
      ['error', () => globalThis.norvakPage.dialogs.errorBox('Kaydedilemedi', 'Belge kaydedilemedi.\n\nKlasöre yazma izniniz olduğundan emin olun.', 'EACCES (os error 13)')],
    ];
    for (const [name, open] of boxes) {
      await page.evaluate(`void (${open})()`);
      const box = page.locator('.dlg-ov .dlg-box').last();
      await box.waitFor();
      await box.screenshot({ path: join(screenshotDir(), `box-${name}-${theme}.png`) });
      assert.deepEqual(illegible(await controlsOf(page, '.dlg-ov >> nth=-1')), [], `${name} ${theme}`);
      await box.locator('.dlg-row button').last().click();
      await page.locator('.dlg-ov').waitFor({ state: 'detached' });
    }
  }
  await page.evaluate(() => document.body.dataset.theme === 'light' && document.getElementById('theme-toggle').click());
});

// The XDG homes and search paths of a test folder, no desktop named: the
// host's xdg-mime reads and writes there, never the machine's own choice.
function privateXdg(root) {
  const env = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CONFIG_DIRS: join(root, 'sys-config'),
    XDG_DATA_DIRS: join(root, 'sys-data'),
    XDG_CURRENT_DESKTOP: '',
    DESKTOP_SESSION: '',
    KDE_FULL_SESSION: '',
    GNOME_DESKTOP_SESSION_ID: '',
  };
  for (const d of ['home', 'config', 'data/applications']) mkdirSync(join(root, d), { recursive: true });
  return { ...env, XDG_DATA_HOME: join(root, 'data') };
}

test('the default-program question on Linux: its first button makes this program the .udf handler and says so', async () => {
  const root = mkdtempSync(join(tmpdir(), 'norvak-xdg-'));
  const xdg = privateXdg(root);
  // Another program is the default, and this desktop's own list says so,
  // which outranks what xdg-mime writes: the first try must fail.
  writeFileSync(
    join(root, 'data/applications/other.desktop'),
    '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-udf;\n',
  );
  const desktopList = join(root, 'config/x-deneme-mimeapps.list');
  writeFileSync(desktopList, '[Default Applications]\napplication/x-udf=other.desktop\n');
  const env = { ...xdg, XDG_CURRENT_DESKTOP: 'X-Deneme' };
  const query = () =>
    execFileSync('xdg-mime', ['query', 'default', 'application/x-udf'], { env: { ...process.env, ...env }, encoding: 'utf8' }).trim();
  const own = await startHost({ env, data: xdg.XDG_DATA_HOME });
  const b = await launchBrowser();
  try {
    assert.equal(await own.ipc('udf_default_handler'), 'no');
    const p = await b.newPage({ askDefault: true });
    await own.ipc('set_current_file', { path: '' });
    await p.goto(own.base);
    await waitActive(p);
    const q = p.locator('.dlg-ov', { hasText: 'UDF dosyaları Norvak ile açılsın mı?' });
    await q.waitFor({ timeout: 10000 });
    assert.deepEqual(await q.locator('p').allTextContents(), [
      'Şu anda .udf dosyaları Norvak Duruva ile açılmıyor. Linux’ta varsayılan uygulamayı Norvak Duruva kendisi ayarlayabilir — yalnızca sizin kullanıcı hesabınız için; başka bir ayar gerekmez.',
      '“Varsayılan yap” dediğinizde .udf dosyaları bundan sonra doğrudan Norvak Duruva ile açılır; bu seçimi dosya yöneticinizin “Birlikte aç” ayarından istediğiniz zaman değiştirebilirsiniz.',
    ]);
    assert.equal(await p.evaluate(() => document.activeElement?.textContent), 'Şimdi değil');
    await p.screenshot({ path: join(screenshotDir(), 'default-program-question.png') });
    await q.locator('button', { hasText: 'Varsayılan yap' }).click();
    const err = p.locator('.err-ov');
    await err.waitFor();
    assert.equal(await err.locator('h3').textContent(), '⚠ Varsayılan uygulama ayarlanamadı');
    assert.match(await err.locator('.err-detail').textContent(), /^varsayılan uygulama ayarlanamadı: masaüstü .udf dosyaları için hâlâ başka/);
    assert.equal(query(), 'other.desktop');
    await p.keyboard.press('Enter');
    await err.waitFor({ state: 'detached' });

    // Without the desktop's own list, and the other program chosen again,
    // the same button does it.
    rmSync(desktopList);
    execFileSync('xdg-mime', ['default', 'other.desktop', 'application/x-udf'], { env: { ...process.env, ...env } });
    assert.equal(query(), 'other.desktop');
    await p.reload();
    await waitActive(p);
    await q.waitFor({ timeout: 10000 });
    await q.locator('button', { hasText: 'Varsayılan yap' }).click();
    const ok = p.locator('.info-ov');
    await ok.waitFor();
    assert.equal(
      await ok.locator('p').textContent(),
      'Norvak Duruva artık .udf dosyalarının varsayılan uygulaması: bir .udf dosyasına çift tıkladığınızda Norvak Duruva ile açılır.',
    );
    assert.equal(query(), 'com.norvak.editor.desktop');
    assert.equal(await own.ipc('udf_default_handler'), 'yes');
    assert.equal(existsSync(join(xdg.XDG_DATA_HOME, 'applications/com.norvak.editor.desktop')), true);
    await p.close();
  } finally {
    await b.close();
    await own.stop();
    rmSync(root, { recursive: true, force: true });
  }
});
