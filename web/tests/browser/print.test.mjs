// The print dialog and PDF export in Chromium against the test host and a
// cupsd of the test's own: the printers and papers as the server reports
// them, the settings the dialog sends for its edge cases (read back from the
// test host) and the jobs the server spooled (pdfinfo), the preview, the
// output-file printer and the PDF box (qpdf and pdfinfo on the files); both
// boxes in both themes, their controls judged on the pixels drawn.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { queue } from './doc_helpers.mjs';
import { controlsOf, illegible } from './legibility.mjs';
import { SIZES, startCups } from './cups.mjs';
import { mmText } from '../../src/dialogs/printrules.js';
import { launchBrowser, makeDocuments, openPage, screenshotDir, startHost } from './harness.mjs';

const COLOUR = 'Ofis_Renkli';
const MONO = 'Arsiv_Mono';
const PDF_PRINTER = 'PDF dosyasına yazdır';

let cups;
let host;
let browser;
let page;
let docPath;

const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
const status = () => page.locator('#st-msg').textContent();
const lastArgs = async () => (await host.fetch('/devhost/args/print_with_settings')).json();

before(async () => {
  cups = await startCups();
  cups.addQueue(COLOUR, { color: true, duplex: true, defaultSize: 'A4' });
  cups.addQueue(MONO, { color: false, duplex: false, defaultSize: 'Letter' });
  cups.run('lpadmin', ['-d', COLOUR]);
  host = await startHost({ env: cups.env });
  docPath = makeDocuments(host.dir, 10)[10];
  browser = await launchBrowser({ viewport: { width: 1200, height: 900 } });
  page = await openPage(host, browser, docPath);
  // Every status text, for the progress lines that pass quickly.
  await page.evaluate(() => {
    globalThis.__statuses = [];
    const f = document.getElementById('st-msg');
    // Each write replaces the field's text node: the added nodes keep
    // every text, however quickly the next one follows.
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) globalThis.__statuses.push(n.textContent);
    }).observe(f, { childList: true });
  });
});
after(async () => {
  await browser?.close();
  await host?.stop();
  await cups?.stop();
});

async function openDialog() {
  await page.locator('#pages').focus();
  await page.keyboard.press('Control+p');
  await page.locator('.print-ov .pp-sum').filter({ hasText: /\S/ }).waitFor();
  await page.waitForFunction(() => document.querySelector('.pp-img')?.naturalWidth > 0);
}

// Prints with the dialog's current settings; the arguments the host got,
// and the status line when the command has answered.
async function printNow() {
  const calls = await host.calls('print_with_settings');
  await page.click('.pr-ok');
  await page.locator('.print-ov').waitFor({ state: 'detached' });
  // The dialog sets "Yazdırılıyor…" as it closes; the answer replaces it.
  await page.waitForFunction(() => /^[✓⚠]/.test(document.getElementById('st-msg').textContent), null, {
    timeout: 60000,
  });
  assert.equal(await host.calls('print_with_settings'), calls + 1);
  return { args: await lastArgs(), status: await status() };
}

test('the dialog lists the server printers and the PDF device, with the papers lpoptions names', async () => {
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_n_pages()), 10);
  await openDialog();
  const printers = await page.locator('.pr-dev option').allTextContents();
  const lpstat = cups.run('lpstat', ['-e']).trim().split('\n');
  assert.deepEqual(printers, [...lpstat, PDF_PRINTER]);
  assert.equal(await page.inputValue('.pr-dev'), COLOUR);
  // The PPD's sizes are whole points: A4 is 595 × 842 pt, 209.9 × 297 mm.
  const mm = (pt) => mmText(pt * (25.4 / 72));
  assert.deepEqual(
    await page.locator('.pr-pa option').allTextContents(),
    SIZES.map(([keyword, , w, h]) => `${keyword} — ${mm(w)} × ${mm(h)} mm`),
  );
  assert.equal(mm(612), '215.9');
  assert.equal(await page.inputValue('.pr-pa'), '9');
  assert.equal(await page.locator('.pv-lbl').textContent(), 'Sayfa 1 / 10');
  assert.equal(await page.locator('.pp-sum').textContent(), 'Yazdırılacak: 10 sayfa');
  assert.ok(await page.isDisabled('.pr-cl'));
  assert.ok(await page.isHidden('.pr-prompt-hint'));
  assert.ok(await page.isHidden('.pr-du-hint'));
  // The preview is the host's page image at the dialog's scale, on an A4
  // mock-up that fills the stage's height.
  const img = await page.evaluate(() => {
    const i = document.querySelector('.pp-img');
    const p = document.querySelector('.pp-paper').getBoundingClientRect();
    return { w: i.naturalWidth, h: i.naturalHeight, pw: Math.round(p.width), ph: Math.round(p.height) };
  });
  const scale = Math.min(1.2, 0.72 * (await page.evaluate(() => devicePixelRatio)));
  assert.deepEqual([img.w, img.h, img.ph], [Math.ceil(595.28 * scale), Math.ceil(841.89 * scale), 520]);
  assert.ok(Math.abs(img.pw - (520 * 595) / 842) <= 1, `${img.pw}`);
  await page.screenshot({ path: join(screenshotDir(), 'print-dialog.png') });
  await page.click('.pr-cancel');
  await page.locator('.print-ov').waitFor({ state: 'detached' });
});

