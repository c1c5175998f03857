#pragma once

#include <cstdint>
#include <vector>

#include "arrow/array.hpp"
#include "arrow/data_type.hpp"

namespace vantrel::arrow {

// Equal-length columns described by a schema. Columns are shared, never copied.
struct RecordBatch {
    SchemaPtr schema;
    std::int64_t num_rows = 0;
    std::vector<ArrayPtr> columns;
};

}  // namespace vantrel::arrow
