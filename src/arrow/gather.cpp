/*
 * Builds a new array whose element i is a chosen element of one of several same-typed source
 * arrays, or null. gather() first checks every source and pick, then Gatherer::run dispatches on
 * the type id to one routine per physical layout. Each routine writes a validity bitmap from the
 * picks, then its own value, offset or view buffers. Nested types recurse: list, fixed-size list
 * and struct routines turn the picks into picks on the sources' children and call run again.
 * Dictionaries reuse one shared dictionary or merge the used ones and rebase their indices. take,
 * concatenate, make_null_array and decode_dictionary only build pick lists for gather().
 */
#include "arrow/gather.hpp"

#include <bit>
#include <limits>
#include <optional>
#include <string>

#include "arrow/buffer.hpp"
#include "arrow/readers.hpp"
#include "arrow/type_rendering.hpp"

namespace vantrel::arrow {
namespace {

// Dictionary indices are narrowed by copying the low bytes of a 64-bit value.
static_assert(std::endian::native == std::endian::little);

using Sources = std::vector<const Array*>;

std::string n(std::int64_t value) { return std::to_string(value); }

// Storage of a gathered array whose buffers are partly its own and partly borrowed from the sources
// (string view data).
struct GatheredStorage {
    std::vector<Buffer> owned;
    // Keepalives of the sources whose variadic data buffers the gathered views still point into.
    std::vector<std::shared_ptr<const void>> borrowed;
};

// Has no fields, so one instance can recurse freely. The routines that call run again for child or
// dictionary arrays are non-static; the others are static.
class Gatherer {
public:
    Result<ArrayPtr> run(const DataTypePtr& type, const Sources& sources, std::span<const GatherIndex> picks) {
        const std::int64_t length = static_cast<std::int64_t>(picks.size());
        switch (type->id) {
            case TypeId::Null:
                // The Null type has no buffers, and every element is null, so the null count
                // equals the length.
                return make_owned_array(type, length, length, {});
            case TypeId::Boolean:
                return gather_booleans(type, sources, picks);
            case TypeId::Binary:
            case TypeId::Utf8:
                return gather_binary<std::int32_t>(type, sources, picks);
            case TypeId::LargeBinary:
            case TypeId::LargeUtf8:
                return gather_binary<std::int64_t>(type, sources, picks);
            case TypeId::BinaryView:
            case TypeId::Utf8View:
                return gather_views(type, sources, picks);
            case TypeId::List:
            case TypeId::Map:
                return gather_lists<std::int32_t>(type, sources, picks);
            case TypeId::LargeList:
                return gather_lists<std::int64_t>(type, sources, picks);
            case TypeId::FixedSizeList:
                return gather_fixed_size_lists(type, sources, picks);
            case TypeId::Struct:
                return gather_structs(type, sources, picks);
            case TypeId::Dictionary:
                return gather_dictionaries(type, sources, picks);
            default:
                // Any other type is copied as fixed-width bytes when its bit width is a whole
                // number of bytes: for example 32 bits gives 4 bytes per element. FixedSizeBinary
                // is allowed a width of zero, and other zero-width types are refused.
                if (bit_width(*type) % 8 == 0 && (bit_width(*type) > 0 || type->id == TypeId::FixedSizeBinary)) {
                    return gather_fixed_width(type, sources, picks);
                }
                return fail("gathering values of type " + render_type(*type) + " is not supported");
        }
    }

private:
    // True only for a pick that names a source whose element at that row is valid. Null picks
    // (source -1) and null source elements both count as null in the output.
    static bool picks_value(const Sources& sources, const GatherIndex& pick) {
        return pick.source >= 0 && sources[static_cast<size_t>(pick.source)]->is_valid(pick.row);
    }

    // Writes one validity bit per pick in pick order and reports the number of nulls through
    // `nulls`. Every routine pushes this bitmap as buffer 0.
    static Buffer gather_validity(const Sources& sources, std::span<const GatherIndex> picks, std::int64_t& nulls) {
        ValidityBuilder validity;
        validity.reserve(static_cast<std::int64_t>(picks.size()));
        for (const GatherIndex& pick : picks) {
            validity.append(picks_value(sources, pick));
        }
        nulls = validity.null_count();
        return validity.finish();
    }

