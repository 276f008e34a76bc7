// The page-number setting of the footer ("pageNumber-spec"): a bit set of
// yes-or-no layout options stored as "BSP32_" and its decimal value. Layout
// reads it to draw page numbers; the editor writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace udf_model::page_number {

inline constexpr std::string_view kPrefix = "BSP32_";

inline constexpr uint32_t kWrittenBit = 1u << 3;      // set in every value written
inline constexpr uint32_t kAlignLeft = 1u << 4;       // starts at the text area's left edge
inline constexpr uint32_t kAlignCenter = 1u << 5;     // centring is also the fallback
inline constexpr uint32_t kAlignRight = 1u << 6;      // ends 1 pt inside the right edge
inline constexpr uint32_t kTwoPart = 1u << 11;        // "n / last"
inline constexpr uint32_t kHideFirstPage = 1u << 12;  // first page gets no number
inline constexpr uint32_t kHideSinglePage = 1u << 13; // a one-page document gets none

// Used when the attribute holds no valid specification: centred, two-part,
// shown on every page.
inline constexpr uint32_t kFallback = kWrittenBit | kAlignCenter | kTwoPart; // 2088

// "BSP32_" then an optional "+" and decimal digits that fit 32 bits; else none.
std::optional<uint32_t> parse(std::string_view text);

// "BSP32_" and the value in decimal.
std::string format(uint32_t value);

} // namespace udf_model::page_number
