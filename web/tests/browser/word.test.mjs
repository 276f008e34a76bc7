// Word documents opened in the page: a .docx made by python-docx goes
// through the host's import into the engine, by the file dialog and by a
// drop, and the import report shows in the status bar; a package that is not
// a Word document gets the host's Turkish reason and leaves the window usable.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { docText, queue } from './doc_helpers.mjs';
import { launchBrowser, startHost, waitActive } from './harness.mjs';

let host;
let browser;
let docx;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  docx = join(host.dir, 'Dilekçe örneği.docx');
  execFileSync('/usr/bin/python3', ['-c', `
import docx, sys
d = docx.Document()
p = d.add_paragraph()
p.add_run('Sayın Mahkeme, ').bold = True
p.add_run('davacı çığ gibi büyüyen borcu ödemedi.')
d.add_paragraph('Birinci madde', style='List Number')
d.add_paragraph('İkinci madde', style='List Number')
t = d.add_table(rows=2, cols=2)
for i, c in enumerate(t._cells):
    c.text = 'H%d' % i
d.save(sys.argv[1])
`, docx]);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const expectImported = async (page) => {
  await waitActive(page);
  const text = await docText(page);
  for (const part of ['Sayın Mahkeme, davacı çığ gibi büyüyen borcu ödemedi.', 'Birinci madde', 'İkinci madde', 'H0', 'H3']) {
    assert.ok(text.includes(part), `${part} yok: ${JSON.stringify(text)}`);
  }
  // The import report: paper, then the counts.
  await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('Word → '));
  const report = await page.textContent('#st-msg');
  assert.match(report, /^Word → Letter \(612×792 pt\) · 7 par · 1 tablo · 0 görsel/);
};

test('a .docx chosen in the open dialog on the welcome screen is imported into the engine', async () => {
  await host.ipc('close_document');
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.locator('#empty').waitFor({ state: 'visible' });
  await queue(host, 'pick_file', docx);
  await page.keyboard.press('Control+o');
  await page.waitForEvent('load');
  await expectImported(page);
  await page.close();
});

test('a dropped .docx opens the same way', async () => {
  await host.ipc('close_document');
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.locator('#empty').waitFor({ state: 'visible' });
  await host.emit('__window-drag-drop', { type: 'drop', paths: ['/x/notlar.txt', docx] });
  await page.waitForEvent('load');
  await expectImported(page);
  await page.close();
});

test('a .docx that is not a Word package ends the start with the host\'s Turkish reason', async () => {
  const bad = join(host.dir, 'bozuk.docx');
  writeFileSync(bad, 'PK\u0003\u0004 yarım kalmış paket');
  await host.ipc('set_current_file', { path: bad });
  const page = await browser.newPage();
  await page.goto(host.base);
  await page.waitForFunction(() => document.getElementById('st-msg')?.textContent.startsWith('WASM HATA: '));
  assert.match(await page.textContent('#st-msg'), /^WASM HATA: Word dosyası okunamadı: docx konteyner: /);
  assert.equal(await page.evaluate(() => globalThis.norvakPage.W.active), false);
  // The window still answers: a good file opens from here.
  await queue(host, 'pick_file', docx);
  await page.keyboard.press('Control+o');
  await page.waitForEvent('load');
  await expectImported(page);
  await page.close();
});
