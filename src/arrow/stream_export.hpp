#pragma once
// Producer side of the Arrow C stream interface over batches held in memory. The stream owns the
// schema and the batches until its release; each batch is exported without copying.

#include <vector>

#include "arrow/abi.hpp"
#include "arrow/record_batch.hpp"

namespace vantrel::arrow {

// Every batch must have one column per schema field, each of the batch's row count.
Status export_stream(SchemaPtr schema, std::vector<RecordBatch> batches, ArrowArrayStream* out);

}  // namespace vantrel::arrow
