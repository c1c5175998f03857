#pragma once
// Importing ArrowArray structures as Arrays. The import takes ownership of the structure (the caller's
// copy is left released) and checks everything that later reads rely on: buffer and child counts,
// lengths and offsets, offset monotonicity and bounds, child lengths, dictionary indices, string
// views and UTF-8 text. Malformed data gives an error value; the structure is then released.
// Buffer sizes are not part of the ABI, so a buffer shorter than its declared length cannot be seen.

#include "arrow/abi.hpp"
#include "arrow/array.hpp"
#include "arrow/record_batch.hpp"

namespace vantrel::arrow {

Result<ArrayPtr> import_array(ArrowArray& source, const DataTypePtr& type);

// A record batch arrives as a struct array without nulls whose members are the columns of `schema`.
Result<RecordBatch> import_record_batch(ArrowArray& source, const SchemaPtr& schema);

}  // namespace vantrel::arrow
