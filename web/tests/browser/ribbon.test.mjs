// The ribbon through the test host: every control of the ribbon's tables in
// the page (checked again with xmllint on the built file), none enabled and
// unwired, the contextual tabs following the caret, each Home control
// changing the document as the engine then reports it and as the saved
// file carries it (unzip and xmllint), the colour palette, lists in both
// styles, the painter, the File tab's new window, and the chrome at the
// least window width.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { queue } from './doc_helpers.mjs';
import { engineText, launchBrowser, screenshotDir, startHost, waitActive } from './harness.mjs';

const WEB = process.env.NR_WEB_DIST ?? join(process.cwd(), 'build', 'web', 'dist');

let host;
let browser;

before(async () => {
  host = await startHost();
  browser = await launchBrowser({ viewport: { width: 1600, height: 900 } });
  await host.ipc('set_current_file', { path: '' });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

// A page of its own (and so a draft key of its own) on a new blank
// document holding `text`, all of it selected.
async function blankPage(text = 'Merhaba dünya') {
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  if (text) {
    await page.evaluate((t) => {
      const { W, ins } = globalThis.norvakPage;
      ins(t);
      W.ex.nr_select_all();
      W.afterEdit();
    }, text);
  }
  return page;
}

// The caret's format and paragraph as the engine reports them.
const engineState = (page) =>
  page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    const ex = W.ex;
    return {
      bold: ex.nr_state_bold(),
      italic: ex.nr_state_italic(),
      underline: ex.nr_state_underline(),
      strike: ex.nr_state_strike(),
      sub: ex.nr_state_sub(),
      sup: ex.nr_state_sup(),
      align: ex.nr_state_alignment(),
      size: ex.nr_state_font_size(),
      family: (() => {
        const v = BigInt.asUintN(64, ex.nr_state_font_family());
        const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
        const t = n ? new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n)) : '';
        if (n) ex.nr_free(a, n);
        return t;
      })(),
      para: W.paraState(),
      code: W.textListCode(),
    };
  });

const selectAll = (page) =>
  page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_select_all();
    W.refreshOverlays();
  });

// Saves under a new name (the quick-access button for a document never
// saved, else Ctrl+Shift+S); the path and the saved content.xml. The file
// appears whole (written beside, then moved over).
async function saveXml(page, name, quick = false) {
  const path = join(host.dir, name);
  await queue(host, 'pick_save_path', path);
  if (quick) await page.click('#qa-save');
  else await page.keyboard.press('Control+Shift+S');
  await until(() => existsSync(path), path);
  execFileSync('unzip', ['-tq', path]);
  return { path, xml: execFileSync('unzip', ['-p', path, 'content.xml']) };
}

// xmllint's answer to an XPath over the saved content.xml.
const xpath = (xml, expr) =>
  execFileSync('xmllint', ['--xpath', expr, '-'], { input: xml, encoding: 'utf8' }).trim();

const shot = (page, name) =>
  page.screenshot({ path: join(screenshotDir(), name), clip: { x: 0, y: 0, width: page.viewportSize().width, height: 160 } });

const tab = (page, key) => page.click(`.rtab[data-tab="${key}"]`);

