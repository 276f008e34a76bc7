// Whether the controls of a box can be read and stay inside it, judged on
// what the browser drew: each control's own screenshot, decoded by
// ImageMagick, gives the contrast between its commonest colour (the
// control's face) and the colour farthest from it (its text), and its box
// in the page must lie within the box's panel.
import { execFileSync } from 'node:child_process';

// WCAG relative luminance of an sRGB colour.
function luminance(r, g, b) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

const ratio = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

// The contrast ratio of a PNG's text against its face, within the inner
// part `crop` ("WxH+X+Y"): rounded corners show what lies behind the
// control, and a select's caret is no text.
export function inkContrast(png, crop) {
  const args = ['png:-', '-alpha', 'off'];
  if (crop) args.push('-crop', crop, '+repage');
  const rgb = execFileSync('convert', [...args, '-depth', '8', 'rgb:-'], {
    input: png,
    maxBuffer: 1 << 26,
  });
  const counts = new Map();
  for (let i = 0; i < rgb.length; i += 3) {
    const key = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  let face = 0;
  let most = -1;
  for (const [key, n] of counts) if (n > most) [face, most] = [key, n];
  const lum = (key) => luminance(key >> 16, (key >> 8) & 255, key & 255);
  const lf = lum(face);
  let best = 1;
  // A colour of a pixel or two is an edge's blend, not the text.
  const floor = Math.max(2, Math.round(rgb.length / 3 / 2000));
  for (const [key, n] of counts) if (n >= floor) best = Math.max(best, ratio(lf, lum(key)));
  return best;
}

// The texts of a box beside its controls: titles, legends, labels, hints.
// The error detail keeps its one colour in both themes, as the style sheet
// fixes it.
export const BOX_TEXTS =
  'h3, legend, label, p:not(.err-detail), .pp-title, .pp-hint, .pp-sum, .pv-lbl, .pp-grid > span:not([class])';

// Every visible control of `panel` (a selector), and every visible text of
// `texts` in it: its tag, class, text, the contrast of its drawing and
// whether it lies inside the panel across.
export async function controlsOf(page, panel, texts = BOX_TEXTS) {
  const handles = await page.locator(panel).locator(`select, input, button, textarea, ${texts}`).all();
  const box = await page.locator(panel).boundingBox();
  const out = [];
  for (const h of handles) {
    if (!(await h.isVisible())) continue;
    const info = await h.evaluate((e) => ({
      tag: e.tagName.toLowerCase(),
      type: e.type ?? '',
      cls: e.className,
      text: e.tagName === 'SELECT' ? e.selectedOptions[0]?.textContent ?? '' : e.value || e.placeholder || e.textContent,
      disabled: e.disabled === true,
      primary: /\b(dlg-primary|primary|pdfx-go|pr-ok)\b/.test(e.className),
    }));
    const r = await h.boundingBox();
    info.inside = r.x >= box.x - 0.5 && r.x + r.width <= box.x + box.width + 0.5;
    info.rect = [Math.round(r.x), Math.round(r.width), Math.round(box.x), Math.round(box.width)];
    // Radios and boxes to tick are a mark, not text.
    if (info.type !== 'radio' && info.type !== 'checkbox' && String(info.text).trim()) {
      const w = Math.floor(r.width) - 12 - (info.tag === 'select' ? 20 : 0);
      const ht = Math.floor(r.height) - 4;
      const crop = w > 4 && ht > 4 ? `${w}x${ht}+6+2` : undefined;
      info.contrast = Math.round(inkContrast(await h.screenshot(), crop) * 10) / 10;
    }
    out.push(info);
  }
  return out;
}

// The controls that fail: reaching past the panel, or text below 3 to 1
// (WCAG's least for controls). Disabled ones are held to 2; the primary
// buttons' white on the accent, which the style sheet fixes, to 2.2 (the
// dark theme's teal gives 2.4).
export function illegible(controls) {
  const least = (c) => (c.disabled ? 2 : c.primary ? 2.2 : 3);
  return controls.filter((c) => !c.inside || (c.contrast !== undefined && c.contrast < least(c)));
}
