// Subsetting for embedding: a new sfnt file in which only the requested
// glyphs (with their components, and .notdef) keep outlines, under their own
// ids, with a fixed set of tables and no cmap. No checksums are computed.
#include <algorithm>
#include <vector>

#include "font/font.h"
#include "font/internal.h"

namespace font {

namespace {

constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXyScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
constexpr uint16_t kHaveInstructions = 0x0100;

// Bytes of a component record with these flags.
uint64_t component_size(uint16_t flags) {
  uint64_t n = 6;
  if (flags & kArgsAreWords)
    n += 2;
  if (flags & kHaveScale) {
    n += 2;
  } else if (flags & kHaveXyScale) {
    n += 4;
  } else if (flags & kHaveTwoByTwo) {
    n += 8;
  }
  return n;
}

// A glyph's bytes in the data, [start, end) with end cut to glyf; empty when
// start is not below end.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
  bool empty() const { return start >= end; }
};

class Subsetter {
public:
  Subsetter(const Font& f, TableRecord loca, TableRecord glyf) : f_(f), loca_(loca), glyf_(glyf) {}

  // The glyph's bytes, or nothing when its loca entries are unreadable.
  std::optional<Span> glyph_span(uint16_t g) const {
    uint64_t a = 0, b = 0;
    if (f_.long_loca) {
      const auto x = internal::u32_at(f_.data, uint64_t{loca_.offset} + 4 * uint64_t{g});
      const auto y = internal::u32_at(f_.data, uint64_t{loca_.offset} + 4 * uint64_t{g} + 4);
      if (!x || !y)
        return std::nullopt;
      a = *x;
      b = *y;
    } else {
      const auto x = internal::u16_at(f_.data, uint64_t{loca_.offset} + 2 * uint64_t{g});
      const auto y = internal::u16_at(f_.data, uint64_t{loca_.offset} + 2 * uint64_t{g} + 2);
      if (!x || !y)
        return std::nullopt;
      a = 2 * uint64_t{*x};
      b = 2 * uint64_t{*y};
    }
    const uint64_t end = std::min<uint64_t>(b, glyf_.length);
    return Span{glyf_.offset + a, glyf_.offset + (a < end ? end : a)};
  }

  // Marks the requested glyphs and everything their composites use. False
  // when a kept glyph's header or component records do not fit.
  bool close_over(std::span<const uint16_t> requested) {
    const uint16_t n = f_.num_glyphs;
    kept_.assign(n, false);
    std::vector<uint16_t> stack;
    for (uint16_t g : requested) {
      if (g < n)
        stack.push_back(g);
    }
    stack.push_back(0);
    // Glyph data of a real font is not shared between many glyphs, so the
    // kept glyphs hold at most about glyf's size; the limit keeps a loca that
    // points every glyph at the same large range from costing unbounded time
    // and memory (the caller then embeds the whole font).
    const uint64_t limit = 4 * uint64_t{glyf_.length} + (uint64_t{1} << 20);
    uint64_t kept_bytes = 0;
    while (!stack.empty()) {
      const uint16_t g = stack.back();
      stack.pop_back();
      if (g >= n || kept_[g])
        continue;
      kept_[g] = true;
      const auto s = glyph_span(g);
      if (!s || s->empty())
        continue;
      kept_bytes += s->end - s->start;
      if (kept_bytes > limit)
        return false;
      const auto first = internal::u8_at(f_.data, s->start);
      if (!first)
        return false;
      if (!(*first & 0x80))
        continue;
      // Component records are read within the glyph's own bytes, which also
      // bounds the walk by the bytes kept.
      uint64_t at = s->start + 10;
      for (;;) {
        if (!internal::fits(f_.data, at, 4) || at + 4 > s->end)
          return false;
        const uint16_t flags = *internal::u16_at(f_.data, at);
        const uint64_t size = component_size(flags);
        if (!internal::fits(f_.data, at, size) || at + size > s->end)
          return false;
        stack.push_back(*internal::u16_at(f_.data, at + 2));
        at += size;
        if (!(flags & kMoreComponents))
          break;
      }
    }
    return true;
  }