// Waits for a host-side condition, polling.
async function until(fn, what) {
  for (let i = 0; i < 3000; i++) {
    if (await fn()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`beklenen olmadı: ${what}`);
}

// The ribbon's tables: id, kind (its class), icon symbol (null: text), large
// label (null: none), tooltip.
const CONTROLS = [
  // Title bar.
  ['edit-undo', 'iconbtn', 'i-undo', null, 'Geri Al (Ctrl+Z)'],
  ['edit-redo', 'iconbtn', 'i-redo', null, 'Yinele (Ctrl+Y)'],
  ['qa-save', 'iconbtn', 'd-save', null, 'Kaydet (Ctrl+S)'],
  // Dosya.
  ['open', 'zbtn-big', 'd-open', 'Aç', 'Aç (Ctrl+O)'],
  ['newdoc', 'zbtn', 'd-file', null, 'Yeni Belge (Ctrl+N)'],
  ['save', 'zbtn', 'd-save', null, 'Kaydet (Ctrl+S)'],
  ['saveas', 'zbtn', 'd-saveas', null, 'Farklı Kaydet (Ctrl+Shift+S)'],
  ['file-recent', 'zbtn', 'd-recent', null, 'Son Belgeler'],
  ['file-import', 'zbtn', 'd-exp', null, 'İçe Aktar (Word .docx)'],
  ['r-close', 'zbtn', 'i-closex', null, 'Belgeyi Kapat (Ctrl+W)'],
  ['print-doc', 'zbtn-big', 'd-print', 'Yazdır', 'Yazdır (Ctrl+P)'],
  ['export-pdf', 'zbtn', 'd-pdf', null, 'PDF Olarak Ver'],
  ['app-settings', 'zbtn', 'd-gear', null, 'Ayarlar (uygulama tercihleri)'],
  ['app-theme', 'zbtn', 'i-moon', null, 'Tema (Gece/Gündüz)'],
  ['app-keys', 'zbtn', 'd-keys', null, 'Klavye Kısayolları'],
  ['app-about', 'zbtn', 'd-info', null, 'Hakkında (sürüm · WebKitGTK · kurulum yeri)'],
  ['app-update', 'zbtn', 'i-update', null, 'Güncellemeleri denetle'],
  ['app-exit', 'zbtn', 'd-exit', null, 'Çıkış'],
  // Giriş.
  ['clip-paste', 'zbtn-big', 'd-paste', 'Yapıştır', 'Yapıştır (Ctrl+V)'],
  ['clip-cut', 'fmtbtn', 'd-cut', null, 'Kes (Ctrl+X)'],
  ['clip-copy', 'fmtbtn', 'd-copy', null, 'Kopyala (Ctrl+C)'],
  ['fmt-painter', 'fmtbtn', 'd-brush', null, 'Biçim Boyacısı (kopyala → sonra seç)'],
  ['clip-pasteopt', 'fmtbtn', 'd-pasteopt', null, 'Özel Yapıştır (kaynak biçim / yalnız metin)'],
  ['font-size', null, null, null, 'Yazı boyutu (pt) — seçim karışıksa boş'],
  ['font-size-dd', 'sizedd', null, null, 'Boyut listesi'],
  ['font-up', 'fmtbtn', 'd-grow', null, 'Punto Büyüt'],
  ['font-down', 'fmtbtn', 'd-shrink', null, 'Punto Küçült'],
  ['fmt-clear', 'fmtbtn', 'd-clearfmt', null, 'Biçimi Temizle'],
  ['fmt-bold', 'fmtbtn', null, null, 'Kalın (Ctrl+B)'],
  ['fmt-italic', 'fmtbtn', null, null, 'İtalik (Ctrl+I)'],
  ['fmt-underline', 'fmtbtn', null, null, 'Altı çizili (Ctrl+U)'],
  ['fmt-strike', 'fmtbtn', null, null, 'Üstü çizili'],
  ['fmt-sup', 'fmtbtn', null, null, 'Üst simge (yazım modu)'],
  ['fmt-sub', 'fmtbtn', null, null, 'Alt simge (yazım modu)'],
  ['font-color', 'cbtn', 'd-fontcolor', null, 'Yazı Rengi'],
  ['hl-color', 'cbtn', 'd-highlight', null, 'Vurgu Rengi'],
  ['fmt-case', 'fmtbtn', 'd-casing', null, 'BÜYÜK / küçük / Başlık'],
  ['fmt-bullet', 'fmtbtn', 'd-bullets', null, 'Madde işareti (UYAP)'],
  ['dd-bullet', 'zcaret', null, null, 'Madde türleri'],
  ['fmt-number', 'fmtbtn', 'd-numbers', null, 'Numaralandırma (UYAP)'],
  ['dd-number', 'zcaret', null, null, 'Numara türleri ve biçimleri'],
  ['indent-dec', 'fmtbtn', 'd-outdent', null, 'Girintiyi Azalt'],
  ['indent-inc', 'fmtbtn', 'd-indent', null, 'Girintiyi Artır'],
  ['dd-linespace', 'fmtbtn', 'd-linespace', null, 'Satır Aralığı'],
  ['dd-paraspace', 'fmtbtn', 'd-paraspace', null, 'Paragraf Aralığı (önce / sonra)'],
  ['fmt-al', 'fmtbtn', 'd-alignl', null, 'Sola Hizala (Ctrl+L)'],
  ['fmt-ac', 'fmtbtn', 'd-alignc', null, 'Ortala (Ctrl+E)'],
  ['fmt-ar', 'fmtbtn', 'd-alignr', null, 'Sağa Hizala (Ctrl+R)'],
  ['fmt-aj', 'fmtbtn', 'd-alignj', null, 'İki Yana Yasla (Ctrl+J)'],
  ['fmt-marks', 'fmtbtn', 'd-pilcrow', null, 'Biçim işaretlerini göster/gizle: ¶ paragraf · boşluk → tab (Ctrl+Shift+8)'],
  ['dd-borders', 'fmtbtn', 'd-borders', null, 'Kenarlıklar (tabloda: tümü · dış · yatay · yok · kalınlık · renk)'],
  ['clear-tabs', 'fmtbtn', 'd-tabclear', null, 'Sekmeleri Temizle (paragrafın durakları → varsayılan 72 pt)'],
  ['para-dlg', 'zsec-launch', null, null, 'Paragraf ayarları (girinti · aralık · satır aralığı · sekmeler)'],
  ['style-gallery', 'zbtn-big', 'd-h1', 'Stiller', 'Stil Galerisi (hazır stiller — tıkla ekle + uygula)'],
  ['style-picker', 'ctrl', null, null, 'Paragraf Stili (belgedeki adlandırılmış stiller)'],
  ['style-edit', 'fmtbtn', 'd-styleedit', null, 'Seçili Stili Düzenle'],
  ['style-new', 'fmtbtn', null, null, 'Yeni Stil (imleç paragrafının biçiminden)'],
  ['find-open', 'zbtn-big', 'd-search', 'Bul', 'Bul (Ctrl+F)'],
  ['find-replace', 'fmtbtn', 'd-replace', null, 'Değiştir (Ctrl+H)'],
  ['goto-page', 'fmtbtn', 'd-goto', null, 'Sayfaya Git'],
  // Ekle.
  ['ins-table', 'zbtn-big', 'd-table', 'Tablo', 'Tablo Ekle (boyut seç)'],
  ['ins-image', 'zbtn', 'd-image', null, 'Görsel Ekle (PNG/JPG)'],
  ['ins-barcode', 'zbtn', 'i-barcode', null, 'Barkod / QR Ekle (Code 39 barkod veya QR kod)'],
  ['ins-symbol', 'zbtn', 'i-symbol', null, 'Sembol Ekle (özel karakter galerisi)'],
  ['ins-formula', 'zbtn', 'i-formula', null, 'Formül Ekle (LaTeX matematik: kesir, kök, üst/alt simge…)'],
  ['ins-dollar-fx', 'zbtn', 'i-dollar-formula', null,
    'Metindeki $…$ LaTeX bloklarını otomatik bul ve formüle çevir (tek geri alma adımı; $100 gibi para birimi metinlerine dokunmaz)'],
  ['ins-link', 'zbtn', 'd-link', null, 'Köprü Ekle/Kaldır (seçili metne URL; boş bırakınca kaldırır)'],
  ['ins-header', 'zbtn', 'd-header', null, 'Üstbilgi Düzenle (sayfa başı; çift-tık ile de girilir)'],
  ['ins-footer', 'zbtn', 'd-footer', null, 'Altbilgi Düzenle (sayfa sonu; çift-tık ile de girilir)'],
  ['ins-pagenum', 'zbtn', 'd-pagenum', null, 'Sayfa Numarası (konum · biçim · ekle/kaldır)'],
  ['ins-date', 'zbtn', 'd-date', null, 'Tarih ve Saat (imleç konumuna)'],
  ['ins-sign', 'zamber', 'd-sign', 'E-İmza', 'E-imzala (akıllı kart / e-imza)'],
  ['tool-sigverify', 'zamber', 'd-verify', null, 'İmzayı yeniden doğrula'],
  ['tool-siginfo', 'zamber', 'd-info', null, 'İmza Bilgisi — belgedeki e-imzayı doğrula ve ayrıntılarını göster'],
  ['tool-sigremove', 'zdanger', 'd-tbldel', null, 'İmzayı kaldır (sign.sgn silinir — onay istenir)'],
  // Sayfa Düzeni.
  ['ins-pagesetup', 'zbtn-big', 'd-margins', 'Kenarlar', 'Sayfa Düzenleme (kenar boşlukları, yönlendirme, boyut)'],
  ['dd-orient', 'zbtn', 'd-orient', null, 'Yönlendirme (dikey / yatay)'],
  ['dd-psize', 'zbtn', 'd-psize', null, 'Sayfa Boyutu (A4 · A5 · Letter · Legal)'],
  ['ins-bgimage', 'zbtn', 'd-bgimage', null, 'Arka Plan Resmi (tam sayfa; UYAP modülleri veya dosyadan)'],
  ['ins-pagebreak', 'zbtn', 'd-pbreak', null, 'Sayfa Sonu (Ctrl+Enter)'],
  ['ls-readout', 'zreadout', null, null, 'İmleç paragrafının satır aralığı'],
  ['ps-readout', 'zreadout', null, null, 'İmleç paragrafının önce / sonra boşluğu (pt)'],
  // Görünüm.
  ['view-read', 'zbtn-big', 'd-read', 'Okuma', 'Okuma Modu (şerit ve cetveller gizlenir — Esc ile çık)'],
  ['view-single', 'zbtn-big', 'd-onepage', 'Tek Sayfa', 'Tek Sayfa'],
  ['view-multi', 'zbtn-big', 'd-twopage', 'Çoklu', 'Çoklu Sayfa'],
  ['view-full', 'zbtn-big', 'd-fit', 'Tam Ekran', 'Tam Ekran (F11)'],
  ['view-actual', 'zbtn-big', 'i-v-actual', '%100', '%100 — gerçek boyut (Ctrl+1)'],
  ['view-fit', 'zbtn-big', 'i-v-fit', 'Sığdır', 'Genişliğe Sığdır'],
  ['zoomin', 'zbtn', 'd-zoomin', null, 'Yakınlaştır (Ctrl++)'],
  ['zoomout', 'zbtn', 'i-v-zoomout', null, 'Uzaklaştır (Ctrl+−)'],
  ['ruler-toggle', 'zbtn', 'd-ruler', null, 'Cetvel'],
  ['grid-toggle', 'zbtn', 'd-grid', null, 'Kılavuz Çizgileri'],
  ['view-bounds', 'zbtn', 'd-bounds', null, 'Metin Sınırları (kenar boşluklarının içi, kesikli çerçeve)'],
  // Tablo.
  ['tbl-row-above', 'tbl-tool', 'i-tbl-row-above', 'Üste Satır', 'Üste Satır Ekle'],
  ['tbl-row-below', 'tbl-tool', 'i-tbl-row-below', null, 'Alta Satır Ekle'],
  ['tbl-row-del', 'zdanger', 'i-tbl-row-del', null, 'Satırı Sil'],
  ['tbl-col-left', 'tbl-tool', 'i-tbl-col-left', 'Sola Sütun', 'Sola Sütun Ekle'],
  ['tbl-col-right', 'tbl-tool', 'i-tbl-col-right', null, 'Sağa Sütun Ekle'],
  ['tbl-col-del', 'zdanger', 'i-tbl-col-del', null, 'Sütunu Sil'],
  ['tbl-sel-cell', 'tbl-tool', 'i-tbl-sel-cell', null, 'Hücreyi Seç'],
  ['tbl-sel-row', 'tbl-tool', 'i-tbl-sel-row', null, 'Satırı Seç'],
  ['tbl-sel-col', 'tbl-tool', 'i-tbl-sel-col', null, 'Sütunu Seç'],
  ['tbl-sel-table', 'tbl-tool', 'i-tbl-sel-table', null, 'Tabloyu Seç'],
  ['tbl-merge', 'tbl-tool', 'i-tbl-merge', null, 'Hücreleri Birleştir (aynı satırda seçili hücreler)'],
  ['tbl-cellbg', 'tbl-tool', 'i-tbl-cellbg', null, 'Hücre Dolgusu (arka plan rengi)'],
  ['tbl-split', 'tbl-tool', 'd-split', null, 'Hücreyi Böl (birleştirilmiş hücreyi ayır)'],
  ['tbl-bdr-menu', 'tbl-tool', 'i-tbl-bdr-all', 'Kenarlık', 'Kenarlıklar (tümü · dış çerçeve · yok)'],
  ['tbl-bdr-width', 'tbl-tool', null, null, 'Kenarlık Kalınlığı'],
  ['tbl-bdr-color', 'tbl-tool', 'i-tbl-bdr-color', null, 'Kenarlık Rengi'],
  ['tbl-width', 'tbl-tool', null, null, 'Tablo Genişliği'],
  ['tbl-col-even', 'tbl-tool', 'i-tbl-col-even', null, 'Sütunları Eşitle (otomatik eşit genişlik)'],
  ['tbl-delete', 'zdanger', 'i-tbl-delete', null, 'Tabloyu Sil (tüm tablo)'],
  // Formül.
  ['fx-font', 'ctrl', null, null, 'Formül yazı tipi'],
  ['fx-size', 'fx-size', null, null, 'Formül punto boyutu (satır yüksekliği buna göre)'],
  ['fx-bold', 'fxb-tg', null, null, 'Kalın (yeni yazılana)'],
  // The formula tab names the italic setting it holds (automatic at start).
  ['fx-italic', 'fxb-it', null, null, 'İtalik AÇIK (değişkenler) — kapatmak için tıkla'],
  ['fx-gallery', 'zbtn-big', 'i-symbol', 'Semboller', 'Sembol Galerisi (kategoriler · ada göre arama)'],
  ['fx-recent', 'zbtn', 'd-recent', null, 'Son Kullanılan Semboller'],
  ['fx-symsearch', 'zbtn', 'd-search', null, 'Sembol Ara (ada göre: toplam, kök, alfa…)'],
  // Görsel.
  ['gr-w', 'gr-num', null, null, 'Genişlik (cm) — Enter ile uygula'],
  ['gr-h', 'gr-num', null, null, 'Yükseklik (cm) — Enter ile uygula'],
  // The image tab names the lock's state (locked at start).
  ['gr-lock', 'zbtn', 'i-lock', null, 'Oran KİLİTLİ (tık: serbest)'],
  ['gr-al-left', 'zbtn', 'd-alignl', null, 'Sola Hizala'],
  ['gr-al-center', 'zbtn', 'd-alignc', null, 'Ortala'],
  ['gr-al-right', 'zbtn', 'd-alignr', null, 'Sağa Hizala'],
  ['gr-fit', 'zbtn', 'd-fit', null, 'Sığdır — oranı koruyarak metin alanı genişliğine'],
  ['gr-frame', 'zbtn', 'i-frame', null, 'Kenarlık (çerçeve aç/kapat)'],
  ['gr-wrap-right', 'zbtn', 'i-wrap-right', null, 'Metni sağa sar — görsel solda, metin sağında akar (görünmez 2 sütunlu tablo)'],
  ['gr-wrap-left', 'zbtn', 'i-wrap-left', null, 'Metni sola sar — görsel sağda, metin solunda akar'],
];

// Ids without a row of their own above: hidden real controls, slots, the
// family box and the pop-ups of the ribbon.
const OTHER_IDS = [
  'rtab-tablo', 'rtab-formul', 'rtab-gorsel', 'tb-sign', 'theme-toggle', 'win-min', 'win-max', 'win-close',
  'font-family', 'font-color-pick', 'hl-color-pick', 'fmt-number-text', 'fmt-bullet-text', 'num-style',
  'line-spacing', 'sa-dec', 'sa-val', 'sa-inc', 'sb-dec', 'sb-val', 'sb-inc', 'tab-uyap', 'tab-word', 'prev',
  'pageinfo', 'next', 'mode-uyap', 'mode-adv', 'halo-kapali', 'halo-hafif', 'halo-belirgin', 'halo-guclu',
  'lbl-on', 'lbl-off', 'tbl-bdr-all', 'tbl-bdr-box', 'tbl-bdr-none', 'fx-slot-big', 'fx-slot-s1', 'fx-slot-s2',
  'fx-slot-q1', 'fx-slot-q2', 'gr-pct', 'tblpicker', 'fxpop',
];

test('every control of the ribbon tables is in the page once, with its kind, icon, label and tooltip', async () => {
  // xmllint reads the built page on its own: each id exactly once.
  const ids = execFileSync('xmllint', ['--html', '--xpath', '//@id', join(WEB, 'index.html')], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
    maxBuffer: 1 << 24,
  })
    .split('\n')
    .map((l) => l.trim().replace(/^id="(.*)"$/, '$1'))
    .filter(Boolean);
  for (const id of [...CONTROLS.map((c) => c[0]), ...OTHER_IDS]) {
    assert.equal(ids.filter((x) => x === id).length, 1, `id ${id}`);
  }
  const page = await blankPage('');
  const got = await page.evaluate((rows) =>
    rows.map(([id]) => {
      const e = document.getElementById(id);
      if (!e) return null;
      return {
        classes: e.className.baseVal ?? e.className,
        icon: e.querySelector(':scope > svg use')?.getAttribute('href') ?? null,
        label: e.querySelector(':scope > .zbl')?.textContent ?? null,
        tip: e.getAttribute('title') ?? e.dataset.nrtip ?? null,
      };
    }),
  CONTROLS);
  CONTROLS.forEach(([id, kind, icon, label, tip], i) => {
    const g = got[i];
    assert.ok(g, `${id} missing`);
    if (kind) assert.ok(g.classes.split(/\s+/).includes(kind), `${id}: class ${kind} in "${g.classes}"`);
    assert.equal(g.icon, icon ? `#${icon}` : null, `${id} icon`);
    assert.equal(g.label, label, `${id} label`);
    assert.equal(g.tip, tip, `${id} tooltip`);
  });
  // The controls without ids: proxies, menu buttons, presets, choice
  // selects.
  const rest = await page.evaluate(() => ({
    proxies: [...document.querySelectorAll('[data-proxy]')].map((b) => [
      b.closest('.ribbon-body').dataset.panel,
      b.dataset.proxy,
      b.getAttribute('title') ?? b.dataset.nrtip,
    ]),
    menus: [...document.querySelectorAll('[data-menu]')].map((b) => b.dataset.menu),
    presets: [...document.querySelectorAll('[data-preset]')].map((b) => [b.dataset.preset, b.querySelector('use').getAttribute('href')]),
    choices: [...document.querySelectorAll('select[data-choice]')].map((s) => [...s.options].map((o) => `${o.value}:${o.text}`)),
    groups: [...document.querySelectorAll('.ribbon-body')].map((p) => [
      p.dataset.panel,
      [...p.querySelectorAll('.zsec-label')].map((l) => l.textContent).join('|'),
    ]),
    tabs: [...document.querySelectorAll('.rtab')].map((t) => `${t.dataset.tab}:${t.textContent}`),
  }));
  assert.deepEqual(rest.proxies, [
    ['giris', 'ruler-toggle', 'Cetvel'],
    ['giris', 'grid-toggle', 'Kılavuz Çizgileri'],
    ['sayfa', 'view-bounds', 'Sayfa (metin) Sınırları'],
    ['sayfa', 'clear-tabs', 'Sekmeleri Temizle (paragrafın durakları → varsayılan)'],
    ['gorunum', 'fmt-marks', 'Biçim İşaretleri (¶ · →)'],
  ]);
  assert.deepEqual(rest.menus, ['linespace', 'paraspace']);
  assert.deepEqual(rest.presets, [
    ['Başlık 1', '#d-h1'],
    ['Başlık 2', '#d-h2'],
    ['Normal', '#d-body'],
    ['Alıntı', '#d-quote'],
  ]);
  assert.deepEqual(rest.choices, [
    ['tab-uyap:UYAP · 72 pt', 'tab-word:Word · 36 pt'],
    ['halo-kapali:Hale kapalı', 'halo-hafif:Hale hafif', 'halo-belirgin:Hale belirgin', 'halo-guclu:Hale güçlü'],
  ]);
  assert.deepEqual(rest.groups, [
    ['dosya', 'Dosya|Çıktı|Uygulama'],
    ['giris', 'Pano|Yazı Tipi|Paragraf|Stil|Göster|Arama'],
    ['ekle', 'Ekle|Bağlantı|Üst / Altbilgi|E-İmza'],
    ['sayfa', 'Sayfa|Sonlar|Aralık|Sekme'],
    ['gorunum', 'Görünüm|Yakınlaştırma|Kılavuzlar|Geliştirici'],
    ['tablo', 'Satır|Sütun|Seç|Hücre|Kenarlık|Boyut|Tablo'],
    ['formul', 'Biçim|Yapılar|Sık Kullanılan|Galeri'],
    ['gorsel', 'Boyut|Hizalama|Çerçeve|Metin Sarma'],
  ]);
  assert.deepEqual(rest.tabs, [
    'dosya:Dosya', 'giris:Giriş', 'ekle:Ekle', 'sayfa:Sayfa Düzeni', 'gorunum:Görünüm',
    'tablo:Tablo', 'formul:Formül', 'gorsel:Görsel',
  ]);
  // Every panel the same height, inside the 112 px band.
  for (const key of ['dosya', 'giris', 'ekle', 'sayfa', 'gorunum']) {
    await tab(page, key);
    const r = await page.evaluate(() => {
      const band = document.querySelector('.ribbon').getBoundingClientRect();
      const frame = document.querySelector('.ribbon-body.active .tool-frame').getBoundingClientRect();
      const inner = [...document.querySelectorAll('.ribbon-body.active .zsec')].map((s) => s.getBoundingClientRect());
      return { band: band.height, top: frame.top - band.top, bottom: band.bottom - frame.bottom, lowest: Math.max(...inner.map((s) => s.bottom)) - band.top };
    });
    assert.equal(r.band, 112, key);
    assert.ok(r.top >= 0 && r.bottom >= 0 && r.lowest <= 112, `${key}: ${JSON.stringify(r)}`);
  }
  // The developer group shows only in a debug build.
  assert.equal(await page.locator('.zsec.dev-only').isVisible(), false);
  await page.close();
});

