// The pure pieces of the signature interface, kept apart from the DOM so
// that they run under Node too: the unsigned status, the Turkish date of a
// signing time, the signer list of a status and its detail rows, the card
// choice, and the decorative frame drawn on the paper's edge band.

export const DEFAULT_DLL = 'akisp11.dll';

export const UNSIGNED = Object.freeze({
  signed: false,
  valid: false,
  signer: '',
  serial: '',
  signed_at: '',
  signers: Object.freeze([]),
  error: '',
});

export const EDITED_ERROR = 'Belge düzenlendi — e-imza artık geçerli değil.';

const MONTHS = [
  'Ocak',
  'Şubat',
  'Mart',
  'Nisan',
  'Mayıs',
  'Haziran',
  'Temmuz',
  'Ağustos',
  'Eylül',
  'Ekim',
  'Kasım',
  'Aralık',
];

const pad2 = (n) => String(n).padStart(2, '0');

// "8 Aralık 2025 10:05" in local time; a text that is no date comes back as
// it is, an empty one as empty.
export function sigTime(text) {
  const s = text == null ? '' : String(text);
  if (!s) return '';
  const d = new Date(s);
  if (Number.isNaN(d.getTime())) return s;
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

const str = (v) => (v == null ? '' : String(v));

// The signers a status lists; an older status names only its first signer.
export function signerList(r) {
  if (Array.isArray(r?.signers) && r.signers.length) return r.signers;
  if (str(r?.signer)) return [{ name: r.signer, serial: str(r.serial), signed_at: str(r.signed_at) }];
  return [];
}

// The label–value rows of one signer block, only those with a value.
export function signerRows(s) {
  const rows = [
    ['Sertifika sağlayıcı', str(s.issuer)],
    ['Seri no', str(s.serial)],
    ['İmza zamanı', sigTime(s.signed_at)],
  ];
  if (str(s.cert_not_before)) {
    rows.push(['Sertifika', `${sigTime(s.cert_not_before)} — ${sigTime(s.cert_not_after)}`]);
  }
  return rows.filter(([, v]) => v !== '');
}

// The heading of the signer section.
export const signerHeading = (n) => (n >= 2 ? `İmzalayanlar (${n})` : 'İmzalayan');

// The card preselected in a list: the first that has not signed, else the
// first.
export function preselectedCard(cards) {
  const i = cards.findIndex((c) => !c.already_signed);
  return i < 0 ? 0 : i;
}

export const cardLabel = (c) =>
  `${str(c.subject)} — ${str(c.serial)}${c.already_signed ? '  ✓ imzaladı' : ''}`;

// The slot of a select's value; 0 when it does not parse.
export function slotOf(value) {
  const n = Number.parseInt(String(value), 10);
  return Number.isFinite(n) && n >= 0 ? n : 0;
}

// ---- The frame ----

const r2 = (v) => {
  const n = Math.sign(v) * Math.round(Math.abs(v) * 100) / 100;
  return String(Object.is(n, -0) ? 0 : n);
};

// The thinnest line in points that still shows as 0.75 px at `scale`
// pixels per point.
export const frameMinPt = (scale) => Math.round((0.75 / Math.max(0.05, scale)) * 100) / 100;

export const frameKey = (wPt, hPt, invalid, minPt) => `${wPt}x${hPt}|${invalid ? 1 : 0}|${minPt}`;

// One SVG in page points that stretches over the page at every zoom: a
// double line 20 pt inside the paper's edge with small flowers along it and
// a larger one in each corner.
export function sigFrameSvg(W, H, colour, minPt) {
  const sw = (v) => r2(Math.max(v, minPt));
  const leaves = [];
  const dots = [];
  const knock = [];
  const eyes = [];
  const circle = (list, x, y, r) => list.push(`<circle cx="${r2(x)}" cy="${r2(y)}" r="${r2(r)}"/>`);
  // A leaf in a local frame, placed by `map` (an edge or corner mapping).
  const leaf = (map, bu, bv, du, dv, len, wid) => {
    const tip = [bu + du * len, bv + dv * len];
    const mid = [bu + (du * len) / 2, bv + (dv * len) / 2];
    const p = [-dv * wid, du * wid];
    const [b, t, c1, c2] = [
      [bu, bv],
      tip,
      [mid[0] + p[0], mid[1] + p[1]],
      [mid[0] - p[0], mid[1] - p[1]],
    ].map(([u, v]) => map(u, v).map(r2).join(' '));
    leaves.push(`M${b}Q${c1} ${t}Q${c2} ${b}Z`);
  };
  const edges = [
    [W, (u, v) => [u, 20 + v]],
    [W, (u, v) => [u, H - 20 - v]],
    [H, (u, v) => [20 + v, u]],
    [H, (u, v) => [W - 20 - v, u]],
  ];
  const diagonals = [
    [1, 1],
    [1, -1],
    [-1, 1],
    [-1, -1],
  ];
  for (const [L, map] of edges) {
    const n = Math.max(1, Math.round((L - 40) / 42));
    const S = (L - 40) / n;
    for (let k = 0; k < n; k++) {
      const u = 20 + k * S;
      circle(dots, ...map(u + S / 2, 0), 0.8);
      if (k < 1) continue;
      circle(knock, ...map(u, 0), 5);
      for (const [a, b] of diagonals) leaf(map, u + 0.6 * a, 0.6 * b, 0.707 * a, 0.707 * b, 4.4, 3.2);
      circle(dots, ...map(u, 0), 0.9);
    }
  }
  const corners = [
    (x, y) => [x, y],
    (x, y) => [W - x, y],
    (x, y) => [x, H - y],
    (x, y) => [W - x, H - y],
  ];
  for (const map of corners) {
    circle(knock, ...map(20, 20), 7.5);
    for (const [a, b] of [
      [1, 0],
      [0, 1],
      [-1, 0],
      [0, -1],
    ]) {
      leaf(map, 20 + a, 20 + b, a, b, 6, 4.2);
    }
    for (const [a, b] of diagonals) leaf(map, 20 + 1.2 * a, 20 + 1.2 * b, 0.707 * a, 0.707 * b, 3.6, 2.4);
    circle(eyes, ...map(20, 20), 1.6);
  }
  const rect = (o) => `<rect x="${r2(o)}" y="${r2(o)}" width="${r2(W - 2 * o)}" height="${r2(H - 2 * o)}"/>`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${r2(W)} ${r2(H)}" preserveAspectRatio="none">` +
    `<g fill="none" stroke="${colour}" stroke-linecap="round" stroke-width="${sw(0.55)}">${rect(16.6)}${rect(23.4)}</g>` +
    `<g fill="#fff">${knock.join('')}</g>` +
    `<g fill="${colour}"><path d="${leaves.join('')}"/>${dots.join('')}</g>` +
    // The white eye of each corner flower lies on its leaves: under them it
    // would be covered.
    `<g fill="#fff">${eyes.join('')}</g>` +
    '</svg>'
  );
}

export const frameCss = (svg) => `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
