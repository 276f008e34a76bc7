// The walk through the whole formula editor: every structure family and
// gallery item, the integral and the frequent symbols, the symbol window
// opened and closed in its three ways and one symbol of every category,
// the recent symbols; what failed is traced and reported. The editor stays
// open for whoever looks at it next.
import { trc } from '../../core/host.js';
import { W } from '../../core/state.js';
import { errText, pause, report } from '../runner.js';

const $ = (id) => document.getElementById(id);
const all = (selector, root = document) => [...root.querySelectorAll(selector)];
const windows = () => all('.sym-ov').length;
// The matrix row and column buttons change nothing outside a matrix.
const MATRIX_OPS = /[▤▥]/;

export async function fxsmoke() {
  const failures = [];
  let items = 0;
  const fail = (text) => {
    failures.push(text);
    trc(`fxsmoke HATA: ${text}`);
  };
  const onError = (e) => fail(e.message || errText(e.error));
  const onRejection = (e) => fail(errText(e.reason));
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  try {
    W.formulaDialog();
    await pause(150);
    if (!W._fxActive) fail('formül kutusu açılmadı');

    const pop = $('fxpop');
    const galleryButtons = () => (pop ? all('.fxpop-g button', pop) : []);
    for (let i = 0; i < 8; i++) {
      const fam = $(`fx-fam-${i}`);
      if (!fam) {
        fail(`fx-fam-${i} yok`);
        continue;
      }
      fam.click();
      await pause(40);
      if (i === 0) {
        items++;
        continue;
      }
      const count = galleryButtons().length;
      if (!pop || pop.hidden || !count) {
        fail(`fx-fam-${i} galerisi boş`);
        continue;
      }
      for (let k = 0; k < count; k++) {
        if (k > 0) {
          fam.click();
          await pause(30);
        }
        const b = galleryButtons()[k];
        if (!b) {
          fail(`fx-fam-${i} galerisi boş`);
          break;
        }
        const before = W.mathLatex();
        b.click();
        await pause(30);
        items++;
        if (W.mathLatex() !== before) continue;
        // An empty structure shows in the text once something is in it.
        W.ex.nr_math_char(107);
        W._fxRender?.();
        if (W.mathLatex() === before && !MATRIX_OPS.test(b.textContent)) {
          fail(`fx-fam-${i}[${k}] "${b.textContent}" formülü değiştirmedi`);
        }
      }
    }

    const inSlot = (id) => ($(id) ? all('button', $(id)) : []);
    for (const b of [$('fx-int'), ...inSlot('fx-slot-q1'), ...inSlot('fx-slot-q2')]) {
      if (!b) continue;
      b.click();
      items++;
    }
    await pause(40);

    $('fx-gallery')?.click();
    await pause(80);
    if (windows() !== 1) fail('galeri açılmadı');
    document.querySelector('.sym-close')?.click();
    await pause(40);
    if (windows() !== 0) fail('Kapat düğmesi pencereyi kapatmadı');
    $('fx-symsearch')?.click();
    await pause(80);
    const search = document.querySelector('.sym-search');
    if (!search) {
      fail('arama kutusu yok');
    } else {
      search.value = 'toplam';
      search.dispatchEvent(new Event('input', { bubbles: true }));
      await pause(30);
      if (!all('.sym-grid button').some((b) => b.textContent === '∑')) fail("'toplam' araması ∑ bulmadı");
      search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
      await pause(40);
      if (windows() !== 0) fail('Esc pencereyi kapatmadı');
    }

    $('fx-gallery')?.click();
    await pause(80);
    for (const tab of all('.sym-tab')) {
      tab.click();
      await pause(15);
      const b = all('.sym-grid button').find((x) => [...x.textContent].length === 1);
      // The recent tab of a window that has used no symbol yet is empty:
      // there is nothing to insert, which is no failure of the editor.
      if (!b) continue;
      const before = W.mathLatex();
      b.click();
      items++;
      await pause(15);
      if (W.mathLatex() === before) fail(`kategori "${tab.textContent}" sembolü eklenmedi`);
    }
    if (windows() !== 1) fail('sembol eklerken pencere kapandı/çoğaldı');
    const ov = document.querySelector('.sym-ov');
    ov?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    await pause(15);
    if (windows() !== 0) fail('dış tıklama pencereyi kapatmadı');

    $('fx-recent')?.click();
    await pause(40);
    if (!pop || pop.hidden || !galleryButtons().length) fail('son kullanılanlar açılmadı');
    W._fxClosePop?.();

    if (!W.mathLatex().trim()) fail('formül boş kaldı');
  } catch (e) {
    fail(`istisna: ${errText(e)}`);
  } finally {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  }
  const latex = [...W.mathLatex()].length;
  let text = `fxsmoke: ${items} öğe · latex ${latex} karakter · HATA=${failures.length}`;
  if (failures.length) text += ` — ${failures.slice(0, 3).join(' | ')}`;
  report(text, true);
}
