// Scripted editing through the test host: the script that the host hands
// over once from NORVAK_EDIT and the page runs at start-up, and the
// operations of W.script on a real engine document. Saved files are read
// back by unzip and xmllint, PDFs by pdftotext, the trace from the host's
// trace file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { contentXml, docText, queue, xpath } from './doc_helpers.mjs';
import { makeDocuments, openPage, screenshotDir, withHost } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, ms = 20000) {
  for (let t = 0; t < ms; t += 25) {
    // A page that reloads meanwhile has no context to evaluate in.
    const v = await Promise.resolve().then(what).catch(() => false);
    if (v) return v;
    await sleep(25);
  }
  throw new Error(`beklenen durum gelmedi: ${what}`);
}

// The text of the runs carrying attribute `attr`="true".
const textWith = (xml, attr) => {
  const text = xpath(xml, 'string(//content/text())');
  const runs = xpath(xml, `//content[@${attr}="true"]/@startOffset | //content[@${attr}="true"]/@length`);
  const nums = [...runs.matchAll(/"(\d+)"/g)].map((m) => Number(m[1]));
  const out = [];
  for (let i = 0; i + 1 < nums.length; i += 2) out.push(text.slice(nums[i], nums[i] + nums[i + 1]));
  return out.join('');
};

// The raw body of autosave: key length (u32 LE), key, document bytes.
function keyedBody(key, bytes) {
  const k = Buffer.from(key, 'utf8');
  const head = Buffer.alloc(4);
  head.writeUInt32LE(k.length);
  return Buffer.concat([head, k, bytes]);
}

const scriptLines = (host) => host.traceLines().filter((l) => l.startsWith('script op'));

const run = (page, script) => page.evaluate((s) => globalThis.norvakPage.W.script(s), script);
const status = (page) => page.locator('#st-msg').textContent();

// A new blank document in the same page load, for the next case.
const fresh = (page) =>
  page.evaluate(() => {
    const { W, afterEdit, doc } = globalThis.norvakPage;
    W.hidePasteBadge();
    W.ex.nr_new();
    doc.path = '';
    afterEdit();
  });

// The trace lines that start with `prefix`, once there are `n` of them
// (the page's trace lines travel on after the script has ended).
const tracedLines = (prefix, n) =>
  until(() => {
    const found = host.traceLines().filter((l) => l.startsWith(prefix));
    return found.length >= n && found;
  });

const selectedText = (page) =>
  page.evaluate(() => {
    const ex = globalThis.norvakPage.W.ex;
    const v = BigInt.asUintN(64, ex.nr_selected_text());
    const [a, n] = [Number(v >> 32n), Number(v & 0xffffffffn)];
    if (!n) return '';
    const t = new TextDecoder().decode(new Uint8Array(ex.memory.buffer, a, n).slice());
    ex.nr_free(a, n);
    return t;
  });

