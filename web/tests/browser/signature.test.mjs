// The electronic signature in Chromium through the test host, with SoftHSM2
// tokens made for this file: signing an opened document with the PIN
// through the default module (p11-kit's proxy, with which SoftHSM2
// registers), the badge and halo, the details dialog, removal, a wrong
// PIN's text; the driver row's choices and a module that does not load; card
// names holding markup shown as text; a co-signature beside an openssl
// P-256 signature; card detections and verifications answered out of
// order. openssl checks the signatures the page made, unzip the entries;
// every file the host wrote is searched for the PINs.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, realpathSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { queue, type } from './doc_helpers.mjs';
import { makeDocuments, openPage, screenshotDir, waitActive, withHost } from './harness.mjs';
import { CARD_A, CARD_B, makeTokens, opensslSigned, opensslVerify, P256, SOFTHSM, zipEntries } from './sig_tokens.mjs';

const OK_RGB = 'rgb(26, 163, 163)';
const BAD_RGB = 'rgb(217, 83, 79)';
const WRONG_PIN = '730264';

let tokens;
before(() => {
  tokens = makeTokens();
});
after(() => tokens?.remove());

const shot = async (page, name) => page.screenshot({ path: join(screenshotDir(), `signature-${name}.png`) });
const text = (page, sel) => page.locator(sel).textContent();
const badge = (page) =>
  page.evaluate(() => {
    const b = document.getElementById('st-sign');
    return { hidden: b.hidden, text: b.textContent, color: getComputedStyle(b).color };
  });
const haloPages = (page) =>
  page.evaluate(() => {
    const pages = [...document.querySelectorAll('#pages > .page')];
    return {
      pages: pages.length,
      halo: pages.filter((p) => p.querySelector(':scope > .esig-halo')).length,
      invalid: pages.filter((p) => p.classList.contains('esig-invalid')).length,
    };
  });
const waitStatus = (page, want) =>
  page.waitForFunction((w) => document.getElementById('st-msg')?.textContent === w, want);
const waitBadge = (page, want) =>
  page.waitForFunction((w) => {
    const b = document.getElementById('st-sign');
    return w === null ? b.hidden : !b.hidden && b.textContent === w;
  }, want);
const openInsertTab = (page) => page.locator('.rtab[data-tab="ekle"]').click();

// Every file under the host's folder (data folder, trace file) and its
// standard error: none may hold a PIN.
function assertNoPin(host, pins) {
  const files = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else files.push(p);
    }
  };
  walk(host.dir);
  const texts = [['stderr', host.stderrText()], ...files.map((f) => [f, readFileSync(f).toString('latin1')])];
  for (const [where, t] of texts) for (const pin of pins) assert.ok(!t.includes(pin), `${pin} in ${where}`);
  return files.length;
}

async function openDoc(host, browser, path) {
  await host.ipc('set_current_file', { path });
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  // Both checks at open have answered.
  await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks >= 2);
  return page;
}

// Opens the sign dialog; its first detection goes through the default
// module, p11-kit's proxy, which finds the SoftHSM2 tokens registered with
// p11-kit: no driver row.
async function signDialogWithDefault(host, page, opener) {
  await page.locator(opener).click();
  await page.locator('.sign-ov').waitFor();
  await page.waitForFunction(() => document.getElementById('sg-status').textContent !== 'Kart denetleniyor…');
  assert.equal((await (await host.fetch('/devhost/args/sign_list_cards')).json()).dll, 'p11-kit-proxy.so');
  assert.equal(await page.locator('#sg-adv').isVisible(), false);
}

// Opens the sign dialog in a window whose last confirmed module is the
// Windows one, which cannot load here, so the driver row shows; the SoftHSM
// module is typed there and detected with Enter.
async function signDialogWithSoftHsm(page, opener) {
  await page.evaluate(() => (globalThis.norvakPage.W._signDll = 'akisp11.dll'));
  await page.locator(opener).click();
  await page.locator('.sign-ov').waitFor();
  await page.waitForFunction(() => document.getElementById('sg-status').textContent === 'Kart okunamadı.');
  assert.equal(await page.locator('#sg-adv').isVisible(), true);
  assert.equal(await page.locator('#sg-dll').inputValue(), 'akisp11.dll');
  assert.match(await text(page, '#sg-msg'), /akisp11\.dll/);
  await page.locator('#sg-dll').fill(SOFTHSM);
  await page.locator('#sg-dll').press('Enter');
  await page.waitForFunction(() => document.getElementById('sg-status').textContent !== 'Kart denetleniyor…');
}

