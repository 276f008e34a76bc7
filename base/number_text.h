// Numbers as text, the one home of the program's decimal formatting (saved
// attributes, PDF operands, IPC and engine JSON). Plain positional notation
// always: none of those readers takes an exponent. Both targets give the
// same digits (std::to_chars is exact).
#pragma once

#include <string>

namespace base {

// The fewest fractional digits that read back as the same value,
// positional, without trailing zeros: 11, 10.5, 0.0001 (a value beyond the
// digits of its type writes its exact integer part). Callers handle NaN and
// infinities first (each format writes them its own way); here they give
// "nan", "inf".
std::string shortest_fixed(float value);
std::string shortest_fixed(double value);

// Exactly `decimals` digits after the point (0 to 100), rounded from the exact
// binary value: fixed_digits(75, 1) is "75.0".
std::string fixed_digits(double value, int decimals);

} // namespace base