test('the script of NORVAK_EDIT runs once at start, piece by piece, and saves', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-script-'));
  const target = join(dir, 'betik.udf');
  const script = `bold; ;TYPE:Abc;  enter ;nosuchop;type:x;save:${target}`;
  try {
    await withHost({ env: { NORVAK_EDIT: script } }, async (host, browser) => {
      const page = await openPage(host, browser, '', { askDefault: true });
      await host.waitTrace(/^kaydetme: /);
      await host.waitTrace(/^pencere gösterildi/);
      assert.deepEqual(scriptLines(host), [
        'script op: bold',
        'script op: TYPE:Abc',
        'script op: enter',
        'script op: nosuchop',
        'script op: type:x',
        `script op: save:${target}`,
      ]);
      assert.equal(await page.evaluate(() => globalThis.norvakPage.W._scripted), true);
      const xml = contentXml(target);
      assert.equal(xpath(xml, 'string(//content/text())'), 'Abc\nx\n');
      assert.match(textWith(xml, 'bold'), /^Abc/);
      assert.equal(await page.locator('#st-name').textContent(), 'betik.udf');
      // The default-program question, 2.5 s after the document showed, says
      // "later" by itself: no click can reach it in a scripted window.
      await host.waitTrace(/^varsayılan program kutusu: /);
      await page.locator('.dlg-ov').waitFor({ state: 'detached' });
      assert.equal(await page.evaluate(() => localStorage.getItem('norvak.defaultAsked')), null);

      // A reload of the same window asks again and gets nothing.
      host.clearTrace();
      await page.reload();
      await host.waitTrace(/^pencere gösterildi/);
      assert.deepEqual(scriptLines(host), []);
      assert.equal(await page.evaluate(() => globalThis.norvakPage.W._scripted), undefined);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('openthis reloads the window with the file, ends the script, and the script does not run again', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-script-'));
  try {
    const docs = makeDocuments(dir);
    await withHost({ env: { NORVAK_EDIT: `openthis:${docs.sample};type:SONRA` } }, async (host, browser) => {
      const page = await openPage(host, browser, '');
      await until(() =>
        page.evaluate((p) => globalThis.norvakPage?.W.active && globalThis.norvakPage.doc.path === p, docs.sample),
      );
      // The reloaded page's start ends in the reveal, after its script
      // would have run.
      await until(() => {
        const lines = host.traceLines();
        const mounted = lines.findIndex((l) => l.startsWith('belge hazır:') && l.endsWith(`dosya=${docs.sample}`));
        return mounted >= 0 && lines.slice(mounted).some((l) => l.startsWith('pencere gösterildi'));
      });
      assert.deepEqual(scriptLines(host), [`script op: openthis:${docs.sample}`]);
      assert.doesNotMatch(await docText(page), /SONRA/);
      assert.equal(await page.locator('#st-name').textContent(), 'sample.udf');
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The operations, run through W.script on one page of a host without a
// script of its own; each case starts from a blank document.
let host;
let browser;
let page;
let work;
let docs;

before(async () => {
  const { startHost, launchBrowser } = await import('./harness.mjs');
  host = await startHost();
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'norvak-script-ops-'));
  docs = makeDocuments(work);
  page = await openPage(host, browser, '');
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('recover:yes answers the recovery question in advance and loads the copy', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'norvak-script-'));
  try {
    const made = makeDocuments(dir, 1);
    // The file older than its copy by more than the host's slack.
    const past = new Date(Date.now() - 60000);
    utimesSync(made.sample, past, past);
    await withHost({ env: { NORVAK_EDIT: 'recover:yes' } }, async (host, browser) => {
      const copy = readFileSync(made[1]);
      const r = await host.fetch(`/ipc/autosave`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: keyedBody(made.sample, copy),
      });
      assert.equal(r.status, 200, await r.text());
      const page = await openPage(host, browser, made.sample);
      await page.waitForFunction(() => globalThis.norvakPage.W._restored === true);
      await host.waitTrace(/^pencere gösterildi/);
      assert.equal(await page.locator('.rec-ov').count(), 0);
      assert.equal(await page.evaluate(() => globalThis.norvakPage.view().st.nPages), 1);
      assert.match(await status(page), /^✓ Kurtarma kopyası yüklendi/);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('caret moves: wordright,sel selects a word, an unknown direction moves one right', async () => {
  await fresh(page);
  await run(page, 'type:Bir iki üç;caret:0;move:wordright,sel');
  assert.equal((await selectedText(page)).trim(), 'Bir');
  const caretAfter = async (script) => {
    await run(page, script);
    return page.evaluate(() => globalThis.norvakPage.W.ex.nr_caret_off());
  };
  assert.equal(await caretAfter('caret:0;move:nereye'), 1);
  // The argument keeps its case: a direction in capitals is another word.
  assert.equal(await caretAfter('caret:0;move:WORDRIGHT'), 1);
  assert.equal(await caretAfter('caret:0;move:wordright'), 4);
  assert.equal(await caretAfter('move:docend;move:home'), 0);
  await run(page, 'move:docend;move:wordleft,sel');
  assert.equal(await selectedText(page), 'üç');
});

test('a throwing operation is traced with its error and the next one still runs', async () => {
  await fresh(page);
  host.clearTrace();
  await run(page, 'type:a;pastehtmlfile:/yok/yok.html;color:zz;fontsize:büyük;type:b');
  assert.equal(await docText(page), 'ab');
  const failed = await tracedLines('script op HATA: ', 3);
  assert.equal(failed.length, 3, failed.join('\n'));
  assert.match(failed[0], /^script op HATA: pastehtmlfile:\/yok\/yok\.html -> .+/);
  assert.equal(failed[1], 'script op HATA: color:zz -> geçersiz renk: "zz"');
  assert.equal(failed[2], 'script op HATA: fontsize:büyük -> sayı bekleniyordu: "büyük"');
});

test('an unknown operation only redraws', async () => {
  await fresh(page);
  await run(page, 'type:x');
  const before = await page.evaluate(() => [globalThis.norvakPage.W._editSeq, globalThis.norvakPage.W.ex.nr_can_undo()]);
  await run(page, 'yokboyle:1');
  const after = await page.evaluate(() => [globalThis.norvakPage.W._editSeq, globalThis.norvakPage.W.ex.nr_can_undo()]);
  assert.equal(after[0], before[0] + 1);
  assert.equal(await docText(page), 'x');
});

test('character and paragraph formats reach the saved file', async () => {
  const cases = [
    // [script after the text is selected, XPath that must count 1 or more]
    ['bold', '//content[@bold="true"]'],
    ['italic;underline', '//content[@italic="true" and @underline="true"]'],
    ['fontsize:18', '//content[@size="18"]'],
    ['color:c00000', `//content[@foreground="${(0xffc00000 | 0).toString()}"]`],
    ['align:center', '//paragraph[@Alignment="1"]'],
    ['align:justify', '//paragraph[@Alignment="3"]'],
    ['setindent:20,,10', '//paragraph[@LeftIndent="20" and @FirstLineIndent="10" and not(@RightIndent)]'],
    ['spacebelow:6', '//paragraph[@SpaceBelow="6"]'],
    ['sizedelta:2', '//content[@size="14"]'],
    ['strike;sup', '//content[@strikethrough="true" and @superscript="true"]'],
    ['hl:ffff00', '//content[@background="-256" and not(@foreground)]'],
    ['family:Arial', '//content[@family="Arial"]'],
    ['font:Courier New', '//content[@family="Courier New"]'],
    ['link:https://uyap.gov.tr', '//content[@urlLinkData="https://uyap.gov.tr"]'],
    ['bold;clearfmt', '//content[not(@bold)]'],
    ['bold;undo', '//content[not(@bold)]'],
    ['bold;undo;redo', '//content[@bold="true"]'],
    ['case:upper', '//content[contains(text(), "DİLEKÇE METNİ")]'],
    ['linespacing:0.5;spaceabove:12', '//paragraph[@LineSpacing="0.5" and @SpaceAbove="12"]'],
    ['indent:36;settab:100,1', '//paragraph[@LeftIndent="36" and @TabSet="100:1:0"]'],
    ['bullet', '//paragraph[@Bulleted="true"]'],
    ['numbered;numtype:LETTER', '//paragraph[@Numbered="true" and @NumberType="LETTER"]'],
  ];
  for (const [ops, expr] of cases) {
    await fresh(page);
    const target = join(work, 'bicim.udf');
    rmSync(target, { force: true });
    await run(page, `type:Dilekçe metni;selall;${ops};save:${target}`);
    const xml = contentXml(target);
    assert.ok(Number(xpath(xml, `count(${expr})`)) >= 1, `${ops}: ${expr}\n${xml}`);
  }
});

test('tab types a tab on the tab grid in one undo step', async () => {
  await fresh(page);
  await run(page, 'type:a;tab;type:b');
  assert.equal(await docText(page), 'a\tb');
  // In Word tab mode a paragraph without stops gets the 36 pt grid first;
  // the grid and the tab go back together.
  await fresh(page);
  try {
    await run(page, 'tabmode:word;type:a;tab;parastate');
    assert.equal(await docText(page), 'a\t');
    assert.match(await status(page), /^durak=[1-9]\d* ilk=36 /);
    await run(page, 'undo;parastate');
    assert.equal(await docText(page), 'a');
    assert.match(await status(page), /^durak=0 /);
  } finally {
    await run(page, 'tabmode:uyap');
  }
});

test('parastate reports tab stops, space below and left indent', async () => {
  await fresh(page);
  await run(page, 'type:x;cleartabs;setindent:20,,;spacebelow:6;settab:72,0;parastate');
  assert.equal(await status(page), 'durak=1 ilk=72 · sonra=6 · sol=20');
  await run(page, 'removetab:72;parastate');
  assert.equal(await status(page), 'durak=0 · sonra=6 · sol=20');
});

test('tables grow and shrink by their operations', async () => {
  await fresh(page);
  const target = join(work, 'tablo.udf');
  await run(page, `instable:2,3;rowbelow;colright;colright;coldel;save:${target}`);
  const xml = contentXml(target);
  assert.equal(xpath(xml, 'count(//table/row)'), '3');
  assert.equal(xpath(xml, 'count(//table/row[1]/cell)'), '4');
});

test('table operations reach the saved table', async () => {
  const cases = [
    ['instable:2,2;rowabove', 'count(//table/row)', '3'],
    ['instable:3,2;rowdel', 'count(//table/row)', '2'],
    ['instable:2,2;colleft', 'count(//table/row[1]/cell)', '3'],
    ['instable:2,2;colspans:1,3', 'string(//table/@columnSpans)', '1,3'],
    ['instable:2,2;tblborder:borderNone', 'string(//table/@border)', 'borderNone'],
    ['instable:2,2;cellbg:ff0000', 'count(//table/row[1]/cell[1][@background="-65536"])', '1'],
    ['instable:2,2;cellbg:ff0000;cellbg:', 'count(//cell[@background])', '0'],
    ['instable:2,2;selpart:2;bdrstyle:255,2', 'count(//cell[@borderColor="-16776961" and @borderWidth="2.00"])', '4'],
    ['instable:2,2;tblwidth:50', 'string(//table/@fillMajorSpace)', '50.0'],
    ['instable:3,2;rowselat:1,1;rowdel', 'count(//table/row)', '2'],
    ['instable:2,3;colselat:1,0;coldel', 'count(//table/row[1]/cell)', '2'],
  ];
  for (const [ops, expr, want] of cases) {
    await fresh(page);
    const target = join(work, 'tablo-islem.udf');
    await run(page, `${ops};save:${target}`);
    assert.equal(xpath(contentXml(target), expr), want, ops);
  }
});

test('styles are added, applied and deleted, and the style box follows', async () => {
  await fresh(page);
  const names = () => page.locator('#style-picker option').evaluateAll((o) => o.map((x) => x.value));
  const target = join(work, 'stil.udf');
  await run(page, `newstyle:kirmizi|Kırmızı Başlık|bold=true|foreground=-65536;type:Başlık;style:kirmizi;save:${target}`);
  assert.ok((await names()).includes('kirmizi'));
  let xml = contentXml(target);
  assert.equal(xpath(xml, 'count(//style[@name="kirmizi" and @bold="true" and @description="Kırmızı Başlık"])'), '1');
  assert.equal(xpath(xml, 'count(//paragraph[@resolver="kirmizi"])'), '1');
  await run(page, `delstyle:kirmizi;save:${target}`);
  assert.ok(!(await names()).includes('kirmizi'));
  xml = contentXml(target);
  assert.equal(xpath(xml, 'count(//style[@name="kirmizi"])'), '0');
});

test('copy and paste go through the clipboard, pastehtml keeps the source format', async () => {
  await fresh(page);
  await run(page, 'type:kopya;selall;copy;move:docend;paste');
  assert.equal(await docText(page), 'kopyakopya');
  await fresh(page);
  const html = Buffer.from('<p><b>kalın</b> metin</p>', 'utf8').toString('base64');
  await run(page, `pastehtml:${html}`);
  assert.equal(await docText(page), 'kalın metin');
  await run(page, 'caret:1;parastate');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_state_bold()), 1);
});

test('pasteopt works the badge: the menu count, then plain text', async () => {
  await fresh(page);
  await run(page, 'pasteopt');
  assert.equal(await status(page), 'PASTE-ROZET YOK');
  const html = '<html><body><!--StartFragment--><p><i>eğik</i></p><!--EndFragment--></body></html>';
  await host.fetch(`/devhost/clipboard`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: 'eğik', html }),
  });
  await run(page, 'paste;pasteopt');
  assert.equal(await status(page), 'PASTE-MENÜ: 3 seçenek');
  const italicAt1 = async () => {
    await run(page, 'caret:1');
    return page.evaluate(() => globalThis.norvakPage.W.ex.nr_state_italic());
  };
  assert.equal(await italicAt1(), 1);
  // By label and by key; each press of the badge opens its menu anew.
  for (const [option, key] of [
    ['Yalnızca metni koru', 'plain'],
    ['merge', 'merge'],
    ['yok', undefined],
  ]) {
    await fresh(page);
    await run(page, `paste;pasteopt:${option}`);
    assert.equal(await docText(page), 'eğik');
    assert.equal(await page.evaluate(() => globalThis.norvakPage.W._pasteOpt?.cur), key, option);
  }
});

test('key runs the real keyboard handler', async () => {
  await fresh(page);
  await run(page, 'type:abc;selall;key:CTRL+b');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_state_bold()), 1);
  await run(page, 'key:ctrl+z');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_state_bold()), 0);
});

