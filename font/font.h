// TrueType faces (sfnt files with glyf outlines, and faces of "ttcf"
// collections) as one immutable value: the file's bytes, the table directory,
// the header values every user needs and the chosen character map. Advances,
// outlines, MATH data and subsets are read from the bytes on demand.
//
// Fonts come from strangers: every read is bounds-checked against the end of
// the buffer and a malformed face gives a FontError, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace font {

// A 4-byte table tag as the big-endian number of its letters: tag("glyf").
constexpr uint32_t tag(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}
// The four letters of a tag ("cvt " keeps its space).
std::string tag_text(uint32_t tag);

// The error of every fallible operation of the library.
struct FontError {
  enum class Kind : uint8_t {
    kTruncated,          // a read would go past the end of the data
    kUnsupportedVersion, // not a TrueType-outline face (e.g. CFF, "OTTO")
    kMissingTable,       // detail: the tag of the table the operation needs
    kInvalid,            // detail: what is wrong ("head magic", ...)
    kIo,                 // detail: the system's reason; only from Font::from_file
  };
  Kind kind = Kind::kTruncated;
  std::string detail;

  static FontError truncated() { return {Kind::kTruncated, {}}; }
  static FontError unsupported_version() { return {Kind::kUnsupportedVersion, {}}; }
  static FontError missing_table(std::string tag) { return {Kind::kMissingTable, std::move(tag)}; }
  static FontError invalid(std::string message) { return {Kind::kInvalid, std::move(message)}; }
  static FontError io(std::string reason) { return {Kind::kIo, std::move(reason)}; }

  // The Turkish sentence shown to the user.
  std::string message() const;
  bool operator==(const FontError&) const = default;
};

// Where one table lies: absolute offset in Font::data and declared length.
struct TableRecord {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// A character map subtable: absolute offset in the font data and its format.
struct CmapSubtable {
  std::size_t offset = 0;
  uint16_t format = 0;
  bool operator==(const CmapSubtable&) const = default;
};

// A glyph's bytes in Font::data, [start, end). Computed from table offsets
// that are not validated, so either end may lie past the data.
struct GlyphRange {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const GlyphRange&) const = default;
};

// A glyph's box from its own header, font units.
struct GlyphBox {
  int16_t x_min = 0;
  int16_t y_min = 0;
  int16_t x_max = 0;
  int16_t y_max = 0;
  bool operator==(const GlyphBox&) const = default;
};

// One point of an outline, font units, y up. on_curve false marks a
// quadratic control point.
struct OutlinePoint {
  float x = 0;
  float y = 0;
  bool on_curve = false;
  bool operator==(const OutlinePoint&) const = default;
};
// The points of one implicitly closed contour.
using Contour = std::vector<OutlinePoint>;

// A glyph's contours in file order (composites: the first component's
// contours, then the next one's). No contours is a valid, empty outline.
// Held flat, every point in one vector and where each contour ends, so that
// reading a glyph allocates twice whatever its contour count.
struct Outline {
  std::vector<OutlinePoint> points;
  // One past each contour's last point in `points`, never decreasing; the
  // last is points.size(). Equal ends are an empty contour.
  std::vector<uint32_t> ends;

  // The contours as spans of `points`, for range-for.
  class Contours {
  public:
    class iterator {
    public:
      iterator(const Outline& o, std::size_t c) : o_(&o), c_(c) {}
      std::span<const OutlinePoint> operator*() const { return o_->contour(c_); }
      iterator& operator++() {
        ++c_;
        return *this;
      }
      bool operator==(const iterator&) const = default;

    private:
      const Outline* o_;
      std::size_t c_;
    };
    explicit Contours(const Outline& o) : o_(o) {}
    iterator begin() const { return {o_, 0}; }
    iterator end() const { return {o_, o_.ends.size()}; }
    std::size_t size() const { return o_.ends.size(); }
    std::span<const OutlinePoint> operator[](std::size_t c) const { return o_.contour(c); }