    static Result<ArrayPtr> gather_fixed_width(const DataTypePtr& type, const Sources& sources,
                                               std::span<const GatherIndex> picks) {
        // Width in bytes per element. For a zero-width FixedSizeBinary the values buffer stays
        // empty and the copy loop is skipped.
        const std::int64_t width = bit_width(*type) / 8;
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        Buffer values;
        values.resize(static_cast<size_t>(width) * picks.size());
        if (width > 0) {
            for (size_t i = 0; i < picks.size(); ++i) {
                const GatherIndex& pick = picks[i];
                // A null pick leaves its zero-filled slot alone. A valid pick of a null source
                // element still copies that element's bytes, and the validity bitmap marks it
                // null.
                if (pick.source < 0) {
                    continue;
                }
                const Array& source = *sources[static_cast<size_t>(pick.source)];
                // The source's physical element is offset + row. For example, offset 3, row 2 and
                // width 8 start at byte 40 of buffer 1.
                const auto* from = static_cast<const std::uint8_t*>(source.buffer(1)) + (source.offset() + pick.row) * width;
                std::memcpy(values.data() + i * static_cast<size_t>(width), from, static_cast<size_t>(width));
            }
        }
        buffers.push_back(std::move(values));
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers));
    }

    static Result<ArrayPtr> gather_booleans(const DataTypePtr& type, const Sources& sources,
                                            std::span<const GatherIndex> picks) {
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        Buffer values;
        // The value bits start zero-filled, so only true bits need to be set. Null picks stay
        // false.
        values.resize(static_cast<size_t>(bitmap_bytes(static_cast<std::int64_t>(picks.size()))));
        for (size_t i = 0; i < picks.size(); ++i) {
            const GatherIndex& pick = picks[i];
            if (pick.source < 0) {
                continue;
            }
            const Array& source = *sources[static_cast<size_t>(pick.source)];
            if (get_bit(static_cast<const std::uint8_t*>(source.buffer(1)), source.offset() + pick.row)) {
                set_bit(values.data(), static_cast<std::int64_t>(i));
            }
        }
        buffers.push_back(std::move(values));
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers));
    }

    // Element range [start, end) of a valid offset-based element; empty for nulls.
    template <class OffsetT>
    static std::pair<std::int64_t, std::int64_t> range(const Sources& sources, const GatherIndex& pick) {
        // Null picks and null source elements both yield an empty range. Their output slots
        // therefore repeat the previous offset and add no data or children.
        if (!picks_value(sources, pick)) {
            return {0, 0};
        }
        const Array& source = *sources[static_cast<size_t>(pick.source)];
        const std::int64_t at = source.offset() + pick.row;
        // Returns the source's own stored offsets, read at physical positions at and at + 1. They
        // index the source's data buffer or child array directly.
        return {load<OffsetT>(source.buffer(1), at), load<OffsetT>(source.buffer(1), at + 1)};
    }

    // Works in two passes. The first sums the picked lengths and fails before anything is written
    // if the sum exceeds what OffsetT can hold. The second writes running offsets from 0. For
    // example, lengths 3, 0 and 2 give offsets 0, 3, 3, 5 and a total of 5.
    template <class OffsetT>
    static Result<Buffer> gathered_offsets(const Sources& sources, std::span<const GatherIndex> picks,
                                           std::int64_t& total, const DataType& type) {
        total = 0;
        for (const GatherIndex& pick : picks) {
            auto [start, end] = range<OffsetT>(sources, pick);
            total += end - start;
            // Checked after every addition, so the first length that crosses the OffsetT maximum
            // stops the gather.
            if (total > std::numeric_limits<OffsetT>::max()) {
                return fail("gathered " + render_type(type) + " values would exceed the " +
                            n(std::numeric_limits<OffsetT>::max()) + " elements its offsets can address");
            }
        }
        Buffer offsets;
        offsets.reserve((picks.size() + 1) * sizeof(OffsetT));
        OffsetT position = 0;
        offsets.append(position);
        for (const GatherIndex& pick : picks) {
            auto [start, end] = range<OffsetT>(sources, pick);
            // The first pass already bounded the final total by the OffsetT maximum, so no running
            // position can pass it.
            position = static_cast<OffsetT>(position + (end - start));
            offsets.append(position);
        }
        return offsets;
    }

    template <class OffsetT>
    static Result<ArrayPtr> gather_binary(const DataTypePtr& type, const Sources& sources,
                                          std::span<const GatherIndex> picks) {
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        std::int64_t total = 0;
        // total is the exact number of data bytes the result needs, so the data buffer is reserved
        // once.
        auto offsets = gathered_offsets<OffsetT>(sources, picks, total, *type);
        if (!offsets) {
            return std::unexpected(offsets.error());
        }
        Buffer data;
        data.reserve(static_cast<size_t>(total));
        for (const GatherIndex& pick : picks) {
            auto [start, end] = range<OffsetT>(sources, pick);
            if (end > start) {
                // Buffer 2 is the source's data buffer, and start and end are byte positions in it
                // taken straight from its offsets.
                const auto* bytes = static_cast<const std::uint8_t*>(sources[static_cast<size_t>(pick.source)]->buffer(2));
                data.append_bytes(bytes + start, static_cast<size_t>(end - start));
            }
        }
        buffers.push_back(std::move(*offsets));
        buffers.push_back(std::move(data));
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers));
    }

    // Long values are not copied. The result lists every source's variadic buffers, in source
    // order and including unused ones, and only the buffer index inside each long view is rebased.
    // For example, sources with 2 and 1 buffers give first_buffer {0, 2}, so a view in source 1
    // that names buffer 0 is rewritten to name buffer 2.
    static Result<ArrayPtr> gather_views(const DataTypePtr& type, const Sources& sources,
                                         std::span<const GatherIndex> picks) {
        auto storage = std::make_shared<GatheredStorage>();
        std::int64_t nulls = 0;
        storage->owned.push_back(gather_validity(sources, picks, nulls));
        // The result's variadic buffers are those of every source, in source order.
        std::vector<std::int32_t> first_buffer;
        std::vector<const void*> variadic;
        Buffer sizes;
        for (const Array* source : sources) {
            first_buffer.push_back(static_cast<std::int32_t>(variadic.size()));
            // A view array's buffers are validity, views, the variadic data buffers, then one
            // buffer of their sizes, so the data buffers number buffer_count() minus 3.
            const size_t count = source->buffer_count() - 3;
            if (variadic.size() + count > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) {
                return fail("gathered " + render_type(*type) + " values would need too many data buffers");
            }
            for (size_t b = 0; b < count; ++b) {
                variadic.push_back(source->buffer(2 + b));
                // The last buffer holds one int64 size per variadic buffer. The sizes are copied
                // in the same order as the buffers, so the result's last buffer matches its own
                // variadic list.
                sizes.append(load<std::int64_t>(source->buffer(source->buffer_count() - 1), static_cast<std::int64_t>(b)));
            }
            if (count > 0) {
                // Only sources that contribute data buffers need to outlive the result.
                storage->borrowed.push_back(source->keepalive());
            }
        }
        Buffer views;
        // 16 bytes per view, zero-filled, so a null slot reads as an inline value of length 0.
        views.resize(16 * picks.size());
        for (size_t i = 0; i < picks.size(); ++i) {
            const GatherIndex& pick = picks[i];
            if (!picks_value(sources, pick)) {
                continue;
            }
            const Array& source = *sources[static_cast<size_t>(pick.source)];
            std::uint8_t* view = views.data() + 16 * i;
            std::memcpy(view, static_cast<const std::uint8_t*>(source.buffer(1)) + 16 * (source.offset() + pick.row), 16);
            // Values longer than 12 bytes live in a variadic buffer whose index sits in bytes 8 to
            // 11. Inline values are copied whole and need no rebasing.
            if (load<std::int32_t>(view, 0) > 12) {
                std::int32_t buffer_index = load<std::int32_t>(view + 8, 0) + first_buffer[static_cast<size_t>(pick.source)];
                std::memcpy(view + 8, &buffer_index, 4);
            }
        }
        storage->owned.push_back(std::move(views));
        storage->owned.push_back(std::move(sizes));

        ArrayParts parts;
        parts.type = type;
        parts.length = static_cast<std::int64_t>(picks.size());
        parts.null_count = nulls;
        auto data_or_empty = [](const Buffer& buffer) -> const void* {
            return buffer.empty() ? empty_buffer_area() : buffer.data();
        };
        // The validity pointer is null when the bitmap is empty. The views and sizes use
        // empty_buffer_area() when they are empty.
        parts.buffers.push_back(storage->owned[0].empty() ? nullptr : storage->owned[0].data());
        parts.buffers.push_back(data_or_empty(storage->owned[1]));
        parts.buffers.insert(parts.buffers.end(), variadic.begin(), variadic.end());
        parts.buffers.push_back(data_or_empty(storage->owned[2]));
        // The storage owns the new buffers and holds the sources' keepalives, so every raw pointer
        // in parts stays valid as long as the array does.
        parts.keepalive = std::move(storage);
        return std::make_shared<const Array>(std::move(parts));
    }

    // Replaces each source by its child at position `member` and gathers that child type with the
    // given picks. The picks must already be in the child's row positions.
    Result<ArrayPtr> gather_member(const DataType& type, size_t member, const Sources& sources,
                                   std::span<const GatherIndex> picks) {
        Sources members;
        members.reserve(sources.size());
        for (const Array* source : sources) {
            members.push_back(source->children()[member].get());
        }
        return run(type.children[member]->type, members, picks);
    }

    template <class OffsetT>
    Result<ArrayPtr> gather_lists(const DataTypePtr& type, const Sources& sources, std::span<const GatherIndex> picks) {
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        std::int64_t total = 0;
        auto offsets = gathered_offsets<OffsetT>(sources, picks, total, *type);
        if (!offsets) {
            return std::unexpected(offsets.error());
        }
        // Each picked list expands into one child pick per element in its range, from the same
        // source. For example, offsets [2, 5) give child rows 2, 3 and 4.
        std::vector<GatherIndex> child_picks;
        child_picks.reserve(static_cast<size_t>(total));
        for (const GatherIndex& pick : picks) {
            auto [start, end] = range<OffsetT>(sources, pick);
            for (std::int64_t k = start; k < end; ++k) {
                child_picks.push_back({pick.source, k});
            }
        }
        // The child rows come from stored offsets and so are physical positions in the child
        // array. The child array's length equals total, which matches the last written offset.
        auto values = gather_member(*type, 0, sources, child_picks);
        if (!values) {
            return values;
        }
        buffers.push_back(std::move(*offsets));
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers),
                                {std::move(*values)});
    }

    Result<ArrayPtr> gather_fixed_size_lists(const DataTypePtr& type, const Sources& sources,
                                             std::span<const GatherIndex> picks) {
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        // Each list has exactly fixed_size children, so the child picks number picks.size() times
        // size. The overflow check guards that product.
        const std::int64_t size = type->fixed_size;
        std::int64_t total = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>(picks.size()), size, &total)) {
            return fail("gathered " + render_type(*type) + " values are too many");
        }
        std::vector<GatherIndex> child_picks;
        child_picks.reserve(static_cast<size_t>(total));
        for (const GatherIndex& pick : picks) {
            if (pick.source < 0) {
                // A null pick still takes `size` child slots, as null children, so the child array
                // stays at length times size and list i starts at child i times size.
                child_picks.insert(child_picks.end(), static_cast<size_t>(size), GatherIndex::null());
                continue;
            }
            const Array& source = *sources[static_cast<size_t>(pick.source)];
            // For example, offset 1, row 2 and size 3 give child rows 9, 10 and 11. A null source
            // element still has its children copied.
            const std::int64_t start = (source.offset() + pick.row) * size;
            for (std::int64_t k = 0; k < size; ++k) {
                child_picks.push_back({pick.source, start + k});
            }
        }
        auto values = gather_member(*type, 0, sources, child_picks);
        if (!values) {
            return values;
        }
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers),
                                {std::move(*values)});
    }

    // A struct has no value buffer. Every member is gathered with the same picks, translated to
    // physical rows, so the members stay aligned with the struct's rows.
    Result<ArrayPtr> gather_structs(const DataTypePtr& type, const Sources& sources, std::span<const GatherIndex> picks) {
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        std::vector<GatherIndex> child_picks;
        child_picks.reserve(picks.size());
        for (const GatherIndex& pick : picks) {
            // Member arrays are indexed by the struct's physical position, offset + row.
            child_picks.push_back(pick.source < 0
                                      ? GatherIndex::null()
                                      : GatherIndex{pick.source, sources[static_cast<size_t>(pick.source)]->offset() + pick.row});
        }
        std::vector<ArrayPtr> members;
        for (size_t k = 0; k < type->children.size(); ++k) {
            auto member = gather_member(*type, k, sources, child_picks);
            if (!member) {
                return member;
            }
            members.push_back(std::move(*member));
        }
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers),
                                std::move(members));
    }

    // Two passes over the picks. First it chooses or builds the output dictionary. Then it writes
    // each picked index plus the starting position of its source's dictionary within that output.
    Result<ArrayPtr> gather_dictionaries(const DataTypePtr& type, const Sources& sources,
                                         std::span<const GatherIndex> picks) {
        // Dictionaries of the sources that are actually used, in first-use order.
        std::vector<std::int32_t> slot_of_source(sources.size(), -1);
        // slot_of_source maps each source to its position in this list, or -1 when no pick names
        // it. Null picks never add a dictionary.
        std::vector<ArrayPtr> dictionaries;
        for (const GatherIndex& pick : picks) {
            if (pick.source >= 0 && slot_of_source[static_cast<size_t>(pick.source)] < 0) {
                slot_of_source[static_cast<size_t>(pick.source)] = static_cast<std::int32_t>(dictionaries.size());
                dictionaries.push_back(sources[static_cast<size_t>(pick.source)]->dictionary());
            }
        }
        // Dictionaries count as shared only when they are the same ArrayPtr, not when their
        // contents are equal.
        bool shared = true;
        for (const ArrayPtr& dictionary : dictionaries) {
            shared = shared && dictionary == dictionaries.front();
        }
        ArrayPtr dictionary;
        std::vector<std::int64_t> base(dictionaries.size(), 0);
        // When every pick is null, no dictionary is used, and the else branch merges nothing into
        // an empty dictionary of the value type.
        if (shared && !dictionaries.empty()) {
            dictionary = dictionaries.front();
        } else {
            Sources parts;
            std::vector<GatherIndex> all;
            for (size_t d = 0; d < dictionaries.size(); ++d) {
                // base[d] is where dictionary d starts in the merged dictionary. For lengths 4 and
                // 3, base is {0, 4}, so index 1 of the second becomes 5.
                base[d] = static_cast<std::int64_t>(all.size());
                parts.push_back(dictionaries[d].get());
                for (std::int64_t row = 0; row < dictionaries[d]->length(); ++row) {
                    all.push_back({static_cast<std::int32_t>(d), row});
                }
            }
            // The merged dictionary is the plain concatenation of the used dictionaries. Repeated
            // values are kept and not folded together.
            auto merged = run(type->value_type, parts, all);
            if (!merged) {
                return merged;
            }
            dictionary = std::move(*merged);
        }
        const TypeId index_type = type->index_type->id;
        const std::int64_t max_index = index_limit(index_type);
        // The largest index written is length minus 1. For example, Int8 indices, with a limit of
        // 127, accept a merged dictionary of at most 128 values.
        if (dictionary->length() > 0 && dictionary->length() - 1 > max_index) {
            return fail("merged dictionary of " + n(dictionary->length()) + " values does not fit " +
                        render_type(*type->index_type) + " indices");
        }
        std::int64_t nulls = 0;
        std::vector<Buffer> buffers;
        buffers.push_back(gather_validity(sources, picks, nulls));
        // Readers are made only for sources that some pick names, and a failure to make one stops
        // the gather.
        std::vector<std::optional<DictionaryReader>> readers(sources.size());
        for (size_t s = 0; s < sources.size(); ++s) {
            if (slot_of_source[s] >= 0) {
                auto reader = DictionaryReader::make(*sources[s]);
                if (!reader) {
                    return std::unexpected(reader.error());
                }
                readers[s] = *reader;
            }
        }
        const std::int64_t width = bit_width(*type->index_type) / 8;
        Buffer indices;
        // Index slots start zero-filled, so null slots hold index 0.
        indices.resize(static_cast<size_t>(width) * picks.size());
        for (size_t i = 0; i < picks.size(); ++i) {
            const GatherIndex& pick = picks[i];
            if (!picks_value(sources, pick)) {
                continue;
            }
            const auto source = static_cast<size_t>(pick.source);
            // The reader adds the source's offset itself, so pick.row stays a logical row here.
            std::int64_t index = readers[source]->index(pick.row) + base[static_cast<size_t>(slot_of_source[source])];
            // Little-endian narrowing: the low bytes of the 64-bit index are the index in the output width.
            std::memcpy(indices.data() + i * static_cast<size_t>(width), &index, static_cast<size_t>(width));
        }
        buffers.push_back(std::move(indices));
        return make_owned_array(type, static_cast<std::int64_t>(picks.size()), nulls, std::move(buffers), {},
                                std::move(dictionary));
    }

    // Largest index each index type can hold. Int64, UInt64 and any other id fall to the int64
    // maximum.
    static std::int64_t index_limit(TypeId id) {
        switch (id) {
            case TypeId::Int8: return std::numeric_limits<std::int8_t>::max();
            case TypeId::UInt8: return std::numeric_limits<std::uint8_t>::max();
            case TypeId::Int16: return std::numeric_limits<std::int16_t>::max();
            case TypeId::UInt16: return std::numeric_limits<std::uint16_t>::max();
            case TypeId::Int32: return std::numeric_limits<std::int32_t>::max();
            case TypeId::UInt32: return std::numeric_limits<std::uint32_t>::max();
            default: return std::numeric_limits<std::int64_t>::max();
        }
    }
};

}  // namespace