test('save without a path on a new document goes through Save As', async () => {
  await fresh(page);
  const target = join(work, 'Farklı Kayıt.udf');
  await queue(host, 'pick_save_path', target);
  await run(page, 'type:farklı kaydet;save');
  const shown = await (await host.fetch(`/devhost/dialogs`)).json();
  assert.equal(shown.at(-1).title, 'Farklı kaydet');
  assert.match(xpath(contentXml(target), 'string(//content/text())'), /farklı kaydet/);
  assert.equal(await page.locator('#st-name').textContent(), 'Farklı Kayıt.udf');
});

test('save to a .pdf path exports a PDF and leaves the document where it was', () =>
  withHost(async (h, b) => {
    const own = makeDocuments(h.dir);
    const p = await openPage(h, b, own.sample);
    const pdf = join(h.dir, 'çıktı.pdf');
    await run(p, `caret:0;type:PDFTEST ;save:${pdf}`);
    assert.match(execFileSync('pdftotext', [pdf, '-']).toString('utf8'), /PDFTEST/);
    assert.equal(await p.evaluate(() => globalThis.norvakPage.W.docPath()), own.sample);
    assert.match(await p.locator('#st-name').textContent(), /sample\.udf$/);
    assert.equal(await p.locator('#st-name .dirty').count(), 1);
  }));

