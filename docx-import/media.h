// Page media matching: the ten paper and envelope sizes a UDF page format
// names by code, the candidates for a Word page size, and the page format
// read from the section properties of "word/document.xml".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "udf-model/document.h"

namespace docx_import {

struct MediaCandidate {
  uint8_t code = 0;
  double short_side = 0; // points; single-precision table values widened
  double long_side = 0;
};

// Codes 1 to 6 (paper) always, codes 0, 7, 8 and 9 (envelopes) only within
// 10 points (sum of both side differences) of the page; in code order.
std::vector<MediaCandidate> media_candidates(double short_side, double long_side);

// The nearest candidate's code (the lower code on a tie).
uint8_t nearest_media_code(double short_side, double long_side);

// The page format from the last "pgSz" and "pgMar" of the main document;
// the blank page format when neither gives usable values. Malformed XML ends
// the scan with what was found.
udf_model::PageFormat read_page_format(std::string_view document_xml);

} // namespace docx_import
