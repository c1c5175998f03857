/*
 * Drives a program over its loaded sources. Each source gets its own logical row view, and each of
 * its rows goes through the steps in the order run_row_loop sets out. The helpers set the
 * automatic variables (IN=, INDSNAME=, END=, FIRST. and LAST.) through set_automatic_scalar, and
 * they decide the WHERE statement. BY flags compare the current row with its neighbours within the
 * same source's view, so a BY group never spans two sources. The program's own failures become
 * Diagnostics and the loop's bookkeeping failures become ValueErrors, both wrapped in
 * DriverFailure.
 */
#include "runtime/row_loop.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include "common/unicode.hpp"
#include "expressions/evaluation.hpp"
#include "expressions/where_eval.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"
#include "row_view/source_row_schema.hpp"
#include "runtime/condition_diagnostic.hpp"
#include "runtime/retain.hpp"
#include "runtime/statement_executor.hpp"

namespace vantrel::runtime {

namespace {

using Failure = std::unexpected<DriverFailure>;

Failure bookkeeping(std::string message) {
    return std::unexpected(DriverFailure{py::PyError::value_error(message)});
}

Failure diagnostic(Diagnostic record) { return std::unexpected(DriverFailure{std::move(record)}); }

// Keeps the first spelling for each normalised name and drops later ones with the same normalised
// form, so that one value is set only once per row.
std::vector<NameRef> distinct_names(std::initializer_list<std::string> spellings) {
    std::vector<NameRef> names;
    for (const std::string& spelling : spellings) {
        NameRef name = NameRef::from_written(spelling);
        const bool seen = std::any_of(names.begin(), names.end(),
                                      [&](const NameRef& other) { return other.normalized == name.normalized; });
        if (!seen) names.push_back(std::move(name));
    }
    return names;
}

// The names the loop sets on every row, in the forms resolution needs, made once per call.
struct LoopVariables {
    std::vector<NameRef> in_vars;
    std::unordered_map<std::string, const NameRef*> in_var_by_lower_dataset;
    std::optional<NameRef> indsname;
    std::optional<NameRef> end;
    struct ByFlags {
        const lowering::LoweredName* variable;
        // FIRST.x and LAST.x under each spelling the program may use; spellings with the same
        // normalised name are one value, set once.
        std::vector<NameRef> first, last;
    };
    std::vector<ByFlags> by;

