#pragma once
// Exact decimal text of a scaled 128-bit integer: 12345 with scale 2 is "123.45", -5 with scale 1 is
// "-0.5", 0 with scale 2 is "0.00". The fraction always has exactly `scale` digits; a negative scale
// appends that many zeros instead. A scale whose text would run past kMaxDecimalTextScale digits is
// refused rather than allocating gigabytes for one value.

#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace vantrel::arrow {

inline constexpr std::int32_t kMaxDecimalTextScale = 4096;

Result<std::string> decimal128_to_string(__int128 value, std::int32_t scale);

}  // namespace vantrel::arrow
