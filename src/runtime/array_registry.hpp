#pragma once
// Arrays declared by ARRAY statements: the array name exactly as written to its element variables.
// Element names keep their normalised form so that reading an element resolves without normalising.

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "expressions/expression.hpp"

namespace vantrel::runtime {

class ArrayRegistry {
public:
    // Replaces any earlier definition. The ARRAY statement runs on every row with the same list, so an
    // unchanged definition is kept as it is rather than rebuilt.
    void define(const std::string& array_name, std::span<const std::string> variables);

    // Absent when no array of that exact name is defined.
    const std::vector<NameRef>* find(const std::string& array_name) const {
        auto found = arrays_.find(array_name);
        return found == arrays_.end() ? nullptr : &found->second;
    }

    bool contains(const std::string& array_name) const { return arrays_.contains(array_name); }
    bool empty() const noexcept { return arrays_.empty(); }

private:
    std::unordered_map<std::string, std::vector<NameRef>> arrays_;
};

}  // namespace vantrel::runtime
