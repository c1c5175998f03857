/*
 * Turns each collected output column into a pyarrow array and field, appended in column order to
 * two Python lists. A column of only nulls takes a typed null array from the input field that fed
 * it, when one is found. A column holding nested cell references is gathered from its sources. Any
 * other column is value-built: natively by build_native_column when that is enabled and succeeds,
 * otherwise by pyarrow.array over Python objects, with a type chosen from temporal values, the
 * expectation or unsigned range. Each column's values are reset right after its pair is appended,
 * so a successful pass consumes the accumulator's data.
 */
#include "output/column_export.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "arrow/gather.hpp"
#include "common/normalized_name.hpp"
#include "expressions/scalar_render.hpp"
#include "output/arrow_type_expectation.hpp"
#include "output/native_columns.hpp"
#include "output/native_import.hpp"
#include "output/output_pyobject.hpp"
#include "output/source_backed_gather.hpp"
#include "output/temporal_output_type.hpp"
#include "python/objects.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::output {
namespace {

std::string quoted(std::string_view column) { return "'" + std::string(column) + "'"; }

// Builds messages such as "failed to build Arrow field for 'x': reason".
std::string with_column(std::string_view prefix, std::string_view column, std::string_view detail) {
    return std::string(prefix) + " for " + quoted(column) + ": " + std::string(detail);
}

// Appends the built array and field to the output lists.
Status append_pair(BuiltOutputColumns& built, PyObject* array, PyObject* field, std::string_view column,
                   std::string_view array_message, std::string_view field_message) {
    // Appends the array first, then the field, and each failure message names the column.
    if (auto appended = py::list_append(built.arrays.get(), array); !appended) {
        return fail(with_column(array_message, column, appended.error().display()));
    }
    if (auto appended = py::list_append(built.fields.get(), field); !appended) {
        return fail(with_column(field_message, column, appended.error().display()));
    }
    return {};
}

// A nested input field of the column's input name, searched over every registered source.
Result<arrow::FieldPtr> nested_source_field(const OutputBuilderAccumulator& collector, const std::string& column) {
    // A column may be renamed between input and output, so the search uses the input name whenever
    // rename_source gives one.
    const std::string* renamed = collector.rename_source(column);
    const std::string& source_name = renamed ? *renamed : column;
    arrow::FieldPtr found;
    // With no registry there is nothing to search; the empty field pointer returned means no field
    // was found.
    if (!collector.registry()) return found;
    for (const sources::SourceHandle& handle : collector.registry()->handles()) {
        const auto& names = handle.cursor->column_names();
        for (std::size_t slot = 0; slot < names.size(); ++slot) {
            // Names compare ignoring ASCII case. Within one source only the first match counts,
            // because of the break below.
            if (!common::equals_ignore_ascii_case(names[slot], source_name)) continue;
            const auto& schema = handle.cursor->view().schema();
            if (!schema || slot >= schema->fields.size()) {
                return fail("source field is missing for output column " + quoted(column));
            }
            const arrow::FieldPtr& field = schema->fields[slot];
            // Only nested-typed fields are taken. When several sources match, their fields must
            // agree ignoring their names, or the column has no single field to use.
            if (arrow::is_nested(field->type->id)) {
                if (!found) {
                    found = field;
                } else if (!arrow::same_field_ignoring_name(*found, *field)) {
                    return fail("output column " + quoted(column) + " has incompatible source field ownership");
                }
            }
            break;
        }
    }
    return found;
}

// The field a column of only nulls takes its type from: the input field that fed it, else a nested
// input field of its input name.
Result<arrow::FieldPtr> null_column_field(const OutputBuilderAccumulator& collector, const std::string& column) {
    // A field recorded for the column takes precedence over the nested-name search.
    if (const RecordedSourceField* recorded = collector.source_field(column)) return recorded->field;
    return nested_source_field(collector, column);
}

// Copies the input field and gives it the output column's name.
arrow::Field renamed_field(const arrow::Field& field, const std::string& column, bool has_nulls) {
    arrow::Field renamed = field;
    renamed.name = column;
    // A column the program wrote missing values into holds nulls whatever its input declared.
    if (has_nulls) renamed.nullable = true;
    return renamed;
}

Status append_native_pair(BuiltOutputColumns& built, PyObject* pyarrow, const arrow::ArrayPtr& array,
                          const arrow::Field& field, const std::string& column, bool typed_null) {
    auto py_array = import_native_array(pyarrow, array, column);
    if (!py_array) return fail(std::move(py_array.error()));
    auto py_field = import_native_field(pyarrow, field, column);
    if (!py_field) return fail(std::move(py_field.error()));
    // typed_null and nesting change only the error messages; both branches append the same
    // imported pair.
    const bool nested = arrow::is_nested(field.type->id);
    if (typed_null && !nested) {
        return append_pair(built, py_array->get(), py_field->get(), column, "failed to append typed null Arrow array",
                           "failed to append typed null Arrow field");
    }
    return append_pair(built, py_array->get(), py_field->get(), column, "failed to append source-backed Arrow array",
                       "failed to append source-backed Arrow field");
}

// The temporal type of a value-built column: declared by its expectation, else observed from its raw
// values, which must all agree with it.
Result<std::optional<TemporalOutputType>> column_temporal_type(const CollectedColumn& values,
                                                                const std::string* expectation,
                                                                const std::string& column) {
    // A non-temporal expectation parses to nothing and leaves declared empty; the check after the
    // scan relies on this.
    std::optional<TemporalOutputType> declared;
    if (expectation) {
        auto parsed = parse_temporal_type_name(*expectation);
        if (!parsed) return fail(std::move(parsed.error()));
        declared = std::move(*parsed);
    }
    std::optional<TemporalOutputType> reference = declared;
    bool raw_seen = false;
    // Each raw value's type must equal the declared one or, with no declaration, the first raw
    // type seen. For example, a declared microsecond timestamp fails against a lane of nanosecond
    // counts.
    auto observe = [&](const TemporalOutputType& observed) -> Status {
        raw_seen = true;
        if (!reference) {
            reference = observed;
        } else if (!(observed == *reference)) {
            return fail("output column " + quoted(column) + " contains incompatible temporal values: expected " +
                        temporal_type_rendering(*reference) + ", got " + temporal_type_rendering(observed));
        }
        return {};
    };
    const std::string mismatch = "output column " + quoted(column) + " does not match its temporal type expectation";

    switch (values.layout()) {
        case ColumnLayout::Empty: break;
        // A raw lane holds one unit and zone by construction, so one observation stands for all of
        // its rows.
        case ColumnLayout::RawTimestamp:
            if (auto status = observe(TemporalOutputType::of(values.raw_timestamp_type())); !status) {
                return fail(std::move(status.error()));
            }
            break;
        case ColumnLayout::RawTime:
            if (auto status = observe(TemporalOutputType::time64(values.raw_time_unit())); !status) {
                return fail(std::move(status.error()));
            }
            break;
        case ColumnLayout::Mixed:
            for (const cells::OwnedValue& value : values.mixed_values()) {
                const ScalarValue* scalar = value.scalar();
                Status status;
                if (scalar && scalar->is(ScalarKind::RawTimestamp)) {
                    status = observe(TemporalOutputType::of(scalar->as_raw_timestamp()));
                } else if (scalar && scalar->is(ScalarKind::RawTime)) {
                    status = observe(TemporalOutputType::of(scalar->as_raw_time()));
                } else if (declared && !(scalar && scalar->is_null())) {
                    status = fail(mismatch);
                }
                if (!status) return fail(std::move(status.error()));
            }
            break;
        default:
            // A plain lane holds at least one value, and none of them is raw.
            if (declared) return fail(mismatch);
            break;
    }
    // Raw values under an expectation that did not parse as temporal are refused, rather than
    // passed to pyarrow with a non-temporal type.
    if (raw_seen && expectation && !declared) {
        return fail("raw temporal output column " + quoted(column) + " has non-temporal type expectation '" +
                    *expectation + "'");
    }
    // The result is empty when nothing was declared and no raw value was seen, and callers then
    // treat the column as non-temporal.
    return reference;
}

// Read once per value-built column; when false, every such column goes through pyarrow.array.
std::atomic<bool> native_export_enabled{true};

// pyarrow.array over one Python object per value.
Result<py::Ref> build_python_array(PyObject* pyarrow, PyObject* array_function, const CollectedColumn& values,
                                   const std::optional<TemporalOutputType>& temporal, const std::string* expectation,
                                   const std::string& column, OutputObjectFactory& objects) {
    auto list = py::new_list(static_cast<Py_ssize_t>(values.size()));
    if (!list) return fail(with_column("failed to append output value", column, list.error().display()));
    const bool mixed = values.layout() == ColumnLayout::Mixed;
    for (std::size_t row = 0; row < values.size(); ++row) {
        // Mixed columns are read in place; lane values are materialised one at a time.
        const cells::OwnedValue lane_value = mixed ? cells::OwnedValue() : values.value_at(row);
        const cells::OwnedValue& value = mixed ? values.mixed_values()[row] : lane_value;
        auto scalar = value.as_scalar();
        if (!scalar) return fail(std::move(scalar.error()));
        Result<py::Ref> object;
        // A raw temporal value becomes a plain Python int of its count, which the temporal pyarrow
        // type chosen below reads in its own unit.
        if (temporal && (*scalar)->is(ScalarKind::RawTimestamp)) {
            auto count = py::make_int((*scalar)->as_raw_timestamp().value);
            object = count ? Result<py::Ref>(std::move(*count)) : fail(count.error().display());
        } else if (temporal && (*scalar)->is(ScalarKind::RawTime)) {
            auto count = py::make_int((*scalar)->as_raw_time().value);
            object = count ? Result<py::Ref>(std::move(*count)) : fail(count.error().display());
        } else {
            object = objects.scalar_to_pyobject(**scalar);
        }
        if (!object) return fail(with_column("failed to append output value", column, object.error()));
        // PyList_SET_ITEM steals the reference, so ownership is released from the Ref.
        PyList_SET_ITEM(list->get(), static_cast<Py_ssize_t>(row), object->release());
    }

    // The type is chosen in this order: the temporal type; an expectation not classified Inferred;
    // uint64 when needs_unsigned_type reports it; then an Inferred expectation, which
    // resolve_arrow_type may map to nothing. Placing the unsigned check before inference keeps
    // such columns uint64 even when their expectation is Inferred.
    std::optional<py::Ref> type;
    if (temporal) {
        auto resolved = to_pyarrow(*temporal, pyarrow);
        if (!resolved) return fail(std::move(resolved.error()));
        type = std::move(*resolved);
    } else if (expectation && classify_type_expectation(*expectation) != ExpectationKind::Inferred) {
        auto resolved = resolve_arrow_type(pyarrow, *expectation);
        if (!resolved) return fail(std::move(resolved.error()));
        type = std::move(*resolved);
    } else if (needs_unsigned_type(values)) {
        auto resolved = resolve_arrow_type(pyarrow, "uint64");
        if (!resolved) return fail(std::move(resolved.error()));
        type = std::move(*resolved);
    } else if (expectation) {
        auto resolved = resolve_arrow_type(pyarrow, *expectation);
        if (!resolved) return fail(std::move(resolved.error()));
        type = std::move(*resolved);
    }
    // With no type, pyarrow infers one from the objects.
    if (!type) {
        auto array = py::call(array_function, {list->get()});
        if (!array) return fail(with_column("failed to build Arrow array", column, array.error().display()));
        return std::move(*array);
    }
    auto array = py::call(array_function, {list->get()}, {{"type", type->get()}});
    if (!array) return fail(with_column("failed to build typed Arrow array", column, array.error().display()));
    return std::move(*array);
}

Status append_value_built(BuiltOutputColumns& built, PyObject* pyarrow, PyObject* array_function,
                          OutputBuilderAccumulator& collector, OutputColumn& column, OutputObjectFactory& objects) {
    const std::string* expectation = collector.type_expectation(column.name);
    auto temporal = column_temporal_type(column.values, expectation, column.name);
    if (!temporal) return fail(std::move(temporal.error()));

    py::Ref array;
    std::optional<arrow::ArrayPtr> native;
    // When build_native_column gives nothing, the Python path builds the column instead.
    if (native_export_enabled.load(std::memory_order_relaxed)) native = build_native_column(column.values, *temporal, expectation);
    if (native) {
        auto imported = import_native_array(pyarrow, *native, column.name);
        if (!imported) return fail(std::move(imported.error()));
        array = std::move(*imported);
    } else {
        auto python_built =
            build_python_array(pyarrow, array_function, column.values, *temporal, expectation, column.name, objects);
        if (!python_built) return fail(std::move(python_built.error()));
        array = std::move(*python_built);
    }

    // The field takes its type from the built array, so it matches whichever path built it.
    auto field_function = py::get_attr(pyarrow, "field");
    if (!field_function) return fail("pyarrow.field is missing: " + field_function.error().display());
    auto type = py::get_attr(array.get(), "type");
    if (!type) return fail(with_column("failed to inspect Arrow array type", column.name, type.error().display()));
    auto name = py::make_str(column.name);
    if (!name) return fail(with_column("failed to build Arrow field", column.name, name.error().display()));
    auto field = py::call(field_function->get(), {name->get(), type->get()});
    if (!field) return fail(with_column("failed to build Arrow field", column.name, field.error().display()));
    return append_pair(built, array.get(), field->get(), column.name, "failed to append Arrow array",
                       "failed to append Arrow field");
}

}  // namespace

