#pragma once
// What the front end's output handoff plan says about one output target.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

using NamePairs = std::vector<std::pair<std::string, std::string>>;

struct OutputHandoffTargetSpec {
    std::vector<std::string> projected_columns;
    NamePairs rename_map;         // source column name -> output column name, in plan order
    NamePairs type_expectations;  // output column name -> type name, in plan order

    bool has_spec() const noexcept {
        return !projected_columns.empty() || !rename_map.empty() || !type_expectations.empty();
    }
};

// Reads the entries of `target` from an `output_handoff_plan` object; absent entries are empty.
Result<OutputHandoffTargetSpec> read_handoff_target_spec(PyObject* handoff_plan, std::string_view target);

}  // namespace vantrel::output
