#pragma once
// Reading ArrowSchema structures (format strings, names, flags, metadata, children, dictionaries) into
// the DataType tree. Reading never takes ownership: the caller releases the structure afterwards.

#include <string_view>
#include <vector>

#include "arrow/abi.hpp"
#include "arrow/data_type.hpp"
#include "common/result.hpp"

namespace vantrel::arrow {

// Nested types deeper than this are refused, so a hostile (or cyclic) schema cannot exhaust the stack.
inline constexpr int kMaxNestingDepth = 64;

// Parses one format string. Nested formats take their member fields from `children`, whose count must
// fit the format (one for lists and maps, two for run-end encoding, one per type code for unions).
Result<DataTypePtr> parse_format(std::string_view format, std::vector<FieldPtr> children = {});

// The binary metadata encoding: int32 pair count, then per pair int32 length + key bytes and int32
// length + value bytes. A null pointer is empty metadata.
Result<Metadata> parse_metadata(const char* encoded);

Result<FieldPtr> import_field(const ArrowSchema& schema);
// A stream or record batch schema: a struct whose members are the columns.
Result<SchemaPtr> import_schema(const ArrowSchema& schema);

}  // namespace vantrel::arrow