  private:
    const Outline& o_;
  };

  // An outline of these contours, in order.
  static Outline of(std::span<const Contour> contours) {
    Outline o;
    for (const Contour& c : contours) {
      o.add_contour(c);
    }
    return o;
  }
  void add_contour(std::span<const OutlinePoint> pts) {
    points.insert(points.end(), pts.begin(), pts.end());
    ends.push_back(static_cast<uint32_t>(points.size()));
  }
  std::size_t contour_count() const { return ends.size(); }
  std::span<const OutlinePoint> contour(std::size_t c) const {
    const uint32_t begin = c == 0 ? 0 : ends[c - 1];
    return std::span<const OutlinePoint>(points).subspan(begin, ends[c] - begin);
  }
  Contours contours() const { return Contours(*this); }
  bool empty() const { return ends.empty(); }
  bool operator==(const Outline&) const = default;
};

// Spacing constants of a math font: lengths in em, the three percentages as
// fractions. See Font::math_constants.
struct MathConstants {
  float script_percent_scale_down = 0;
  float script_script_percent_scale_down = 0;
  float axis_height = 0;
  float subscript_shift_down = 0;
  float subscript_top_max = 0;
  float subscript_baseline_drop_min = 0;
  float superscript_shift_up = 0;
  float superscript_bottom_min = 0;
  float superscript_baseline_drop_max = 0;
  float sub_superscript_gap_min = 0;
  float superscript_bottom_max_with_subscript = 0;
  float upper_limit_gap_min = 0;
  float upper_limit_baseline_rise_min = 0;
  float lower_limit_gap_min = 0;
  float lower_limit_baseline_drop_min = 0;
  float stack_top_shift_up = 0;
  float stack_bottom_shift_down = 0;
  float stack_gap_min = 0;
  float fraction_numerator_shift_up = 0;
  float fraction_denominator_shift_down = 0;
  float fraction_numerator_gap_min = 0;
  float fraction_rule_thickness = 0;
  float fraction_denominator_gap_min = 0;
  float overbar_vertical_gap = 0;
  float overbar_rule_thickness = 0;
  float overbar_extra_ascender = 0;
  float radical_vertical_gap = 0;
  float radical_rule_thickness = 0;
  float radical_extra_ascender = 0;
  float radical_kern_before_degree = 0;
  float radical_kern_after_degree = 0;
  float radical_degree_bottom_raise_percent = 0;
};

// A larger pre-drawn form of a glyph, advance in em.
struct MathVariant {
  uint16_t glyph = 0;
  float advance = 0;
  bool operator==(const MathVariant&) const = default;
};
// One part of a glyph assembly, lengths in em.
struct MathGlyphPart {
  uint16_t glyph = 0;
  float start_connector = 0;
  float end_connector = 0;
  float full_advance = 0;
  bool extender = false;
  bool operator==(const MathGlyphPart&) const = default;
};
// How a glyph grows vertically: its size variants, its assembly parts
// (bottom to top) and the overlap the parts need.
struct MathVertVariants {
  std::vector<MathVariant> variants;
  std::vector<MathGlyphPart> parts;
  float min_connector_overlap = 0;
};

// Values for the strip_hinting argument of Font::subset.
inline constexpr bool kStripHinting = true;
inline constexpr bool kKeepHinting = false;

// One parsed face. Immutable after parsing; all fields are readable.
class Font {
public:
  // The whole file as given (for a collection, the whole collection).
  std::vector<uint8_t> data;
  // The face's table directory; offsets are absolute in `data`. A later
  // duplicate of a tag replaces an earlier one.
  std::map<uint32_t, TableRecord> tables;
  // The character map subtable chosen at parse time, if any.
  std::optional<CmapSubtable> cmap;
  uint16_t units_per_em = 0;
  uint16_t num_glyphs = 0;
  uint16_t mac_style = 0; // bit 0 bold, bit 1 italic
  int16_t ascender = 0;   // font units
  int16_t descender = 0;  // font units, negative below the baseline
  int16_t line_gap = 0;   // font units
  uint16_t num_h_metrics = 0;
  bool long_loca = false; // 32-bit loca entries
  // The loca and glyf records as parsed, so that reading a glyph searches
  // no directory. A face built by hand has neither and so no outlines.
  std::optional<TableRecord> loca_table;
  std::optional<TableRecord> glyf_table;
  // The hmtx record as parsed: text measurement asks for an advance per
  // character, which should not search the directory each time.
  std::optional<TableRecord> hmtx_table;

