#pragma once
// Writing fields and schemas as ArrowSchema structures. The structure owns its strings and children
// through private data that its release callback frees; children are released with their parent
// unless a consumer moved them out.

#include <string>

#include "arrow/abi.hpp"
#include "arrow/data_type.hpp"
#include "common/result.hpp"

namespace vantrel::arrow {

// The format string of a type; dictionaries give their index type's format (the values go into the
// schema's dictionary member).
std::string format_string(const DataType& type);
std::string encode_metadata(const Metadata& metadata);

Status export_field(const Field& field, ArrowSchema* out);
// A stream or record batch schema: a struct with one member per column.
Status export_schema(const Schema& schema, ArrowSchema* out);

}  // namespace vantrel::arrow
