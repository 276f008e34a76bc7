// Checks faces, advances, character maps, outlines and subsets against
// FreeType, an independent TrueType reader, on every glyph of the DejaVu and
// Liberation faces installed on the system.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "font/font.h"

namespace {

// A folder that cannot be opened is skipped, so the list may come back short or empty without an
// error. `readdir` gives no fixed order; sorting keeps the order of the generated tests the same
// from run to run.
std::vector<std::string> system_faces() {
  std::vector<std::string> out;
  for (const char* dir :
       {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
    DIR* d = opendir(dir);
    if (!d)
      continue;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The length test keeps `substr` from starting before the beginning of the name, and it also
      // rejects a file called just ".ttf".
      if (name.size() > 4 && name.substr(name.size() - 4) == ".ttf")
        out.push_back(std::string(dir) + "/" + name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() { FT_Init_FreeType(&lib); }
  ~FtLibrary() { FT_Done_FreeType(lib); }
};
// The library is created on first use and shared by all tests until the process ends.
// `FT_Done_FreeType` also destroys faces that are still open, so a `FaceHandle` must not outlive
// it; keep handles local to a test.
FT_Library ft() {
  static FtLibrary l;
  return l.lib;
}
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, decltype(&FT_Done_Face)>;
// Failure gives an empty handle, which callers can test, and `unique_ptr` does not call its
// deleter on null.
FaceHandle open_ft(const std::string& path) {
  FT_Face f = nullptr;
  if (FT_New_Face(ft(), path.c_str(), 0, &f) != 0)
    f = nullptr;
  return FaceHandle(f, &FT_Done_Face);
}
// FreeType reads from the caller's buffer without copying it, so `data` must stay alive and
// unchanged for as long as the returned handle is in use.
FaceHandle open_ft_memory(const std::vector<uint8_t>& data) {
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(ft(), data.data(), static_cast<FT_Long>(data.size()), 0, &f) != 0)
    f = nullptr;
  return FaceHandle(f, &FT_Done_Face);
}

// A glyph's outline as FreeType gives it unscaled: points, on-curve flags
// and contour ends.
struct FlatOutline {
  std::vector<std::pair<float, float>> points;
  std::vector<bool> on;
  // Holds the index of each contour's last point, counted over the whole glyph as FreeType does
  // it: contours of 4 and 3 points give 3 and 6.
  std::vector<int> ends;
};
// FreeType moves an unscaled outline sideways so that its leftmost point
// sits at the glyph's left side bearing (its horiBearingX); our outlines
// keep the file's coordinates. `shift` undoes the move: our leftmost x minus
// FreeType's bearing. Every point must then agree exactly.
bool ft_outline(FT_Face face, unsigned glyph, FlatOutline& out, const FlatOutline* ours = nullptr) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0)
    return false;
  const FT_Outline& o = face->glyph->outline;
  float shift = 0;
  // Without `ours` the shift stays 0, which suits a comparison of two FreeType outlines.
  // Otherwise, if our leftmost x is 50 and the bearing is 60, the shift is -10 and FreeType's
  // leftmost point moves from 60 back to 50.
  if (ours && o.n_points > 0 && !ours->points.empty()) {
    float min_x = ours->points[0].first;
    for (auto& p : ours->points)
      min_x = std::fmin(min_x, p.first);
    shift = min_x - static_cast<float>(face->glyph->metrics.horiBearingX);
  }
  for (int i = 0; i < o.n_points; ++i) {
    out.points.push_back(
        {static_cast<float>(o.points[i].x) + shift, static_cast<float>(o.points[i].y)});
    // Bit 0 of a FreeType tag marks an on-curve point; the other bits carry information that our
    // outlines have no counterpart for.
    out.on.push_back((o.tags[i] & 1) != 0);
  }
  for (int i = 0; i < o.n_contours; ++i)
    out.ends.push_back(o.contours[i]);
  return true;
}
FlatOutline flatten(const font::Outline& o) {
  FlatOutline out;
  for (const auto c : o.contours()) {
    for (auto& p : c) {
      out.points.push_back({p.x, p.y});
      out.on.push_back(p.on_curve);
    }
    // The points of this contour are already in the list, so its last index is the current size
    // minus one.
    out.ends.push_back(static_cast<int>(out.points.size()) - 1);
  }
  return out;
}

// How FreeType sees a glyph's components: false when some component in the
// tree uses point matching or a scaled offset, which FreeType honours and
// our outlines do not; `scaled` is set when a transform is involved.
bool composite_as_we_read_it(FT_Face face, unsigned glyph, bool& scaled, std::set<unsigned>* used,
                             int depth = 0) {
  // Bounds the recursion, so that a glyph that refers back to itself ends in false instead of
  // running forever.
  if (depth > 10)
    return false;
  // Recorded before the glyph is examined, so it counts as used even if it is rejected further
  // down.
  if (used)
    used->insert(glyph);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0)
    return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_COMPOSITE)
    return true;
  // The component list is copied out first because the recursive call loads another glyph into the
  // same `face->glyph` slot and would overwrite the records still to be visited.
  std::vector<std::pair<unsigned, unsigned>> subs;
  for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
    FT_Int index = 0, a1 = 0, a2 = 0;
    FT_UInt flags = 0;
    FT_Matrix m;
    FT_Get_SubGlyph_Info(slot, i, &index, &flags, &a1, &a2, &m);
    subs.push_back({static_cast<unsigned>(index), flags});
  }
  for (auto [index, flags] : subs) {
    // Without this flag the two arguments are point numbers to be matched, not an x and y offset.
    if (!(flags & FT_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES))
      return false;
    if (flags & 0x0800)
      return false; // SCALED_COMPONENT_OFFSET
    // Only ever set, never cleared, so a transform at any depth reaches the caller, who must start
    // with false.
    if (flags & (FT_SUBGLYPH_FLAG_SCALE | FT_SUBGLYPH_FLAG_XY_SCALE | FT_SUBGLYPH_FLAG_2X2))
      scaled = true;
    if (!composite_as_we_read_it(face, index, scaled, used, depth + 1))
      return false;
  }
  return true;
}

