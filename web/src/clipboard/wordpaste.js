// Word HTML paste conversion: clipboard HTML (Word's above all, with its
// class style sheet and text-marker lists, but also a browser's) into paste
// blocks of styled paragraphs and tables, the engine's binary paste fragment
// of them, and their plain text. Images are not carried over.
import { stripEmoji } from '../core/text.js';

// The HTML between the fragment markers, else from the first opening tag.
export function cfHtmlBody(payload) {
  const s = String(payload ?? '');
  const a = s.indexOf('<!--StartFragment-->');
  if (a >= 0) {
    const b = s.indexOf('<!--EndFragment-->', a + 20);
    if (b >= 0) return s.slice(a + 20, b);
  }
  const m = /<[A-Za-z][A-Za-z0-9]*[\s>/]/.exec(s);
  return m ? s.slice(m.index) : '';
}

const PT_PER = { pt: 1, px: 0.75, em: 12, cm: 28.3465, mm: 2.83465, in: 72 };

export function cssPt(text) {
  const m = /^(-?(?:\d+\.?\d*|\.\d+))([a-z%]*)/i.exec(String(text ?? '').trim());
  if (!m) return 0;
  const f = PT_PER[m[2].toLowerCase()] ?? 0.75;
  return parseFloat(m[1]) * f;
}

export function cssColor(text) {
  const t = String(text ?? '').trim();
  if (!t) return null;
  const fn = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)(?:\s*[,/\s]\s*([\d.]+%?))?\s*\)$/i.exec(t);
  if (fn) {
    if (fn[4] !== undefined && parseFloat(fn[4]) === 0) return null;
    const c = (v) => Math.min(255, Number(v));
    return c(fn[1]) * 65536 + c(fn[2]) * 256 + c(fn[3]);
  }
  let m = /^#([0-9a-f]{6})$/i.exec(t);
  if (m) return parseInt(m[1], 16);
  m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(t);
  if (m) return parseInt(m[1] + m[1] + m[2] + m[2] + m[3] + m[3], 16);
  return null;
}

// Class rules of every style element in the whole payload (Word keeps its
// style sheet in the head, outside the fragment markers).
export function cssClassRules(payload) {
  const rules = new Map();
  const add = (key, tag, css) => {
    if (!rules.has(key)) rules.set(key, []);
    rules.get(key).push({ tag, css });
  };
  const styleRe = /<style[^>]*>([\s\S]*?)<\/style>/gi;
  for (let m; (m = styleRe.exec(String(payload ?? ''))); ) {
    const css = m[1].replace(/\/\*[\s\S]*?\*\//g, '').replace(/<!--|-->/g, '');
    const ruleRe = /([^{}]+)\{([^{}]*)\}/g;
    for (let r; (r = ruleRe.exec(css)); ) {
      for (const sel of r[1].split(',')) {
        const s = sel.trim();
        if (/^[A-Za-z][A-Za-z0-9]*$/.test(s)) {
          add('#' + s.toUpperCase(), s.toUpperCase(), r[2]);
          continue;
        }
        const c = /^([A-Za-z][A-Za-z0-9]*)?\.([A-Za-z0-9_-]+)$/.exec(s);
        if (c) add(c[2].toLowerCase(), (c[1] ?? '').toUpperCase(), r[2]);
      }
    }
  }
  return rules;
}

const HEADING_PT = { H1: 20, H2: 16, H3: 14, H4: 12, H5: 11, H6: 10.5 };
const SPACE_DEFAULT = {
  P: [0, 10],
  H1: [12, 6],
  H2: [10, 5],
  H3: [9, 4],
  H4: [8, 4],
  H5: [8, 4],
  H6: [8, 4],
  LI: [0, 2],
};
const BLOCKS = new Set(
  'P DIV LI H1 H2 H3 H4 H5 H6 TR TD TH BLOCKQUOTE PRE SECTION ARTICLE TABLE UL OL HEADER FOOTER MAIN FIGURE'.split(
    ' ',
  ),
);
const SKIPPED = new Set(['STYLE', 'SCRIPT', 'META', 'TITLE', 'HEAD', 'XML']);
const BULLETS = ['•', '◦', '■'];
const LINE_WORD = /\b(solid|double|dashed|dotted|groove|ridge|inset|outset)\b/i;
const NONE_DECL = /border(?:-(?:top|right|bottom|left))?(?:-(?:style|width))?\s*:\s*(?:none|0(?:px|pt)?)\b/i;

export function wordListCode(marker) {
  const m = String(marker ?? '').replace(/[\s\u00a0]+/g, '');
  if (!m) return '';
  let r = /^\(?\d+([.)])$/.exec(m);
  if (r) return '1' + r[1];
  r = /^[ivxlcdm]+([.)])$/.exec(m);
  if (r) return 'i' + r[1];
  r = /^[IVXLCDM]+([.)])$/.exec(m);
  if (r) return 'I' + r[1];
  r = /^[a-z]+([.)])$/.exec(m);
  if (r) return 'a' + r[1];
  r = /^[A-Z]+([.)])$/.exec(m);
  if (r) return 'A' + r[1];
  if (/^\d+(?:\.\d+)+\.?$/.test(m)) return '1.';
  if (m === 'o') return '◦';
  if (m === '§' || m === '■' || m === '▪') return '■';
  if (m === '–' || m === '-') return '–';
  return '•';
}

