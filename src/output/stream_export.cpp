/*
 * Turns every output collector into an Arrow C stream capsule through pyarrow.
 * export_output_streams imports pyarrow and looks up Table once. For each target, export_target
 * builds arrays and fields from the collector, makes a schema with pyarrow.schema, builds a table
 * with Table.from_arrays and asks it for __arrow_c_stream__. The capsules are stored in a dict
 * keyed by target name. Any failure returns at once, and the dict built so far is dropped.
 */
#include "output/stream_export.hpp"

#include <string>

#include "output/column_export.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

std::string quoted(std::string_view target) { return "'" + std::string(target) + "'"; }

Result<py::Ref> export_target(PyObject* pyarrow, PyObject* table_class, const std::string& target,
                              OutputBuilderAccumulator& collector) {
    // build_output_arrays yields Python objects for the fields and arrays, which are handed
    // straight to pyarrow below.
    auto built = build_output_arrays(pyarrow, collector);
    if (!built) return fail(std::move(built.error()));
    auto schema_function = py::get_attr(pyarrow, "schema");
    if (!schema_function) return fail("pyarrow.schema is missing: " + schema_function.error().display());
    auto schema = py::call(schema_function->get(), {built->fields.get()});
    if (!schema) {
        return fail("failed to build output schema for " + quoted(target) + ": " + schema.error().display());
    }
    auto from_arrays = py::get_attr(table_class, "from_arrays");
    if (!from_arrays) return fail("failed to convert output rows to Arrow table: " + from_arrays.error().display());
    // The schema is passed explicitly, so the table takes its field names and types from the built
    // fields.
    auto table = py::call(from_arrays->get(), {built->arrays.get()}, {{"schema", schema->get()}});
    if (!table) return fail("failed to convert output rows to Arrow table: " + table.error().display());
    auto capsule = py::call_method(table->get(), "__arrow_c_stream__", {});
    if (!capsule) return fail("failed to export output Arrow C stream: " + capsule.error().display());
    return std::move(*capsule);
}

}  // namespace

Result<py::Ref> export_output_streams(OutputCollectors& collectors) {
    auto pyarrow = py::import_module("pyarrow");
    if (!pyarrow) return fail("failed to import pyarrow: " + pyarrow.error().display());
    auto table_class = py::get_attr(pyarrow->get(), "Table");
    if (!table_class) return fail("pyarrow.Table is missing: " + table_class.error().display());
    auto streams = py::new_dict();
    if (!streams) return fail("failed to set output stream: " + streams.error().display());
    // Targets are exported in the collectors' iteration order, one dict entry each. A repeated
    // name would overwrite the earlier capsule.
    for (auto& [target, collector] : collectors) {
        auto capsule = export_target(pyarrow->get(), table_class->get(), target, collector);
        if (!capsule) return fail(std::move(capsule.error()));
        if (auto stored = py::dict_set(streams->get(), target, capsule->get()); !stored) {
            return fail("failed to set output stream: " + stored.error().display());
        }
    }
    return std::move(*streams);
}

}  // namespace vantrel::output