test('no enabled control is left unwired; the held ones are disabled and keep their tooltip', async () => {
  const page = await blankPage('');
  const cdp = await page.context().newCDPSession(page);
  const controls = await page.evaluate(() =>
    [...document.querySelectorAll('.titlebar button, .ribbon button, .ribbon select, .ribbon input')].map((e, i) => {
      e.dataset.probe = String(i);
      return {
        i,
        name: e.id || e.dataset.proxy || e.dataset.for || e.dataset.menu || e.dataset.preset || e.dataset.choice || e.className,
        disabled: e.disabled,
        held: e.hasAttribute('data-pending'),
        combo: !!e._combo,
        tip: e.getAttribute('title') ?? e.dataset.nrtip ?? '',
      };
    }),
  );
  assert.ok(controls.length > 150, `${controls.length} controls`);
  const unwired = [];
  for (const c of controls) {
    if (c.disabled) {
      continue;
    }
    const { result } = await cdp.send('Runtime.evaluate', { expression: `document.querySelector('[data-probe="${c.i}"]')` });
    const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    const types = new Set(listeners.map((l) => l.type));
    // The image tab's buttons act on the press, its fields when they are
    // left, so that the document keeps the caret.
    if (!['click', 'change', 'mousedown', 'blur'].some((t) => types.has(t))) unwired.push(c.name);
  }
  assert.deepEqual(unwired, []);
  // The held controls (a proxy or caret whose real control is missing):
  // disabled, with their tooltip; none of the wired tools among them.
  const held = controls.filter((c) => c.held);
  for (const c of held) {
    assert.ok(c.disabled, `${c.name} held but enabled`);
    assert.ok(c.tip || c.name.startsWith('tab-') || c.name.startsWith('mode-') || c.name.startsWith('halo-') ||
      c.name.startsWith('lbl-') || c.name.startsWith('tbl-bdr-') || c.name === 'gr-pct', `${c.name} has no tooltip`);
  }
  const heldNames = held.map((c) => c.name);
  for (const id of [
    'fmt-bold', 'font-color', 'dd-number', 'fmt-painter', 'goto-page', 'newdoc', 'edit-undo',
    'find-open', 'ins-table', 'para-dlg', 'dd-borders', 'tbl-merge', 'gr-frame', 'ins-symbol', 'ins-image',
    'app-settings', 'app-about', 'app-keys', 'app-update',
  ]) {
    assert.ok(!heldNames.includes(id), `${id} must work`);
  }
  await page.close();
});