// A fatal failure here returns from this function only, so a caller that wants to stop must check
// `HasFatalFailure` itself. The size check comes first because the loop indexes both lists with
// one counter. With tolerance 0 points must be equal; otherwise x and y may each differ by up to
// `tolerance`.
void expect_same(const FlatOutline& ours, const FlatOutline& theirs, float tolerance,
                 const std::string& what) {
  ASSERT_EQ(ours.points.size(), theirs.points.size()) << what;
  EXPECT_EQ(ours.ends, theirs.ends) << what;
  EXPECT_EQ(ours.on, theirs.on) << what;
  for (std::size_t i = 0; i < ours.points.size(); ++i) {
    if (tolerance == 0) {
      ASSERT_EQ(ours.points[i], theirs.points[i]) << what << " point " << i;
    } else {
      ASSERT_LE(std::fabs(ours.points[i].first - theirs.points[i].first), tolerance)
          << what << " " << i;
      ASSERT_LE(std::fabs(ours.points[i].second - theirs.points[i].second), tolerance)
          << what << " " << i;
    }
  }
}

class SystemFace : public ::testing::TestWithParam<std::string> {};

TEST_P(SystemFace, AgreesWithFreeType) {
  const std::string path = GetParam();
  auto ours = font::Font::from_file(path);
  ASSERT_TRUE(ours) << ours.error().message();
  auto face = open_ft(path);
  ASSERT_TRUE(face);
  const font::Font& f = *ours;
  ASSERT_EQ(f.num_glyphs, face->num_glyphs);
  ASSERT_EQ(f.units_per_em, face->units_per_EM);
  EXPECT_EQ(f.ascender, face->ascender);
  EXPECT_EQ(f.descender, face->descender);

  int simple = 0, composite = 0, skipped = 0;
  for (unsigned g = 0; g < f.num_glyphs; ++g) {
    FT_Fixed adv = 0;
    // With `FT_LOAD_NO_SCALE` the advance comes back in font units, so it can be compared with
    // ours directly.
    ASSERT_EQ(FT_Get_Advance(face.get(), g, FT_LOAD_NO_SCALE, &adv), 0);
    ASSERT_EQ(f.advance(static_cast<uint16_t>(g)).value(), adv) << path << " glyph " << g;

    ASSERT_EQ(FT_Load_Glyph(face.get(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
    // Must be read before `composite_as_we_read_it` runs, since that reloads the slot with other
    // glyphs. Without `FT_LOAD_NO_RECURSE` a composite would arrive already resolved into an
    // ordinary outline.
    const bool is_composite = face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
    bool scaled = false;
    if (!composite_as_we_read_it(face.get(), g, scaled, nullptr)) {
      // Only the outline comparison is skipped; the advance of this glyph has already been
      // checked.
      ++skipped;
      continue;
    }
    auto o = f.outline(static_cast<uint16_t>(g));
    ASSERT_TRUE(o) << o.error().message();
    const FlatOutline mine = flatten(*o);
    FlatOutline theirs;
    ASSERT_TRUE(ft_outline(face.get(), g, theirs, &mine));
    // FreeType rounds transformed points to whole units.
    expect_same(mine, theirs, scaled ? 1.0f : 0.0f, path + " glyph " + std::to_string(g));
    // Stops at the first glyph that differs, instead of repeating the failure for thousands of
    // others.
    if (::testing::Test::HasFatalFailure())
      return;
    (is_composite ? composite : simple)++;
  }
  EXPECT_GT(simple, 100);
  // These counts go into the test report for information and have no bounds, because they depend
  // on the face.
  RecordProperty("composites", composite);
  RecordProperty("skipped", skipped);

  // Character map: FreeType's chosen Unicode map, every code point of the
  // first two planes.
  ASSERT_EQ(FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE), 0);
  for (char32_t c = 0; c < 0x20000; ++c) {
    // Surrogates are halves of UTF-16 pairs and not characters in their own right.
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    const FT_UInt theirs = FT_Get_Char_Index(face.get(), c);
    const auto mine = f.glyph_for_char(c);
    // FreeType returns 0 for an unmapped code point, hence `value_or(0)`. Since the whole range is
    // walked, this also catches characters that we map and FreeType does not.
    ASSERT_EQ(mine.value_or(0), theirs) << path << " U+" << std::hex << static_cast<uint32_t>(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, SystemFace, ::testing::ValuesIn(system_faces()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // folder and the extension are cut off and hyphens replaced:
                           // ".../DejaVuSans-Bold.ttf" becomes "DejaVuSans_Bold". The names must
                           // also be unique, so the two folders must not share a file name.
                           std::string n = info.param.substr(info.param.rfind('/') + 1);
                           n = n.substr(0, n.size() - 4);
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// `system_faces` passes over a missing folder silently, which would shrink the parameterised suite
// unnoticed; this lower bound makes that visible.
TEST(SystemFaces, AllPresent) {
  EXPECT_GE(system_faces().size(), 30u);
}

// Subsets reload in FreeType: kept glyphs (the request and the components
// FreeType reports) have identical outlines, the others none.
TEST(Subset, ReloadsInFreeType) {
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"}) {
    auto src = font::Font::from_file(path);
    ASSERT_TRUE(src);
    auto face = open_ft(path);
    std::vector<uint16_t> request;
    for (char32_t c : std::u32string(U"Merhaba dünya! ĞÜŞİÖÇ ğüşıöç € Ǻ ǻ ẞ ffi")) {
      request.push_back(src->glyph_for_char(c).value_or(0));
    }
    // Glyph 0 is expected in the subset even when nobody asks for it. The loop below adds each
    // requested glyph and the components found under it.
    std::set<unsigned> kept = {0};
    for (uint16_t g : request) {
      bool scaled = false;
      composite_as_we_read_it(face.get(), g, scaled, &kept);
    }
    for (bool strip : {font::kKeepHinting, font::kStripHinting}) {
      const auto sub = src->subset(request, strip);
      ASSERT_TRUE(sub) << path;
      // Reads straight from `*sub`, which is declared earlier in the same scope and is therefore
      // destroyed after the handle.
      auto sub_face = open_ft_memory(*sub);
      ASSERT_TRUE(sub_face) << path;
      ASSERT_EQ(sub_face->num_glyphs, face->num_glyphs);
      int nonempty = 0;
      // Walks every id of the source face, which works because the subset keeps the numbering and
      // only empties the glyphs it drops.
      for (unsigned g = 0; g < static_cast<unsigned>(face->num_glyphs); ++g) {
        FlatOutline a, b;
        ASSERT_TRUE(ft_outline(sub_face.get(), g, b)) << path << " glyph " << g;
        if (!kept.count(g)) {
          EXPECT_TRUE(b.points.empty()) << path << " glyph " << g;
          continue;
        }
        // No `ours` is passed on either side: both outlines come from FreeType and are moved by
        // the same rule, so they can be compared with tolerance 0, transformed components
        // included.
        ASSERT_TRUE(ft_outline(face.get(), g, a));
        expect_same(b, a, 0, std::string(path) + " kept glyph " + std::to_string(g));
        nonempty += !b.points.empty();
      }
      // Spaces are kept but have no points, so not every kept glyph counts; the bound shows that a
      // fair number of real outlines was compared.
      EXPECT_GT(nonempty, 25) << path;
    }
  }
}

} // namespace
