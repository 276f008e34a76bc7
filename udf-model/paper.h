// The paper sizes of the page format's "mediaSizeName" code, in points for
// the portrait sheet. Layout sizes pages from it and the editor measures the
// content width for fitting pictures; both must read the one table.
#pragma once

#include <cstdint>

namespace udf_model {

// Short and long side of a paper size in points (portrait width and height).
struct PaperSize {
  float short_side = 0;
  float long_side = 0;
};

// By paper size code 0 to 9; any other code gives A4.
PaperSize paper_size(uint8_t media_size);

} // namespace udf_model
