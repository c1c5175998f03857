#pragma once
// Gathering elements of arrays of one type into a new array: output element i is element picks[i].row
// of sources[picks[i].source], or null. Take, concatenation, all-null arrays and dictionary decoding
// are special cases. Nested types are gathered member by member, so list, struct and map values
// arrive unchanged; dictionaries are shared when every used source has the same one and merged
// otherwise; string views keep pointing into the sources' data buffers, which the result keeps alive.

#include <cstdint>
#include <span>
#include <vector>

#include "arrow/array.hpp"

namespace vantrel::arrow {

struct GatherIndex {
    // Position in the source list, or -1 for a null element.
    std::int32_t source = -1;
    std::int64_t row = 0;

    static GatherIndex null() { return {}; }
};

// Every source must have `type` (deep equality). Picks must address existing rows.
Result<ArrayPtr> gather(const DataTypePtr& type, std::span<const ArrayPtr> sources, std::span<const GatherIndex> picks);

Result<ArrayPtr> take(const ArrayPtr& array, std::span<const std::int64_t> rows);
Result<ArrayPtr> concatenate(const DataTypePtr& type, std::span<const ArrayPtr> arrays);
Result<ArrayPtr> make_null_array(const DataTypePtr& type, std::int64_t length);
// A dictionary-encoded array as an array of its value type.
Result<ArrayPtr> decode_dictionary(const Array& array);

}  // namespace vantrel::arrow