// Each case sets the controls, checks what the dialog says, prints, and
// checks the arguments the host received and the job the server spooled.
const CASES = [
  {
    name: 'custom list "8-3, 5, 12", odd pages, reverse order',
    async set() {
      await page.selectOption('.pr-oe', 'odd');
      await page.check('.pr-rev');
      await page.fill('.pr-list', '8-3, 5, 12');
      assert.equal(await page.locator('.pp-sum').textContent(), 'Yazdırılacak: 3 sayfa');
      assert.equal(await page.locator('.pv-lbl').textContent(), 'Yaprak 1 / 3 · Sayfa 7');
      assert.ok(await page.isDisabled('.pv-prev'));
    },
    want: { printer: COLOUR, pages: [7, 5, 3], copies: 1, collate: true, duplex: 1, grayscale: false, paper: 9 },
    sheets: 3,
  },
  {
    name: 'a range, 3 copies without collation, two-sided on the short edge',
    async set() {
      await page.fill('.pr-from', '5');
      await page.fill('.pr-to', '2');
      await page.fill('.pr-cp', '3');
      assert.ok(await page.isEnabled('.pr-cl'));
      await page.uncheck('.pr-cl');
      await page.selectOption('.pr-du', '3');
      assert.equal(await page.locator('.pp-sum').textContent(), 'Yazdırılacak: 4 sayfa × 3 kopya = 12 yaprak');
    },
    want: { pages: [2, 3, 4, 5], copies: 3, collate: false, duplex: 3, scale_pct: 0, out_path: null },
    sheets: 12,
    progress: 'Yazdırılıyor… yaprak 12 / 12',
  },
  {
    name: 'a monochrome printer without duplex: grey forced, duplex 0, the A4 paper of the document',
    async set() {
      await page.selectOption('.pr-du', '2');
      await page.selectOption('.pr-dev', MONO);
      await page.waitForFunction(() => document.querySelector('.pr-co').disabled);
      assert.equal(await page.inputValue('.pr-co'), '1');
      assert.ok(await page.isDisabled('.pr-du'));
      assert.ok(await page.isVisible('.pr-du-hint'));
      assert.equal(await page.evaluate(() => document.querySelector('.pp-img').style.filter), 'grayscale(1)');
      // The printer's default is Letter, the document is A4.
      assert.equal(await page.inputValue('.pr-pa'), '9');
      await page.fill('.pr-list', '1');
    },
    want: { printer: MONO, pages: [1], grayscale: true, duplex: 0, paper: 9 },
    sheets: 1,
  },
  {
    name: 'a paper chosen by hand survives a printer change; landscape, custom scale, even pages',
    async set() {
      await page.selectOption('.pr-pa', '11');
      await page.selectOption('.pr-dev', MONO);
      await page.waitForFunction(() => document.querySelector('.pr-co').disabled);
      assert.equal(await page.inputValue('.pr-pa'), '11');
      await page.check('input.pr-or[value="2"]');
      await page.selectOption('.pr-sc', 'custom');
      await page.fill('.pr-scv', '999');
      await page.fill('.pr-from', '1');
      await page.fill('.pr-to', '4');
      await page.selectOption('.pr-oe', 'even');
      // A5 landscape on the stage: 430 px wide.
      const w = await page.evaluate(() => document.querySelector('.pp-paper').style.width);
      assert.equal(w, '430px');
    },
    want: { printer: MONO, paper: 11, orientation: 2, scale_pct: 400, pages: [2, 4], grayscale: true },
    sheets: 2,
  },
  {
    name: '"Geçerli sayfa" is the page last shown in the preview',
    async set() {
      await page.click('.pv-next');
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.locator('.pv-lbl').textContent(), 'Sayfa 3 / 10');
      await page.check('input.pr-rg[value="cur"]');
      assert.equal(await page.locator('.pp-sum').textContent(), 'Yazdırılacak: 1 sayfa');
    },
    want: { pages: [3], copies: 1 },
    sheets: 1,
  },
];

