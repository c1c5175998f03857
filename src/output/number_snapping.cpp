#include "output/number_snapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

}  // namespace

double snap_number(double x) noexcept {
    if (!std::isfinite(x)) {
        return x;
    }
    const double tolerance = std::max(std::fabs(x), 1.0) * 1e-12;
    double result = x;
    for (double scale : kPowersOfTen) {
        const double candidate = std::round(x * scale) / scale;
        if (std::fabs(x - candidate) <= tolerance) {
            result = candidate;
            break;
        }
    }
    return result == 0.0 ? 0.0 : result;
}

}  // namespace vantrel::output