// fontconfig names a face with U+FF0B; the button's label is that
// character and draws as a glyph, not as the box of a missing one (drawn
// beside a character no face has, in the button's own font).
test('the full-width plus of "Yeni Stil" draws with a face that has it', async () => {
  const faces = execFileSync('fc-list', [':charset=ff0b', 'family'], { encoding: 'utf8' }).trim();
  assert.ok(faces, 'no installed face has U+FF0B');
  const page = await blankPage('');
  const drawn = await page.evaluate(() => {
    const b = document.getElementById('style-new');
    const font = getComputedStyle(b).font;
    const ink = (ch) => {
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 40;
      const g = c.getContext('2d');
      g.font = font;
      g.fillText(ch, 4, 30);
      return Array.from(g.getImageData(0, 0, 40, 40).data.filter((_, i) => i % 4 === 3)).join(',');
    };
    return { label: b.textContent, plus: ink('\uFF0B'), none: ink('\u{10FFFD}'), ascii: ink('+') };
  });
  assert.equal(drawn.label, '\uFF0B');
  assert.notEqual(drawn.plus, drawn.none, 'U+FF0B drew as a missing glyph');
  assert.notEqual(drawn.plus, drawn.ascii);
  await page.close();
});

test('the contextual tabs follow the caret: Tablo shows in a table, Görsel shows and is chosen with an image', async () => {
  const page = await blankPage('Önce');
  const hidden = () =>
    page.evaluate(() => ['rtab-tablo', 'rtab-gorsel', 'rtab-formul'].map((id) => document.getElementById(id).hidden));
  const active = () => page.evaluate(() => document.querySelector('.rtab.active').dataset.tab);
  assert.deepEqual(await hidden(), [true, true, true]);
  await page.evaluate(async () => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_caret(4);
    await W.cmd('doc_insert_table', { rows: 2, cols: 2 });
  });
  assert.deepEqual(await hidden(), [false, true, true]);
  assert.equal(await active(), 'giris', 'shown, not chosen');
  await tab(page, 'tablo');
  assert.equal(await page.locator('.ribbon-body[data-panel="tablo"]').isVisible(), true);
  // In a table the sync enables the tools.
  assert.equal(await page.locator('#tbl-merge').isEnabled(), true);
  await shot(page, 'ribbon-tablo.png');
  // Out of the table while its tab is chosen: back to Giriş.
  await page.evaluate(() => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_caret(0);
    W.refreshOverlays();
  });
  assert.deepEqual(await hidden(), [true, true, true]);
  assert.equal(await active(), 'giris');

  // An image: selected by a click, the Görsel tab shows and is chosen.
  const png =
    'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==';
  await page.evaluate((b64) => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_caret(0);
    W.insertImageRaw(b64, 60, 60);
  }, png);
  const imageBox = JSON.parse(await engineText(page, 'nr_image_box', 0));
  const box = await page.evaluate((b) => {
    const { view } = globalThis.norvakPage;
    const r = view().st.pages[b.page].wrap.getBoundingClientRect();
    const k = view().st.scale;
    return { x: r.left + (b.x + b.w / 2) * k, y: r.top + (b.y + b.h / 2) * k };
  }, imageBox);
  await page.mouse.click(box.x, box.y);
  await page.waitForFunction(() => !document.getElementById('rtab-gorsel').hidden);
  assert.equal(await active(), 'gorsel');
  await shot(page, 'ribbon-gorsel.png');
  // A click in the text: hidden, and Giriş again.
  const page0 = await page.locator('.page').first().boundingBox();
  await page.mouse.click(page0.x + 300, box.y + 200);
  await page.waitForFunction(() => document.getElementById('rtab-gorsel').hidden);
  assert.equal(await active(), 'giris');
  await page.close();
});