void set_native_export(bool enabled) noexcept { native_export_enabled.store(enabled, std::memory_order_relaxed); }

// Fetches pyarrow.array once and shares one object factory across all columns.
Result<BuiltOutputColumns> build_output_arrays(PyObject* pyarrow, OutputBuilderAccumulator& collector) {
    auto array_function = py::get_attr(pyarrow, "array");
    if (!array_function) return fail("pyarrow.array is missing: " + array_function.error().display());
    auto arrays = py::new_list(0);
    auto fields = py::new_list(0);
    if (!arrays || !fields) return fail((arrays ? fields : arrays).error().display());
    BuiltOutputColumns built{std::move(*arrays), std::move(*fields)};
    OutputObjectFactory objects;

    for (OutputColumn& column : collector.columns()) {
        CollectedColumn& values = column.values;
        // all_null also holds for a column with no rows, which then gets a zero-length typed array
        // if a field is found.
        if (values.all_null()) {
            auto field = null_column_field(collector, column.name);
            if (!field) return fail(std::move(field.error()));
            // When no source field is found, the all-null column falls through to the value-built
            // path below.
            if (*field) {
                const auto length = static_cast<std::int64_t>(values.size());
                auto nulls = arrow::make_null_array((*field)->type, length);
                if (!nulls) return fail(with_column("failed to build typed null Arrow array", column.name, nulls.error()));
                // Nullability is forced only when there are rows; a zero-length column keeps the
                // input field's flag.
                const arrow::Field renamed = renamed_field(**field, column.name, length > 0);
                if (auto status = append_native_pair(built, pyarrow, *nulls, renamed, column.name, true); !status) {
                    return fail(std::move(status.error()));
                }
                // Resetting releases the column's memory as soon as its pair is appended.
                values = CollectedColumn();
                continue;
            }
        } else if (values.has_cell()) {
            auto gathered = gather_source_backed_column(column.name, values.mixed_values());
            if (!gathered) return fail(std::move(gathered.error()));
            if (auto status = append_native_pair(built, pyarrow, gathered->array, *gathered->field, column.name, false);
                !status) {
                return fail(std::move(status.error()));
            }
            values = CollectedColumn();
            continue;
        }
        if (auto status = append_value_built(built, pyarrow, array_function->get(), collector, column, objects);
            !status) {
            return fail(std::move(status.error()));
        }
        values = CollectedColumn();
    }
    return built;
}

}  // namespace vantrel::output