test('errors counts the error boxes after a failing save, which closed themselves', async () => {
  await fresh(page);
  const before = await page.evaluate(() => (globalThis.norvakPage.W._errors ?? []).length);
  // A folder where the file should be: the write fails even as root.
  await run(page, `type:x;save:${work};errors`);
  const n = before + 1;
  assert.match(await status(page), new RegExp(`^HATA-KUTUSU sayi=${n} son="[^"]+"$`));
  assert.equal(await page.locator('.err-ov').count(), 0);
  await run(page, 'errdelay:5000;errors');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._errBoxMs), 5000);
  await run(page, 'errdelay:x');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._errBoxMs), 30);
});

test('an information box closes itself while the script runs', async () => {
  await fresh(page);
  await run(page, `openthis:${join(work, 'yok.udf')};type:devam`);
  assert.equal(await docText(page), 'devam');
  assert.equal(await page.locator('.info-ov').count(), 0);
  await host.waitTrace(/^bilgi: Norvak Duruva — Dosya bulunamadı/);
});

test('printing without a dialog: printpdf, pdfexport and printset with its result file', async () => {
  await fresh(page);
  await run(page, 'type:Yazdırma sınaması');
  const printed = join(work, 'baski.pdf');
  const exported = join(work, 'disa.pdf');
  const set = join(work, 'ayar.pdf');
  await run(page, `printpdf:${printed};pdfexport:${exported};printset:${set}|{"cp":2,"du":1,"pg":[1,1]}`);
  // Printing sends the export's pages, text included, and so does the export.
  assert.match(execFileSync('pdfinfo', [printed]).toString('utf8'), /Pages:\s+1\n/);
  assert.match(execFileSync('pdftotext', [printed, '-']).toString('utf8'), /Yazdırma sınaması/);
  assert.match(execFileSync('pdftotext', [exported, '-']).toString('utf8'), /Yazdırma sınaması/);
  assert.equal(readFileSync(`${set}.result.txt`, 'utf8'), 'OK');
  assert.equal(await status(page), 'printset: OK');
  // Page 1 twice, two copies.
  assert.match(execFileSync('pdfinfo', [set]).toString('utf8'), /Pages:\s+4\n/);
  const sent = await (await host.fetch(`/devhost/args/print_with_settings`)).json();
  assert.deepEqual(sent, {
    printer: 'Microsoft Print to PDF',
    orientation: 1,
    paper: 9,
    duplex: 1,
    grayscale: false,
    copies: 2,
    collate: true,
    scale_pct: 0,
    pages: [1, 1],
    out_path: set,
  });
  // A broken object counts as empty; the host's refusal is the result.
  const bad = join(work, 'yok', 'klasor', 'x.pdf');
  await run(page, `printset:${bad}|{bozuk`);
  assert.match(await status(page), /^printset: ERR: .+/);
});

