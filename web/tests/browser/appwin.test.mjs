// The application windows through the test host: settings that press the
// real buttons and persist across a restart of the webview, the about panel
// with the host's facts (the WebKitGTK version read back by pkg-config),
// the shortcut list against the keys the page really takes, and the update
// notice from the agent's record and from a check by hand against a
// loopback HTTPS update server (its certificate made by openssl, its
// manifest signed with Ed25519 by Node's crypto).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { generateKeyPairSync, sign } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { launchBrowser, makeDocuments, openPage, screenshotDir, startHost, withHost } from './harness.mjs';

const INSTALLED = '1.0.0-rc.36';
const argsOf = async (host, command) => (await host.fetch(`/devhost/args/${command}`)).json();

const welcomeShown = (page) =>
  page.waitForFunction(() => getComputedStyle(document.getElementById('empty')).display !== 'none');

async function toDosya(page) {
  await page.click('.rtab[data-tab="dosya"]');
}

const panelCount = (page) => page.locator('.dlg-ov.dlg-panel').count();

// [label, [option, on]…] of every settings row.
const settingsRows = (page) =>
  page.$$eval('.dlg-panel .set-row', (rows) =>
    rows.map((r) => [
      r.querySelector('.set-lbl').textContent,
      [...r.querySelectorAll('.set-opt')].map((b) => [b.textContent, b.classList.contains('on')]),
    ]),
  );

const option = (page, row, label) =>
  page.locator('.dlg-panel .set-row', { has: page.locator('.set-lbl', { hasText: row }) }).locator('.set-opt', { hasText: label });

const isOn = (page, row, label) => option(page, row, label).evaluate((b) => b.classList.contains('on'));

async function waitOn(page, row, label) {
  await page.waitForFunction(
    ([row, label]) =>
      [...document.querySelectorAll('.dlg-panel .set-row')]
        .find((r) => r.querySelector('.set-lbl').textContent === row)
        ?.querySelector(`.set-opt.on`)?.textContent === label,
    [row, label],
  );
}

test('settings press the real buttons, choosing the current value presses nothing, the theme survives a restart', async () => {
  const host = await startHost();
  const profile = mkdtempSync(join(tmpdir(), 'norvak-profile-'));
  let browser = await launchBrowser({ profile });
  try {
    let page = await browser.newPage();
    await page.goto(host.base);
    await welcomeShown(page);
    assert.equal(await page.evaluate(() => document.body.dataset.theme), 'dark');
    assert.deepEqual(await argsOf(host, 'set_window_bg'), { hex: '#0e1112' });
    await page.evaluate(() => {
      globalThis.__presses = 0;
      document.getElementById('theme-toggle').addEventListener('click', () => globalThis.__presses++);
      // The tab step's owner moves its active mark when pressed; in its
      // place here, so that the row is seen following its source.
      for (const id of ['tab-uyap', 'tab-word']) {
        const b = document.getElementById(id);
        b.disabled = false;
        b.addEventListener('click', () =>
          requestAnimationFrame(() => {
            for (const o of ['tab-uyap', 'tab-word']) document.getElementById(o).classList.toggle('active', o === id);
          }),
        );
      }
    });
    await toDosya(page);
    await page.click('#app-settings');
    await page.locator('.dlg-ov.dlg-panel .set-box').waitFor();
    await host.waitTrace(/^ayarlar kutusu: \d+x\d+ px · z=9999 · display=/);
    assert.equal(await page.locator('.dlg-panel h3').textContent(), 'Ayarlar');
    const rows = await settingsRows(page);
    assert.deepEqual(
      rows.map(([l]) => l),
      ['Tema', 'Render modu', 'Sekme adımı', 'Şerit düğme etiketleri', 'Cetvel', 'Izgara', '.udf dosyalarını açan uygulama', 'Son belgeler'],
    );
    assert.deepEqual(rows[0][1], [
      ['Gece', true],
      ['Gündüz', false],
    ]);
    assert.deepEqual(rows[4][1], [
      ['Açık', true],
      ['Kapalı', false],
    ]);
    assert.deepEqual(rows[6][1], [['Varsayılan yap', false]]);

    await option(page, 'Tema', 'Gece').click();
    await option(page, 'Tema', 'Gündüz').click();
    await waitOn(page, 'Tema', 'Gündüz');
    assert.equal(await page.evaluate(() => globalThis.__presses), 1);
    assert.equal(await page.evaluate(() => document.body.dataset.theme), 'light');
    assert.deepEqual(await argsOf(host, 'set_window_bg'), { hex: '#707a82' });
    assert.equal(await page.evaluate(() => localStorage.getItem('norvak-theme')), 'light');

    await option(page, 'Cetvel', 'Kapalı').click();
    await option(page, 'Izgara', 'Açık').click();
    await option(page, 'Sekme adımı', 'Word 36 pt').click();
    await waitOn(page, 'Sekme adımı', 'Word 36 pt');
    await waitOn(page, 'Cetvel', 'Kapalı');
    await waitOn(page, 'Izgara', 'Açık');
    assert.deepEqual(
      await page.evaluate(() => ['ruler-toggle', 'grid-toggle'].map((id) => document.getElementById(id).classList.contains('active'))),
      [false, true],
    );
    await page.screenshot({ path: join(screenshotDir(), 'settings-light.png') });
    await page.keyboard.press('Escape');
    assert.equal(await panelCount(page), 0);
    await browser.close();

    // The webview starts again with its storage: the theme is back, the
    // rulers (not stored) are on again.
    const painted = await host.calls('set_window_bg');
    browser = await launchBrowser({ profile });
    page = await browser.newPage();
    await page.goto(host.base);
    await welcomeShown(page);
    assert.equal(await page.evaluate(() => document.body.dataset.theme), 'light');
    await host.waitCalls('set_window_bg', painted + 1);
    assert.deepEqual(await argsOf(host, 'set_window_bg'), { hex: '#707a82' });
    await toDosya(page);
    await page.click('#app-settings');
    await waitOn(page, 'Tema', 'Gündüz');
    assert.equal(await isOn(page, 'Cetvel', 'Açık'), true);
  } finally {
    await browser.close();
    await host.stop();
    rmSync(profile, { recursive: true, force: true });
  }
});

