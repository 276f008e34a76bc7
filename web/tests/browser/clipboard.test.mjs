// The clipboard through the test host's in-memory clipboard: what a copy
// places, internal, HTML, plain-text and image pastes, the paste options as
// one undo step each, cut with nothing selected, and Word HTML made by
// LibreOffice from a .docx.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { hostForFile, openPage } from './harness.mjs';
import { docText, type } from './doc_helpers.mjs';

let host;
let browser;
let page;

hostForFile((h, b) => ([host, browser] = [h, b]));

const clip = async () => (await host.fetch('/devhost/clipboard')).json();
async function setClip(content) {
  const r = await host.fetch('/devhost/clipboard', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(content),
  });
  assert.equal(r.status, 200);
}

async function freshDoc(text) {
  page = await openPage(host, browser, '');
  if (text) await type(page, text);
}

const ex = (fn, ...args) => page.evaluate(([f, a]) => globalThis.norvakPage.W.ex[f](...a), [fn, args]);
const selectedHtml = () =>
  page.evaluate(() => {
    const e = globalThis.norvakPage.W.ex;
    e.nr_set_selection(0, 1 << 30);
    const v = BigInt(e.nr_selected_html());
    const s = new TextDecoder().decode(
      new Uint8Array(e.memory.buffer, Number(v >> 32n), Number(v & 0xffffffffn)).slice(),
    );
    e.nr_set_caret(0);
    return s;
  });
const badgeKeys = async () => {
  await page.locator('.paste-badge').dispatchEvent('mousedown');
  const rows = await page.locator('.paste-menu [data-paste-key]').evaluateAll((rs) =>
    rs.map((r) => [r.dataset.pasteKey, r.firstChild.textContent]),
  );
  await page.locator('.paste-badge').dispatchEvent('mousedown');
  return rows;
};
const endOfDoc = () => ex('nr_set_caret', 1 << 30);

test('copy places HTML, RTF and text in one write; an internal paste offers all three options', async () => {
  await freshDoc('Birinci satır');
  await ex('nr_set_selection', 0, 7);
  await page.keyboard.press('Control+c');
  await page.waitForFunction(async () => (await (await fetch('/devhost/clipboard')).json()).text === 'Birinci');
  const c = await clip();
  assert.ok(c.html.startsWith('<html xmlns:o="urn:schemas-microsoft-com:office:office"'));
  assert.match(c.html, /<!--StartFragment-->[\s\S]*Birinci[\s\S]*<!--EndFragment-->/);
  assert.match(c.rtf, /^\{\\rtf1/);
  await endOfDoc();
  await page.keyboard.press('Control+v');
  await page.locator('.paste-badge').waitFor();
  assert.equal(await docText(page), 'Birinci satırBirinci');
  assert.deepEqual(await badgeKeys(), [
    ['src', '✓'],
    ['merge', ''],
    ['plain', ''],
  ]);
  // Cut with nothing selected changes neither the text nor the clipboard.
  await endOfDoc();
  await page.keyboard.press('Control+x');
  await page.waitForTimeout(300);
  assert.equal(await docText(page), 'Birinci satırBirinci');
  assert.equal((await clip()).text, 'Birinci');
  await page.close();
});

test('HTML from another program pastes formatted; each paste option is one undo step', async () => {
  await freshDoc('Önce ');
  await setClip({
    text: 'Kalın düz',
    html: '<html><body><!--StartFragment--><p><b>Kalın</b> düz</p><!--EndFragment--></body></html>',
  });
  await endOfDoc();
  await page.keyboard.press('Control+v');
  await page.locator('.paste-badge').waitFor();
  assert.match(await docText(page), /^Önce Kalın düz/);
  assert.match(await selectedHtml(), /bold|<b>|<strong>/);
  await page.locator('.paste-badge').dispatchEvent('mousedown');
  await page.locator('.paste-menu [data-paste-key="plain"]').dispatchEvent('mousedown');
  // The option's record, not the status line: a later message may replace it.
  await page.waitForFunction(() => globalThis.norvakPage.W._pasteOpt?.cur === 'plain');
  assert.match(await docText(page), /^Önce Kalın düz/);
  assert.doesNotMatch(await selectedHtml(), /font-weight:\s*bold|<b>|<strong>/);
  await ex('nr_undo');
  assert.match(await docText(page), /^Önce Kalın düz/);
  assert.match(await selectedHtml(), /bold|<b>|<strong>/);
  await ex('nr_undo');
  assert.equal((await docText(page)).trim(), 'Önce');
  await page.close();
});

test('plain paste keeps the formatted options; a text-less HTML clipboard still pastes its text', async () => {
  await freshDoc('');
  await setClip({ text: 'Word metni', html: '<p><i>Word</i> metni</p>' });
  await page.keyboard.press('Control+Shift+V');
  await page.locator('.paste-badge').waitFor();
  assert.equal(await docText(page), 'Word metni');
  assert.deepEqual(await badgeKeys(), [
    ['src', ''],
    ['merge', ''],
    ['plain', '✓'],
  ]);
  await setClip({ html: '<table><tr><td>h1</td><td>h2</td></tr></table>' });
  await endOfDoc();
  await page.keyboard.press('Control+Shift+V');
  await page.waitForFunction(() => !!globalThis.norvakPage.W._pasteOpt?.frag?.[0]?.t);
  assert.match(await docText(page), /h1[\s\S]*h2/);
  await page.close();
});

test('an image on the clipboard pastes as a picture of the prepared size; nothing at all says so', async () => {
  await freshDoc('');
  await setClip({});
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.getElementById('st-msg')?.textContent === 'Panoda yapıştırılabilecek bir içerik yok');
  const png = join(host.dir, 'p.png');
  execFileSync('convert', ['-size', '96x48', 'xc:#3060a0', png]);
  await setClip({ text: '\n', png_base64: readFileSync(png).toString('base64') });
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.getElementById('st-msg')?.textContent === 'Panodaki görsel eklendi');
  const expected = await host.ipc('clip_read_image');
  assert.ok(expected.w_pt > 0 && Math.abs(expected.w_pt / expected.h_pt - 2) < 0.01);
  const target = join(host.dir, 'img.udf');
  await host.fetch('/devhost/queue/pick_save_path', { method: 'POST', body: JSON.stringify(target), headers: { 'Content-Type': 'application/json' } });
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('✓ Kaydedildi'));
  const xml = execFileSync('unzip', ['-p', target, 'content.xml']).toString('utf8');
  const tag = /<image [^>]*>/.exec(xml)?.[0];
  assert.ok(tag, xml.slice(0, 2000));
  const attr = (n) => Number(new RegExp(` ${n}="([\\d.]+)"`).exec(tag)?.[1]);
  assert.ok(Math.abs(attr('width') - expected.w_pt) < 0.6 && Math.abs(attr('height') - expected.h_pt) < 0.6, tag.slice(0, 80));
  await page.close();
});

