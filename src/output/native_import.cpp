/*
 * Hands arrays and fields to pyarrow without converting their values. Each one is exported into an
 * Arrow C structure, wrapped in a capsule, and passed to the _import_from_c_capsule method of
 * pyarrow.Array or pyarrow.Field. An array import pairs its array capsule with a schema capsule
 * for a nullable field, named after the column and carrying the array's type. Every failure
 * becomes a message naming the failed step and the quoted column.
 */
#include "output/native_import.hpp"

#include <string>

#include "arrow/array_export.hpp"
#include "arrow/capsules.hpp"
#include "arrow/schema_export.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

std::string quoted(std::string_view column) { return "'" + std::string(column) + "'"; }

// Turns a capsule-creation failure into this module's Result, keeping the Python error's text.
Result<py::Ref> capsule_result(py::PyResult<py::Ref> capsule) {
    if (!capsule) return fail("failed to create Arrow C Data capsule: " + capsule.error().display());
    return std::move(*capsule);
}

// The structure is exported into `out`; the capsule takes it over, so nothing leaks on a later failure.
Result<py::Ref> schema_capsule_of(const arrow::Field& field, std::string_view what, std::string_view column) {
    ArrowSchema schema{};
    if (auto exported = arrow::export_field(field, &schema); !exported) {
        return fail("failed to export source-backed Arrow " + std::string(what) + " for " + quoted(column) + ": " +
                    exported.error());
    }
    return capsule_result(arrow::schema_capsule(schema));
}

}  // namespace

Result<py::Ref> import_native_array(PyObject* pyarrow, const arrow::ArrayPtr& array, std::string_view column) {
    ArrowArray c_array{};
    if (auto exported = arrow::export_array(array, &c_array); !exported) {
        return fail("failed to export source-backed Arrow array for " + quoted(column) + ": " + exported.error());
    }
    // Once wrapped, the capsule owns the exported array, so the early returns below release it
    // with the capsule.
    auto array_capsule = capsule_result(arrow::array_capsule(c_array));
    if (!array_capsule) return array_capsule;
    // The field is always nullable and has no metadata; the column text serves as its name.
    const arrow::Field field{std::string(column), array->type(), true, {}};
    auto schema_capsule = schema_capsule_of(field, "array", column);
    if (!schema_capsule) return schema_capsule;

    auto array_class = py::get_attr(pyarrow, "Array");
    if (!array_class) return fail("pyarrow.Array is missing: " + array_class.error().display());
    // The schema capsule comes before the array capsule in the arguments, and both must stay alive
    // for the call.
    auto imported =
        py::call_method(array_class->get(), "_import_from_c_capsule", {schema_capsule->get(), array_capsule->get()});
    if (!imported) {
        return fail("failed to import source-backed Arrow array for " + quoted(column) + ": " +
                    imported.error().display());
    }
    return std::move(*imported);
}

Result<py::Ref> import_native_field(PyObject* pyarrow, const arrow::Field& field, std::string_view column) {
    auto schema_capsule = schema_capsule_of(field, "field", column);
    if (!schema_capsule) return schema_capsule;
    auto field_class = py::get_attr(pyarrow, "Field");
    if (!field_class) return fail("pyarrow.Field is missing: " + field_class.error().display());
    // The field import needs only the schema capsule; no array data is involved.
    auto imported = py::call_method(field_class->get(), "_import_from_c_capsule", {schema_capsule->get()});
    if (!imported) {
        return fail("failed to import source-backed Arrow field for " + quoted(column) + ": " +
                    imported.error().display());
    }
    return std::move(*imported);
}

}  // namespace vantrel::output