test('"Listeyi temizle" on the welcome screen takes the cards away at once and closes the panel', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1);
    const page = await browser.newPage();
    await page.addInitScript((p) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('norvak.recent', JSON.stringify([p]));
      }
    }, docs[1]);
    await page.goto(host.base);
    await page.locator('#wc-recent .wc-card').waitFor();
    await toDosya(page);
    await page.click('#app-settings');
    await option(page, 'Son belgeler', 'Listeyi temizle').click();
    assert.equal(await panelCount(page), 0);
    assert.equal(await page.locator('#wc-recent .wc-card, #wc-recent .wc-recent-head').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('norvak.recent')), null);
    assert.equal(await page.locator('#st-msg').textContent(), 'Son belgeler listesi temizlendi.');
    await page.reload();
    await welcomeShown(page);
    assert.equal(await page.locator('#wc-recent .wc-card').count(), 0);
  }));

test('the about panel shows the host facts, copies them, replaces the settings panel, and opens with a failing host', () =>
  withHost(async (host, browser) => {
    const page = await browser.newPage();
    await page.goto(host.base);
    await welcomeShown(page);
    await toDosya(page);
    await page.click('#app-settings');
    await page.locator('.dlg-panel .set-list').waitFor();
    // The settings panel covers the ribbon; the about panel comes as a
    // user's other road to it would bring it.
    await page.evaluate(() => document.getElementById('app-about').click());
    await page.locator('.dlg-panel .about-grid').waitFor();
    assert.equal(await panelCount(page), 1);
    await host.waitTrace(/^hakkında kutusu: \d+x\d+ px · z=9999/);
    await page.screenshot({ path: join(screenshotDir(), 'about.png') });
    const rows = await page.$$eval('.about-grid > *', (cells) => cells.map((c) => [c.className, c.textContent]));
    const facts = Object.fromEntries(
      Array.from({ length: rows.length / 2 }, (_, i) => [rows[2 * i][1], rows[2 * i + 1][1]]),
    );
    assert.ok(rows.every(([cls], i) => cls === (i % 2 ? 'about-v' : 'set-hint')));
    const webkit = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
    assert.deepEqual(Object.keys(facts), ['Sürüm', 'Derleme', 'WebKitGTK', 'Kurulum yeri', 'Veri klasörü', '.udf varsayılanı']);
    assert.equal(facts['Sürüm'], INSTALLED);
    assert.match(facts['Derleme'], /^x86_64 · (release|debug)$/);
    assert.equal(facts.WebKitGTK, webkit);
    assert.equal(facts['Kurulum yeri'], realpathSync(process.env.NR_BIN ?? 'build/bin'));
    assert.equal(facts['Veri klasörü'], join(host.data, 'com.norvak.editor'));
    await page.click('#about-copy');
    await page.waitForFunction(() => document.getElementById('st-msg').textContent === 'Bilgiler panoya kopyalandı.');
    const clip = await (await host.fetch('/devhost/clipboard')).json();
    assert.equal(
      clip.text,
      ['Norvak Duruva', ...Object.entries(facts).map(([k, v]) => `${k}: ${v}`)].join('\n'),
    );
    await page.click('#about-x');
    assert.equal(await panelCount(page), 0);

    // A host that rejects, as the test host sends a rejection: the panel
    // opens all the same.
    await page.route('**/ipc/app_info', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('bağlantı koptu') }),
    );
    await page.click('#app-about');
    await page.locator('.dlg-panel .about-grid').waitFor();
    assert.deepEqual(
      await page.$$eval('.about-grid > *', (cells) => cells.slice(0, 4).map((c) => c.textContent)),
      ['Sürüm', '?', 'Derleme', 'bağlantı koptu'],
    );
  }));