test('one card: wrong PIN, sign, badge and halo, details, already signed, removal; no PIN in any log', () =>
  withHost({ env: { SOFTHSM2_CONF: tokens.conf('one') } }, async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const page = await openDoc(host, browser, docs.sample);
    assert.equal((await badge(page)).hidden, true);
    assert.equal((await haloPages(page)).halo, 0);

    await openInsertTab(page);
    await signDialogWithDefault(host, page, '#ins-sign');
    assert.equal(await text(page, '#sg-status'), `İmzalayan: ${CARD_A.cn}`);
    assert.equal(await page.locator('#sg-cardrow').isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'sg-pin');
    assert.equal(await page.locator('#sg-ok').isEnabled(), true);
    // An empty PIN sends nothing.
    const before = await host.calls('sign_udf_file');
    await page.locator('#sg-pin').press('Enter');
    assert.equal(await text(page, '#sg-msg'), 'PIN girin.');
    assert.equal(await host.calls('sign_udf_file'), before);
    // A wrong PIN: the card's refusal as the host words it; the dialog and
    // the typed PIN stay.
    await page.locator('#sg-pin').fill(WRONG_PIN);
    await page.locator('#sg-pin').press('Enter');
    await page.waitForFunction(() => document.getElementById('sg-msg').textContent.startsWith('C_Login'));
    assert.equal(await text(page, '#sg-msg'), 'C_Login başarısız: PKCS#11 hata 0x000000A0');
    assert.equal(await page.locator('#sg-msg').evaluate((e) => getComputedStyle(e).color), BAD_RGB);
    assert.equal(await page.locator('#sg-pin').inputValue(), WRONG_PIN);
    assert.equal(await page.locator('#sg-ok').isEnabled(), true);
    await shot(page, 'wrong-pin');
    assert.deepEqual(zipEntries(docs.sample).includes('sign.sgn'), false);

    await page.locator('#sg-pin').fill(CARD_A.pin);
    await page.locator('#sg-ok').click();
    await page.locator('.sign-ov').waitFor({ state: 'detached' });
    await waitStatus(page, `✓ İmzalandı: ${CARD_A.cn}`);
    await waitBadge(page, 'İmzalı');
    assert.equal((await badge(page)).color, OK_RGB);
    const halo = await haloPages(page);
    assert.ok(halo.pages >= 1);
    assert.deepEqual(halo, { pages: halo.pages, halo: halo.pages, invalid: 0 });
    // The file on disk: sign.sgn beside the content, and openssl verifies it
    // against the test CA.
    assert.ok(zipEntries(docs.sample).includes('sign.sgn'));
    const checked = opensslVerify(docs.sample, tokens);
    assert.ok(checked.ok, checked.out);
    await shot(page, 'badge');

    // Details from the badge.
    await page.locator('#st-sign').click();
    const dlg = page.locator('.sig-ov');
    await dlg.waitFor();
    assert.equal(await dlg.locator('.sig-title').textContent(), '🔒 İmzalı belge — GEÇERLİ');
    assert.equal(
      await dlg.locator('.sig-line').textContent(),
      'İçerik imzalandığından beri değişmemiş; imza sertifikayla doğrulandı.',
    );
    assert.equal(await dlg.locator('.sig-section').textContent(), 'İmzalayan');
    assert.deepEqual(await dlg.locator('.sig-name').allTextContents(), [CARD_A.cn]);
    const cells = await dlg.locator('.sig-grid > span').allTextContents();
    assert.deepEqual(cells.slice(0, 4), ['Sertifika sağlayıcı', 'Norvak Test CA', 'Seri no', CARD_A.serial]);
    assert.equal(cells[4], 'İmza zamanı');
    assert.match(cells[5], /^\d{1,2} \p{L}+ \d{4} \d\d:\d\d$/u);
    assert.equal(cells[6], 'Sertifika');
    assert.match(await dlg.locator('.sig-scope').textContent(), /zinciri ve iptal \(CRL\/OCSP\) durumu denetlenmez/);
    await shot(page, 'details');
    await dlg.locator('#sig-ok').click();
    await dlg.waitFor({ state: 'detached' });

    // The one card has signed: no PIN is asked. The module typed before is
    // kept for the page's life.
    await page.locator('#ins-sign').click();
    await page.waitForFunction(() => document.getElementById('sg-status').textContent.startsWith('İmzalayan'));
    assert.equal(
      await text(page, '#sg-msg'),
      'Bu belge zaten bu kart (kişi) tarafından imzalanmış; sistemde tek kart takılı, farklı bir imzacı yok. PIN istenmedi.',
    );
    assert.equal(await page.locator('#sg-pinrow').isVisible(), false);
    assert.equal(await page.locator('#sg-adv').isVisible(), false);
    assert.equal(await page.locator('#sg-ok').isDisabled(), true);
    await page.keyboard.press('Escape');
    await page.locator('.sign-ov').waitFor({ state: 'detached' });

    // Removal from the details dialog, after its question.
    await page.locator('#st-sign').click();
    await dlg.locator('#sig-rm').click();
    assert.equal(await dlg.locator('.sig-ask').textContent(), 'İmza silinecek; belge içeriği korunur. Emin misiniz?');
    await shot(page, 'remove-question');
    await dlg.locator('#sig-rmyes').click();
    await waitStatus(page, 'İmza kaldırıldı');
    await waitBadge(page, null);
    assert.equal((await haloPages(page)).halo, 0);
    assert.equal(zipEntries(docs.sample).includes('sign.sgn'), false);
    assert.ok(zipEntries(docs.sample).includes('content.xml'));
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W._sig.signed), false);

    assert.ok(assertNoPin(host, [CARD_A.pin, WRONG_PIN]) > 2);
  }));

