/*
 * Pins down the edge behaviour of three low-level helpers: the text of a fatal error,
 * bounds-checked reading of bytes, and conversion of floating-point values to integers. Each test
 * stands alone. Order counts in the reader test, since a read starts where the last one stopped
 * and a failure stays on record. The numeric tests sit on the limits of the integer types, where a
 * plain cast of an out-of-range value would be undefined.
 */
#include <gtest/gtest.h>

#include "base/fatal.h"

namespace {

TEST(Fatal, FormatNamesMessageAndPlace) {
  // Taken once and used for both the text and the expected line number, so edits above do not
  // break the test.
  auto here = std::source_location::current();
  std::string text = base::format_fatal("kırık", here);
  EXPECT_EQ(text.rfind("kırık (", 0), 0u);
  EXPECT_NE(text.find(std::to_string(here.line())), std::string::npos);
}

}  // namespace

#include <cmath>
#include <limits>

#include "base/byte_reader.h"
#include "base/numeric.h"

namespace {

TEST(ByteReader, ReadsBothEndiannessesAndFailsSoftly) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a};
  base::ByteReader r{std::span<const uint8_t>(bytes)};
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u16le(), 0x7856);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  // The failed read gives up the last byte too: remaining() falls from 1 to 0.
  EXPECT_EQ(r.remaining(), 0u);

  base::ByteReader s{std::span<const uint8_t>(bytes)};
  EXPECT_EQ(s.u32_at(1), 0x3456789au);
  EXPECT_EQ(s.u32_at(2), std::nullopt);
  // An empty range may start at offset 5, the size itself, but not beyond it.
  EXPECT_EQ(s.range(5, 0)->size(), 0u);
  EXPECT_FALSE(s.range(6, 0).has_value());
  EXPECT_FALSE(s.range(1, SIZE_MAX).has_value());  // no wrap-around
  EXPECT_TRUE(s.bytes(6).empty());
  EXPECT_FALSE(s.ok());
}

// Values on and beside every limit, where the bounds must be exact: the
// largest float below 2^63 still converts, 2^63 itself saturates.
TEST(Numeric, SaturatingCastAtTheLimits) {
  const float p63 = std::ldexp(1.0f, 63);
  const float p64 = std::ldexp(1.0f, 64);
  // A float has 24 significant bits, so the neighbour below 2^63 is 2^63 - 2^39. INT64_MAX has no
  // float of its own and would round up to 2^63.
  const float below63 = std::nextafter(p63, 0.0f);
  const float below64 = std::nextafter(p64, 0.0f);
  EXPECT_EQ(base::saturating_cast<int64_t>(p63), INT64_MAX);
  EXPECT_EQ(base::saturating_cast<int64_t>(below63), static_cast<int64_t>(below63));
  EXPECT_EQ(base::saturating_cast<int64_t>(-p63), INT64_MIN);
  EXPECT_EQ(base::saturating_cast<int64_t>(std::ldexp(1.0, 63)), INT64_MAX);
  EXPECT_EQ(base::saturating_cast<uint64_t>(p64), UINT64_MAX);
  EXPECT_EQ(base::saturating_cast<uint64_t>(below64), static_cast<uint64_t>(below64));
  EXPECT_EQ(base::saturating_cast<uint64_t>(-0.5), 0u);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483647.0), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483646.9), 2147483646);
  EXPECT_EQ(base::saturating_cast<int32_t>(2147483647.5), INT32_MAX);
  EXPECT_EQ(base::saturating_cast<int32_t>(-2147483648.0), INT32_MIN);
  EXPECT_EQ(base::saturating_cast<int32_t>(-2147483647.5), -2147483647);
  EXPECT_EQ(base::saturating_cast<int32_t>(-2147483649.0), INT32_MIN);
  EXPECT_EQ(base::saturating_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(base::saturating_cast<uint8_t>(256.0f), 255);
  EXPECT_EQ(base::saturating_cast<uint8_t>(0.9f), 0);
  EXPECT_EQ(base::saturating_cast<int16_t>(-32768.5f), INT16_MIN);
  EXPECT_EQ(base::saturating_cast<int16_t>(-32767.5f), -32767);
}

TEST(Numeric, SaturatingCastAndClamp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{0.0, 0}, {-1.9, -1}, {1.9, 1}, {3e9, INT32_MAX}, {-3e9, INT32_MIN},
               {std::numeric_limits<double>::infinity(), INT32_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(base::saturating_cast<int32_t>(c.in), c.out) << c.in;
  }
  EXPECT_EQ(base::saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(base::saturating_cast<uint8_t>(-5.0f), 0);
  EXPECT_EQ(base::saturating_cast<uint8_t>(300.0f), 255);
  EXPECT_EQ(base::round_to<int>(2.5), 3);
  // Halves go away from zero; adding 0.5 and flooring would give -2 here.
  EXPECT_EQ(base::round_to<int>(-2.5), -3);
  EXPECT_EQ(base::clamp(5.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(base::clamp(0.5f, 2.0f, 1.0f), 2.0f);  // crossed bounds: lower wins
  EXPECT_TRUE(std::isnan(base::clamp(nan, 0.0f, 1.0f)));
  EXPECT_EQ(base::clamp(7, 9, 3), 9);
  // NaN passes through clamp but loses to a number in fmax and fmin.
  EXPECT_EQ(base::fmax(nan, 1.0f), 1.0f);
  EXPECT_EQ(base::fmin(1.0f, nan), 1.0f);
}

}  // namespace