// Each listed key text as the key events it stands for.
function combos(keys) {
  const one = (k) => {
    const shift = k.includes('Shift+');
    const name = k.replace(/^Ctrl\+|^Alt\+/, '').replace('Shift+', '');
    const alt = k.startsWith('Alt+');
    const named = { '←': 'ArrowLeft', '→': 'ArrowRight', '−': '-', '8': '*' }[name] ?? name;
    return {
      key: named.length === 1 ? named.toLowerCase() : named,
      code: name === '8' ? 'Digit8' : '',
      ctrlKey: !alt,
      altKey: alt,
      shiftKey: shift,
    };
  };
  return keys.split(' · ').flatMap((part) => {
    const [first, ...rest] = part.split(' / ').map((s) => s.trim());
    const prefix = first.match(/^((?:Ctrl\+|Alt\+)(?:Shift\+)?)/)[1];
    // "Ctrl+ + / −" names Ctrl with "+" and with "−".
    const head = first === 'Ctrl+ +' ? 'Ctrl++' : first;
    return [head, ...rest.map((r) => prefix + r)].map(one);
  });
}

test('the shortcut list names exactly the keys the page takes, and the 100 % tooltip names its key', () =>
  withHost(async (host, browser) => {
    const docs = makeDocuments(host.dir, 1);
    const page = await openPage(host, browser, docs.sample);
    await toDosya(page);
    await page.click('#app-keys');
    await page.locator('.dlg-panel #keys-x').waitFor();
    await host.waitTrace(/^kısayollar kutusu: /);
    const groups = await page.$$eval('.dlg-panel .keys-head', (h) => h.map((e) => e.textContent));
    assert.deepEqual(groups, ['Dosya', 'Düzen', 'Biçim', 'Belge', 'Görünüm']);
    const listed = await page.$$eval('.dlg-panel .keys-k', (k) => k.map((e) => e.textContent));
    await page.screenshot({ path: join(screenshotDir(), 'shortcuts.png') });
    await page.keyboard.press('Escape');
    assert.equal(await panelCount(page), 0);

    // The owners of the actions are stood in for, so that each key can be
    // pressed without opening a dialog or leaving the document.
    const events = listed.flatMap(combos);
    const unbound = [
      ...'dgkmqt23456789'.split('').map((k) => ({ key: k, ctrlKey: true })),
      { key: 'ArrowUp', ctrlKey: true },
      { key: 'ArrowDown', ctrlKey: true },
      { key: 'PageDown', ctrlKey: true },
      { key: 'F5', ctrlKey: true },
      { key: 'x', altKey: true },
    ];
    const taken = await page.evaluate(
      ([bound, free]) => {
        const W = globalThis.norvakPage.W;
        for (const m of ['openFile', 'newDoc', 'closeToWelcome', 'doSave', 'doSaveAs', 'printDoc', 'openFindBar', 'clipCopy', 'clipCut', 'formulaDialog', 'cmd']) {
          W[m] = () => {};
        }
        const press = (init) =>
          !document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
        return [bound.map(press), free.map(press)];
      },
      [events, unbound],
    );
    const notTaken = events.filter((_, i) => !taken[0][i]);
    assert.deepEqual(notTaken, [], 'listed but not taken');
    const takenFree = unbound.filter((_, i) => taken[1][i]);
    assert.deepEqual(takenFree, [], 'taken but not listed');
    // Every Ctrl+letter the page takes is listed.
    const letters = new Set(events.filter((e) => e.ctrlKey && /^[a-z]$/.test(e.key)).map((e) => e.key));
    assert.deepEqual([...letters].sort().join(''), 'abcefhijlnoprsuvwxyz');

    const tip = await page.$eval('#view-actual', (b) => b.title || b.dataset.nrtip);
    const key = tip.match(/\(Ctrl\+(\d)\)$/)[1];
    await page.keyboard.press('Control+0');
    await page.waitForFunction(() => document.getElementById('st-zoom').textContent !== '%100');
    await page.keyboard.press(`Control+${key}`);
    await page.waitForFunction(() => document.getElementById('st-zoom').textContent === '%100');
  }));

