// Media codes of imported pages and the page-format scan. The table values
// are single-precision numbers, as the page format stores them, compared in
// double precision.
#include "docx-import/media.h"

#include <cmath>
#include <optional>

#include "base/xml_reader.h"
#include "docx-import/xml_names.h"

namespace docx_import {
namespace {

// Derives the UDF page format from a Word document's section properties. read_page_format walks
// the tags, keeps the last usable values and turns twentieths of a point into points. It passes
// the page's sides, shorter first, to nearest_media_code, which picks the closest entry that
// media_candidates lets through from the table. Which side is longer also sets the orientation and
// decides how the margins are stored.
struct MediaSize {
  uint8_t code;
  float short_side;
  float long_side;
  bool envelope;
};

// Sides are in points, shorter first, and entries stand in code order; candidate order and the
// choice on a tie depend on that.
constexpr MediaSize kMediaSizes[] = {
    {0, 279.0f, 540.0f, true},    // Monarch envelope
    {1, 595.28f, 841.89f, false}, // A4
    {2, 419.53f, 595.28f, false}, // A5
    {3, 612.0f, 792.0f, false},   // US Letter
    {4, 515.91f, 728.5f, false},  // JIS B5
    {5, 612.0f, 1008.0f, false},  // US Legal
    {6, 522.0f, 756.0f, false},   // Executive
    {7, 459.21f, 649.13f, true},  // C5 envelope
    {8, 297.0f, 684.0f, true},    // No. 10 envelope
    {9, 311.81f, 623.62f, true},  // DL envelope
};

// The limit itself is excluded. A 300 by 690 page is 3 + 6 = 9 from code 8, so that envelope is a
// candidate and wins.
constexpr double kEnvelopeReach = 10.0;

// Sum of both side differences; each pair must be given shorter side first, or a turned page would
// seem far from its own size.
double distance(double short_a, double long_a, double short_b, double long_b) {
  return std::fabs(short_a - short_b) + std::fabs(long_a - long_b);
}

std::optional<double> number_attr(const base::XmlEvent& tag, std::string_view name) {
  const auto v = attr_value(tag, name);
  return v ? parse_f64(*v) : std::nullopt;
}

} // namespace

// Never returns an empty list, because the paper sizes pass whatever the page measures.
std::vector<MediaCandidate> media_candidates(double short_side, double long_side) {
  std::vector<MediaCandidate> out;
  for (const MediaSize& m : kMediaSizes) {
    const double s = m.short_side;
    const double l = m.long_side;
    if (!m.envelope || distance(s, l, short_side, long_side) < kEnvelopeReach) {
      out.push_back({m.code, s, l});
    }
  }
  return out;
}

uint8_t nearest_media_code(double short_side, double long_side) {
  // Stays 1 (A4) when no distance is below infinity, as with sides that are not numbers.
  uint8_t best = 1;
  double best_distance = INFINITY;
  for (const MediaCandidate& c : media_candidates(short_side, long_side)) {
    const double d = distance(c.short_side, c.long_side, short_side, long_side);
    if (d < best_distance) {
      best = c.code;
      best_distance = d;
    }
  }
  return best;
}

udf_model::PageFormat read_page_format(std::string_view document_xml) {
  bool size_found = false;
  double width = 0;
  double height = 0;
  bool margins_found = false;
  double margins[4] = {0, 0, 0, 0}; // left, right, top, bottom
  std::optional<double> header;
  std::optional<double> footer;

  base::XmlReader reader(document_xml);
  // A reader error ends the scan with the values found so far.
  for (auto next = next_tag(reader); next && *next; next = next_tag(reader)) {
    const Tag& tag = **next;
    // An end tag has no attributes; reading one for "pgMar" would wipe the header and footer
    // offsets just found.
    if (tag.is_end()) {
      continue;
    }
    const std::string& name = tag.name;
    if (name == "pgSz") {
      const auto w = number_attr(tag.event, "w");
      const auto h = number_attr(tag.event, "h");
      // Both sides or neither: an incomplete "pgSz" leaves an earlier size in force.
      if (w && h) {
        width = *w;
        height = *h;
        size_found = true;
      }
    } else if (name == "pgMar") {
      const auto l = number_attr(tag.event, "left");
      const auto r = number_attr(tag.event, "right");
      const auto t = number_attr(tag.event, "top");
      const auto b = number_attr(tag.event, "bottom");
      // The four margins are likewise taken only as a set.
      if (l && r && t && b) {
        margins[0] = *l / 20.0;
        margins[1] = *r / 20.0;
        margins[2] = *t / 20.0;
        margins[3] = *b / 20.0;
        margins_found = true;
      }
      const auto h = number_attr(tag.event, "header");
      // Unlike the margins, the offsets follow each "pgMar" even when absent, so a later one
      // without them clears earlier values.
      header = h ? std::optional<double>(*h / 20.0) : std::nullopt;
      const auto f = number_attr(tag.event, "footer");
      footer = f ? std::optional<double>(*f / 20.0) : std::nullopt;
    }
  }

  udf_model::PageFormat page;
  if (!size_found && !margins_found) {
    return page;
  }
  bool landscape = false;
  // An unusable size leaves the media size and orientation at their defaults, and the margins are
  // then stored unturned.
  if (size_found && std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) {
    const double w = width / 20.0;
    const double h = height / 20.0;
    // 11906 by 16838 gives 595.3 by 841.9 points, about 0.03 from A4, so code 1.
    page.media_size = nearest_media_code(std::fmin(w, h), std::fmax(w, h));
    // A square page counts as portrait.
    landscape = w > h;
    page.orientation = landscape ? 0 : 1;
  }
  if (margins_found) {
    // Word margins of left 72, right 36, top 50 and bottom 40 on a landscape page are stored as
    // left 50, right 40, top 36 and bottom 72.
    if (landscape) {
      // Stored as on the portrait sheet: the page is turned a quarter.
      page.left_margin = margins[2];
      page.right_margin = margins[3];
      page.top_margin = margins[1];
      page.bottom_margin = margins[0];
    } else {
      page.left_margin = margins[0];
      page.right_margin = margins[1];
      page.top_margin = margins[2];
      page.bottom_margin = margins[3];
    }
  }
  if (header) {
    page.header_offset = *header;
  }
  if (footer) {
    page.footer_offset = *footer;
  }
  return page;
}

} // namespace docx_import