// All checks happen here, so the Gatherer can index sources and rows without checking. Every
// source must be non-null and of the same type, and every non-null pick must name an existing
// source and a row in [0, length) of that source's logical window.
Result<ArrayPtr> gather(const DataTypePtr& type, std::span<const ArrayPtr> sources, std::span<const GatherIndex> picks) {
    Sources raw;
    raw.reserve(sources.size());
    for (size_t s = 0; s < sources.size(); ++s) {
        if (!sources[s] || !same_type(sources[s]->type(), type)) {
            return fail("gather source " + n(static_cast<std::int64_t>(s)) + " is not of type " + render_type(*type));
        }
        raw.push_back(sources[s].get());
    }
    for (size_t i = 0; i < picks.size(); ++i) {
        const GatherIndex& pick = picks[i];
        if (pick.source < 0) {
            continue;
        }
        if (static_cast<size_t>(pick.source) >= raw.size()) {
            return fail("gather pick " + n(static_cast<std::int64_t>(i)) + " names missing source " + n(pick.source));
        }
        // Rejects negative rows as well as rows past the end.
        if (pick.row < 0 || pick.row >= raw[static_cast<size_t>(pick.source)]->length()) {
            return fail("gather index " + n(pick.row) + " out of range for an array of length " +
                        n(raw[static_cast<size_t>(pick.source)]->length()));
        }
    }
    return Gatherer().run(type, raw, picks);
}

