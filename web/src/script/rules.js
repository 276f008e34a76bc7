// The pure rules of scripted editing: how a script splits into operations,
// the number forms of their arguments, the key events of `key`, the print
// settings of `printset` and the texts of the reports. Plain values only,
// so the Node unit tests run them directly.

// The operations of a script: pieces between ";" trimmed, empty pieces
// dropped; the name before the first ":" in lower case, the argument after
// it as written (further ":" and blanks included), '' without one.
export function parseScript(text) {
  const ops = [];
  for (const raw of String(text ?? '').split(';')) {
    const piece = raw.trim();
    if (!piece) continue;
    const at = piece.indexOf(':');
    ops.push({
      text: piece,
      name: (at < 0 ? piece : piece.slice(0, at)).trim().toLowerCase(),
      arg: at < 0 ? '' : piece.slice(at + 1),
    });
  }
  return ops;
}

// A whole decimal number; `fallback` when the text is not one.
export function whole(text, fallback) {
  const n = Number.parseInt(String(text ?? '').trim(), 10);
  return Number.isFinite(n) ? n : fallback;
}

// A decimal measure (points, percent, centimetres). A text that is not one
// fails the operation rather than reach the engine as NaN, which would
// change the attribute it names.
export function measure(text) {
  const t = String(text ?? '').trim();
  const n = Number(t);
  if (!t || !Number.isFinite(n)) throw new Error(`sayı bekleniyordu: "${text}"`);
  return n;
}

// A measure, or NaN (leave it as it is) for an empty value.
export const measureOrLeave = (text) => (String(text ?? '').trim() ? measure(text) : NaN);

// Hexadecimal RGB digits without a prefix, as 0xRRGGBB.
export function hexColour(text) {
  const t = String(text ?? '').trim();
  if (!/^[0-9a-f]{1,6}$/i.test(t)) throw new Error(`geçersiz renk: "${text}"`);
  return Number.parseInt(t, 16);
}

// The values of a list argument; missing ones come back as ''.
export function values(text, n, sep = ',') {
  const parts = String(text ?? '').split(sep);
  while (parts.length < n) parts.push('');
  return parts;
}

// The argument split at its first "|": [before, after]; without a bar the
// whole text is the first value.
export function splitFirst(text, sep = '|') {
  const t = String(text ?? '');
  const at = t.indexOf(sep);
  return at < 0 ? [t, ''] : [t.slice(0, at), t.slice(at + 1)];
}

// The side of `qr` when the argument gives none, in points.
export const QR_SIDE_PT = 85;

// "data|side": the side after the last bar when it is a number, so that
// the data may hold bars of its own.
export function qrArgs(text) {
  const t = String(text ?? '');
  const at = t.lastIndexOf('|');
  const tail = at < 0 ? '' : t.slice(at + 1).trim();
  if (tail && Number.isFinite(Number(tail))) return [t.slice(0, at), Number(tail)];
  return [t, QR_SIDE_PT];
}

// "[ctrl+][shift+][alt+]key": the modifiers in any case, and the code "Key"
// with the upper-case letter for a single character, else the key's name.
export function keyEventInit(spec) {
  const init = { key: String(spec), ctrlKey: false, shiftKey: false, altKey: false };
  for (let m; (m = /^(ctrl|shift|alt)\+(?=.)/i.exec(init.key)); ) {
    init[`${m[1].toLowerCase()}Key`] = true;
    init.key = init.key.slice(m[0].length);
  }
  init.code = [...init.key].length === 1 ? `Key${init.key.toUpperCase()}` : init.key;
  return init;
}

// The host's print-to-PDF destination.
export const PDF_PRINTER = 'Microsoft Print to PDF';

// The settings of print_with_settings from the short keys of `printset`;
// a broken object counts as empty.
export function printSettings(path, json) {
  let o = {};
  try {
    const parsed = JSON.parse(json);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) o = parsed;
  } catch {
    o = {};
  }
  return {
    printer: o.printer || PDF_PRINTER,
    orientation: o.or || 1,
    paper: o.pa ?? 9,
    duplex: o.du || 0,
    grayscale: !!o.gray,
    copies: o.cp || 1,
    collate: o.cl !== false,
    scale_pct: o.sc || 0,
    pages: o.pg || [],
    out_path: path || null,
  };
}

// "durak=2 ilk=36 · sonra=6 · sol=0": tab stops, the first one's position,
// space below and left indent, in whole points.
export function paraStateText(s) {
  const tabs = Array.isArray(s?.tabs) ? s.tabs : [];
  const pt = (v) => Math.round(Number(v) || 0);
  let text = `durak=${tabs.length}`;
  if (tabs.length) text += ` ilk=${pt(tabs[0].pos)}`;
  return `${text} · sonra=${pt(s?.space_below)} · sol=${pt(s?.left)}`;
}

// "gorunum: mod=actual sayfa=2/3 current=2 scroll=1410": view mode, the
// most visible page and the current one (0-based in, from 1 out), page
// count, scroll.
export function viewStateText(mode, visible, count, current, scroll) {
  return `gorunum: mod=${mode} sayfa=${visible + 1}/${count} current=${current + 1} scroll=${Math.round(scroll)}`;
}