test('print opens the print dialog and says so', async () => {
  await fresh(page);
  await run(page, 'type:x;print');
  assert.equal(await status(page), 'print → MODAL AÇIK');
  await page.keyboard.press('Escape');
  await page.locator('.print-ov').waitFor({ state: 'detached' });
});

test('clicks, key events on an element and the combo popovers act as the user would', async () => {
  await fresh(page);
  host.clearTrace();
  const state = () =>
    page.evaluate(() => {
      const ex = globalThis.norvakPage.W.ex;
      return [ex.nr_state_bold(), ex.nr_state_italic()];
    });
  await run(page, 'type:düğme;selall;click:fmt-bold;qclick:#fmt-italic');
  assert.deepEqual(await state(), [1, 1]);
  await run(page, 'click:yok-boyle;clicksel:#fmt-italic;clicksel:.yok-boyle');
  assert.deepEqual(await state(), [1, 0]);
  assert.deepEqual(await tracedLines('clicksel ', 2), ['clicksel #fmt-italic -> var', 'clicksel .yok-boyle -> YOK']);
  await run(page, 'combopop:style');
  const pop = page.locator('.combo-pop');
  assert.ok((await pop.locator('.combo-it').allTextContents()).includes('Stil Yok'));
  // A key on the popover's list goes where the page's Escape handler sees it.
  await run(page, 'keysel:.combo-pop|Escape');
  await pop.waitFor({ state: 'detached' });
  await run(page, 'combopop:font');
  assert.ok((await pop.locator('.combo-it').allTextContents()).includes('Times New Roman'));
  await run(page, 'key:Escape;ovcount');
  await pop.waitFor({ state: 'detached' });
  assert.equal(await status(page), 'sym-ov=0');
  await tracedLines('sym-ov=0', 1);
});