test('the driver row: the default module, one that does not load, the choices p11-kit registers', () =>
  withHost({ env: { SOFTHSM2_CONF: tokens.conf('none') } }, async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const page = await openDoc(host, browser, docs.sample);
    await openInsertTab(page);
    // No card behind the default module: the driver row shows it.
    await page.locator('#ins-sign').click();
    await page.waitForFunction(() => document.getElementById('sg-status').textContent === 'Kart okunamadı.');
    assert.equal(await text(page, '#sg-msg'), 'İmza sertifikalı kart bulunamadı.');
    assert.equal(await page.locator('#sg-adv').isVisible(), true);
    assert.equal(await page.locator('#sg-dll').inputValue(), 'p11-kit-proxy.so');
    // The field offers the default, SoftHSM2's registration with p11-kit
    // and the usual vendor names; any path may still be typed.
    await page.waitForFunction(() => document.querySelectorAll('#sg-dlls option').length > 1);
    const choices = await page.locator('#sg-dlls option').evaluateAll((os) => os.map((o) => o.value));
    assert.equal(choices[0], 'p11-kit-proxy.so');
    assert.ok(choices.includes(realpathSync(SOFTHSM)), choices.join(' | '));
    assert.ok(choices.includes('libakisp11.so'), choices.join(' | '));
    assert.equal(await page.locator('#sg-dll').getAttribute('list'), 'sg-dlls');

    // A module that does not load: the Turkish text names the file, the
    // loader's own text follows.
    await page.locator('#sg-dll').fill('yok-kart.so');
    await page.locator('#sg-dll').press('Enter');
    await page.waitForFunction(() => document.getElementById('sg-msg').textContent.includes('yok-kart.so'));
    assert.equal(
      await text(page, '#sg-msg'),
      'Middleware yüklenemedi (yok-kart.so): yok-kart.so: cannot open shared object file: No such file or directory',
    );
    assert.equal(await page.locator('#sg-msg').evaluate((e) => getComputedStyle(e).color), BAD_RGB);
    assert.equal(await page.locator('#sg-dll').inputValue(), 'yok-kart.so');
    await shot(page, 'module-not-loaded');
    // An empty field falls back to the default.
    await page.locator('#sg-dll').fill('  ');
    await page.locator('#sg-redetect').click();
    await page.waitForFunction(() => document.getElementById('sg-msg').textContent === 'İmza sertifikalı kart bulunamadı.');
    assert.equal(await page.locator('#sg-dll').inputValue(), 'p11-kit-proxy.so');
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W._signDll), 'p11-kit-proxy.so');
  }));

