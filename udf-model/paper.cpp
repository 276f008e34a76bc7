// The paper size table of the page format codes.
#include "udf-model/paper.h"

#include <cstddef>
#include <iterator>

namespace udf_model {

namespace {

constexpr PaperSize kPaperSizes[] = {
    {279.0f, 540.0f},   // Monarch envelope
    {595.28f, 841.89f}, // A4
    {419.53f, 595.28f}, // A5
    {612.0f, 792.0f},   // US Letter
    {515.91f, 728.5f},  // JIS B5
    {612.0f, 1008.0f},  // US Legal
    {522.0f, 756.0f},   // Executive
    {459.21f, 649.13f}, // C5 envelope
    {297.0f, 684.0f},   // No. 10 envelope
    {311.81f, 623.62f}, // DL envelope
};
constexpr std::size_t kA4 = 1;

} // namespace

PaperSize paper_size(uint8_t media_size) {
  return media_size < std::size(kPaperSizes) ? kPaperSizes[media_size] : kPaperSizes[kA4];
}

} // namespace udf_model
