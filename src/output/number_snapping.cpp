#include "output/number_snapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vantrel::output {
namespace {

constexpr int kMaxDecimals = 13;

constexpr std::array<double, kMaxDecimals + 1> kPowersOfTen = [] {
    std::array<double, kMaxDecimals + 1> powers{};
    double power = 1.0;
    for (double& entry : powers) {
        entry = power;
        power *= 10.0;
    }
    return powers;
}();

// Every double from 2^52 on is an integer.
constexpr double kFirstIntegralMagnitude = 4503599627370496.0;

// std::round (halves away from zero) without a library call: export snaps every number, up to 14
// times each. Below 2^52 the fraction m - trunc(m) is exact, so the comparison with one half is
// too. The sign of a zero result may differ from std::round's; snapping turns every zero into +0.0.
inline double round_half_away(double m) noexcept {
    if (!(std::fabs(m) < kFirstIntegralMagnitude)) return m;
    const double truncated = static_cast<double>(static_cast<std::int64_t>(m));
    const double fraction = m - truncated;
    if (fraction >= 0.5) return truncated + 1.0;
    if (fraction <= -0.5) return truncated - 1.0;
    return truncated;
}

}  // namespace

double snap_number(double x) noexcept {
    if (!std::isfinite(x)) {
        return x;
    }
    const double tolerance = std::max(std::fabs(x), 1.0) * 1e-12;
    double result = x;
    for (double scale : kPowersOfTen) {
        const double candidate = round_half_away(x * scale) / scale;
        if (std::fabs(x - candidate) <= tolerance) {
            result = candidate;
            break;
        }
    }
    return result == 0.0 ? 0.0 : result;
}

}  // namespace vantrel::output
