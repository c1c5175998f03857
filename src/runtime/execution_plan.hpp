#pragma once
// The payload's preparation kind and the row-loop plan contract that the front end's execution plan
// must meet before the engine runs a block.

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "python/error.hpp"
#include "python/ref.hpp"
#include "runtime/diagnostic.hpp"

namespace vantrel::runtime {

enum class PreparationKind { None, PreparedSet, PreparedMerge };

// Reads `preparation_kind`; a missing, mistyped or unknown value is the Python exception to raise.
py::PyResult<PreparationKind> parse_preparation_kind(PyObject* payload);

// An entry of a plan object: a key of a dict (or subclass), otherwise an attribute (missing = absent).
Result<std::optional<py::Ref>> get_plan_item(PyObject* plan, const char* key);
// Absent or None gives absent; a str its text; anything else an error text.
Result<std::optional<std::string>> get_plan_text(PyObject* plan, const char* key);
// Absent or None gives absent; a non-str sequence of str its texts; anything else an error text.
Result<std::optional<std::vector<std::string>>> get_plan_text_list(PyObject* plan, const char* key);

struct RowLoopPlanCheck {
    std::vector<std::string> source_slot_order;
    // The refusal of the plan, when it does not name the one strategy the engine implements.
    std::optional<Diagnostic> refusal;
};

// Checks the `row_loop_plan` of an execution plan (which may be null or absent). An error text means a
// field of the wrong type and becomes a ValueError.
Result<RowLoopPlanCheck> check_row_loop_plan(PyObject* execution_plan);

}  // namespace vantrel::runtime