// All picks come from source 0. Rows may repeat or come in any order, and gather rejects any row
// that is out of range.
Result<ArrayPtr> take(const ArrayPtr& array, std::span<const std::int64_t> rows) {
    if (!array) {
        return fail("cannot take from a missing array");
    }
    std::vector<GatherIndex> picks;
    picks.reserve(rows.size());
    for (std::int64_t row : rows) {
        picks.push_back({0, row});
    }
    return gather(array->type(), std::span<const ArrayPtr>(&array, 1), picks);
}

// Takes every row of each array in order. No arrays gives an empty array of `type`, and each
// array's type is checked by gather.
Result<ArrayPtr> concatenate(const DataTypePtr& type, std::span<const ArrayPtr> arrays) {
    std::vector<GatherIndex> picks;
    for (size_t a = 0; a < arrays.size(); ++a) {
        if (!arrays[a]) {
            return fail("cannot concatenate a missing array");
        }
        for (std::int64_t row = 0; row < arrays[a]->length(); ++row) {
            picks.push_back({static_cast<std::int32_t>(a), row});
        }
    }
    return gather(type, arrays, picks);
}

// Has no sources: every pick is null, so each routine writes an all-null array with zero-filled
// buffers.
Result<ArrayPtr> make_null_array(const DataTypePtr& type, std::int64_t length) {
    if (length < 0) {
        return fail("negative array length " + n(length));
    }
    std::vector<GatherIndex> picks(static_cast<size_t>(length), GatherIndex::null());
    return gather(type, {}, picks);
}

Result<ArrayPtr> decode_dictionary(const Array& array) {
    auto reader = DictionaryReader::make(array);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    std::vector<GatherIndex> picks;
    picks.reserve(static_cast<size_t>(array.length()));
    for (std::int64_t i = 0; i < array.length(); ++i) {
        // A null element becomes a null pick, and any other element picks its dictionary row from
        // the single source, which is the dictionary itself.
        picks.push_back(reader->is_null(i) ? GatherIndex::null() : GatherIndex{0, reader->index(i)});
    }
    const ArrayPtr& values = reader->dictionary();
    return gather(array.type()->value_type, std::span<const ArrayPtr>(&values, 1), picks);
}

}  // namespace vantrel::arrow
