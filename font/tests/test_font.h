// Builds small TrueType files byte by byte inside tests, so that each test
// shows exactly the structure it exercises (and the wasm tests, which have
// no file system, get fonts too). Not a general font writer: fields that no
// test needs are zero.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "font/font.h"

namespace font_test {

using Bytes = std::vector<uint8_t>;

// Appends big-endian values to b. Each call returns the writer, so a chain reads in the order of
// the bytes in the file.
struct Writer {
  Bytes b;
  Writer& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Only the low 16 bits are kept, because u8 cuts each part to a byte. A count or offset above
  // 65535 would wrap without notice.
  Writer& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  // Negative values go out in two's complement: -100 becomes 0xFF9C.
  Writer& i16(int32_t v) { return u16(static_cast<uint16_t>(v)); }
  Writer& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  // Reads exactly four characters, so shorter tags must be filled up with spaces, as in "cvt ".
  Writer& tag(const char* t) { return u8(t[0]).u8(t[1]).u8(t[2]).u8(t[3]); }
  Writer& bytes(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // Pads relative to the start of b, and adds nothing when the size is already a multiple of 4.
  Writer& pad4() {
    while (b.size() % 4)
      b.push_back(0);
    return *this;
  }
};

// Success when outline_into(glyph, reused) gives what outline(glyph)
// gives: the same outline, or the same error.
inline ::testing::AssertionResult outline_into_agrees(const font::Font& f, uint16_t glyph,
                                                      font::Outline& reused) {
  // The fresh outline is the reference. What reused held before the call is left in place, so
  // leftovers from an earlier glyph would show up as a difference.
  const auto want = f.outline(glyph);
  const auto got = f.outline_into(glyph, reused);
  if (got.has_value() != want.has_value()) {
    return ::testing::AssertionFailure()
           << "glyph " << glyph << ": " << (want ? "outline()" : "outline_into()")
           << " succeeds, the other fails with " << (want ? got.error() : want.error()).message();
  }
  // Here both calls succeeded or both failed, so either the outlines or the errors are compared.
  if (want ? reused == *want : got.error() == want.error())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "glyph " << glyph << ": " << (want ? "outlines differ" : "errors differ");
}

// Overwrites two bytes without growing the vector; at + 1 must already exist.
inline void put16_at(Bytes& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// An sfnt file from (tag, bytes) pairs, written in the given order.
inline Bytes sfnt(const std::vector<std::pair<std::string, Bytes>>& tables,
                  uint32_t version = 0x00010000) {
  Writer w;
  // The table count is followed by the three search fields, left at zero. With six tables the data
  // starts at 12 + 16 * 6 = 108.
  w.u32(version).u16(static_cast<uint32_t>(tables.size())).u16(0).u16(0).u16(0);
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [t, data] : tables) {
    // The checksum is zero. The length is the true size while the offset moves by the padded size:
    // a 54-byte head is listed as 54 and the next table starts 56 bytes later.
    w.tag(t.c_str())
        .u32(0)
        .u32(static_cast<uint32_t>(offset))
        .u32(static_cast<uint32_t>(data.size()));
    offset += (data.size() + 3) / 4 * 4;
  }
  // Must visit the tables in the same order and with the same padding as the loop above, or the
  // offsets already written would point elsewhere.
  for (const auto& [t, data] : tables)
    w.bytes(data).pad4();
  return w.b;
}

// A collection of whole sfnt files (each face keeps its own tables, with
// offsets moved to their place in the collection).
inline Bytes collection(const std::vector<Bytes>& faces) {
  Writer w;
  w.tag("ttcf").u32(0x00010000).u32(static_cast<uint32_t>(faces.size()));
  // The header has 12 bytes plus one 4-byte offset per face, so with two faces the first starts at
  // 20.
  std::size_t at = 12 + 4 * faces.size();
  std::vector<std::size_t> starts;
  for (const auto& f : faces) {
    starts.push_back(at);
    w.u32(static_cast<uint32_t>(at));
    at += (f.size() + 3) / 4 * 4;
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // Works on a copy, because the directory of the face is rewritten.
    Bytes f = faces[i];
    const uint16_t n = static_cast<uint16_t>((f[4] << 8) | f[5]);
    for (uint16_t t = 0; t < n; ++t) {
      // Each record holds its table offset at byte 8. Offsets in a collection count from the start
      // of the whole file, so the start of the face is added: 108 in a face placed at 20 becomes
      // 128.
      const std::size_t rec = 12 + 16 * t + 8;
      uint32_t off = (uint32_t{f[rec]} << 24) | (uint32_t{f[rec + 1]} << 16) |
                     (uint32_t{f[rec + 2]} << 8) | f[rec + 3];
      off += static_cast<uint32_t>(starts[i]);
      f[rec] = static_cast<uint8_t>(off >> 24);
      f[rec + 1] = static_cast<uint8_t>(off >> 16);
      f[rec + 2] = static_cast<uint8_t>(off >> 8);
      f[rec + 3] = static_cast<uint8_t>(off);
    }
    w.bytes(f).pad4();
  }
  return w.b;
}

inline Bytes head_table(uint16_t units_per_em = 1000, uint16_t mac_style = 0,
                        int16_t loca_format = 1, uint32_t magic = 0x5F0F3CF5) {
  Writer w;
  // The word at offset 8 is non-zero, so a subset that merely copied head would fail the test that
  // expects 0 there.
  w.u32(0x00010000).u32(0).u32(0x12345678).u32(magic).u16(0).u16(units_per_em);
  w.u32(0).u32(0).u32(0).u32(0); // created, modified
  w.i16(0).i16(0).i16(0).i16(0); // box
  // These fields start at byte 44, which puts the loca format at 50. It must agree with the width
  // of the entries that glyf_loca writes: 0 for 16 bits, 1 for 32.
  w.u16(mac_style).u16(8).i16(2).i16(loca_format).i16(0);
  return w.b; // 54 bytes
}

// Version, glyph count and 13 zero fields, 32 bytes in all. The count must match loca, which has
// one entry more.
inline Bytes maxp_table(uint16_t num_glyphs) {
  Writer w;
  w.u32(0x00010000).u16(num_glyphs);
  for (int i = 0; i < 13; ++i)
    w.u16(0);
  return w.b;
}

// The metric count goes last, at byte 34, and has to equal the number of advances given to
// hmtx_table.
inline Bytes hhea_table(int16_t ascender, int16_t descender, int16_t line_gap,
                        uint16_t num_h_metrics) {
  Writer w;
  w.u32(0x00010000).i16(ascender).i16(descender).i16(line_gap);
  for (int i = 0; i < 12; ++i)
    w.u16(0);
  w.u16(num_h_metrics);
  return w.b; // 36 bytes
}

// Each glyph takes 4 bytes: its advance and a left side bearing of zero.
inline Bytes hmtx_table(const std::vector<uint16_t>& advances) {
  Writer w;
  for (uint16_t a : advances)
    w.u16(a).i16(0);
  return w.b;
}

// A format 4 subtable from segments (start, end, delta); the closing 0xFFFF
// segment is added.
struct Segment {
  uint16_t start, end;
  int16_t delta;
  uint16_t range_offset = 0;
};
// With a range offset of 0 the glyph is code plus delta modulo 65536, so {0x41, 0x48, -0x41} maps
// 0x41 to glyph 0 and 0x48 to 7. Segments must come in ascending order, as they aren't sorted
// here.
inline Bytes cmap_format4(std::vector<Segment> segs, const Bytes& glyph_array = {}) {
  // The closing segment goes last because its end is the highest code; a delta of 1 maps 0xFFFF to
  // glyph 0.
  segs.push_back({0xFFFF, 0xFFFF, 1, 0});
  const uint16_t n = static_cast<uint16_t>(segs.size());
  Writer w;
  // 14 bytes of header, a 2-byte pad and four 2-byte arrays: one segment plus the closing one make
  // 16 + 8 * 2 = 32 bytes.
  w.u16(4).u16(static_cast<uint32_t>(16 + 8 * n + glyph_array.size())).u16(0);
  w.u16(2 * n).u16(0).u16(0).u16(0);
  for (auto& s : segs)
    w.u16(s.end);
  w.u16(0);
  for (auto& s : segs)
    w.u16(s.start);
  for (auto& s : segs)
    w.i16(s.delta);
  for (auto& s : segs)
    w.u16(s.range_offset);
  // Range offsets count from their own position in the file, so the glyph array has to follow that
  // array directly.
  w.bytes(glyph_array);
  return w.b;
}

// The codes start to end map to consecutive glyphs, beginning with glyph.
struct Group {
  uint32_t start, end, glyph;
};
// Unlike format 4, the length and codes have 32 bits and no closing group is added: 16 bytes plus
// 12 per group.
inline Bytes cmap_format12(const std::vector<Group>& groups) {
  Writer w;
  w.u16(12).u16(0).u32(static_cast<uint32_t>(16 + 12 * groups.size())).u32(0);
  w.u32(static_cast<uint32_t>(groups.size()));
  for (auto& g : groups)
    w.u32(g.start).u32(g.end).u32(g.glyph);
  return w.b;
}

struct CmapEntry {
  uint16_t platform, encoding;
  Bytes subtable;
};
inline Bytes cmap_table(const std::vector<CmapEntry>& entries) {
  Writer w;
  w.u16(0).u16(static_cast<uint32_t>(entries.size()));
  // Subtable offsets count from the start of the table. With one entry the subtable begins at 12,
  // and further ones follow without padding.
  std::size_t offset = 4 + 8 * entries.size();
  for (auto& e : entries) {
    w.u16(e.platform).u16(e.encoding).u32(static_cast<uint32_t>(offset));
    offset += e.subtable.size();
  }
  for (auto& e : entries)
    w.bytes(e.subtable);
  return w.b;
}

// Coordinates are absolute here; simple_glyph turns them into differences.
struct Pt {
  int x, y;
  bool on = true;
};
// A simple glyph with word coordinates (no short or repeat flags).
inline Bytes simple_glyph(const std::vector<std::vector<Pt>>& contours,
                          const Bytes& instructions = {}) {
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  // The box starts from the first point and not from zero, so a glyph whose smallest x is 70 gets
  // 70 as its left edge. Without points the box stays all zero.
  bool first = true;
  for (auto& c : contours)
    for (auto& p : c) {
      if (first || p.x < x_min)
        x_min = p.x;
      if (first || p.y < y_min)
        y_min = p.y;
      if (first || p.x > x_max)
        x_max = p.x;
      if (first || p.y > y_max)
        y_max = p.y;
      first = false;
    }
  Writer w;
  w.i16(static_cast<int>(contours.size())).i16(x_min).i16(y_min).i16(x_max).i16(y_max);
  // Contour ends are indices of last points, counted across the glyph. From -1, contours of 3 and
  // 4 points give 2 and 6.
  int end = -1;
  for (auto& c : contours) {
    end += static_cast<int>(c.size());
    w.u16(static_cast<uint32_t>(end));
  }
  w.u16(static_cast<uint32_t>(instructions.size())).bytes(instructions);
  // Bit 0 is the only flag set, for a point on the curve. With the short and same bits clear, each
  // coordinate takes two bytes.
  for (auto& c : contours)
    for (auto& p : c)
      w.u8(p.on ? 1 : 0);
  // Each x is stored as the difference from the previous point, also across contours: 0, 100, 50
  // becomes 0, 100, -50. The y values follow as a second run, so last goes back to zero first.
  int last = 0;
  for (auto& c : contours)
    for (auto& p : c) {
      w.i16(p.x - last);
      last = p.x;
    }
  last = 0;
  for (auto& c : contours)
    for (auto& p : c) {
      w.i16(p.y - last);
      last = p.y;
    }
  return w.b;
}

// One reference to another glyph. The flags decide how a1 and a2 are stored and read.
struct Component {
  uint16_t glyph;
  uint16_t flags; // MORE_COMPONENTS is set by composite_glyph
  int a1 = 0, a2 = 0;
  std::vector<int16_t> transform = {}; // F2Dot14 values as the flags ask
};
inline Bytes composite_glyph(const std::vector<Component>& parts, const Bytes& instructions = {}) {
  Writer w;
  // A contour count of -1 marks the glyph as composite. The box is left at zero.
  w.i16(-1).i16(0).i16(0).i16(0).i16(0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& c = parts[i];
    uint16_t flags = c.flags;
    if (i + 1 < parts.size())
      flags |= 0x0020;
    // The instructions flag goes on the last record, which the instruction length and bytes
    // follow.
    if (!instructions.empty() && i + 1 == parts.size())
      flags |= 0x0100;
    w.u16(flags).u16(c.glyph);
    // Flag 1 selects 16-bit arguments. Without it they are cut to one byte, so offsets must stay
    // between -128 and 127.
    if (flags & 1) {
      w.i16(c.a1).i16(c.a2);
    } else {
      w.u8(static_cast<uint8_t>(c.a1)).u8(static_cast<uint8_t>(c.a2));
    }
    // The number of values isn't checked against the flags; a mismatch shifts all that follows in
    // the glyph.
    for (int16_t t : c.transform)
      w.i16(t);
  }
  if (!instructions.empty())
    w.u16(static_cast<uint32_t>(instructions.size())).bytes(instructions);
  return w.b;
}

// glyf and loca (32-bit, or 16-bit when short_loca) from glyph bytes; each
// glyph is padded to 4 bytes.
inline std::pair<Bytes, Bytes> glyf_loca(const std::vector<Bytes>& glyphs,
                                         bool short_loca = false) {
  Writer glyf, loca;
  for (auto& g : glyphs) {
    // The offset is taken before the glyph is appended. An empty glyph adds no bytes, so its entry
    // equals the next one, which is how loca says it has no outline.
    if (short_loca) {
      // Short entries hold half the offset. This loses nothing, since padding keeps each offset a
      // multiple of 4: 44 is stored as 22.
      loca.u16(static_cast<uint32_t>(glyf.b.size() / 2));
    } else {
      loca.u32(static_cast<uint32_t>(glyf.b.size()));
    }
    glyf.bytes(g).pad4();
  }
  // The closing entry ends the last glyph and makes one entry more than there are glyphs.
  if (short_loca) {
    loca.u16(static_cast<uint32_t>(glyf.b.size() / 2));
  } else {
    loca.u32(static_cast<uint32_t>(glyf.b.size()));
  }
  return {glyf.b, loca.b};
}

// A complete small face: glyphs, advances, an optional cmap and extra
// tables; `drop` removes tables by tag, `order` overrides the table order.
struct FontRecipe {
  std::vector<Bytes> glyphs = {simple_glyph({{{0, 0}, {500, 0}, {500, 700}}})};
  std::vector<uint16_t> advances = {}; // default: 600 per glyph
  std::vector<CmapEntry> cmap = {};
  std::vector<std::pair<std::string, Bytes>> extra = {};
  std::vector<std::string> drop = {};
  bool short_loca = false;
  uint16_t units_per_em = 1000;
  uint16_t mac_style = 0;
  uint32_t version = 0x00010000;
};

inline Bytes build(const FontRecipe& s) {
  auto [glyf, loca] = glyf_loca(s.glyphs, s.short_loca);
  std::vector<uint16_t> adv = s.advances;
  // The advances set the metric count in hhea as well, so a shorter list gives a face with fewer
  // metrics than glyphs.
  if (adv.empty())
    adv.assign(s.glyphs.size(), 600);
  std::vector<std::pair<std::string, Bytes>> tables = {
      {"head", head_table(s.units_per_em, s.mac_style, s.short_loca ? 0 : 1)},
      {"hhea", hhea_table(800, -200, 90, static_cast<uint16_t>(adv.size()))},
      {"maxp", maxp_table(static_cast<uint16_t>(s.glyphs.size()))},
      {"hmtx", hmtx_table(adv)},
      {"loca", loca},
      {"glyf", glyf},
  };
  if (!s.cmap.empty())
    tables.push_back({"cmap", cmap_table(s.cmap)});
  // Extra tables are appended and don't replace one with the same tag; to replace a standard
  // table, a test needs another way than naming it here.
  for (auto& e : s.extra)
    tables.push_back(e);
  // Dropping comes after the extras, so a tag in drop removes every table that carries it, extras
  // included.
  std::vector<std::pair<std::string, Bytes>> kept;
  for (auto& t : tables) {
    bool dropped = false;
    for (auto& d : s.drop)
      dropped |= d == t.first;
    if (!dropped)
      kept.push_back(t);
  }
  return sfnt(kept, s.version);
}

// A name table from (platform, encoding, language, name id, raw string bytes).
struct NameEntry {
  uint16_t platform, encoding, language, id;
  Bytes text;
};
// Writes each 16-bit unit high byte first, with no byte order mark. Surrogate pairs stay two
// units.
inline Bytes utf16be(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}
// Copies the bytes as they are, so the string must already be Latin-1; a character held as two
// UTF-8 bytes would come out as two characters.
inline Bytes latin1(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
inline Bytes name_table(const std::vector<NameEntry>& entries) {
  Writer w;
  // The strings start behind a 6-byte header and 12 bytes per record: 30 for two entries. The
  // offsets in the records count from this point, so the first is 0.
  const uint32_t storage = static_cast<uint32_t>(6 + 12 * entries.size());
  w.u16(0).u16(static_cast<uint32_t>(entries.size())).u16(storage);
  uint32_t offset = 0;
  for (auto& e : entries) {
    w.u16(e.platform).u16(e.encoding).u16(e.language).u16(e.id);
    w.u16(static_cast<uint32_t>(e.text.size())).u16(offset);
    offset += static_cast<uint32_t>(e.text.size());
  }
  for (auto& e : entries)
    w.bytes(e.text);
  return w.b;
}

} // namespace font_test