for (const c of CASES) {
  test(`print: ${c.name}`, async () => {
    await page.evaluate(() => (globalThis.__statuses = []));
    const jobsBefore = cups.spooled().length;
    await openDialog();
    await c.set();
    const { args, status: s } = await printNow();
    for (const [k, v] of Object.entries(c.want)) assert.deepEqual(args[k], v, k);
    assert.equal(s, `✓ Yazıcıya gönderildi: ${args.printer}`);
    const jobs = cups.spooled();
    assert.equal(jobs.length, jobsBefore + 1);
    assert.equal(pdfPages(jobs.at(-1)), c.sheets);
    const statuses = await page.evaluate(() => globalThis.__statuses);
    assert.ok(statuses.includes('Yazdırılıyor…'), statuses.join(' | '));
    if (c.progress) assert.ok(statuses.includes(c.progress), statuses.join(' | '));
  });
}

test('a list with no page of the document: the Turkish notice, printing disabled; Escape and Vazgeç close', async () => {
  const calls = await host.calls('print_with_settings');
  await openDialog();
  await page.fill('.pr-list', 'abc, 0, 11-40, 7x');
  assert.equal(await page.locator('.pp-sum').textContent(), 'Geçerli sayfa seçimi yok');
  assert.ok(await page.isDisabled('.pr-ok'));
  await page.fill('.pr-list', '11-40, 10');
  assert.equal(await page.locator('.pp-sum').textContent(), 'Yazdırılacak: 1 sayfa');
  assert.ok(await page.isEnabled('.pr-ok'));
  // Escape from inside a field closes the dialog and reaches no editor.
  const text = await page.evaluate(() => globalThis.norvakPage.W.ex.nr_is_dirty());
  await page.keyboard.press('Escape');
  await page.locator('.print-ov').waitFor({ state: 'detached' });
  await openDialog();
  await page.click('.pr-cancel');
  await page.locator('.print-ov').waitFor({ state: 'detached' });
  await openDialog();
  await page.mouse.click(5, 5); // the backdrop
  await page.locator('.print-ov').waitFor({ state: 'detached' });
  assert.equal(await host.calls('print_with_settings'), calls);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_is_dirty()), text);
});

test('the PDF printer asks for the file: a cancel keeps the dialog, a path gets a complete PDF', async () => {
  const out = join(host.dir, 'çıktı', 'baskı.pdf');
  mkdirSync(join(host.dir, 'çıktı'), { recursive: true });
  await openDialog();
  await page.selectOption('.pr-dev', PDF_PRINTER);
  await page.locator('.pr-prompt-hint').waitFor({ state: 'visible' });
  await page.fill('.pr-list', '2, 1');
  await page.fill('.pr-cp', '2');
  const shown = async () => (await host.fetch('/devhost/dialogs')).json();
  const before = (await shown()).length;
  await queue(host, 'pick_pdf_path', null);
  await page.click('.pr-ok');
  let dialogs = await shown();
  for (const t = Date.now(); Date.now() - t < 30000 && dialogs.length === before; ) {
    await new Promise((r) => setTimeout(r, 25));
    dialogs = await shown();
  }
  // Cancelled: still open, settings kept, nothing printed.
  await page.waitForTimeout(100);
  assert.equal(await page.locator('.print-ov').count(), 1);
  assert.equal(dialogs.at(-1).kind, 'pick_pdf_path');
  assert.equal(dialogs.at(-1).suggested_name, 'sample_10.pdf');
  assert.equal(await page.inputValue('.pr-list'), '2, 1');
  assert.equal(await page.inputValue('.pr-cp'), '2');

  await queue(host, 'pick_pdf_path', out);
  const { args, status: s } = await printNow();
  assert.deepEqual(args.pages, [2, 1]);
  assert.equal(args.out_path, out);
  assert.equal(args.collate, true);
  assert.equal(s, '✓ PDF hazır: baskı.pdf');
  execFileSync('qpdf', ['--check', out]);
  assert.equal(pdfPages(out), 4);
  assert.ok(!existsSync(`${out}.norvak_tmp`));
});

test('a failed print shows the error box with the host text', async () => {
  const taken = join(host.dir, 'klasör.pdf');
  mkdirSync(taken, { recursive: true });
  await openDialog();
  await page.selectOption('.pr-dev', PDF_PRINTER);
  await page.fill('.pr-list', '1');
  await queue(host, 'pick_pdf_path', taken);
  await printNow();
  const box = page.locator('.err-ov');
  await box.waitFor();
  assert.equal(await box.locator('h3').textContent(), '⚠ Yazdırma başarısız');
  assert.match(await box.locator('.err-detail').textContent(), /^çıktı dosyası taşınamadı: /);
  await page.keyboard.press('Enter');
  await box.waitFor({ state: 'detached' });
});

