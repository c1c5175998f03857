#include "output/number_snapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <emmintrin.h>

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

// round() (halves away from zero) of both lanes, exactly, without a library call: below 2^52 the
// nearest integer (ties to even, from adding and taking away 2^52) is moved up by one where the
// value lies exactly halfway above it; from 2^52 on every double is an integer already.
__m128d round_half_away(__m128d value) noexcept {
    const __m128d sign_bit = _mm_set1_pd(-0.0);
    const __m128d two_to_52 = _mm_set1_pd(4503599627370496.0);
    const __m128d magnitude = _mm_andnot_pd(sign_bit, value);
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(magnitude, two_to_52), two_to_52);
    const __m128d halfway = _mm_cmpeq_pd(_mm_sub_pd(magnitude, nearest), _mm_set1_pd(0.5));
    const __m128d rounded = _mm_add_pd(nearest, _mm_and_pd(halfway, _mm_set1_pd(1.0)));
    const __m128d small = _mm_cmplt_pd(magnitude, two_to_52);
    const __m128d signed_rounded = _mm_or_pd(rounded, _mm_and_pd(sign_bit, value));
    return _mm_or_pd(_mm_and_pd(small, signed_rounded), _mm_andnot_pd(small, value));
}

// One pair's progress through the scales: the first candidate close enough, per lane.
struct PairSnap {
    __m128d x;
    __m128d tolerance;
    __m128d result;
    __m128d found = _mm_setzero_pd();

    explicit PairSnap(__m128d values) noexcept
        : x(values),
          tolerance(_mm_mul_pd(_mm_max_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), values), _mm_set1_pd(1.0)),
                               _mm_set1_pd(1e-12))),
          result(values) {}

    void try_scale(__m128d scale) noexcept {
        const __m128d candidate = _mm_div_pd(round_half_away(_mm_mul_pd(x, scale)), scale);
        const __m128d close = _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(x, candidate)), tolerance);
        const __m128d first = _mm_andnot_pd(found, close);
        result = _mm_or_pd(_mm_and_pd(first, candidate), _mm_andnot_pd(first, result));
        found = _mm_or_pd(found, close);
    }

    // A zero result leaves as +0.0.
    __m128d snapped() const noexcept { return _mm_andnot_pd(_mm_cmpeq_pd(result, _mm_setzero_pd()), result); }
};

bool all_finite(__m128d values) noexcept {
    // x - x is zero only for finite x.
    return _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(values, values), _mm_setzero_pd())) == 0b11;
}

// Four finite values as two pairs, whose scales interleave (the divisions of one pair overlap the
// other's).
void snap_two_pairs(double* values) noexcept {
    PairSnap low(_mm_loadu_pd(values));
    PairSnap high(_mm_loadu_pd(values + 2));
    for (const double power : kPowersOfTen) {
        const __m128d scale = _mm_set1_pd(power);
        low.try_scale(scale);
        high.try_scale(scale);
        if ((_mm_movemask_pd(low.found) & _mm_movemask_pd(high.found)) == 0b11) break;
    }
    _mm_storeu_pd(values, low.snapped());
    _mm_storeu_pd(values + 2, high.snapped());
}

}  // namespace

void snap_numbers(double* values, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        if (all_finite(_mm_loadu_pd(values + i)) && all_finite(_mm_loadu_pd(values + i + 2))) {
            snap_two_pairs(values + i);
            continue;
        }
        for (std::size_t k = i; k < i + 4; ++k) values[k] = snap_number(values[k]);
    }
    for (; i < count; ++i) values[i] = snap_number(values[i]);
}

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
