#pragma once
// The evaluated arguments of one call. Calls with few arguments (nearly all of them) keep their
// values on the stack, so a numeric builtin call allocates nothing per row.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "expressions/scalar_value.hpp"

namespace vantrel::expressions {

class ArgumentValues {
public:
    static constexpr std::size_t kInline = 4;

    explicit ArgumentValues(std::size_t count) : count_(count) {
        if (count > kInline) spilled_.resize(count);
    }
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;

    ScalarValue& operator[](std::size_t index) noexcept {
        return count_ > kInline ? spilled_[index] : inline_[index];
    }
    std::span<const ScalarValue> view() const noexcept {
        return count_ > kInline ? std::span<const ScalarValue>(spilled_)
                                : std::span<const ScalarValue>(inline_.data(), count_);
    }

private:
    std::size_t count_;
    std::array<ScalarValue, kInline> inline_{};
    std::vector<ScalarValue> spilled_;
};

}  // namespace vantrel::expressions
