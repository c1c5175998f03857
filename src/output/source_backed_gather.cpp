/*
 * Builds one Arrow output column from cell references that point into input arrays. The first
 * value holding a cell fixes the reference field, which must be a nested type. Every later cell
 * must share that field apart from its name. Each distinct (source, batch, slot) array is fetched
 * once into sources, while picks records, for each output row, which array and which row to take,
 * or a null. arrow::gather assembles the column, and the field is copied and renamed after the
 * output column.
 */
#include "output/source_backed_gather.hpp"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "arrow/gather.hpp"
#include "arrow/type_rendering.hpp"

namespace vantrel::output {
namespace {

std::string quoted(std::string_view column) { return "'" + std::string(column) + "'"; }

using GroupKey = std::tuple<std::size_t, std::size_t, std::size_t>;  // source id, batch, slot

}  // namespace

Result<GatheredColumn> gather_source_backed_column(std::string_view column, std::span<const cells::OwnedValue> values) {
    const cells::SourceCellRef* first = nullptr;
    // The first value that holds a cell decides the reference field. A column made only of nulls
    // has no such value and fails.
    for (const cells::OwnedValue& value : values) {
        if ((first = value.cell())) break;
    }
    if (first == nullptr) return fail("output column " + quoted(column) + " has no source-backed cells");
    auto reference = first->field();
    if (!reference) return fail(std::move(reference.error()));
    const arrow::Field& reference_field = **reference;
    // Only nested types are gathered from source arrays here; any other reference type is
    // rejected.
    if (!arrow::is_nested(reference_field.type->id)) {
        return fail("output column " + quoted(column) + " references unsupported source-backed type " +
                    arrow::render_type(*reference_field.type));
    }

    // One source array per (source, batch, slot); every output row picks a row of one of them or null.
    std::map<GroupKey, std::int32_t> group_of;
    // sources and picks grow together: each pick's first member is an index into sources.
    std::vector<arrow::ArrayPtr> sources;
    std::vector<arrow::GatherIndex> picks;
    picks.reserve(values.size());
    bool has_null = false;
    for (const cells::OwnedValue& value : values) {
        const cells::SourceCellRef* cell = value.cell();
        if (cell == nullptr) {
            // A value without a cell is accepted only as a null scalar. It becomes a null pick and
            // later makes the output field nullable.
            if (!value.scalar()->is_null()) {
                return fail("output column " + quoted(column) + " mixes source-backed and owned scalar values");
            }
            picks.push_back(arrow::GatherIndex::null());
            has_null = true;
            continue;
        }
        auto field = cell->field();
        if (!field) return fail(std::move(field.error()));
        // The same field handle skips the structural comparison. Otherwise the two fields must
        // match in everything but their names.
        if (*field != *reference && !arrow::same_field_ignoring_name(reference_field, **field)) {
            return fail("output column " + quoted(column) + " combines incompatible source-backed fields " +
                        arrow::render_field(reference_field) + " and " + arrow::render_field(**field));
        }
        auto batch = cell->batch_index();
        if (!batch) return fail(std::move(batch.error()));
        auto local_row = cell->batch_local_row();
        if (!local_row) return fail(std::move(local_row.error()));
        // Example: two cells from source 0, batch 3, slot 1 share one key. Their array is fetched
        // once, and both picks index into it by their own batch-local rows.
        const GroupKey key{cell->source_id().index(), *batch, cell->slot()};
        auto group = group_of.find(key);
        if (group == group_of.end()) {
            auto array = cell->array();
            if (!array) return fail(std::move(array.error()));
            // The group index is the position the array is about to take in sources, so indices
            // run 0, 1, 2 in first-seen order.
            group = group_of.emplace(key, static_cast<std::int32_t>(sources.size())).first;
            sources.push_back(std::move(*array));
        }
        picks.push_back(arrow::GatherIndex{group->second, static_cast<std::int64_t>(*local_row)});
    }

    auto gathered = arrow::gather(reference_field.type, sources, picks);
    if (!gathered) {
        return fail("failed to gather source-backed output column " + quoted(column) + ": " + gathered.error());
    }
    // Copying the reference field keeps its type and metadata; only the name and possibly the
    // nullability change.
    arrow::Field field = reference_field;
    field.name = std::string(column);
    // Rows the program set to missing are nulls even when the input column never had any.
    if (has_null) field.nullable = true;
    return GatheredColumn{std::move(*gathered), std::make_shared<const arrow::Field>(std::move(field))};
}

}  // namespace vantrel::output