export function htmlOlCode(ol) {
  const t = (ol.getAttribute('type') ?? '').trim();
  if (['a', 'A', 'i', 'I'].includes(t)) return t + '.';
  const ls = (ol.style?.listStyleType ?? '').toLowerCase();
  if (/lower-(alpha|latin)/.test(ls)) return 'a.';
  if (/upper-(alpha|latin)/.test(ls)) return 'A.';
  if (ls.includes('lower-roman')) return 'i.';
  if (ls.includes('upper-roman')) return 'I.';
  return '1.';
}

const cells = (row) => Array.from(row.children).filter((c) => c.tagName === 'TD' || c.tagName === 'TH');

// The table's own rows, not those of tables nested in its cells.
function ownRows(table) {
  return Array.from(table.querySelectorAll('tr')).filter((tr) => tr.closest('table') === table);
}

export function tableColWeights(table, cols) {
  const first = table.querySelector('tr');
  if (!first || !cols) return [];
  const cs = cells(first);
  if (cs.length !== cols || cs.some((c) => Number(c.getAttribute('colspan') ?? 1) > 1)) return [];
  const w = cs.map((c) => {
    const v = parseFloat(c.style?.width || '') || parseFloat(c.getAttribute('width') ?? '');
    return Number.isFinite(v) ? v : 0;
  });
  return w.every((v) => v > 0) ? w : [];
}

export function tableBorderMode(table) {
  const firstCells = Array.from(table.querySelectorAll('td, th')).slice(0, 12);
  if (firstCells.some((c) => LINE_WORD.test(c.getAttribute('style') ?? ''))) return 'borderCell';
  const ts = table.getAttribute('style') ?? '';
  const none = NONE_DECL.test(ts);
  if (LINE_WORD.test(ts) && !none) return 'borderCell';
  if (Number(table.getAttribute('border')) > 0 && !none) return 'borderCell';
  return 'borderNone';
}

function runBase() {
  return { fam: '', size: 0, b: false, i: false, u: false, st: false, sup: false, sub: false, fg: null, bg: null };
}

