// Font embedding: the subset (or, when the face cannot be subset, the whole
// file), the subset tag, the widths and the ToUnicode map.
#include "udf-pdf/font_embed.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "base/utf.h"
#include "udf-pdf/compress.h"

namespace udf_pdf::font_embed {
namespace {

// The start value and multiplier of 32-bit FNV-1a, used by subset_hash.
constexpr uint32_t kFnvOffset = 0x811C9DC5;
constexpr uint32_t kFnvPrime = 16777619;
// A CMap allows at most 100 entries in one bfchar block.
constexpr std::size_t kBlockEntries = 100;

constexpr uint16_t kItalicBit = 2;
constexpr int kFlagsUpright = 2; // symbolic
constexpr int kFlagsItalic = 66; // symbolic and italic
// One fixed slant for every italic face; the face's own angle is not read.
constexpr float kItalicAngle = -12;

// Writes exactly four digits, high one first, so 0x41 becomes 0041. Bits above the lowest 16 are
// dropped, so callers split larger values beforehand.
void append_hex4(std::string& out, uint32_t v) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kHex[(v >> shift) & 15];
  }
}

// The family text cut to what still fits a PDF name behind the tag, at a
// character boundary.
std::string font_name(std::string_view family, const std::optional<std::string>& tag) {
  std::string name = tag ? *tag + "+" : std::string();
  // A tag and its plus sign take 7 bytes, which come off the room for the family.
  const std::size_t room = kMaxFontNameBytes - name.size();
  std::size_t cut = std::min(room, family.size());
  // A byte of the form 10xxxxxx continues a UTF-8 character. If the first byte left out is one,
  // the cut lies inside a character and moves back to its start; a family that fits whole is not
  // touched.
  while (cut > 0 && cut < family.size() && (static_cast<uint8_t>(family[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  name.append(family.substr(0, cut));
  return name;
}

} // namespace

// The same family and glyph list give the same hash, and so the same tag on every export. The
// order of the glyphs counts, and each glyph is mixed in as one 16-bit value rather than as two
// bytes.
uint32_t subset_hash(std::string_view family, std::span<const uint16_t> glyphs) {
  uint32_t h = kFnvOffset;
  for (char c : family) {
    // The cast keeps bytes above 127 from being sign-extended, which would make the hash depend on
    // whether char is signed.
    h = (h ^ static_cast<uint8_t>(c)) * kFnvPrime;
  }
  for (uint16_t g : glyphs) {
    h = (h ^ g) * kFnvPrime;
  }
  return h;
}

std::string subset_tag(uint32_t hash) {
  std::string tag(6, 'A');
  for (int i = 0; i < 6; ++i) {
    // Each letter comes from the hash shifted five bits further, modulo 26. Hash 33 gives 33 % 26
    // = 7, an H, then 33 >> 5 = 1, a B, then zeros: HBAAAA.
    tag[static_cast<std::size_t>(i)] = static_cast<char>('A' + (hash >> (5 * i)) % 26);
  }
  return tag;
}

std::string to_unicode_cmap(std::span<const ToUnicodePair> pairs) {
  std::string out = "/CIDInit /ProcSet findresource begin\n"
                    "12 dict begin\n"
                    "begincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n"
                    "/CMapType 2 def\n"
                    "1 begincodespacerange\n"
                    "<0000> <FFFF>\n"
                    "endcodespacerange\n";
  // 250 pairs make blocks of 100, 100 and 50. Without pairs no block is written and the map is
  // just its frame.
  for (std::size_t start = 0; start < pairs.size(); start += kBlockEntries) {
    const std::size_t n = std::min(kBlockEntries, pairs.size() - start);
    out += std::to_string(n);
    out += " beginbfchar\n";
    for (const auto& [glyph, c] : pairs.subspan(start, n)) {
      out += '<';
      append_hex4(out, glyph);
      out += "> <";
      // Pairs come from document text, which holds scalar values only; any
      // other value is written as U+FFFD rather than as a broken unit.
      const char32_t v = base::is_scalar_value(c) ? c : base::kReplacementChar;
      if (v < 0x10000) {
        append_hex4(out, v);
      } else {
        // Characters beyond the 16-bit range become a UTF-16 surrogate pair: U+1F600 gives D83D
        // and DE00. The low half needs no subtraction, as 0x10000 does not touch the lowest ten
        // bits.
        append_hex4(out, 0xD800 + ((v - 0x10000) >> 10));
        append_hex4(out, 0xDC00 + (v & 0x3FF));
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\n"
         "CMapResource findresource pop\n"
         "end\n"
         "end\n";
  return out;
}

// Uses no writer and no object numbers, so several fonts can be built at once and numbered later
// by write_font_objects.
FontObjects make_font_objects(const font::Font& face, std::string_view family,
                              std::span<const uint16_t> glyphs,
                              std::span<const ToUnicodePair> to_unicode) {
  // The widths and the ToUnicode map keep the face's own glyph numbers, and CIDToGIDMap is
  // Identity, so the subset has to keep that numbering too. `program` only views these bytes, so
  // `subset` must live until they are compressed.
  std::optional<std::vector<uint8_t>> subset = face.subset(glyphs, font::kStripHinting);
  const std::span<const uint8_t> program = subset ? std::span<const uint8_t>(*subset) : face.data;
  std::optional<std::string> tag;
  // The tag marks a partial font, so a face embedded whole goes without one.
  if (subset) {
    tag = subset_tag(subset_hash(family, glyphs));
  }
  FontObjects out;
  out.name = font_name(family, tag);

  // The factor is computed once and each value is its float product, as
  // the widths are defined; a face without units per em scales by 1000.
  const float scale =
      1000.0f / static_cast<float>(face.units_per_em == 0 ? 1000 : face.units_per_em);
  out.italic = (face.mac_style & kItalicBit) != 0;
  // Each glyph adds its number followed by a one-element array. With 2048 units per em, an advance
  // of 1024 becomes 500. A glyph without an advance gets width 0.
  for (uint16_t g : glyphs) {
    const auto advance = face.advance(g);
    out.widths.integer(g).array(
        Array().real(advance ? static_cast<float>(*advance) * scale : 0.0f));
  }
  out.ascent = static_cast<float>(face.ascender) * scale;
  out.descent = static_cast<float>(face.descender) * scale;
  // /Length1 is a 32-bit integer; a font file is far below that.
  out.length1 = static_cast<int64_t>(std::min<std::size_t>(program.size(), INT32_MAX));
  // length1 was taken from the bytes before this compression, because /Length1 is the size after
  // decoding.
  out.program = export_::deflate(program);
  const std::string cmap = to_unicode_cmap(to_unicode);
  out.cmap =
      export_::deflate(std::span(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size()));
  return out;
}

// Fills five consecutive numbers, base to base + 4, which the caller must have reserved. The
// objects refer to each other by these offsets, so changing the layout means changing the
// references and kFontGroupObjects together. The returned number is the one page resources refer
// to.
int32_t write_font_objects(PdfWriter& writer, int32_t base, const FontObjects& font) {
  writer.object(base, Dict()
                          .name("Type", "Font")
                          .name("Subtype", "Type0")
                          .name("BaseFont", font.name)
                          .name("Encoding", "Identity-H")
                          .array("DescendantFonts", Array().ref(base + 1))
                          .ref("ToUnicode", base + 4));

  // The default width is 0, so a glyph missing from W would not advance the text; the glyph list
  // must cover everything the pages draw.
  writer.object(base + 1, Dict()
                              .name("Type", "Font")
                              .name("Subtype", "CIDFontType2")
                              .name("BaseFont", font.name)
                              .dict("CIDSystemInfo", Dict()
                                                         .string("Registry", "Adobe")
                                                         .string("Ordering", "Identity")
                                                         .integer("Supplement", 0))
                              .ref("FontDescriptor", base + 2)
                              .name("CIDToGIDMap", "Identity")
                              .integer("DW", 0)
                              .array("W", font.widths));

  // Ascent, descent and the italic flag come from the face; the box, cap height and stem width are
  // the same constants for every font.
  writer.object(
      base + 2,
      Dict()
          .name("Type", "FontDescriptor")
          .name("FontName", font.name)
          .integer("Flags", font.italic ? kFlagsItalic : kFlagsUpright)
          .array("FontBBox", Array().integer(-200).integer(-200).integer(1100).integer(1000))
          .real("ItalicAngle", font.italic ? kItalicAngle : 0.0f)
          .real("Ascent", font.ascent)
          .real("Descent", font.descent)
          .integer("CapHeight", 700)
          .integer("StemV", 80)
          .ref("FontFile2", base + 3));

  writer.stream(base + 3, Dict().name("Filter", "FlateDecode").integer("Length1", font.length1),
                font.program);
  writer.stream(base + 4, Dict().name("Filter", "FlateDecode"), font.cmap);
  return base;
}

// Builds and writes in one step, for a caller that has a single font and no need to split the work
// over threads.
int32_t embed_font(PdfWriter& writer, int32_t base, const font::Font& face, std::string_view family,
                   std::span<const uint16_t> glyphs, std::span<const ToUnicodePair> to_unicode) {
  return write_font_objects(writer, base, make_font_objects(face, family, glyphs, to_unicode));
}

} // namespace udf_pdf::font_embed
