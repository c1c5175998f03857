/*
 * Ring buffer of values. push_back doubles the storage when it is full and unrolls it so the
 * oldest value is at index 0. pop_front moves the head value out and advances the head.
 */
#include "expressions/functions/value_queue.hpp"

#include <utility>

namespace vantrel::functions {

void ValueQueue::push_back(ScalarValue value) {
    if (size_ == ring_.size()) {
        // Unroll the ring into a larger buffer, oldest first.
        std::vector<ScalarValue> grown;
        grown.reserve(ring_.empty() ? 2 : ring_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) grown.push_back(std::move(ring_[(head_ + i) % ring_.size()]));
        grown.resize(grown.capacity());
        ring_ = std::move(grown);
        head_ = 0;
    }
    ring_[(head_ + size_) % ring_.size()] = std::move(value);
    ++size_;
}

ScalarValue ValueQueue::pop_front() {
    ScalarValue value = std::move(ring_[head_]);
    // Clearing the slot keeps the moved-from value from lingering in the buffer.
    ring_[head_] = ScalarValue::null();
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return value;
}

}  // namespace vantrel::functions
