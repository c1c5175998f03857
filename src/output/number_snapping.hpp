#pragma once
// Exported numbers are cleaned of binary noise, so that 0.1 + 0.2 leaves the engine as 0.3.

#include <cstddef>

namespace vantrel::output {

// The first of round(x, k) for k = 0..13 (halves away from zero) within max(|x|, 1) * 1e-12 of x,
// else x itself; zero results are +0.0; NaN and infinities pass unchanged.
double snap_number(double x) noexcept;

// snap_number applied to each value in place, four values at a time, bit for bit the same.
void snap_numbers(double* values, std::size_t count) noexcept;

}  // namespace vantrel::output
