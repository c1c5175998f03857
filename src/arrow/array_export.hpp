#pragma once
// Exporting arrays (imported or built here) as ArrowArray structures without copying: the structure's
// private data holds a share of the array, so its buffers live until the consumer releases it.
// Children and the dictionary are exported alongside and released with their parent unless a consumer
// moved them out.

#include "arrow/abi.hpp"
#include "arrow/array.hpp"
#include "arrow/record_batch.hpp"

namespace vantrel::arrow {

Status export_array(const ArrayPtr& array, ArrowArray* out);

// A record batch as a struct array without nulls whose members are the columns.
Status export_record_batch(const RecordBatch& batch, ArrowArray* out);

}  // namespace vantrel::arrow