test('the PDF box: Escape closes it, "Aktar" exports the document as a PDF that qpdf and pdfinfo accept', async () => {
  await page.click('.rtab[data-tab="dosya"]');
  await page.click('#export-pdf');
  const box = page.locator('.pdfx-ov');
  await box.waitFor();
  await page.screenshot({ path: join(screenshotDir(), 'pdf-box.png') });
  assert.equal(await page.evaluate(() => document.activeElement?.className), 'pdfx-go');
  await page.keyboard.press('Escape');
  await box.waitFor({ state: 'detached' });

  const out = join(host.dir, 'dışa aktarım.pdf');
  await queue(host, 'pick_pdf_path', out);
  await page.click('#export-pdf');
  await box.waitFor();
  await page.check('.pdfx-comp');
  await page.click('.pdfx-go');
  await page.waitForFunction(() => document.getElementById('st-msg').textContent.startsWith('✓ PDF:'));
  assert.equal(await status(), '✓ PDF: dışa aktarım.pdf');
  const dialogs = await (await host.fetch('/devhost/dialogs')).json();
  assert.equal(dialogs.at(-1).title, 'PDF olarak dışa aktar');
  assert.equal(dialogs.at(-1).suggested_name, 'sample_10.pdf');
  assert.deepEqual(await (await host.fetch('/devhost/args/export_pdf_to')).json(), {
    path: out,
    compress_images: true,
  });
  execFileSync('qpdf', ['--check', out]);
  assert.equal(pdfPages(out), 10);
  // The export changes nothing of the document's state.
  assert.equal(await page.evaluate(() => globalThis.norvakPage.doc.path), docPath);

  // A folder where the file should go: the error box, with the host's text.
  const folder = join(host.dir, 'klasör-hedef.pdf');
  mkdirSync(folder, { recursive: true });
  const done = page.evaluate((p) => globalThis.norvakPage.W.exportPdfTo(p, false), folder);
  const err = page.locator('.err-ov');
  await err.waitFor();
  assert.equal(await err.locator('h3').textContent(), '⚠ PDF oluşturulamadı');
  assert.ok((await err.locator('.err-detail').textContent()).length > 0);
  await page.keyboard.press('Enter');
  assert.equal(await done, false);
});

// The theme as the title bar's switch sets it, under any open box.
async function useTheme(theme) {
  await page.evaluate((t) => {
    if ((document.body.dataset.theme === 'light' ? 'light' : 'dark') !== t) {
      document.getElementById('theme-toggle').click();
    }
  }, theme);
  assert.equal(await page.evaluate(() => document.body.dataset.theme), theme);
}

test('in both themes every control of the print dialog and the PDF box reads and fits its box', async () => {
  for (const theme of ['dark', 'light']) {
    await useTheme(theme);
    await openDialog();
    // The longest paper name of the list, and a printer that cannot print
    // both sides, so that the hint below the duplex box shows too.
    await page.selectOption('.pr-dev', MONO);
    await page.waitForFunction(() => document.querySelector('.pr-du')?.disabled === true);
    await page.selectOption('.pr-pa', { label: (await page.locator('.pr-pa option').allTextContents()).sort((a, b) => b.length - a.length)[0] });
    await page.selectOption('.pr-sc', 'custom');
    await page.locator('.print-panel').screenshot({ path: join(screenshotDir(), `print-dialog-${theme}.png`) });
    const controls = await controlsOf(page, '.print-panel');
    assert.ok(controls.some((c) => c.cls === 'pr-pa' && c.contrast !== undefined), JSON.stringify(controls));
    assert.deepEqual(illegible(controls), [], theme);
    await page.click('.pr-cancel');
    await page.locator('.print-ov').waitFor({ state: 'detached' });

    await page.click('.rtab[data-tab="dosya"]');
    await page.click('#export-pdf');
    await page.locator('.pdfx-ov').waitFor();
    await page.locator('.pdfx-panel').screenshot({ path: join(screenshotDir(), `pdf-box-${theme}.png`) });
    assert.deepEqual(illegible(await controlsOf(page, '.pdfx-panel')), [], theme);
    await page.keyboard.press('Escape');
    await page.locator('.pdfx-ov').waitFor({ state: 'detached' });
  }
  await useTheme('dark');
});