test('two cards: markup names stay text, a co-signature beside a P-256 signature, a signed card is refused', () =>
  withHost({ env: { SOFTHSM2_CONF: tokens.conf('two') } }, async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const doc = opensslSigned(docs.sample, join(host.dir, 'p256.udf'), tokens);
    const page = await openDoc(host, browser, doc);
    await waitBadge(page, 'İmzalı');

    await signDialogWithSoftHsm(page, '#tb-sign');
    assert.equal(await text(page, '#sg-status'), 'Birden çok kart bulundu — imzalayanı seçin:');
    const options = await page.locator('#sg-cards option').evaluateAll((os) =>
      os.map((o) => ({ text: o.textContent, value: o.value, elements: o.children.length })),
    );
    assert.deepEqual(
      options.map((o) => o.text).sort(),
      [`${CARD_A.cn} — ${CARD_A.serial}`, `${CARD_B.cn} — ${CARD_B.serial}`].sort(),
    );
    assert.ok(options.every((o) => o.elements === 0));
    const b = options.find((o) => o.text.startsWith(CARD_B.cn));
    // Detection answers out of order: the older one (SoftHSM, with cards)
    // is held until the newer one (a missing module) has answered; the
    // dialog keeps the newer module's failure. The driver row stays after
    // the first failure.
    let release;
    const gate = new Promise((r) => (release = r));
    let held = 0;
    let delivered;
    const stale = new Promise((r) => (delivered = r));
    await page.route('**/ipc/sign_list_cards', async (route) => {
      if (route.request().postDataJSON().dll !== SOFTHSM) return route.continue();
      held++;
      const answer = await route.fetch();
      await gate;
      await route.fulfill({ response: answer });
      delivered();
    });
    await page.locator('#sg-dll').fill(SOFTHSM);
    await page.locator('#sg-redetect').click();
    await page.waitForFunction(() => document.getElementById('sg-status').textContent === 'Kart denetleniyor…');
    await page.locator('#sg-dll').fill('/yok/modul.so');
    await page.locator('#sg-dll').press('Enter');
    await page.waitForFunction(() => document.getElementById('sg-msg').textContent.includes('/yok/modul.so'));
    release();
    await stale;
    await page.waitForTimeout(150);
    assert.equal(held, 1);
    assert.equal(await text(page, '#sg-status'), 'Kart okunamadı.');
    assert.match(await text(page, '#sg-msg'), /\/yok\/modul\.so/);
    assert.equal(await page.locator('#sg-cardrow').isVisible(), false);
    assert.equal(await page.locator('#sg-ok').isDisabled(), true);
    await page.unroute('**/ipc/sign_list_cards');
    await page.locator('#sg-dll').fill(SOFTHSM);
    await page.locator('#sg-redetect').click();
    await page.waitForFunction(() => document.getElementById('sg-status').textContent.startsWith('Birden'));

    await page.locator('#sg-cards').selectOption(b.value);
    await page.locator('#sg-pin').fill(CARD_B.pin);
    await page.locator('#sg-pin').press('Enter');
    await page.locator('.sign-ov').waitFor({ state: 'detached' });
    await waitStatus(page, `✓ İmzalandı: ${P256.cn}, ${CARD_B.cn}`);
    await waitBadge(page, 'İmzalı');
    const checked = opensslVerify(doc, tokens);
    assert.ok(checked.ok, checked.out);

    // The details list both signers, the markup as text.
    await page.locator('#st-sign').click();
    const dlg = page.locator('.sig-ov');
    assert.equal(await dlg.locator('.sig-section').textContent(), 'İmzalayanlar (2)');
    assert.deepEqual(await dlg.locator('.sig-name').allTextContents(), [P256.cn, CARD_B.cn]);
    assert.equal(await dlg.locator('b, img').count(), 2); // the scope note's two bold parts only
    await shot(page, 'two-signers');
    await dlg.locator('#sig-ok').click();

    // Card B has signed: A is preselected; choosing B hides the PIN.
    await page.locator('#tb-sign').click();
    await page.waitForFunction(() => document.getElementById('sg-status').textContent.startsWith('Birden'));
    const labels = await page.locator('#sg-cards option').allTextContents();
    assert.ok(labels.includes(`${CARD_B.cn} — ${CARD_B.serial}  ✓ imzaladı`), labels.join(' | '));
    assert.ok((await page.locator('#sg-cards option:checked').textContent()).startsWith(CARD_A.cn));
    assert.equal(await page.locator('#sg-pinrow').isVisible(), true);
    await page.locator('#sg-cards').selectOption(b.value);
    assert.equal(await text(page, '#sg-msg'), `${CARD_B.cn} bu belgeyi zaten imzalamış — tekrar imzalanamaz.`);
    assert.equal(await page.locator('#sg-pinrow').isVisible(), false);
    assert.equal(await page.locator('#sg-ok').isDisabled(), true);
    await shot(page, 'already-signed');
    assert.equal(await page.evaluate(() => globalThis.__xss), undefined);
    await page.locator('#sg-cancel').click();
    await page.locator('.sign-ov').waitFor({ state: 'detached' });

    // The decorative frame on top of the halo, and the halo level that
    // turns both off.
    await page.evaluate(() => globalThis.norvakPage.W.setSigFrame('1'));
    const frames = await page.evaluate(() => [...document.querySelectorAll('#pages > .page > .esig-frame')].map((f) => f.style.backgroundImage.slice(0, 30)));
    assert.ok(frames.length >= 1 && frames.every((f) => f.startsWith('url("data:image/svg+xml,')), frames.join());
    await shot(page, 'frame');
    await page.evaluate(() => globalThis.norvakPage.W.setHaloLevel('kapali', true, false));
    assert.equal(await page.locator('.esig-halo, .esig-frame').count(), 0);
    assert.ok(assertNoPin(host, [CARD_A.pin, CARD_B.pin]) > 2);
  }));