test('the font box applies the family it names, loading it first; the size box takes "10,5"', async () => {
  const page = await blankPage();
  assert.equal((await engineState(page)).family, 'Times New Roman');
  // Chosen in the previewing combo: applied to the selection.
  await page.locator('#font-family + .combo-btn').click();
  await page.locator('.combo-pop .combo-it', { hasText: /^Arial$/ }).click();
  await until(async () => (await engineText(page, 'nr_state_font_family')) === 'Arial', 'Arial applied');
  assert.equal(await page.textContent('#font-family + .combo-btn .combo-cur'), 'Arial');
  // A family outside the core set is fetched once, then applied.
  const before = await host.calls('wasm_fonts_for_family');
  await page.locator('#font-family + .combo-btn').click();
  await page.locator('.combo-pop .combo-it', { hasText: /^Georgia$/ }).click();
  await page.waitForFunction(() => document.querySelector('#font-family + .combo-btn .combo-cur').textContent === 'Georgia');
  assert.equal((await engineState(page)).family, 'Georgia');
  const fetched = (await host.calls('wasm_fonts_for_family')) - before;
  assert.ok(fetched <= 1, `asked the host ${fetched} times`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'nr-input-sink', 'focus back in the document');

  // The size: a decimal comma is taken and shown as the document has it.
  await page.fill('#font-size', '10,5');
  await page.press('#font-size', 'Enter');
  assert.equal((await engineState(page)).size, 10.5);
  assert.equal(await page.inputValue('#font-size'), '10,5');
  // Outside 4 to 96, or not a number: nothing is sent; the box shows the
  // size again.
  for (const bad of ['3', '100', 'on', '']) {
    await page.fill('#font-size', bad);
    await page.press('#font-size', 'Enter');
    assert.equal((await engineState(page)).size, 10.5, bad);
    assert.equal(await page.inputValue('#font-size'), '10,5', bad);
  }
  // The size list, then grow and shrink by 2 pt.
  await page.click('#font-size-dd');
  await page.locator('.popmenu.sizemenu button', { hasText: /^14$/ }).click();
  assert.equal((await engineState(page)).size, 14);
  await page.click('#font-up');
  assert.equal((await engineState(page)).size, 16);
  await page.click('#font-down');
  await page.click('#font-down');
  assert.equal((await engineState(page)).size, 12);
  assert.equal(await page.inputValue('#font-size'), '12');
  await page.fill('#font-size', '10,5');
  await page.press('#font-size', 'Enter');
  const { xml } = await saveXml(page, 'yazı tipi.udf', true);
  assert.equal(xpath(xml, 'string(//paragraph/content[1]/@family)'), 'Georgia');
  assert.equal(xpath(xml, 'string(//paragraph/content[1]/@size)'), '10.5');
  await page.close();
});

test('each character format button toggles what the engine then reports; Biçimi Temizle resets them', async () => {
  const page = await blankPage();
  const rows = [
    ['#fmt-bold', 'bold'],
    ['#fmt-italic', 'italic'],
    ['#fmt-underline', 'underline'],
    ['#fmt-strike', 'strike'],
    ['#fmt-sup', 'sup'],
  ];
  for (const [sel, key] of rows) {
    await page.click(sel);
    assert.equal((await engineState(page))[key], 1, key);
    assert.match(await page.getAttribute(sel, 'class'), /\bactive\b/, `${key} pressed`);
  }
  // Subscript clears superscript.
  await page.click('#fmt-sub');
  const s = await engineState(page);
  assert.deepEqual([s.sub, s.sup], [1, 0]);
  const { xml } = await saveXml(page, 'biçim.udf');
  const run = '//paragraph/content[1]';
  for (const attr of ['bold', 'italic', 'underline', 'strikethrough', 'subscript']) {
    assert.equal(xpath(xml, `string(${run}/@${attr})`), 'true', attr);
  }
  await selectAll(page);
  await page.click('#fmt-clear');
  const c = await engineState(page);
  assert.deepEqual([c.bold, c.italic, c.underline, c.strike, c.sub, c.sup], [0, 0, 0, 0, 0, 0]);
  // The case menu: five items, each a mode.
  await page.click('#fmt-case');
  assert.deepEqual(await page.locator('.popmenu button').allTextContents(), [
    'Cümle düzeni.', 'küçük harf', 'BÜYÜK HARF', 'Her Kelime Büyük', 'tERS çEVİR',
  ]);
  await page.locator('.popmenu button', { hasText: 'BÜYÜK HARF' }).click();
  assert.match(await engineText(page, 'nr_selected_text'), /^MERHABA DÜNYA/);
  // The title bar's undo and redo.
  assert.equal(await page.locator('#edit-undo').isDisabled(), false);
  await page.click('#edit-undo');
  await selectAll(page);
  assert.doesNotMatch(await engineText(page, 'nr_selected_text'), /DÜNYA/);
  await page.click('#edit-redo');
  assert.equal(await page.locator('#edit-redo').isDisabled(), true);
  await page.close();
});

