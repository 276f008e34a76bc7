// Both colour themes hold their variables in the page, the theme button and
// the host's theme switch set them, and the icon sprite has every symbol
// once.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, makeDocuments, screenshotDir, startHost, waitActive } from './harness.mjs';

// variable: [dark, light]
const THEMES = {
  '--bg': ['#15181a', '#eef1f0'],
  '--titlebar': ['#0f1214', '#d8e7e3'],
  '--surface': ['#1d2123', '#f4f7f6'],
  '--surface-2': ['#262b2e', '#ffffff'],
  '--surface-3': ['#2f3539', '#e7edeb'],
  '--stage': ['#0e1112', '#707a82'],
  '--text': ['#e7eae9', '#1a2526'],
  '--text-muted': ['#8c9a9a', '#5d6e6e'],
  '--accent': ['#46b9ab', '#0f867a'],
  '--accent-soft': ['rgba(70,185,171,.16)', 'rgba(15,134,122,.12)'],
  '--line': ['#2c3336', '#d3dedc'],
  '--accent-glow': ['rgba(70,185,171,.30)', 'rgba(15,134,122,.22)'],
  '--accent-edge': ['rgba(70,185,171,.14)', 'rgba(15,134,122,.16)'],
  '--grid-line': ['rgba(70,185,171,.16)', 'rgba(15,134,122,.18)'],
  '--grid-line-mm': ['rgba(70,185,171,.07)', 'rgba(15,134,122,.08)'],
  '--grid-zero': ['rgba(226,110,106,.45)', 'rgba(190,62,58,.40)'],
  '--ruler-margin': ['#20262a', '#d7e3e1'],
  '--ruler-content': ['#3c4750', '#ffffff'],
  '--ruler-ink': ['#8aa0a0', '#5d7270'],
  '--ruler-bg': ['#1b2429', '#828d93'],
  '--ruler-edge': ['rgba(70,185,171,.42)', 'rgba(15,134,122,.45)'],
  '--danger': ['#e2596a', '#d23f4f'],
  '--shadow': ['rgba(0,0,0,.5)', 'rgba(0,0,0,.25)'],
  '--surface-grad': ['#191d1f', '#eaf0ee'],
  '--depth': ['rgba(0,0,0,.35)', 'rgba(40,70,70,.13)'],
  '--sign-ink': ['#e6b23e', '#a85f00'],
  '--sign-ink-h': ['#ffce5c', '#804700'],
  '--sign-bg': ['rgba(230,178,62,.15)', 'rgba(190,120,5,.24)'],
  '--sign-bg-h': ['rgba(230,178,62,.28)', 'rgba(190,120,5,.36)'],
  '--sign-glow': ['rgba(230,178,62,.5)', 'rgba(190,120,5,.30)'],
  '--sign-glow-h': ['rgba(255,206,92,.85)', 'rgba(190,120,5,.42)'],
  '--ha-rgb': ['234,118,112', '214,92,86'],
  '--ha-ring': ['240,128,122', '128,32,30'],
};

// Colours compared as the browser resolves them.
const resolved = (page, theme) =>
  page.evaluate(
    ([names, theme]) => {
      const probe = document.createElement('div');
      document.body.append(probe);
      const out = {};
      const cs = getComputedStyle(document.body);
      for (const n of names) {
        const v = cs.getPropertyValue(n).trim();
        if (/^\d/.test(v)) {
          out[n] = v.replace(/\s+/g, '');
          continue;
        }
        probe.style.color = v;
        out[n] = getComputedStyle(probe).color;
      }
      probe.remove();
      return out;
    },
    [Object.keys(THEMES), theme],
  );

const expected = (page, k) =>
  page.evaluate((pairs) => {
    const probe = document.createElement('div');
    document.body.append(probe);
    const out = {};
    for (const [n, v] of pairs) {
      if (/^\d/.test(v)) {
        out[n] = v;
        continue;
      }
      probe.style.color = v;
      out[n] = getComputedStyle(probe).color;
    }
    probe.remove();
    return out;
  }, Object.entries(THEMES).map(([n, v]) => [n, v[k]]));

