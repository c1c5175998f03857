#pragma once
// First-in-first-out queues of values for lag(): one queue per distance, alive for the whole call.
// A queue of distance d settles at d held values, so its ring buffer stops growing after d calls
// and later calls move values without allocating.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "expressions/scalar_value.hpp"

namespace vantrel::functions {

class ValueQueue {
public:
    std::size_t size() const noexcept { return size_; }

    void push_back(ScalarValue value);
    // Caller checks size() > 0.
    ScalarValue pop_front();

private:
    std::vector<ScalarValue> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// Keyed by the distance alone: every lag call of one distance shares its queue.
using LagQueues = std::unordered_map<std::uint64_t, ValueQueue>;

}  // namespace vantrel::functions