test('colours: the palette is the table, a standard colour applies at once, a palette colour on "Uygula"', async () => {
  const page = await blankPage('Kırmızı yeşil');
  await page.click('#font-color');
  const pop = page.locator('.colorpop');
  await pop.waitFor();
  const grids = await pop.locator('.cp-grid').evaluateAll((gs) => gs.map((g) => [...g.children].map((s) => s.title)));
  assert.equal(grids[0].length, 20);
  assert.deepEqual(grids[1].slice(20, 30), ['#C00000', '#FF0000', '#FF6600', '#FFC000', '#FFFF00', '#92D050', '#00B050', '#00B0F0', '#0070C0', '#7030A0']);
  assert.deepEqual(grids[1].slice(0, 3), ['#e79e9e', '#ff9e9e', '#ffc59e']);
  assert.deepEqual(grids[1].slice(40), ['#4d0000', '#660000', '#662900', '#664d00', '#666600', '#3a5320', '#004620', '#004660', '#002d4d', '#2d1340']);
  await page.screenshot({ path: join(screenshotDir(), 'ribbon-colour.png') });
  // A palette pick waits for Uygula.
  await pop.locator('.cp-grid').nth(1).locator('.cp-sw').nth(31).click(); // #ad0000
  assert.equal(await pop.locator('.cp-hex').textContent(), '#AD0000');
  assert.equal(await pop.locator('.cp-sw.sel').count(), 1);
  let xml = (await saveXml(page, 'renk-önce.udf')).xml;
  assert.equal(xpath(xml, 'count(//content[@foreground])'), '0', 'nothing applied before Uygula');
  await page.click('#font-color');
  await pop.locator('.cp-grid').nth(1).locator('.cp-sw').nth(31).click();
  await pop.locator('.cp-btn.primary').click();
  assert.equal(await pop.count(), 0);
  xml = (await saveXml(page, 'renk.udf')).xml;
  // Signed ARGB: 0xFFAD0000.
  assert.equal(xpath(xml, 'string(//paragraph/content[1]/@foreground)'), String(0xffad0000 | 0));
  // A standard highlight applies on the first click; the bar shows it.
  await page.click('#hl-color');
  await page.locator('.colorpop .cp-grid').first().locator('.cp-sw[title="#FFFF00"]').click();
  assert.equal(await page.locator('.colorpop').count(), 0);
  xml = (await saveXml(page, 'vurgu.udf')).xml;
  assert.equal(xpath(xml, 'string(//paragraph/content[1]/@background)'), String(0xffffff00 | 0));
  assert.equal(await page.$eval('#hl-color .cbar', (b) => getComputedStyle(b).backgroundColor), 'rgb(255, 255, 0)');
  // İptal applies nothing; Escape closes.
  await page.click('#font-color');
  await page.locator('.colorpop .cp-btn', { hasText: 'İptal' }).click();
  assert.equal(await page.locator('.colorpop').count(), 0);
  await page.click('#font-color');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.colorpop').count(), 0);
  await page.close();
});

test('alignment, indents, spacing menus and counters change the paragraph; the read-outs follow', async () => {
  const page = await blankPage('Paragraf');
  for (const [sel, align] of [
    ['#fmt-ac', 1],
    ['#fmt-ar', 2],
    ['#fmt-aj', 3],
    ['#fmt-al', 0],
    ['#fmt-ac', 1],
  ]) {
    await page.click(sel);
    assert.equal((await engineState(page)).align, align, sel);
    assert.match(await page.getAttribute(sel, 'class'), /\bactive\b/);
  }
  await page.click('#indent-inc');
  await page.click('#indent-inc');
  assert.equal((await engineState(page)).para.left, 144, 'two UYAP steps of 72 pt');
  await page.click('#indent-dec');
  assert.equal((await engineState(page)).para.left, 72);
  // Word's tab step halves the indent step.
  await page.evaluate(() => globalThis.norvakPage.W.setTabMode(true));
  await page.click('#indent-inc');
  assert.equal((await engineState(page)).para.left, 108);
  await page.evaluate(() => globalThis.norvakPage.W.setTabMode(false));

  // Line spacing menu: the options of the hidden select, the current one
  // checked.
  await page.click('#dd-linespace');
  const items = page.locator('.popmenu button');
  assert.deepEqual((await items.allTextContents()).slice(0, 4), ['✓Tek', '1,15', '1,5', 'Çift']);
  assert.equal(await items.last().isDisabled(), false, 'the paragraph dialog opens from here');
  await items.nth(2).click();
  assert.equal((await engineState(page)).para.line_spacing, 0.5);
  assert.equal(await page.textContent('#ls-readout'), '1,5');
  await page.click('.zcaret[data-for="dd-linespace"]');
  assert.equal(await page.locator('.popmenu button').nth(2).textContent(), '✓1,5');
  await page.keyboard.press('Escape');

  // Paragraph spacing: +3 on the caret paragraph's value, never below 0.
  await page.click('#dd-paraspace');
  await page.locator('.popmenu button').first().click();
  await page.click('#dd-paraspace');
  assert.match(await page.locator('.popmenu button').first().textContent(), /şu an 3 pt/);
  await page.locator('.popmenu button').first().click();
  assert.equal((await engineState(page)).para.space_above, 6);
  await page.evaluate(() => globalThis.norvakPage.W.cmd('doc_para_spacing', { space_above: 1.5 }));
  await page.click('#dd-paraspace');
  await page.locator('.popmenu button').nth(1).click();
  assert.equal((await engineState(page)).para.space_above, 0);
  await page.evaluate(() => globalThis.norvakPage.W.cmd('doc_para_spacing', { space_below: 2.25 }));
  await tab(page, 'sayfa');
  await page.click('[data-menu="paraspace"]');
  await page.locator('.popmenu button').nth(2).click();
  const sb = (await engineState(page)).para.space_below;
  assert.ok(Math.abs(sb - 5.3) < 1e-4, `space below ${sb}`);
  assert.equal(await page.textContent('#ps-readout'), '0 · 5,3 pt');
  assert.equal(await page.textContent('#sb-val'), '5,3');
  await shot(page, 'ribbon-sayfa.png');
  const { xml } = await saveXml(page, 'paragraf.udf');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@Alignment)'), '1');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@LeftIndent)'), '108');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@LineSpacing)'), '0.5');
  await page.close();
});