let host;
let browser;
let docs;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  docs = makeDocuments(host.dir);
  await host.ipc('set_current_file', { path: docs.sample });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('dark by default, light by the theme button, each with all its variables; the choice is stored', async () => {
  const page = await browser.newPage();
  await page.goto(host.base);
  await waitActive(page);
  assert.equal(await page.evaluate(() => document.body.dataset.theme), 'dark');
  assert.deepEqual(await resolved(page), await expected(page, 0));
  assert.equal(await page.getAttribute('#theme-toggle use', 'href'), '#i-moon');
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(21, 24, 26)');

  await page.click('#theme-toggle');
  assert.equal(await page.evaluate(() => document.body.dataset.theme), 'light');
  assert.deepEqual(await resolved(page), await expected(page, 1));
  assert.equal(await page.getAttribute('#theme-toggle use', 'href'), '#i-sun');
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak-theme')), 'light');
  assert.ok((await host.calls('set_window_bg')) >= 2);
  // A script-built element takes the theme too.
  const ringLight = await page.evaluate(() => {
    const p = document.querySelector('.page');
    p.classList.add('esig-invalid');
    const v = getComputedStyle(p).getPropertyValue('--ha-ring').trim();
    p.classList.remove('esig-invalid');
    return v.replace(/\s+/g, '');
  });
  assert.equal(ringLight, '90,100,100');
  await page.waitForTimeout(250); // the 0.2 s colour transition
  await page.screenshot({ path: join(screenshotDir(), 'boot-light.png') });

  await page.reload();
  await waitActive(page);
  assert.equal(await page.evaluate(() => document.body.dataset.theme), 'light');
  await page.click('#theme-toggle');
  assert.equal(await page.evaluate(() => localStorage.getItem('norvak-theme')), 'dark');
  await page.close();
});

test('the icon sprite holds 121 symbols, each id once, and every icon the page uses exists', async () => {
  const page = await browser.newPage();
  await page.goto(host.base);
  const r = await page.evaluate(() => {
    const ids = [...document.querySelectorAll('svg.sprite symbol')].map((s) => s.id);
    const uses = [...document.querySelectorAll('use')].map((u) => u.getAttribute('href').slice(1));
    return {
      ids,
      missing: uses.filter((id) => !document.getElementById(id)),
      boxes: [...new Set([...document.querySelectorAll('svg.sprite symbol')].map((s) => s.getAttribute('viewBox')))],
    };
  });
  assert.equal(r.ids.length, 121);
  assert.equal(new Set(r.ids).size, 121);
  assert.equal(r.ids.filter((id) => id.startsWith('i-')).length, 51);
  assert.equal(r.ids.filter((id) => id.startsWith('d-')).length, 70);
  assert.deepEqual(r.missing, []);
  assert.deepEqual(r.boxes, ['0 0 24 24']);
  await page.close();
});

test("the host's theme switch applies and stores its theme", async () => {
  const lightHost = await startHost({ env: { NORVAK_THEME: 'light' } });
  try {
    await lightHost.ipc('set_current_file', { path: docs.sample });
    const page = await browser.newPage();
    await page.goto(lightHost.base);
    await waitActive(page);
    assert.equal(await page.evaluate(() => document.body.dataset.theme), 'light');
    assert.equal(await page.evaluate(() => localStorage.getItem('norvak-theme')), 'light');
    await page.close();
  } finally {
    await lightHost.stop();
  }
});

test('at the minimum window height the chrome takes 201 px and the stage the rest', async () => {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 600, height: 500 });
  await page.goto(host.base);
  await waitActive(page);
  const h = await page.evaluate(() =>
    Object.fromEntries(
      ['.titlebar', '.ribbon', '#ruler-row', '.statusbar', '.doc-area'].map((s) => [
        s,
        document.querySelector(s).getBoundingClientRect().height,
      ]),
    ),
  );
  assert.deepEqual(h, {
    '.titlebar': 38,
    '.ribbon': 112,
    '#ruler-row': 26,
    '.statusbar': 25,
    '.doc-area': 299,
  });
  // Only the stage scrolls.
  assert.deepEqual(
    await page.evaluate(() => [document.documentElement.scrollHeight, innerHeight]),
    [500, 500],
  );
  await page.close();
});
