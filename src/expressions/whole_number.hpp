#pragma once
// Numbers used as counts, positions and loop bounds become signed 64-bit integers by truncation
// toward zero; not-a-number becomes 0 and values beyond the range saturate at its bounds.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {

inline std::int64_t truncate_to_int64(double value) noexcept {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it in magnitude truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace vantrel
