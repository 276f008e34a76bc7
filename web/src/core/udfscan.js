// The font families a UDF file names, read from its bytes without the
// engine. The start gives the engine these fonts before the open, so that
// the document is laid out once, with its own fonts, instead of once with
// the fallback faces and again when its fonts arrive: for a long document
// each layout costs as much as all the rest of the start. It is a guess
// from the family attributes of the XML; what the engine finds beyond it
// after the open is loaded then.

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

// The stored bytes of one entry of a zip file and its method, or null.
export function zipEntry(bytes, name) {
  const n = bytes.length;
  // The end record: within the last 64 KiB and 22 bytes (its comment).
  let end = -1;
  for (let at = n - 22; at >= Math.max(0, n - 65557); at--) {
    if (u32(bytes, at) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const count = u16(bytes, end + 10);
  let at = u32(bytes, end + 16);
  const want = new TextEncoder().encode(name);
  for (let k = 0; k < count && at + 46 <= n && u32(bytes, at) === 0x02014b50; k++) {
    const method = u16(bytes, at + 10);
    const size = u32(bytes, at + 20);
    const nameLen = u16(bytes, at + 28);
    const skip = nameLen + u16(bytes, at + 30) + u16(bytes, at + 32);
    const local = u32(bytes, at + 42);
    const entry = bytes.subarray(at + 46, at + 46 + nameLen);
    if (entry.length === want.length && entry.every((c, i) => c === want[i])) {
      if (local + 30 > n || u32(bytes, local) !== 0x04034b50) return null;
      const data = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
      if (data + size > n) return null;
      return { method, data: bytes.subarray(data, data + size), length: u32(bytes, at + 24) };
    }
    at += 46 + skip;
  }
  return null;
}

async function inflateRaw(data) {
  if (typeof DecompressionStream !== 'function') return null;
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unescapeXml = (s) =>
  s.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, e) => {
    if (e[0] !== '#') return ENTITIES[e] ?? m;
    const cp = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
    return cp > 0 && cp <= 0x10ffff ? String.fromCodePoint(cp) : m;
  });

// The XML outside its CDATA sections, in pieces: the document's text is
// one, most of a long file, and holds no attributes however it reads.
function* outsideCdata(xml) {
  let at = 0;
  for (;;) {
    const open = xml.indexOf('<![CDATA[', at);
    if (open < 0) break;
    yield xml.slice(at, open);
    const close = xml.indexOf(']]>', open + 9);
    if (close < 0) return;
    at = close + 3;
  }
  yield xml.slice(at);
}

const CDATA_OPEN = [...'<![CDATA['].map((c) => c.charCodeAt(0));

// Where `seq` first stands in `bytes` from `from` on, or -1.
function seqAt(bytes, seq, from) {
  for (let at = bytes.indexOf(seq[0], from); at >= 0; at = bytes.indexOf(seq[0], at + 1)) {
    let k = 1;
    while (k < seq.length && bytes[at + k] === seq[k]) k++;
    if (k === seq.length) return at;
  }
  return -1;
}

// The XML's bytes as text but for its first CDATA section, the document's
// text: decoding that (most of a long file) only to skip it would cost the
// start more than the rest of the scan. A CDATA section holds no "]]>", so
// its end is the first one after its start.
function textOutsideCdata(xml) {
  const decoder = new TextDecoder();
  const open = seqAt(xml, CDATA_OPEN, 0);
  if (open < 0) return decoder.decode(xml);
  const close = seqAt(xml, [0x5d, 0x5d, 0x3e], open + CDATA_OPEN.length);
  if (close < 0) return decoder.decode(xml.subarray(0, open));
  return decoder.decode(xml.subarray(0, open)) + decoder.decode(xml.subarray(close + 3));
}

// The distinct values of the family attributes of an XML text, in order.
export function familiesIn(xml) {
  const out = [];
  const seen = new Set();
  for (const piece of outsideCdata(xml)) {
    for (const m of piece.matchAll(/\sfamily\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) {
      const name = unescapeXml(m[1] ?? m[2]).trim();
      if (name && !seen.has(name.toLowerCase())) {
        seen.add(name.toLowerCase());
        out.push(name);
      }
    }
  }
  return out;
}

// The families that a UDF file (a zip with content.xml, or the XML alone)
// names; empty when they cannot be read.
// With a limit, a content.xml longer than it is not read (nothing found).
export async function namedFamilies(bytes, limit = Infinity) {
  try {
    if (!bytes || bytes.length < 4) return [];
    let xml = bytes;
    if (bytes[0] === 0x50 && bytes[1] === 0x4b) {
      const entry = zipEntry(bytes, 'content.xml');
      if (!entry || entry.length > limit) return [];
      if (entry.method === 8) xml = await inflateRaw(entry.data);
      else if (entry.method === 0) xml = entry.data;
      else return [];
      if (!xml) return [];
    } else if (bytes.length > limit) {
      return [];
    }
    return familiesIn(textOutsideCdata(xml));
  } catch {
    return [];
  }
}