test('verification answers in any order: unsaved edits keep the will-become-invalid look; an answer older than a removal is dropped', () =>
  withHost({ env: { SOFTHSM2_CONF: tokens.conf('one') } }, async (host, browser) => {
    const docs = makeDocuments(host.dir);
    const first = opensslSigned(docs.sample, join(host.dir, 'ilk.udf'), tokens);
    const second = opensslSigned(docs.sample, join(host.dir, 'ikinci.udf'), tokens);

    // A check that starts after the two at open is held until the signature
    // has been removed from the ribbon; its late "signed" answer changes
    // nothing. (Holding one of the checks at open would race them: the
    // newer check drops the older one's answer.)
    await host.ipc('set_current_file', { path: first });
    let page = await browser.newPage();
    let release;
    let gate = new Promise((r) => (release = r));
    let n = 0;
    let arrived;
    const third = new Promise((r) => (arrived = r));
    await page.route('**/ipc/verify_signature', async (route) => {
      n++;
      if (n !== 3) return route.continue();
      arrived();
      const answer = await route.fetch();
      await gate;
      await route.fulfill({ response: answer });
    });
    await page.goto(host.base);
    await waitActive(page);
    await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks === 2);
    await waitBadge(page, 'İmzalı');
    await page.evaluate(() => {
      globalThis.norvakPage.W.checkSig();
    });
    await third;
    await openInsertTab(page);
    await page.locator('#tool-sigremove').click();
    const ask = page.locator('.dlg-ov', { hasText: 'İmzayı kaldır' });
    assert.match(await ask.textContent(), /Belgedeki e-imza \(sign\.sgn\) DOSYADAN silinecek\./);
    await ask.locator('.dlg-primary').click();
    const info = page.locator('.info-ov');
    await info.waitFor();
    assert.equal(await info.locator('h3').textContent(), 'İmza kaldırıldı');
    await page.keyboard.press('Enter');
    assert.equal(zipEntries(first).includes('sign.sgn'), false);
    release();
    await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks >= 3);
    assert.equal((await badge(page)).hidden, true);
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W._sig.signed), false);
    assert.equal((await haloPages(page)).halo, 0);
    await page.close();

    // Both checks at open are held until the document has been edited:
    // their "valid" answers arrive while it is dirty.
    await host.ipc('set_current_file', { path: second });
    page = await browser.newPage();
    gate = new Promise((r) => (release = r));
    await page.route('**/ipc/verify_signature', async (route) => {
      const answer = await route.fetch();
      await gate;
      await route.fulfill({ response: answer });
    });
    await page.goto(host.base);
    await waitActive(page);
    await type(page, 'ek ');
    assert.equal((await badge(page)).hidden, true);
    release();
    await page.waitForFunction(() => globalThis.norvakPage.W._sigChecks >= 2);
    const warn = page.locator('.sigwarn-ov');
    await warn.waitFor();
    assert.equal(await warn.locator('.sig-title').textContent(), '⚠ E-imza geçersiz olacak');
    assert.match(await warn.textContent(), /Kaydederseniz imza artık doğrulanamaz\./);
    await shot(page, 'edit-warning');
    await page.keyboard.press('Enter');
    await warn.waitFor({ state: 'detached' });
    assert.deepEqual(await badge(page), { hidden: false, text: 'İmza geçersiz olacak', color: BAD_RGB });
    const halo = await haloPages(page);
    assert.deepEqual(halo, { pages: halo.pages, halo: halo.pages, invalid: halo.pages });
    // Verifying again reads the file (still validly signed) but the page
    // keeps showing what saving would do; the warning does not come again.
    await page.unroute('**/ipc/verify_signature');
    await openInsertTab(page);
    await page.locator('#tool-sigverify').click();
    const dlg = page.locator('.sig-ov');
    await dlg.waitFor();
    assert.equal(await dlg.locator('.sig-title').textContent(), '⚠ İmza GEÇERSİZ');
    assert.equal(
      await dlg.locator('.sig-line').first().textContent(),
      'İmza doğrulanamadı: Belge düzenlendi — e-imza artık geçerli değil.',
    );
    assert.deepEqual(await dlg.locator('.sig-name').allTextContents(), [P256.cn]);
    assert.equal(await dlg.locator('.sig-scope').count(), 0);
    await dlg.locator('#sig-ok').click();
    assert.equal((await badge(page)).text, 'İmza geçersiz olacak');
    assert.equal(await page.locator('.sigwarn-ov').count(), 0);
    await type(page, 'x');
    assert.equal(await page.locator('.sigwarn-ov').count(), 0);
    await page.close();

    // A new document: no badge; the information buttons show the unsigned
    // dialog; E-İmza asks for a file name first, and a cancelled choice
    // ends the signing.
    page = await openPage(host, browser, '');
    await openInsertTab(page);
    for (const id of ['#tool-siginfo', '#tool-sigverify', '#tool-sigremove']) {
      await page.locator(id).click();
      const un = page.locator('.sig-ov');
      assert.equal(await un.locator('.sig-title').textContent(), 'Bu belge imzalı değildir');
      assert.equal(await un.locator('.sig-none').textContent(), '— imza yok —');
      assert.equal(await un.locator('#sig-rm').count(), 0);
      if (id === '#tool-siginfo') await shot(page, 'unsigned');
      await un.locator('#sig-ok').click();
    }
    await queue(host, 'pick_save_path', null);
    await page.locator('#ins-sign').click();
    await waitStatus(page, 'Kaydedilmedi — imzalama iptal edildi.');
    assert.equal(await page.locator('.sign-ov').count(), 0);
    assert.equal((await badge(page)).hidden, true);
  }));
