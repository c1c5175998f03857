#include "output/number_snapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace vantrel::output {
namespace {

constexpr int kMaxDecimals = 13;
constexpr std::size_t kShortDecimals = 4;
constexpr std::size_t kSkipCheckDecimals = 10;

constexpr std::array<double, kMaxDecimals + 1> kPowersOfTen = [] {
    std::array<double, kMaxDecimals + 1> powers{};
    double power = 1.0;
    for (double& entry : powers) {
        entry = power;
        power *= 10.0;
    }
    return powers;
}();

}  // namespace

double snap_number(double x) noexcept {
    if (!std::isfinite(x)) {
        return x;
    }
    const double tolerance = std::max(std::fabs(x), 1.0) * 1e-12;
    // Every multiple of 10^-k is one of 10^-j for j > k, so when x lies far from every multiple of
    // 10^-10, no coarser grid can pass either: past the short decimals (the common case), a number
    // with binary noise skips to the finest scales. "Far" is judged without a division:
    // |x - r / scale| is at least |x * scale - r| / scale less a few units in the last place of x,
    // and `reach` adds a margin many times those units to the tolerance. (x * scale - round(x *
    // scale) is exact below 2^52; from there on it is 0.)
    const double reach = tolerance + (std::fabs(x) + tolerance) * 0x1p-48;
    const auto beyond_reach = [&](std::size_t decimals) {
        const double scaled = x * kPowersOfTen[decimals];
        return std::fabs(scaled - std::round(scaled)) > kPowersOfTen[decimals] * reach;
    };
    double result = x;
    for (std::size_t decimals = 0; decimals < kPowersOfTen.size(); ++decimals) {
        if (decimals == kShortDecimals && beyond_reach(kSkipCheckDecimals)) decimals = kSkipCheckDecimals + 1;
        const double scale = kPowersOfTen[decimals];
        const double candidate = std::round(x * scale) / scale;
        if (std::fabs(x - candidate) <= tolerance) {
            result = candidate;
            break;
        }
    }
    return result == 0.0 ? 0.0 : result;
}

}  // namespace vantrel::output