test('rtab clicks a ribbon tab and reports the active tab and panel', async () => {
  await run(page, 'rtab:gorunum');
  assert.equal(await status(page), 'rtab:gorunum -> buton=var aktif sekme=gorunum panel=gorunum');
  await run(page, 'rtab:olmayan');
  assert.equal(await status(page), 'rtab:olmayan -> buton=YOK aktif sekme=gorunum panel=gorunum');
  await run(page, 'rtab:giris');
  assert.match(await status(page), /aktif sekme=giris panel=giris$/);
});

test('font reports: fontloaded without regard to case, fontcount, fontlist', async () => {
  await run(page, 'fontloaded:times new roman');
  const loaded = await status(page);
  assert.match(loaded, /^font "times new roman": YÜKLÜ · toplam (\d+)$/);
  const total = Number(loaded.match(/toplam (\d+)/)[1]);
  await run(page, 'fontloaded:Böyle Bir Aile Yok');
  assert.equal(await status(page), `font "Böyle Bir Aile Yok": YOK · toplam ${total}`);
  await run(page, 'fontcount');
  assert.equal(await status(page), `FONT AİLE: ${total}`);
  const families = await host.ipc('wasm_font_list');
  await run(page, 'fontlist');
  assert.equal(await status(page), `DROPDOWN AİLE: ${families.length}`);
});