  // Face `index` of a collection, or the only face of a plain font file
  // (whose index is then ignored). The buffer is released on failure.
  static std::expected<Font, FontError> parse_index(std::vector<uint8_t> data, uint32_t index);
  // Face 0.
  static std::expected<Font, FontError> parse(std::vector<uint8_t> data);
  // Reads a whole file and parses face 0. Native builds only (library
  // font_file); the engine module has no file system.
  static std::expected<Font, FontError> from_file(std::string_view path);

  // The table with this tag, if the directory lists it.
  std::optional<TableRecord> table(uint32_t tag) const;

  // Character map.
  // Looks up cmap and picks the preferred subtable; never fails.
  std::optional<CmapSubtable> select_cmap() const;
  // The glyph of a character; nothing when unmapped or mapped to glyph 0.
  std::optional<uint16_t> glyph_for_char(char32_t c) const;

  // Advance width in font units; glyphs past the long metrics take the last one.
  std::expected<uint16_t, FontError> advance(uint16_t glyph) const;

  // Outlines. A glyph without outline data (a space) has no range and no
  // box, and an empty outline.
  std::expected<std::optional<GlyphRange>, FontError> glyph_range(uint16_t glyph) const;
  std::expected<std::optional<GlyphBox>, FontError> glyph_bbox(uint16_t glyph) const;
  std::expected<Outline, FontError> outline(uint16_t glyph) const;
  // The same outline written into `out`, which is cleared first and keeps
  // its capacity, so that reading glyph after glyph into one Outline
  // allocates only when a glyph is larger than any before. On an error
  // `out` may hold anything.
  std::expected<void, FontError> outline_into(uint16_t glyph, Outline& out) const;
  // `depth` is the number of composite levels above this glyph (at most 8).
  std::expected<Outline, FontError> outline_depth(uint16_t glyph, uint8_t depth) const;

  // A smaller font file that keeps the outlines of `glyphs` (and of the
  // components they use, and glyph 0) under their own ids; every other glyph
  // is empty. Nothing when the face cannot be subset.
  std::optional<std::vector<uint8_t>> subset(std::span<const uint16_t> glyphs,
                                             bool strip_hinting) const;

  // MATH table; nothing when absent or malformed.
  std::optional<MathConstants> math_constants() const;
  std::optional<MathVertVariants> math_vert_variants(uint16_t glyph) const;
};

// The preferred format 4 or 12 subtable of the cmap table at absolute
// offset `cmap_offset`: (3,10) format 12 first, then (0,*) 12, (3,1) 4,
// (0,*) 4, (3,0), anything else; ties keep the earlier record.
std::optional<CmapSubtable> select_best_cmap(std::span<const uint8_t> data,
                                             std::size_t cmap_offset);
// The glyph that a format 4 or 12 subtable gives a code point; may be 0.
// Nothing for other formats, unmapped code points or reads outside the data.
std::optional<uint16_t> cmap_glyph(std::span<const uint8_t> data, std::size_t subtable,
                                   uint16_t format, uint32_t code_point);

// Index of `glyph` in the OpenType Coverage table at absolute `offset`;
// nothing when not covered or when the table reaches `limit` or the data end.
std::optional<uint32_t> coverage_index(std::span<const uint8_t> data, std::size_t offset,
                                       uint16_t glyph, std::size_t limit);

} // namespace font
