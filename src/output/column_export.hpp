#pragma once
// Turning one collector into pyarrow arrays and fields, column by column: nested input data gathered
// from its arrays, all-null columns typed after their input field, plain columns built natively, and
// everything else converted value by value and handed to pyarrow.array.

#include <vector>

#include "common/result.hpp"
#include "output/output_targets.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

struct BuiltOutputColumns {
    py::Ref arrays;  // list of pyarrow arrays, one per column in collector order
    py::Ref fields;  // list of pyarrow fields
};

// Whether plain columns are built natively (the default) or, like every other column, from one
// Python object per value through pyarrow.array. Both must give identical arrays; the switch lets
// the tests compare them.
void set_native_export(bool enabled) noexcept;

// Consumes the collected values (the collector is left with empty columns).
Result<BuiltOutputColumns> build_output_arrays(PyObject* pyarrow, OutputBuilderAccumulator& collector);

}  // namespace vantrel::output