  // The new glyf and loca (32-bit entries).
  bool build_glyf(bool strip_hinting, std::vector<uint8_t>& glyf, std::vector<uint8_t>& loca) {
    const uint16_t n = f_.num_glyphs;
    loca.reserve(4 * (std::size_t{n} + 1));
    for (uint32_t g = 0; g < n; ++g) {
      internal::put32(loca, static_cast<uint32_t>(glyf.size()));
      if (!kept_[g])
        continue;
      const auto s = glyph_span(static_cast<uint16_t>(g));
      if (!s || s->empty())
        continue;
      if (!internal::fits(f_.data, s->start, s->end - s->start))
        return false;
      const auto bytes = std::span<const uint8_t>(f_.data).subspan(
          static_cast<std::size_t>(s->start), static_cast<std::size_t>(s->end - s->start));
      if (!strip_hinting) {
        glyf.insert(glyf.end(), bytes.begin(), bytes.end());
      } else if (!append_stripped(bytes, glyf)) {
        return false;
      }
      internal::pad4(glyf);
      if (glyf.size() > UINT32_MAX)
        return false;
    }
    internal::put32(loca, static_cast<uint32_t>(glyf.size()));
    return true;
  }

private:
  static bool append_stripped(std::span<const uint8_t> g, std::vector<uint8_t>& out) {
    if (g.size() < 10)
      return false;
    const auto contours = static_cast<int16_t>(*internal::u16_at(g, 0));
    if (contours >= 0) {
      const std::size_t il_at = 10 + 2 * static_cast<std::size_t>(contours);
      const auto il = internal::u16_at(g, il_at);
      if (!il || il_at + 2 + *il > g.size())
        return false;
      out.insert(out.end(), g.begin(), g.begin() + static_cast<std::ptrdiff_t>(il_at));
      out.push_back(0);
      out.push_back(0);
      out.insert(out.end(), g.begin() + static_cast<std::ptrdiff_t>(il_at + 2 + *il), g.end());
      return true;
    }
    out.insert(out.end(), g.begin(), g.begin() + 10);
    std::size_t at = 10;
    for (;;) {
      const auto flags = internal::u16_at(g, at);
      if (!flags)
        return false;
      const auto size = static_cast<std::size_t>(component_size(*flags));
      if (at + size > g.size())
        return false;
      internal::put16(out, static_cast<uint16_t>(*flags & ~kHaveInstructions));
      out.insert(out.end(), g.begin() + static_cast<std::ptrdiff_t>(at + 2),
                 g.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      if (!(*flags & kMoreComponents))
        return true;
    }
  }

  const Font& f_;
  TableRecord loca_;
  TableRecord glyf_;
  std::vector<bool> kept_;
};

} // namespace

std::optional<std::vector<uint8_t>> Font::subset(std::span<const uint16_t> glyphs,
                                                 bool strip_hinting) const {
  const auto loca = table(tag("loca"));
  const auto glyf = table(tag("glyf"));
  if (!loca || !glyf)
    return std::nullopt;

  Subsetter s(*this, *loca, *glyf);
  if (!s.close_over(glyphs))
    return std::nullopt;
  std::vector<uint8_t> new_glyf, new_loca;
  if (!s.build_glyf(strip_hinting, new_glyf, new_loca))
    return std::nullopt;

  const auto head = table(tag("head"));
  if (!head || head->length < 52 || !internal::fits(data, head->offset, head->length)) {
    return std::nullopt;
  }
  std::vector<uint8_t> new_head(data.begin() + head->offset,
                                data.begin() + head->offset + head->length);
  internal::set32(new_head, 8, 0); // checkSumAdjustment
  new_head[50] = 0;                // indexToLocFormat: 32-bit loca
  new_head[51] = 1;

  // The kept tables in the order of their offsets in the source file.
  struct Entry {
    uint32_t tag;
    TableRecord rec;
  };
  std::vector<Entry> order;
  for (const auto& [t, rec] : tables)
    order.push_back({t, rec});
  // Equal offsets keep tag order, as a stable sort of the directory would.
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.rec.offset != b.rec.offset ? a.rec.offset < b.rec.offset : a.tag < b.tag;
  });

  struct Out {
    uint32_t tag;
    std::span<const uint8_t> bytes;
  };
  std::vector<Out> out_tables;
  for (const auto& e : order) {
    const bool hinting = e.tag == tag("cvt ") || e.tag == tag("fpgm") || e.tag == tag("prep");
    if (e.tag == tag("glyf")) {
      out_tables.push_back({e.tag, new_glyf});
    } else if (e.tag == tag("loca")) {
      out_tables.push_back({e.tag, new_loca});
    } else if (e.tag == tag("head")) {
      out_tables.push_back({e.tag, new_head});
    } else if (e.tag == tag("OS/2") || e.tag == tag("hhea") || e.tag == tag("hmtx") ||
               e.tag == tag("maxp") || (hinting && !strip_hinting)) {
      if (!internal::fits(data, e.rec.offset, e.rec.length))
        return std::nullopt;
      out_tables.push_back(
          {e.tag, std::span<const uint8_t>(data).subspan(e.rec.offset, e.rec.length)});
    }
  }

  uint64_t total = 12 + 16 * uint64_t{out_tables.size()};
  for (const auto& t : out_tables)
    total += (t.bytes.size() + 3) / 4 * 4;
  if (total > UINT32_MAX)
    return std::nullopt;

  std::vector<uint8_t> file;
  file.reserve(static_cast<std::size_t>(total));
  internal::put32(file, internal::kVersionTrueType);
  internal::put16(file, static_cast<uint16_t>(out_tables.size()));
  file.insert(file.end(), 6, 0);
  const std::size_t dir = file.size();
  file.insert(file.end(), 16 * out_tables.size(), 0);
  for (std::size_t i = 0; i < out_tables.size(); ++i) {
    const std::size_t rec = dir + 16 * i;
    internal::set32(file, rec, out_tables[i].tag);
    internal::set32(file, rec + 8, static_cast<uint32_t>(file.size()));
    internal::set32(file, rec + 12, static_cast<uint32_t>(out_tables[i].bytes.size()));
    file.insert(file.end(), out_tables[i].bytes.begin(), out_tables[i].bytes.end());
    internal::pad4(file);
  }
  return file;
}

} // namespace font