test('lists: Word style types the marker, UYAP style sets the paragraph; the galleries mark the current format', async () => {
  const page = await blankPage('Birinci');
  await page.evaluate(() => localStorage.removeItem('norvak.listMode'));
  // Word style (the default): the main button applies "1.", a gallery tile
  // is remembered for the next use.
  await page.click('#fmt-number');
  let s = await engineState(page);
  assert.equal(s.code, '1.');
  assert.equal(s.para.numbered ?? false, false);
  assert.match(await page.getAttribute('#fmt-number', 'class'), /\bactive\b/);
  await page.click('#dd-number');
  const gallery = page.locator('.popmenu.lgal');
  assert.equal(await gallery.locator('.lgal-t').textContent(), 'Numara kütüphanesi · Word tarzı');
  assert.equal(await gallery.locator('.lgal-tile').count(), 8);
  assert.equal(await gallery.locator('.lgal-tile.on').getAttribute('title'), '1. (Word tarzı — numara metin)');
  assert.deepEqual(await gallery.locator('.lgal-tile').nth(3).locator('.lgal-m').allTextContents(), ['I.', 'II.', 'III.']);
  await page.screenshot({ path: join(screenshotDir(), 'ribbon-numbers.png') });
  await gallery.locator('.lgal-tile[title^="a)"]').click();
  assert.equal((await engineState(page)).code, 'a)');
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak.last.num')), 'a)');
  // Bullets: the "none" tile of the numbering gallery is current on a
  // bulleted paragraph.
  await page.click('#dd-bullet');
  assert.equal(await page.locator('.popmenu.lgal .lgal-tile').count(), 7);
  await page.locator('.popmenu.lgal .lgal-tile[title="■ (Word tarzı)"]').click();
  assert.equal((await engineState(page)).code, '■');
  await page.click('#dd-number');
  assert.equal(await page.locator('.popmenu.lgal .lgal-tile.on').getAttribute('title'), 'Numarayı kaldır');
  await page.keyboard.press('Escape');
  await page.click('#dd-bullet');
  await page.locator('.popmenu.lgal .lgal-tile[title="Madde işaretini kaldır"]').click();
  assert.equal((await engineState(page)).code, '');

  // UYAP style: a typed "1." is removed before the UYAP number type, so
  // the paragraph never shows two markers.
  await page.evaluate(() => globalThis.norvakPage.W.textListFmt('1.'));
  await page.evaluate(() => globalThis.norvakPage.W.setListMode('uyap'));
  await page.click('#dd-number');
  assert.equal(await page.locator('.popmenu.lgal .lgal-t').textContent(), 'Numara kütüphanesi · UYAP');
  assert.equal(await page.locator('.popmenu.lgal .lgal-tile').count(), 9);
  await page.locator('.popmenu.lgal .lgal-tile[title="a) (UYAP — otomatik numara)"]').click();
  s = await engineState(page);
  assert.equal(s.code, '');
  assert.equal(s.para.numbered, true);
  assert.equal(s.para.nt, 'NUMBER_TYPE_CHAR_SMALL_PARANTHESE');
  await page.click('#dd-number');
  assert.equal(await page.locator('.popmenu.lgal .lgal-tile.on').getAttribute('title'), 'a) (UYAP — otomatik numara)');
  await page.locator('.popmenu.lgal .lgal-tile[title="Çok düzeyli (UYAP)"]').click();
  assert.equal((await engineState(page)).para.nt, 'NUMBER_TYPE_NUMBER_DOT_3');
  let xml = (await saveXml(page, 'numara.udf')).xml;
  assert.equal(xpath(xml, 'string(//paragraph[1]/@Numbered)'), 'true');
  assert.equal(xpath(xml, 'string(//paragraph[1]/@NumberType)'), 'NUMBER_TYPE_NUMBER_DOT_3');
  // The main buttons toggle UYAP lists.
  await page.click('#fmt-number');
  assert.equal((await engineState(page)).para.numbered ?? false, false);
  await page.click('#fmt-bullet');
  s = await engineState(page);
  assert.equal(s.para.bulleted, true);
  assert.match(await page.getAttribute('#fmt-bullet', 'class'), /\bactive\b/);
  await page.click('#dd-bullet');
  assert.equal(await page.locator('.popmenu.lgal .lgal-tile').count(), 2);
  // The bullet tile on a bulleted paragraph keeps it bulleted.
  await page.locator('.popmenu.lgal .lgal-tile[title="• (UYAP)"]').click();
  assert.equal((await engineState(page)).para.bulleted, true);
  xml = (await saveXml(page, 'madde.udf')).xml;
  assert.equal(xpath(xml, 'string(//paragraph[1]/@Bulleted)'), 'true');
  await page.evaluate(() => localStorage.removeItem('norvak.listMode'));
  await page.close();
});

test('the format painter copies the caret style once; its chip names the family as text', async () => {
  const page = await blankPage('kalın düz kelime');
  await page.evaluate(async () => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_selection(0, 5);
    await W.cmd('doc_format', { kind: 'bold' });
    await W.cmd('doc_font_family', { family: 'Courier New' });
    W.ex.nr_set_caret(2);
    W.refreshOverlays();
  });
  await page.click('#fmt-painter');
  assert.match(await page.getAttribute('#fmt-painter', 'class'), /\bactive\b/);
  assert.equal(await page.evaluate(() => document.body.classList.contains('painter-mode')), true);
  const chip = page.locator('#painter-chip');
  assert.match(await chip.textContent(), /^Biçim alındı — .*Courier New.* · uygulamak için bir kelimeye tıklayın ya da metni seçin$/);
  assert.equal(await chip.locator('b').count(), 1);
  // A press on the last word applies the style there and disarms.
  const target = await page.evaluate(() => {
    const { W, view } = globalThis.norvakPage;
    const ex = W.ex;
    ex.nr_set_caret(14);
    const r = view().st.pages[ex.nr_caret_page()].wrap.getBoundingClientRect();
    const k = view().st.scale;
    return { x: r.left + ex.nr_caret_x() * k, y: r.top + (ex.nr_caret_top() + ex.nr_caret_h() / 2) * k };
  });
  await page.mouse.click(target.x, target.y);
  assert.equal(await chip.count(), 0);
  assert.doesNotMatch(await page.getAttribute('#fmt-painter', 'class'), /\bactive\b/);
  const s = await page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    ex.nr_set_caret(13);
    return ex.nr_state_bold();
  });
  assert.equal(s, 1, 'the last word is bold now');
  // Escape cancels an armed painter without applying.
  await page.click('#fmt-painter');
  await page.keyboard.press('Escape');
  assert.equal(await chip.count(), 0);
  assert.equal(await page.evaluate(() => document.body.classList.contains('painter-mode')), false);
  // A family with markup characters stays text in the chip.
  await page.evaluate(async () => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_selection(6, 9);
    await W.cmd('doc_font_family', { family: '<b>X</b>' });
  });
  await page.click('#fmt-painter');
  assert.equal(await chip.locator('b').count(), 1);
  assert.match(await chip.locator('b').textContent(), /<b>X<\/b>/);
  await page.keyboard.press('Escape');
  await page.close();
});

test('the style box applies a named style; the go-to-page box and the date menu', async () => {
  const page = await blankPage('Stil');
  await page.locator('#style-picker + .combo-btn').click();
  await page.locator('.combo-pop .combo-it', { hasText: /^hvl-default$/ }).click();
  await page.waitForFunction(() => document.querySelector('#style-picker + .combo-btn .combo-cur').textContent === 'hvl-default');
  // Go to page: Enter with a number beyond the end goes to the last page;
  // 0 does not move.
  await page.evaluate(async () => {
    const { W } = globalThis.norvakPage;
    W.ex.nr_set_caret(4);
    for (let i = 0; i < 2; i++) await W.cmd('doc_insert_page_break');
    await W.setView('single');
  });
  await page.click('#goto-page');
  const box = page.locator('.popmenu.gotobox');
  assert.equal(await box.locator('.pm-sub').textContent(), 'Sayfa numarası (1–3)');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.gotobox') !== null), true);
  await page.keyboard.type('9');
  await page.keyboard.press('Enter');
  assert.equal(await box.count(), 0);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.view().st.current), 2);
  const pages = await page.evaluate(() => globalThis.norvakPage.W.ex.nr_n_pages());
  assert.equal(pages, 3, 'Enter in the box added no paragraph');
  await page.click('#goto-page');
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.view().st.current), 2);
  await page.click('#goto-page');
  await page.keyboard.press('Escape');
  assert.equal(await box.count(), 0);
  await page.evaluate(() => globalThis.norvakPage.W.setView('fit'));
  // The date menu types plain text at the caret.
  await tab(page, 'ekle');
  await page.evaluate(() => globalThis.norvakPage.W.ex.nr_set_caret(0));
  await page.click('#ins-date');
  const items = await page.locator('.popmenu button').allTextContents();
  assert.equal(items.length, 5);
  assert.match(items[0], /^\d\d\.\d\d\.\d{4}$/);
  assert.match(items[4], /^\d\d:\d\d$/);
  await page.locator('.popmenu button').first().click();
  await selectAll(page);
  const text = await engineText(page, 'nr_selected_text');
  assert.ok(text.startsWith(items[0]), text);
  await page.close();
});