const firstFamily = (f) => String(f).split(',')[0].replace(/["']/g, '').trim();

function applyDecls(r, s, tag) {
  if (!s) return;
  if (s.fontWeight) r.b = /^(bold|bolder)$/.test(s.fontWeight) || Number(s.fontWeight) >= 600;
  if (s.fontStyle) r.i = /italic|oblique/.test(s.fontStyle);
  const deco = `${s.textDecoration ?? ''} ${s.textDecorationLine ?? ''}`;
  if (deco.includes('underline')) r.u = true;
  if (deco.includes('line-through')) r.st = true;
  if (tag === 'A' && /\bnone\b/.test(deco)) r.u = false;
  if (s.fontFamily) r.fam = firstFamily(s.fontFamily);
  if (s.fontSize) {
    const pt = cssPt(s.fontSize);
    if (pt > 0) r.size = pt;
  }
  const fg = cssColor(s.color);
  if (fg !== null) r.fg = fg;
  const bg = cssColor(s.backgroundColor || s.background);
  if (bg !== null) r.bg = bg;
  if (s.verticalAlign === 'sub') {
    r.sub = true;
    r.sup = false;
  } else if (s.verticalAlign === 'super') {
    r.sup = true;
    r.sub = false;
  }
}

export function htmlToFragment(payload) {
  const body = cfHtmlBody(payload);
  if (!body.trim()) return null;
  let doc;
  try {
    doc = new DOMParser().parseFromString(body, 'text/html');
  } catch {
    return null;
  }
  const rules = cssClassRules(payload);
  const scratch = doc.createElement('div');
  const classCache = new Map();
  const classStyle = (el) => {
    if (!rules.size || !el.tagName) return null;
    if (classCache.has(el)) return classCache.get(el);
    let css = '';
    for (const e of rules.get('#' + el.tagName) ?? []) css += e.css + ';';
    for (const c of el.classList) {
      const list = rules.get(c.toLowerCase()) ?? [];
      for (const e of list) if (!e.tag) css += e.css + ';';
      for (const e of list) if (e.tag === el.tagName) css += e.css + ';';
    }
    let st = null;
    if (css) {
      scratch.setAttribute('style', css);
      const d = scratch.style;
      st = {};
      for (let k = 0; k < d.length; k++) {
        const name = d[k];
        st[name.replace(/-([a-z])/g, (_, c) => c.toUpperCase())] = d.getPropertyValue(name);
      }
    }
    classCache.set(el, st);
    return st;
  };
  const prop = (el, name) => el.style?.[name] || classStyle(el)?.[name] || '';

  const blocks = [];
  let out = blocks;
  let open = null;
  let pending = null;
  let depth = 0;
  let olCode = '1.';
  const wordCodes = new Map();
  let inCell = false;

  const paraStyle = (el, ctx) => {
    const tag = el.tagName ?? '';
    const ta = (prop(el, 'textAlign') || el.getAttribute?.('align') || '').toLowerCase();
    const align = ta.includes('center') ? 1 : ta.includes('right') ? 2 : ta.includes('justify') ? 3 : 0;
    const lh = prop(el, 'lineHeight');
    let ls = 0;
    if (/^[\d.]+$/.test(lh)) ls = Math.max(0, parseFloat(lh) - 1);
    else if (/^[\d.]+%$/.test(lh)) ls = Math.max(0, parseFloat(lh) / 100 - 1);
    const ml = prop(el, 'marginLeft');
    const inList = ctx === 'ul' || ctx === 'ol';
    const s = {
      align,
      left: ml ? cssPt(ml) : inList ? 18 : 0,
      right: cssPt(prop(el, 'marginRight')),
      first: cssPt(prop(el, 'textIndent')),
      sa: 0,
      sb: 0,
      ls,
      hanging: inList ? 10 : 0,
      bul: ctx === 'ul',
      num: ctx === 'ol',
      lcode: '',
      lvl: 0,
    };
    const [da, db] = SPACE_DEFAULT[tag] ?? [0, 0];
    const mt = prop(el, 'marginTop');
    const mb = prop(el, 'marginBottom');
    s.sa = mt ? cssPt(mt) : da;
    s.sb = mb ? cssPt(mb) : db;
    if (tag === 'LI' && inList) {
      s.lvl = Math.max(1, depth);
      s.lcode = ctx === 'ul' ? BULLETS[(s.lvl - 1) % 3] : olCode;
      s.hanging = 18;
      if (!ml) s.left = 18 + 18 * s.lvl;
    }
    const wl = /mso-list:\s*(l\d+)\s+level(\d+)/i.exec(el.getAttribute?.('style') ?? '');
    if (wl) {
      const mk = Array.from(el.querySelectorAll('[style]')).find((d) =>
        /mso-list:\s*ignore/i.test(d.getAttribute('style')),
      );
      const marker = mk ? mk.textContent.replace(/[\s\u00a0]+/g, ' ').trim() : '';
      let code = wordListCode(marker);
      const key = `${wl[1].toLowerCase()}:${wl[2]}`;
      if (code) {
        if (wordCodes.has(key)) code = wordCodes.get(key);
        else wordCodes.set(key, code);
        const bullet = !/[.)]$/.test(code);
        s.bul = bullet;
        s.num = !bullet;
        s.mtext = bullet ? code : marker;
        s.lcode = code;
        s.lvl = Math.max(1, Number(wl[2]));
        s.hanging = s.first < 0 ? -s.first : 18;
        s.first = 0;
        if (s.left === 0) s.left = 18 + 18 * s.lvl;
      }
    }
    return s;
  };

  const close = () => (open = null);
  const openPara = (ctx) => {
    if (!open) {
      open = { style: pending ?? paraStyle({ tagName: '', getAttribute: () => null, style: {} }, ctx), runs: [] };
      out.push(open);
    }
    return open;
  };

  const walk = (node, run, ctx, pre) => {
    if (node.nodeType === 3) {
      const raw = node.data;
      if (pre) {
        raw.split('\n').forEach((piece, k) => {
          if (k > 0) close();
          const t = piece.replace(/[\r\t\u00a0]/g, ' ');
          if (!t.trim()) return;
          openPara(ctx).runs.push({ ...run, t });
        });
        return;
      }
      const t = raw.replace(/[\r\n\t ]+/g, ' ').replace(/\u00a0/g, ' ');
      if (!t) return;
      if (!open && !t.trim()) return;
      openPara(ctx).runs.push({ ...run, t });
      return;
    }
    if (node.nodeType !== 1) return;
    const el = node;
    const tag = el.tagName;
    if (SKIPPED.has(tag)) return;
    if (/mso-list:\s*ignore/i.test(el.getAttribute('style') ?? '')) return;
    if (tag === 'BR') {
      if (open) close();
      else out.push({ style: pending, runs: [] });
      return;
    }
    if (tag === 'HR') {
      close();
      out.push({
        style: { align: 0, left: 0, right: 0, first: 0, sa: 4, sb: 4, ls: 0, hanging: 0, bul: false, num: false, lcode: '', lvl: 0 },
        runs: [],
      });
      return;
    }
    const r = { ...run };
    if (tag === 'B' || tag === 'STRONG') r.b = true;
    if (tag === 'I' || tag === 'EM') r.i = true;
    if (tag === 'U') r.u = true;
    if (tag === 'S' || tag === 'STRIKE' || tag === 'DEL') r.st = true;
    if (tag === 'SUB') {
      r.sub = true;
      r.sup = false;
    }
    if (tag === 'SUP') {
      r.sup = true;
      r.sub = false;
    }
    if (tag === 'FONT') {
      const face = el.getAttribute('face');
      if (face) r.fam = firstFamily(face);
      const c = cssColor(el.getAttribute('color'));
      if (c !== null) r.fg = c;
    }
    if (HEADING_PT[tag]) {
      r.b = true;
      r.size = HEADING_PT[tag];
    }
    applyDecls(r, classStyle(el), tag);
    applyDecls(r, el.style, tag);
    const nctx = tag === 'UL' ? 'ul' : tag === 'OL' ? 'ol' : ctx;
    const npre = pre || tag === 'PRE' || (el.style?.whiteSpace ?? '').includes('pre');
    if (tag === 'TABLE' && !inCell) {
      close();
      const rows = [];
      for (const tr of ownRows(el)) {
        const cs = cells(tr);
        if (!cs.length) continue;
        const row = [];
        for (const cell of cs) {
          const saved = [out, open, pending, inCell];
          const paras = [];
          out = paras;
          open = null;
          pending = null;
          inCell = true;
          const cr = { ...r };
          if (cell.tagName === 'TH') cr.b = true;
          applyDecls(cr, classStyle(cell), cell.tagName);
          applyDecls(cr, cell.style, cell.tagName);
          for (const ch of cell.childNodes) walk(ch, cr, nctx, npre);
          close();
          [out, open, pending, inCell] = saved;
          row.push(paras);
        }
        rows.push(row);
      }
      if (rows.length) {
        const cols = Math.max(...rows.map((x) => x.length));
        out.push({ t: rows, cw: tableColWeights(el, cols), border: tableBorderMode(el) });
      }
      pending = null;
      return;
    }
    const isBlock = BLOCKS.has(tag) || el.style?.display === 'block';
    if (isBlock) {
      close();
      if (!['UL', 'OL', 'TABLE', 'TR'].includes(tag)) pending = paraStyle(el, nctx);
    }
    const savedDepth = depth;
    const savedOl = olCode;
    if (tag === 'UL' || tag === 'OL') {
      depth++;
      if (tag === 'OL') olCode = htmlOlCode(el);
    }
    for (const ch of el.childNodes) walk(ch, r, nctx, npre);
    depth = savedDepth;
    olCode = savedOl;
    if (isBlock) close();
  };

  walk(doc.body ?? doc.documentElement, runBase(), '', false);

  let emoji = 0;
  const clean = (paras) => {
    for (const p of paras) {
      for (const run of p.runs) {
        const { text, n } = stripEmoji(run.t);
        run.t = text;
        emoji += n;
      }
    }
  };
  for (const b of blocks) {
    if (b.t) for (const row of b.t) for (const c of row) clean(c);
    else clean([b]);
  }
  const hasText = (b) => !b.t && b.runs.some((r) => r.t.trim());
  while (blocks.length && !blocks[0].t && !hasText(blocks[0])) blocks.shift();
  while (blocks.length && !blocks.at(-1).t && !hasText(blocks.at(-1))) blocks.pop();
  if (!blocks.some((b) => b.t || hasText(b))) return null;
  blocks.emoji = emoji;
  return blocks;
}

export function fragPlainText(blocks) {
  const lines = [];
  const line = (p) => p.runs.map((r) => r.t).join('');
  for (const b of blocks ?? []) {
    if (b.t) for (const row of b.t) for (const c of row) for (const p of c) lines.push(line(p));
    else lines.push(line(b));
  }
  return lines.join('\n');
}

// The paste fragment, version 4, little-endian.
export function fragWrite(blocks) {
  const enc = new TextEncoder();
  let buf = new Uint8Array(4096);
  let dv = new DataView(buf.buffer);
  let n = 0;
  const need = (k) => {
    if (n + k <= buf.length) return;
    const next = new Uint8Array(Math.max(buf.length * 2, n + k));
    next.set(buf.subarray(0, n));
    buf = next;
    dv = new DataView(buf.buffer);
  };
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const u8 = (v) => {
    need(1);
    dv.setUint8(n, num(v) & 0xff);
    n += 1;
  };
  const u32 = (v) => {
    need(4);
    dv.setUint32(n, num(v) >>> 0, true);
    n += 4;
  };
  const f32 = (v) => {
    need(4);
    dv.setFloat32(n, num(v), true);
    n += 4;
  };
  const str = (s) => {
    const b = enc.encode(String(s ?? ''));
    u32(b.length);
    need(b.length);
    buf.set(b, n);
    n += b.length;
  };
  const para = (p) => {
    const s = p.style;
    u8(s ? 1 : 0);
    if (s) {
      u8(s.align);
      f32(s.left);
      f32(s.right);
      f32(s.first);
      f32(s.sa);
      f32(s.sb);
      f32(s.ls);
      f32(s.hanging);
      u8(s.bul ? 1 : 0);
      u8(s.num ? 1 : 0);
      str(s.lcode ?? '');
      u8(s.lvl);
    }
    u32(p.runs.length);
    for (const r of p.runs) {
      str(r.t);
      str(r.fam ?? '');
      f32(r.size);
      u8((r.b ? 1 : 0) | (r.i ? 2 : 0) | (r.u ? 4 : 0) | (r.st ? 8 : 0) | (r.sup ? 16 : 0) | (r.sub ? 32 : 0));
      u32(r.fg ?? 0);
      u32(r.bg ?? 0xffffff);
    }
  };
  u32(blocks.length);
  for (const b of blocks) {
    if (b.t) {
      u8(1);
      const cols = Math.max(0, ...b.t.map((r) => r.length));
      u32(b.t.length);
      u32(cols);
      const w = b.cw?.length === cols ? b.cw : [];
      u32(w.length);
      for (const x of w) f32(x);
      str(b.border ?? '');
      for (const row of b.t) {
        for (let c = 0; c < cols; c++) {
          const cell = row[c] ?? [];
          u32(cell.length);
          for (const p of cell) para(p);
        }
      }
    } else {
      u8(0);
      para(b);
    }
  }
  return buf.slice(0, n);
}