// --- updates ----------------------------------------------------------------

const updateFile = (host) => join(host.data, 'com.norvak.editor', 'update.json');

function writeUpdate(host, record) {
  mkdirSync(dirname(updateFile(host)), { recursive: true });
  writeFileSync(updateFile(host), JSON.stringify(record, null, 2));
}

const NOTICE_TAIL =
  ' sürümünü kullanıyorsunuz. İndirme sayfası tarayıcınızda açılır; kurulum sizin onayınızla yapılır. Açık belgeniz etkilenmez.';

async function noticeTexts(page) {
  await page.locator('.dlg-ov.upd-ov').waitFor();
  return page.$$eval('.upd-ov h3, .upd-ov p, .upd-ov button', (list) => list.map((e) => e.textContent));
}

test('the agent\'s record is noticed on the welcome screen, once per page; its buttons open the page or put it off', () =>
  withHost(async (host, browser) => {
    const record = {
      version: '9.1.0',
      url: 'https://indir.norvak.invalid/surum/9.1.0',
      sha256: 'ab'.repeat(32),
      notes: 'Yenilikler:\n- daha hızlı açılış',
      sig: 'x',
    };
    writeUpdate(host, record);
    const page = await browser.newPage();
    await page.goto(host.base);
    assert.deepEqual(await noticeTexts(page), [
      'Yeni sürüm var: 9.1.0',
      'Yenilikler:\n- daha hızlı açılış',
      `Şu an ${INSTALLED}${NOTICE_TAIL}`,
      'İndirme sayfasını aç',
      'Şimdi değil',
    ]);
    assert.equal(await page.locator('.upd-ov b').textContent(), INSTALLED);
    await host.waitTrace(/^güncelleme kutusu: \d+x\d+ px/);
    await page.screenshot({ path: join(screenshotDir(), 'update-notice.png') });
    await page.click('.upd-ov .dlg-primary');
    assert.equal(await page.locator('.upd-ov').count(), 0);
    await host.waitCalls('open_external', 1);
    assert.deepEqual(await argsOf(host, 'open_external'), { url: record.url });
    assert.ok(existsSync(updateFile(host)), 'the record stays until it is put off');

    // A new page life shows it again; "Şimdi değil" forgets the record.
    await page.reload();
    await noticeTexts(page);
    await page.click('.upd-ov .dlg-ghost');
    await host.waitCalls('dismiss_update', 1);
    assert.equal(existsSync(updateFile(host)), false);
    assert.equal(await host.calls('open_external'), 1);
  }));

test('a record of the running version, or one without an address, shows no notice', () =>
  withHost(async (host, browser) => {
    for (const record of [
      { version: INSTALLED, url: 'https://indir.norvak.invalid/' },
      { version: '9.0.0', url: '' },
    ]) {
      writeUpdate(host, record);
      const before = await host.calls('pending_update');
      const page = await browser.newPage();
      await page.goto(host.base);
      await host.waitCalls('pending_update', before + 1);
      await host.settled();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
      // A notice would have asked for the installed version first.
      assert.equal(await host.calls('app_info'), 0, JSON.stringify(record));
      assert.equal(await page.locator('.upd-ov').count(), 0, JSON.stringify(record));
      await page.close();
    }
    // The host forgets a record that is not newer than the program.
    writeUpdate(host, { version: INSTALLED, url: 'https://indir.norvak.invalid/' });
    assert.equal(await host.ipc('pending_update'), null);
    assert.equal(existsSync(updateFile(host)), false);
  }));

