#pragma once
// The mutable state of one execution: the current logical row and cursor, the values written in the
// current row, and what carries over from row to row (retained values, sum bases, lag queues, arrays,
// output row counts). Created once per call, passed by reference to every statement, expression and
// builtin evaluation, dropped when the call ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cells/owned_value.hpp"
#include "common/result.hpp"
#include "expressions/expression.hpp"
#include "expressions/functions/apply_registry.hpp"
#include "expressions/functions/regex_cache.hpp"
#include "expressions/functions/value_queue.hpp"
#include "expressions/scalar_value.hpp"
#include "row_view/logical_row_view.hpp"
#include "row_view/name_table.hpp"
#include "row_view/value_table.hpp"
#include "runtime/array_registry.hpp"
#include "runtime/format_catalog.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::runtime {

struct EvalRuntimeState {
    // Absent until the row loop installs the first source's view.
    std::optional<row_view::LogicalRowView> logical_row;
    functions::LagQueues lag_queues;
    // Upper-cased target name to the running value of its sum statements.
    row_view::NameMap<double> sum_bases;
    // RETAIN name exactly as written to the value saved at the end of the previous row.
    row_view::NameMap<cells::OwnedValue> retained_values;
    // Upper-cased name to every automatic value set, and every value stored, in the current row.
    row_view::ValueTable automatic_scalars;
    row_view::ValueTable runtime_scalars;
    ArrayRegistry arrays;
    // "output:{lower-cased target}" to the number of rows offered to that target.
    row_view::NameMap<std::uint64_t> output_row_counts;
    sources::RegistryPtr source_registry = std::make_shared<sources::ExecutionSourceRegistry>();
    functions::ApplyRegistry apply_registry;
    // numeric_formats, character_formats and informats of the payload's format catalogue.
    FormatCatalog format_catalog;
    // Compiled prxmatch/prxchange patterns, kept for the whole execution.
    functions::RegexCache regex_cache;
    sources::CursorPtr current_cursor;
    std::uint64_t current_row = 0;

    // The name forms of names that lowering keeps only as written (DO loop variables), computed once
    // per execution instead of once per row.
    const NameRef& name_ref(std::string_view written) {
        auto found = name_refs_.find(written);
        if (found == name_refs_.end()) {
            found = name_refs_.emplace(std::string(written), NameRef::from_written(std::string(written))).first;
        }
        return found->second;
    }

private:
    row_view::NameMap<NameRef> name_refs_;
};

// Sets a value the runtime maintains (_N_, IN=, FIRST.x ...) in the state and the logical row.
Status set_automatic_scalar(EvalRuntimeState& state, const NameRef& name, cells::OwnedValue value);
Status set_automatic_scalar(EvalRuntimeState& state, std::string_view name, cells::OwnedValue value);

// Writes a program variable: the logical row gains an owned column for a new name unless its layout
// is frozen, and the value overrides a source cell of the same name for the rest of the row.
Status store_runtime_scalar(EvalRuntimeState& state, const NameRef& name, ScalarValue value);
Status store_runtime_scalar(EvalRuntimeState& state, std::string_view name, ScalarValue value);

// Starts row number `row_number` (1-based over all sources): forgets the previous row's values, makes
// every owned column missing again, and sets _N_ and _ERROR_.
Status reset_automatic_scalars(EvalRuntimeState& state, std::uint64_t row_number);

// The current value of a name as an owned copy (a nested cell stays a reference); absent when the
// name is neither a visible column nor an automatic value.
Result<std::optional<cells::OwnedValue>> get_stateful_owned_value(const EvalRuntimeState& state, const NameRef& name);
Result<std::optional<cells::OwnedValue>> get_stateful_owned_value(const EvalRuntimeState& state,
                                                                  std::string_view name);

}  // namespace vantrel::runtime
