#pragma once
// One collector per output target: its columns, the values collected for them, and what export needs
// to know about them (type expectations, the input fields that fed them, renames back to input names).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrow/data_type.hpp"
#include "common/result.hpp"
#include "output/collected_column.hpp"
#include "output/projection_lists.hpp"
#include "python/ref.hpp"
#include "row_view/logical_row_view.hpp"
#include "row_view/name_hints.hpp"
#include "row_view/name_table.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::output {

struct OutputColumn {
    std::string name;        // as it will appear in the output
    std::string normalized;  // its logical-row lookup key, computed once (empty when the name is blank)
    row_view::NameLookupHints hints;  // where the row kept this column's value last time
    CollectedColumn values;
};

struct RecordedSourceField {
    std::string column_name;  // the output name it was recorded under
    arrow::FieldPtr field;
};

class OutputBuilderAccumulator {
public:
    OutputBuilderAccumulator() = default;
    explicit OutputBuilderAccumulator(sources::RegistryPtr registry) : registry_(std::move(registry)) {}

    const std::vector<OutputColumn>& columns() const noexcept { return columns_; }
    std::vector<OutputColumn>& columns() noexcept { return columns_; }
    const sources::RegistryPtr& registry() const noexcept { return registry_; }
    std::size_t row_count() const noexcept { return row_count_; }
    void count_row() noexcept { ++row_count_; }
    bool fixed_columns() const noexcept { return fixed_columns_; }

    // Adds a column back-filled with Null for the rows collected so far. A name already present
    // exactly is not added twice.
    void add_column(std::string name);
    // Position of the column whose name equals `name` ignoring ASCII case.
    std::optional<std::size_t> find_column_ignoring_case(std::string_view name) const;

    // Source column name for an output name: the rename map read backwards, keyed by lower-case name.
    const std::string* rename_source(std::string_view output_name) const;
    // The type expectation of an output column (exact name).
    const std::string* type_expectation(std::string_view output_name) const;
    // The input field first recorded for an output name (ASCII case ignored).
    const RecordedSourceField* source_field(std::string_view output_name) const;
    // Records the field unless one is already recorded, in which case they must agree.
    Status record_source_field(std::string_view column_name, const arrow::FieldPtr& field);

    void apply_spec(std::vector<std::string> projected_columns,
                    const std::vector<std::pair<std::string, std::string>>& rename_map,
                    std::vector<std::pair<std::string, std::string>> type_expectations);

    // The shape of the last view this collector was shaped from; a row with the same layout (names and
    // input fields) needs no new shaping.
    bool shaped_from(const row_view::LogicalRowView& view) const noexcept;
    void remember_shape(const row_view::LogicalRowView& view);

private:
    std::vector<OutputColumn> columns_;
    sources::RegistryPtr registry_;
    row_view::NameMap<std::size_t> column_by_lower_name_;
    row_view::NameMap<std::string> rename_sources_;
    row_view::NameMap<std::string> type_expectations_;
    row_view::NameMap<RecordedSourceField> source_fields_;
    std::vector<std::pair<std::string, const arrow::Field*>> shaped_layout_;
    // The layout stamp of a view known to have the shaped layout: the per-row check is one compare.
    mutable std::uint64_t shaped_stamp_ = 0;
    std::size_t row_count_ = 0;
    bool fixed_columns_ = false;
};

// The collectors of one run, keyed by target name exactly as declared, in declaration order.
class OutputCollectors {
public:
    OutputBuilderAccumulator* find(std::string_view target) noexcept;
    const OutputBuilderAccumulator* find(std::string_view target) const noexcept;
    // Inserts or replaces the collector of a target.
    void insert(std::string target, OutputBuilderAccumulator collector);

    auto begin() noexcept { return entries_.begin(); }
    auto end() noexcept { return entries_.end(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }
    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<std::pair<std::string, OutputBuilderAccumulator>> entries_;
};

// One collector per declared target, shaped by the plan's `output_handoff_plan` when there is one.
Result<OutputCollectors> initialize_output_builders(PyObject* execution_plan, const std::vector<std::string>& targets,
                                                    const sources::RegistryPtr& registry);

// The declared target equal to `name` ignoring case, else the one with the same dataset key, else `name`
// unchanged.
std::string resolve_declared_target_name(std::string_view name, const std::vector<std::string>& declared);

// Adds the view's visible columns to the collector (unless its columns are fixed) and records the
// input fields behind them; automatic names are skipped.
Status ensure_projected_shape(OutputBuilderAccumulator& collector, const row_view::LogicalRowView& view,
                              const AutomaticNames& automatic_names);

// Shapes a target from a source's view before any row is read, so that targets have their columns
// even when no row reaches them.
Status ensure_output_target_shape_from_view(OutputCollectors& collectors, std::string_view target,
                                            const row_view::LogicalRowView& view, const ProjectionLists& program,
                                            const ProjectionLists& target_lists, const AutomaticNames& automatic_names);

}  // namespace vantrel::output