test('view operations: modes, pages, the view report and the zoom log', async () => {
  await fresh(page);
  await run(page, 'pagebreak;pagebreak;view:single;goto:3;viewstate');
  host.clearTrace();
  await run(page, 'viewstate');
  assert.match((await tracedLines('gorunum: ', 1))[0], /^gorunum: mod=single sayfa=3\/3 current=3 scroll=\d+$/);
  await run(page, 'view:actual;goto:1');
  await run(page, 'view:yanlış');
  await host.waitTrace(/^script op HATA: view:yanlış -> bilinmeyen görünüm/);
  const log = join(work, 'zoom.txt');
  await run(page, `zoomdbg:${log};zoom;sleep:0`);
  const lines = await until(() => existsSync(log) && readFileSync(log, 'utf8').trim().split('\n'));
  assert.equal(lines.length, 2);
  assert.match(lines[0], /^1 1\.1 /);
  await run(page, 'zoom:out;view:actual;zoomdbg:');
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._zdbg), 'zdbg.txt');
  await page.evaluate(() => {
    globalThis.norvakPage.W._zdbg = '';
  });
});

test('table strips: colstrips shows them, hover arms one, hittest names what a click reaches', async () => {
  await fresh(page);
  await run(page, 'type:Tablo üstü;enter;instable:2,2;colstrips');
  assert.ok((await page.locator('.tblcolsel.shown').count()) >= 2);
  await run(page, 'hover:0');
  assert.match(await status(page), /^hover: \d+ şerit · csel shown armed@\d+,\d+ \d+x11 ok-op=1 bt=\d+px$/);
  await run(page, 'hittest:0,0');
  assert.match(await status(page), /^hittest @\d+,\d+ → tblcolsel\.shown$/);
  await run(page, 'hittest:99,0');
  assert.equal(await status(page), 'hittest: ŞERİT YOK');
  await page.evaluate(() => {
    globalThis.norvakPage.W._showStrips = 0;
  });
  await page.screenshot({ path: join(screenshotDir(), 'script-table-strips.png') });
});

test('the page operations: margins in centimetres, the header region, page numbers', async () => {
  await fresh(page);
  const target = join(work, 'sayfa.udf');
  await run(page, `type:gövde;setpage:3,2,2.5,2;region:1;type:ÜST BİLGİ;region:0;pagenum;save:${target}`);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.ex.nr_region()), 0);
  const xml = contentXml(target);
  const margin = (side) => Number(xpath(xml, `string(//pageFormat/@${side}Margin)`)) / 28.346457;
  assert.ok(Math.abs(margin('left') - 3) < 0.001 && Math.abs(margin('top') - 2.5) < 0.001, xml);
  assert.ok(Math.abs(margin('right') - 2) < 0.001 && Math.abs(margin('bottom') - 2) < 0.001, xml);
  const text = xpath(xml, 'string(//content/text())');
  const start = Number(xpath(xml, 'string(//header/paragraph/content[1]/@startOffset)'));
  const length = Number(xpath(xml, 'string(//header/paragraph/content[1]/@length)'));
  assert.equal(text.slice(start, start + length), 'ÜST BİLGİ');
  assert.equal(xpath(xml, 'count(//footer[@pageNumber-spec])'), '1');
  // A background picture, then none.
  await run(page, `bgimg:10|10|10|10|builtin|abc;save:${target}`);
  assert.equal(xpath(contentXml(target), 'count(//properties/bgImage)'), '1');
  await run(page, `bgimg:;save:${target}`);
  assert.equal(xpath(contentXml(target), 'count(//properties/bgImage)'), '0');
});

test('insimage inserts the built-in pixel at 140 x 100 pt, imgsel selects the image at an offset', async () => {
  await fresh(page);
  const target = join(work, 'gorsel.udf');
  await run(page, `type:ab;caret:1;insimage;imgsel:1;save:${target}`);
  const xml = contentXml(target);
  assert.equal(xpath(xml, 'count(//image[@startOffset="1" and @width="140.0" and @height="100.0"])'), '1');
  const png = Buffer.from(xpath(xml, 'string(//image/@imageData)'), 'base64');
  const pixel = join(work, 'piksel.png');
  writeFileSync(pixel, png);
  assert.equal(execFileSync('identify', ['-format', '%w %h', pixel]).toString('utf8'), '1 1');
  assert.equal(await page.locator('.imgsel').count(), 1);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W._selImage), 1);
});