test('Word HTML made by LibreOffice from a .docx pastes with bold, italic, lists and a table', async () => {
  const dir = host.dir;
  const docx = join(dir, 'kaynak.docx');
  // Run without blocking, so the connections to the host stay served while
  // the converters work.
  const run = promisify(execFile);
  await run('/usr/bin/python3', [
    '-c',
    `
import docx, sys
d = docx.Document()
p = d.add_paragraph()
p.add_run('Kalın').bold = True
p.add_run(' ve ')
p.add_run('eğik').italic = True
d.add_paragraph('madde bir', style='List Bullet')
d.add_paragraph('madde iki', style='List Bullet')
d.add_paragraph('sıra bir', style='List Number')
t = d.add_table(rows=2, cols=2)
t.style = 'Table Grid'
for r in range(2):
    for c in range(2):
        t.cell(r, c).text = f'h{r}{c}'
d.save(sys.argv[1])
`,
    docx,
  ]);
  await run('soffice', [`-env:UserInstallation=file://${dir}/lo`, '--headless', '--convert-to', 'html', '--outdir', dir, docx], {
    timeout: 120000,
  });
  const html = readFileSync(join(dir, readdirSync(dir).find((f) => f.endsWith('.html'))), 'utf8');
  writeFileSync(join(dir, 'lo.html'), html);
  await freshDoc('');
  const blocks = await page.evaluate((h) => globalThis.norvakPage.wordpaste.htmlToFragment(h), html);
  const paras = blocks.filter((b) => !b.t);
  const runs = paras.flatMap((p) => p.runs);
  assert.ok(runs.some((r) => r.t.includes('Kalın') && r.b), 'kalın');
  assert.ok(runs.some((r) => r.t.includes('eğik') && r.i), 'eğik');
  assert.ok(paras.some((p) => p.style?.bul && p.runs.some((r) => r.t.includes('madde bir'))), 'madde işaretli');
  assert.ok(paras.some((p) => p.style?.num && p.runs.some((r) => r.t.includes('sıra bir'))), 'numaralı');
  const table = blocks.find((b) => b.t);
  assert.ok(table, 'tablo');
  assert.equal(table.t.length, 2);
  assert.equal(table.border, 'borderCell');
  await setClip({ text: '', html });
  await page.keyboard.press('Control+v');
  await page.locator('.paste-badge').waitFor();
  const text = await docText(page);
  for (const s of ['Kalın ve eğik', 'madde bir', 'sıra bir', 'h00', 'h11']) assert.ok(text.includes(s), `${s} in ${text}`);
  const out = await selectedHtml();
  assert.match(out, /<table/);
  assert.match(out, /bold|<b>|<strong>/);
  assert.match(out, /italic|<i>|<em>/);
  await page.close();
});

test('a rich paste of a copy of several ranges (a table column) brings every range', async () => {
  await freshDoc('');
  await page.evaluate(() => {
    const { W, ins, afterEdit } = globalThis.norvakPage;
    W.ex.nr_insert_table(2, 2);
    for (const [i, t] of ['a1', 'b1', 'a2', 'b2'].entries()) {
      if (i) W.ex.nr_cell_tab(1);
      ins(t);
    }
    afterEdit();
  });
  const before = await docText(page);
  const start = before.indexOf('a1');
  assert.equal(await ex('nr_select_column_at', start, 0), 1, before);
  await page.keyboard.press('Control+c');
  await page.waitForFunction(async () => /a1[\s\S]*a2/.test((await (await fetch('/devhost/clipboard')).json()).text ?? ''));
  await endOfDoc();
  await page.keyboard.press('Control+v');
  await page.locator('.paste-badge').waitFor();
  const pasted = (await docText(page)).slice(before.length);
  assert.match(pasted, /a1[\s\S]*a2/, `önce ${JSON.stringify(before)} (${start}), sonra ${JSON.stringify(pasted)}`);
  await page.close();
});