// A loopback HTTPS update server: its CA and certificate by openssl, its
// manifests signed by a key made here. `mode` says what it serves next.
async function updateServer(dir) {
  const run = (args) => execFileSync('openssl', args, { stdio: 'ignore' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  writeFileSync(join(dir, 'ext.cnf'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n');
  run(['req', '-x509', ...ec, '-keyout', join(dir, 'ca.key'), '-out', join(dir, 'ca.pem'), '-days', '2', '-subj', '/CN=Norvak Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign']);
  run(['req', ...ec, '-keyout', join(dir, 'server.key'), '-out', join(dir, 'server.csr'), '-subj', '/CN=127.0.0.1']);
  run(['x509', '-req', '-in', join(dir, 'server.csr'), '-CA', join(dir, 'ca.pem'), '-CAkey', join(dir, 'ca.key'),
    '-CAcreateserial', '-out', join(dir, 'server.pem'), '-days', '2', '-extfile', join(dir, 'ext.cnf')]);
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const state = { mode: 'current', requests: 0 };
  const manifest = (version) => {
    const sha256 = 'CD'.repeat(32);
    const sig = sign(null, Buffer.from(`norvak-latest:${version}:${sha256.toLowerCase()}`), privateKey).toString('base64');
    return JSON.stringify({ version, url: `https://indir.norvak.invalid/${version}`, sha256, notes: 'Sürüm notları', sig });
  };
  const server = createServer(
    { key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) },
    (req, res) => {
      state.requests++;
      if (req.url !== '/norvak/latest.json' || state.mode === 'fail') {
        res.writeHead(500).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(manifest(state.mode === 'new' ? '9.2.0' : INSTALLED));
    },
  );
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const settings = join(dir, 'update-server.json');
  writeFileSync(
    settings,
    JSON.stringify({
      manifest_url: `https://127.0.0.1:${server.address().port}/norvak/latest.json`,
      manifest_public_key: raw.toString('base64'),
      ca_file: join(dir, 'ca.pem'),
    }),
  );
  const close = () =>
    new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    });
  return { state, settings, close };
}

test('a check by hand: up to date, a new version replacing the about panel, and an unreachable server each say so', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-update-'));
  const server = await updateServer(dir);
  let serving = true;
  const host = await startHost({ args: ['--update-server', server.settings] });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(host.base);
    await welcomeShown(page);
    await toDosya(page);
    const infoTexts = async () => {
      await page.locator('.info-ov').waitFor();
      const t = await page.$$eval('.info-ov h3, .info-ov p', (l) => l.map((e) => e.textContent));
      await page.click('.info-ov .dlg-primary');
      return t;
    };

    await page.click('#app-update');
    assert.deepEqual(await infoTexts(), ['Güncelleme denetimi', `Kullandığınız sürüm (${INSTALLED}) en günceli.`]);
    assert.equal(await page.locator('#st-msg').textContent(), `✓ Norvak Duruva güncel (${INSTALLED}).`);
    await host.waitTrace(new RegExp(`^güncelleme denetimi \\(elle\\): current · kurulu ${INSTALLED.replace(/\./g, '\\.')}$`));
    assert.equal(existsSync(updateFile(host)), false);

    server.state.mode = 'new';
    await page.click('#app-about');
    await page.locator('.dlg-panel .about-grid').waitFor();
    await page.click('#about-upd');
    const notice = await noticeTexts(page);
    assert.equal(notice[0], 'Yeni sürüm var: 9.2.0');
    assert.equal(await panelCount(page), 0);
    assert.equal(JSON.parse(readFileSync(updateFile(host), 'utf8')).version, '9.2.0');
    await host.waitTrace(/^güncelleme denetimi \(elle\): new · kurulu .+ · yeni 9\.2\.0$/);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.upd-ov').count(), 0);
    assert.ok(existsSync(updateFile(host)), 'Escape only closes the notice');

    server.state.mode = 'fail';
    await page.click('#app-update');
    assert.deepEqual(await infoTexts(), [
      'Güncelleme denetlenemedi',
      'Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip yeniden deneyin.',
      'Ayrıntı: güncelleme manifesti erişilemedi: HTTP 500',
    ]);
    assert.equal(await page.locator('#st-msg').textContent(), 'Güncelleme denetlenemedi.');

    // A server that is gone: the host's reason after "Ayrıntı: ".
    await server.close();
    serving = false;
    await page.click('#app-update');
    const gone = await infoTexts();
    assert.match(gone[2], /^Ayrıntı: sunucuya ulaşılamadı: ./);
    assert.ok(server.state.requests >= 3);
  } finally {
    await browser.close();
    await host.stop();
    if (serving) await server.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the script operations settings and about open their panels, the second replacing the first', () =>
  withHost({ env: { NORVAK_EDIT: 'settings;about' } }, async (host, browser) => {
    const docs = makeDocuments(host.dir, 1);
    const page = await openPage(host, browser, docs.sample);
    await host.waitTrace(/^hakkında kutusu: /);
    const lines = host.traceLines();
    assert.ok(
      lines.findIndex((l) => l.startsWith('ayarlar kutusu: ')) < lines.findIndex((l) => l.startsWith('hakkında kutusu: ')),
    );
    assert.equal(await panelCount(page), 1);
    assert.equal(await page.locator('.dlg-panel .about-grid').count(), 1);
  }));