test('File tab: Ctrl+N and "Yeni Belge" open one new window and keep this one; recent menu; Word import', async () => {
  const page = await blankPage('Bu pencerede kalır');
  await tab(page, 'dosya');
  await shot(page, 'ribbon-dosya.png');
  const before = await host.calls('open_new_window');
  await page.keyboard.press('Control+n');
  await until(async () => (await host.calls('open_new_window')) > before, 'open_new_window');
  assert.equal((await host.calls('open_new_window')) - before, 1, 'one press, one window');
  const args = await (await host.fetch(`/devhost/args/open_new_window`)).json();
  assert.deepEqual(args, { path: '' });
  await page.click('#newdoc');
  await until(async () => (await host.calls('open_new_window')) > before + 1, 'open_new_window');
  assert.equal((await host.calls('open_new_window')) - before, 2);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.active), true, 'this window keeps its document');
  assert.match(await page.textContent('#st-name'), /●/);

  // Recent: at most 12 entries, name and folder as text.
  await page.evaluate(() => {
    const list = Array.from({ length: 14 }, (_, i) => `/belgeler/dava <${i}>.udf`);
    localStorage.setItem('norvak.recent', JSON.stringify(list));
  });
  await page.click('#file-recent');
  const entries = page.locator('.popmenu button');
  assert.equal(await entries.count(), 12);
  assert.match(await entries.first().textContent(), /^dava <0>\.udf\/belgeler$/);
  await page.keyboard.press('Escape');
  await page.evaluate(() => localStorage.setItem('norvak.recent', '{bozuk'));
  await page.click('#file-recent');
  assert.deepEqual(await page.locator('.popmenu button').allTextContents(), ['Son belge yok']);
  await page.keyboard.press('Escape');
  await page.evaluate(() => localStorage.removeItem('norvak.recent'));

  // Word import: the dialog limited to Word files; a cancel does nothing.
  const calls = await host.calls('pick_file');
  await queue(host, 'pick_file', null);
  await page.click('#file-import');
  await until(async () => (await host.calls('pick_file')) > calls, 'pick_file');
  assert.deepEqual(await (await host.fetch(`/devhost/args/pick_file`)).json(), { word: true });
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.active), true);
  await page.close();
});

test('Ctrl+N on the welcome screen turns this window into a blank document', async () => {
  await host.ipc('close_document');
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.locator('#empty .welcome').waitFor();
  const before = await host.calls('open_new_window');
  await page.keyboard.press('Control+n');
  await waitActive(page);
  assert.equal(await host.calls('open_new_window'), before);
  assert.equal(await page.textContent('#st-name'), 'Adsız.udf');
  await page.close();
  await host.ipc('set_current_file', { path: '' });
});

test('at the least window size the window buttons and the zoom field stay; tabs and groups fold', async () => {
  const narrow = await launchBrowser({ viewport: { width: 600, height: 500 } });
  try {
    const page = await narrow.newPage();
    await page.goto(host.base);
    await waitActive(page);
    await page.evaluate(() => {
      document.getElementById('st-msg').textContent =
        'Çok uzun bir durum iletisi: kaydedildi, yazdırıldı, dışa aktarıldı ve daha neler neler';
    });
    const inside = (sel) =>
      page.evaluate((sel) => {
        const e = document.querySelector(sel);
        const r = e.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return r.width > 0 && r.left >= 0 && r.right <= innerWidth && (hit === e || e.contains(hit));
      }, sel);
    for (const key of ['giris', 'dosya', 'ekle', 'sayfa', 'gorunum']) {
      await page.evaluate((k) => document.querySelector(`.rtab[data-tab="${k}"]`).click(), key);
      // The panel folds on the frame after the one that laid it out: wait
      // for that state (a busy machine may need several frames).
      await page
        .waitForFunction(() => {
          const f = document.querySelector('.ribbon-body.active .tool-frame');
          return f && f.scrollWidth <= f.clientWidth + 1;
        }, null, { timeout: 5000 })
        .catch(() => {});
      for (const sel of ['#win-close', '#win-max', '#win-min', '#theme-toggle', '#st-zoom', '#st-page']) {
        assert.ok(await inside(sel), `${key}: ${sel} in view`);
      }
      // The panel folds in the frame after its groups were measured: wait
      // for that state rather than for a number of frames.
      const fits = await page
        .waitForFunction(() => {
          const f = document.querySelector('.ribbon-body.active .tool-frame');
          return f.scrollWidth <= f.clientWidth + 1;
        }, null, { timeout: 20000 })
        .then(() => true, () => false);
      assert.ok(fits, `${key}: the panel fits`);
      await page.screenshot({ path: join(screenshotDir(), `ribbon-600-${key}.png`), clip: { x: 0, y: 0, width: 600, height: 160 } });
    }
    // Giriş folds its right groups; the overflow button shows them, with
    // their controls working.
    await page.evaluate(() => document.querySelector('.rtab[data-tab="giris"]').click());
    await page.waitForFunction(() => document.querySelector('.ribbon-body.active .zmore:not([hidden])'));
    await page.click('.ribbon-body.active .zmore');
    const pop = page.locator('.zfold-pop');
    await pop.waitFor();
    assert.ok((await pop.locator('.zsec-label').allTextContents()).includes('Arama'));
    await page.screenshot({ path: join(screenshotDir(), 'ribbon-600-fold.png') });
    const inPop = await page.evaluate(() => !!document.querySelector('.zfold-pop #fmt-aj'));
    assert.ok(inPop, 'the paragraph group is in the pop-up');
    await page.click('.zfold-pop #fmt-aj');
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_state_alignment()), 3);
    await page.keyboard.press('Escape');
    await pop.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.querySelector('.ribbon #fmt-aj') !== null), true, 'back in the ribbon');
    // Tabs that do not fit are in the title bar's menu.
    await page.click('.rtab-more');
    const names = await page.locator('.popmenu button').allTextContents();
    assert.ok(names.some((n) => n.startsWith('Görünüm')), names.join(','));
    await page.locator('.popmenu button', { hasText: 'Görünüm' }).click();
    assert.equal(await page.evaluate(() => document.querySelector('.rtab.active').dataset.tab), 'gorunum');
    await page.waitForFunction(() => {
      const t = document.querySelector('.rtab.active');
      return t && !t.classList.contains('rfold') && t.getBoundingClientRect().width > 0;
    });
    assert.ok(await inside('#win-close'));
  } finally {
    await narrow.close();
  }
});