    explicit LoopVariables(const ProgramFacts& facts) {
        in_vars.reserve(facts.in_vars.size());
        for (const std::string& name : facts.in_vars) in_vars.push_back(NameRef::from_written(name));
        // Each dataset's IN= variable is matched to its entry in in_vars by written spelling. The
        // stored pointers are taken only after in_vars is complete, so no later growth moves their
        // targets.
        for (const auto& [dataset, variable] : facts.in_var_by_lower_name) {
            for (const NameRef& ref : in_vars) {
                if (ref.written == variable) in_var_by_lower_dataset.emplace(dataset, &ref);
            }
        }
        if (facts.indsname_var) indsname = NameRef::from_written(*facts.indsname_var);
        if (facts.end_var) end = NameRef::from_written(*facts.end_var);
        for (const lowering::LoweredName* variable : facts.by) {
            const std::string& v = variable->name.written;
            by.push_back(ByFlags{variable, distinct_names({"first." + v, "FIRST." + v}),
                                 distinct_names({"last." + v, "LAST." + v})});
        }
    }
};

// Only a scalar Null counts as missing; an unresolved name or a nested cell does not.
bool resolves_to_missing(const std::optional<row_view::ResolvedValue>& value) {
    if (!value) return false;
    auto scalar = value->as_scalar();
    return scalar && (*scalar)->is_null();
}

// BY groups keep a missing value apart from every other value (zero included); otherwise the `=`
// rules decide.
Result<bool> same_by_value(const std::optional<row_view::ResolvedValue>& left,
                           const std::optional<row_view::ResolvedValue>& right, std::string_view name) {
    const bool left_missing = resolves_to_missing(left);
    const bool right_missing = resolves_to_missing(right);
    // If either side is missing, the rows match only when both are: Null against 0 differs, and
    // Null against Null matches.
    if (left_missing || right_missing) return left_missing == right_missing;
    // Both sides hold values, so the `=` comparison decides; values it cannot compare yield an
    // error labelled BY.
    return expressions::optional_logical_values_equal(left, right, name, name, "BY");
}

// Whether the BY variable's value in `neighbour_row` differs from its value in the current row.
std::expected<bool, DriverFailure> differs_from_row(const row_view::LogicalRowView& view,
                                                   const std::optional<row_view::ResolvedValue>& current,
                                                   const lowering::LoweredName& variable, std::size_t neighbour_row) {
    auto value = view.resolve_in_row(neighbour_row, variable.name);
    if (!value) return bookkeeping(value.error().message());
    auto same = same_by_value(current, *value, variable.name.trimmed);
    if (!same) return bookkeeping(same.error());
    return !*same;
}

std::expected<void, DriverFailure> set_by_flags(const LoopVariables& names, EvalRuntimeState& state, std::size_t row,
                                                std::size_t row_count) {
    // Without BY variables no row view is needed, so its absence is not an error here.
    if (names.by.empty()) return {};
    if (!state.logical_row) return bookkeeping("logical row view is required for BY evaluation");
    for (const LoopVariables::ByFlags& flags : names.by) {
        const row_view::LogicalRowView& view = *state.logical_row;
        auto current = view.resolve(flags.variable->name);
        if (!current) return bookkeeping(current.error().message());
        // The source's first row is always FIRST. and its last row is always LAST., whatever the
        // neighbouring source holds.
        bool first = true;
        if (row > 0) {
            auto differs = differs_from_row(view, *current, *flags.variable, row - 1);
            if (!differs) return std::unexpected(std::move(differs.error()));
            first = *differs;
        }
        bool last = true;
        // For example, with BY values 1, 1, 2: row 0 is first and not last, row 1 is last and not
        // first, and row 2 is both.
        if (row + 1 < row_count) {
            auto differs = differs_from_row(view, *current, *flags.variable, row + 1);
            if (!differs) return std::unexpected(std::move(differs.error()));
            last = *differs;
        }
        // Both flags are written as booleans under every distinct spelling collected in
        // LoopVariables.
        for (const auto& [names, value] : {std::pair{&flags.first, first}, std::pair{&flags.last, last}}) {
            for (const NameRef& name : *names) {
                if (auto set = set_automatic_scalar(state, name, ScalarValue::boolean(value)); !set) {
                    return bookkeeping(set.error());
                }
            }
        }
    }
    return {};
}

std::expected<void, DriverFailure> set_source_variables(const LoopVariables& names, EvalRuntimeState& state,
                                                        const std::string& lower_dataset, const std::string& dataset,
                                                        bool at_end) {
    // Every IN= variable is cleared first and only the current dataset's own variable is then set
    // true, so a value from the previous source cannot linger.
    for (const NameRef& in_var : names.in_vars) {
        if (auto set = set_automatic_scalar(state, in_var, ScalarValue::boolean(false)); !set) return bookkeeping(set.error());
    }
    if (auto own = names.in_var_by_lower_dataset.find(lower_dataset); own != names.in_var_by_lower_dataset.end()) {
        if (auto set = set_automatic_scalar(state, *own->second, ScalarValue::boolean(true)); !set) {
            return bookkeeping(set.error());
        }
    }
    if (names.indsname) {
        // INDSNAME= receives the dataset name as written in SET, not the lower-cased key.
        if (auto set = set_automatic_scalar(state, *names.indsname, ScalarValue::text(dataset)); !set) {
            return bookkeeping(set.error());
        }
    }
    if (names.end) {
        if (auto set = set_automatic_scalar(state, *names.end, ScalarValue::boolean(at_end)); !set) {
            return bookkeeping(set.error());
        }
    }
    return {};
}

// False when the WHERE statement drops the row.
std::expected<bool, DriverFailure> apply_where_statement(const ProgramFacts& facts, EvalRuntimeState& state) {
    if (!facts.where) return true;
    const WhereStatementFact& where = *facts.where;
    // A deferred WHERE cannot be evaluated, so the first row that reaches it fails with the
    // condition diagnostic built from the stored text and cause.
    if (where.deferred != nullptr) {
        return diagnostic(typed_condition_error_diagnostic(where.deferred->display_text, where.deferred->native_cause,
                                                           where.deferred->where_syntax_summary, "where"));
    }
    // Evaluation errors become a "where" diagnostic that shows the typed expression's display and
    // own text.
    auto passed = expressions::evaluate_typed_condition(where.condition->expression, state);
    if (!passed) {
        const auto& typed = where.condition->typed_expression;
        return diagnostic(typed_condition_error_diagnostic(typed_expression_display(typed, *where.statement),
                                                           passed.error(), typed_expression_own_text(typed), "where"));
    }
    return *passed;
}

}  // namespace

std::expected<void, DriverFailure> run_row_loop(const RowLoopProgram& program, std::span<const LoadedSource> sources,
                                                EvalRuntimeState& state, OutputRouter& router) {
    const ProgramFacts& facts = program.facts;
    const LoopVariables names(facts);
    // Total rows are counted only when END= is declared; otherwise the count is 0, which keeps
    // at_end false on every row.
    const std::uint64_t all_rows = names.end ? total_source_rows(sources) : 0;
    std::uint64_t row_number = 0;

    for (const LoadedSource& source : sources) {
        state.current_cursor = source.cursor;
        // The view is rebuilt for each source because each cursor brings its own schema.
        auto view = row_view::build_logical_row_schema_view(state.source_registry, source.cursor);
        if (!view) return bookkeeping(view.error());
        // Mutable columns are made owned before base_column_count is read, so the count each row
        // resets to includes them.
        for (const std::string& column : program.mutable_columns) {
            if (auto ensured = view->ensure_owned_column(state.name_ref(column)); !ensured) {
                return bookkeeping(ensured.error().message());
            }
        }
        const std::size_t base_column_count = view->column_count();
        state.logical_row = std::move(*view);

        const std::string lower_dataset = common::to_lower(source.dataset_name);
        const std::size_t row_count = source.cursor->row_count();
        for (std::size_t row = 0; row < row_count; ++row) {
            state.current_row = row;
            state.logical_row->reset_row_layout(row, base_column_count);
            // row_number counts from 1 across all sources and feeds both the automatic scalars and
            // END=.
            ++row_number;
            if (auto reset = reset_automatic_scalars(state, row_number); !reset) return bookkeeping(reset.error());

            // For example, with 3 rows in A and 2 in B, all_rows is 5 and END= is true only on B's
            // second row.
            const bool at_end = all_rows != 0 && all_rows == row_number;
            if (auto set = set_source_variables(names, state, lower_dataset, source.dataset_name, at_end); !set) {
                return std::unexpected(std::move(set.error()));
            }
            // The order matters: retained values are restored after the automatic variables are
            // reset and before WHERE, so both the BY flags and WHERE see them.
            if (auto restored = restore_retained_values(state, facts.retain); !restored) {
                return bookkeeping(restored.error());
            }
            if (auto flags = set_by_flags(names, state, row, row_count); !flags) return std::unexpected(std::move(flags.error()));

            auto kept = apply_where_statement(facts, state);
            if (!kept) return std::unexpected(std::move(kept.error()));
            // A dropped row runs no statements, saves no RETAIN values and writes no output, so
            // the values saved by the previous row stay in place.
            if (!*kept) continue;

            auto outcome = execute_typed_statement_block(program.statements, state, router);
            if (!outcome) {
                return diagnostic(Diagnostic{"RUNTIME_EXPRESSION_EVALUATION_ERROR", "statement",
                                             "Engine statement execution failed: " + outcome.error()});
            }
            // Saving happens even for deleted or stopped rows, before either outcome is checked.
            if (auto saved = save_retained_values(state, facts.retain); !saved) return bookkeeping(saved.error());

            // The implicit output hands the router an empty target list; this applies only to rows
            // that were not deleted and when the program has not suppressed it.
            if (!outcome->deleted && !program.suppress_implicit_output) {
                if (auto emitted = router.route_typed_output({}, state); !emitted) {
                    return diagnostic(Diagnostic{"RUNTIME_EXPRESSION_EVALUATION_ERROR", "output",
                                                 "Engine output projection failed: " + emitted.error()});
                }
            }
            // STOP ends the whole loop after this row's save and output; no further rows or
            // sources are read.
            if (outcome->stopped) return {};
        }
    }
    return {};
}

}  // namespace vantrel::runtime
