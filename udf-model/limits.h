// Limits on what a document may make the system build. Documents come from
// strangers: a few kilobytes of zip can describe gigabytes of text, items,
// pages or pixels. Each limit sits far above what an ordinary document needs
// (a 1,000-page court file with tables and pictures uses under half of
// every one) and far below what would exhaust the engine module's memory or
// make one open take minutes. The reader refuses a document beyond a reading
// limit with a Turkish error; layout and the renderer, which never fail, hold
// to theirs by leaving the excess out, as stated at each.
//
// All limits are in one place so that they can be weighed against each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace udf_model::limits {

// ---- Reading (udf-io): refused with a Turkish error ----

// Characters of the document text, after the template data pass. A dense
// A4 page holds about 3,500; 8 Mi characters are about 2,400 such pages.
inline constexpr std::size_t kMaxTextChars = std::size_t{8} << 20;

// Characters covered by inline items, summed over all items (each clamped to
// the text). Items of a document normally tile its text once; overlapping
// items make layout measure the same characters again for every one.
inline constexpr std::size_t kMaxCoveredChars = std::size_t{16} << 20;

// Elements kept from content.xml: paragraphs, tables, rows, cells, page
// breaks, headers, footers and unknown blocks at any depth, named styles and
// top-level fragments. A 1,000-page court file has about 10,000.
inline constexpr std::size_t kMaxElements = std::size_t{1} << 20;

// Table cells, at any depth, a part of kMaxElements that costs far more
// (each cell is measured as a block of its own).
inline constexpr std::size_t kMaxCells = std::size_t{256} << 10;

// Inline items (runs, fields, pictures, barcodes, unknown inline elements).
inline constexpr std::size_t kMaxInlines = std::size_t{2} << 20;

// Attributes kept in attribute maps, over the whole document (typed values
// such as sizes and offsets are not counted: they leave the maps).
inline constexpr std::size_t kMaxKeptAttributes = std::size_t{4} << 20;

// Named styles of the style list.
inline constexpr std::size_t kMaxStyles = std::size_t{64} << 10;

// ---- Layout: never fails; the excess is left out ----

// Pages of one layout. Once the last page is reached, the rest of the body
// is placed on it, below its bottom edge, so that nothing is lost for the
// caret and the page count stays bounded (every page costs its header,
// footer, page number and verification footer).
inline constexpr std::size_t kMaxPages = 20'000;

// Glyphs and other items copied for content repeated on every page, summed
// over all pages, for each of the header, the footer and the repeated table
// header rows; pages beyond it carry no further copies. A 300-glyph header
// on 10,000 pages takes 3 Mi.
inline constexpr std::size_t kMaxRepeatedItems = std::size_t{4} << 20;

// Formatting marks (dots, arrows, pilcrows) of one result; pages beyond get
// none. A 1,000-page court file needs about 700,000.
inline constexpr std::size_t kMaxFormattingMarks = std::size_t{4} << 20;

// ---- Rendering: never fails; pictures beyond are drawn as nothing ----

// Decoded pixels of the distinct pictures of one page. A page of fourteen
// 300 dpi A4 scans stays below it; forty 64-Mpixel pictures do not.
inline constexpr uint64_t kMaxPagePicturePixels = uint64_t{128} << 20;

} // namespace udf_model::limits
