/*
 * Imports ArrowArray structures into Arrays. The caller's root structure moves into an
 * ImportedRoot that every imported array shares as keepalive, so the producer's release runs once,
 * when the last array goes. Importer walks the tree depth first. At each level it checks the
 * counts and bounds in the header, the buffer and child counts expected for the type, and the
 * presence of the dictionary. It then imports the children and the dictionary, and only after that
 * checks the contents, because those checks read child and dictionary lengths. import_record_batch
 * imports a batch as a struct array and splits it into columns.
 */
#include "arrow/array_import.hpp"

#include <limits>
#include <string>

#include "arrow/schema_import.hpp"
#include "arrow/type_rendering.hpp"

namespace vantrel::arrow {
namespace {

// The moved-in root structure; releasing it releases every child and dictionary with it.
struct ImportedRoot {
    // Copying is deleted so that exactly one object runs the release callback, in its destructor,
    // once the last shared_ptr to it is dropped.
    ArrowArray raw;
    explicit ImportedRoot(ArrowArray moved) : raw(moved) {}
    ImportedRoot(const ImportedRoot&) = delete;
    ImportedRoot& operator=(const ImportedRoot&) = delete;
    ~ImportedRoot() {
        if (raw.release != nullptr) {
            raw.release(&raw);
        }
    }
};

// Short helper for the many error messages below.
std::string n(std::int64_t value) { return std::to_string(value); }

// A bound on the variadic buffers of one view array, so that a garbage count cannot make the import
// walk or copy an unbounded pointer list.
constexpr std::int64_t kMaxVariadicBuffers = 1 << 20;

// No real array comes near this many elements; below it, byte positions of 16-byte values and of
// offsets one past the end are computed without overflow.
constexpr std::int64_t kMaxElements = std::int64_t{1} << 58;

// Every array this Importer builds, at any depth, holds the same keepalive. The children and
// dictionary of an imported array therefore keep the producer's root alive, even after their
// parent array is gone.
class Importer {
public:
    explicit Importer(std::shared_ptr<const void> keepalive) : keepalive_(std::move(keepalive)) {}

    Result<ArrayPtr> import(const ArrowArray& raw, const DataTypePtr& type) {
        // Depth starts at 0 for the root; each child or dictionary is one level deeper.
        auto imported = import_level(raw, type, 0);
        if (!imported) {
            // The error is prefixed with the requested type, and each level beneath adds its own
            // "child i:" or "dictionary:" path.
            return fail("invalid Arrow array of type " + render_type(*type) + ": " + imported.error());
        }
        return imported;
    }

private:
    Result<ArrayPtr> import_level(const ArrowArray& raw, const DataTypePtr& type, int depth) {
        // Bounds the recursion, since nesting depth comes from the producer's structures.
        if (depth > kMaxNestingDepth) {
            return fail("nesting exceeds " + n(kMaxNestingDepth) + " levels");
        }
        // A released structure no longer owns its buffers; children checked here catch a consumer
        // that already moved one out.
        if (raw.release == nullptr) {
            return fail("the array is released");
        }
        // Writing offset <= kMaxElements - length keeps offset + length within 2^58 without
        // overflow, so that even 16-byte views end below 2^62 bytes.
        if (raw.length < 0 || raw.offset < 0 || raw.length > kMaxElements || raw.offset > kMaxElements - raw.length) {
            return fail("invalid length " + n(raw.length) + " or offset " + n(raw.offset));
        }
        // -1 is the interface's "unknown" value, which Array resolves later by counting the
        // bitmap.
        if (raw.null_count < -1 || raw.null_count > raw.length) {
            return fail("null count " + n(raw.null_count) + " out of range for length " + n(raw.length));
        }
        auto expected = expected_layout(*type, raw);
        if (!expected) {
            return std::unexpected(expected.error());
        }
        // Exact counts matter because the content checks index buffers and children by position.
        if (raw.n_buffers != expected->buffers) {
            return fail("expected " + n(expected->buffers) + " buffers, found " + n(raw.n_buffers));
        }
        if (raw.n_children != expected->children) {
            return fail("expected " + n(expected->children) + " children, found " + n(raw.n_children));
        }
        // Checked before the list is copied: a positive count with a null list would otherwise be
        // read.
        if (raw.n_buffers > 0 && raw.buffers == nullptr) {
            return fail("the buffer list is missing");
        }
        if (raw.n_children > 0 && raw.children == nullptr) {
            return fail("the child list is missing");
        }
        bool wants_dictionary = type->id == TypeId::Dictionary;
        // A dictionary must be present exactly when the type is Dictionary.
        if (wants_dictionary != (raw.dictionary != nullptr)) {
            return fail(wants_dictionary ? "the dictionary is missing" : "unexpected dictionary");
        }

        ArrayParts parts;
        parts.type = type;
        parts.length = raw.length;
        parts.offset = raw.offset;
        parts.null_count = raw.null_count;
        // Only the pointers are copied; their count was just bounded by the layout check.
        parts.buffers.assign(raw.buffers, raw.buffers + raw.n_buffers);
        parts.keepalive = keepalive_;
        // Every type with a validity bitmap has at least one buffer in its layout, so index 0
        // exists here. A positive null count without a bitmap could not say which elements are
        // null; -1 or 0 without a bitmap means every element is valid.
        if (has_validity_buffer(type->id) && parts.buffers[0] == nullptr && raw.null_count > 0) {
            return fail("null count " + n(raw.null_count) + " without a validity bitmap");
        }

        for (std::int64_t i = 0; i < raw.n_children; ++i) {
            const ArrowArray* child = raw.children[i];
            if (child == nullptr) {
                return fail("child " + n(i) + " is missing");
            }
            // For Struct and Union the child count equals the type's member count, so index i
            // stays within type.children.
            auto imported = import_level(*child, child_type(*type, static_cast<size_t>(i)), depth + 1);
            if (!imported) {
                return fail("child " + n(i) + ": " + imported.error());
            }
            parts.children.push_back(std::move(*imported));
        }
        if (wants_dictionary) {
            // The dictionary is checked against the value type, while the indices are checked
            // against the outer type.
            auto dictionary = import_level(*raw.dictionary, type->value_type, depth + 1);
            if (!dictionary) {
                return fail("dictionary: " + dictionary.error());
            }
            parts.dictionary = std::move(*dictionary);
        }
        auto array = std::make_shared<const Array>(std::move(parts));
        // Contents are checked only after the children and the dictionary are imported, because
        // these checks read their lengths.
        if (auto checked = check_contents(*array); !checked) {
            return std::unexpected(checked.error());
        }
        return array;
    }

    struct Layout {
        std::int64_t buffers;
        std::int64_t children;
    };

    // The expected buffer and child counts follow the C data interface layout of each type. A
    // dense union has type ids and offsets, so 2 buffers, while a sparse one has only type ids;
    // RunEndEncoded has no buffers of its own.
    static Result<Layout> expected_layout(const DataType& type, const ArrowArray& raw) {
        switch (type.id) {
            case TypeId::Null:
                return Layout{0, 0};
            case TypeId::Binary:
            case TypeId::LargeBinary:
            case TypeId::Utf8:
            case TypeId::LargeUtf8:
                return Layout{3, 0};
            case TypeId::BinaryView:
            case TypeId::Utf8View:
                // Validity, views, the variadic data buffers, then their sizes.
                if (raw.n_buffers > kMaxVariadicBuffers + 3) {
                    return fail("too many variadic buffers: " + n(raw.n_buffers - 3));
                }
                // View arrays take any count of at least 3, so the count check in import_level
                // accepts the producer's value. For example, 5 buffers means 2 variadic data
                // buffers, while 2 buffers expects 3 and fails.
                return Layout{raw.n_buffers >= 3 ? raw.n_buffers : 3, 0};
            case TypeId::List:
            case TypeId::LargeList:
            case TypeId::Map:
                return Layout{2, 1};
            case TypeId::ListView:
            case TypeId::LargeListView:
                return Layout{3, 1};
            case TypeId::FixedSizeList:
                return Layout{1, 1};
            case TypeId::Struct:
                return Layout{1, static_cast<std::int64_t>(type.children.size())};
            case TypeId::Union:
                return Layout{type.union_mode == UnionMode::Dense ? 2 : 1,
                              static_cast<std::int64_t>(type.children.size())};
            case TypeId::RunEndEncoded:
                return Layout{0, 2};
            case TypeId::Dictionary:
                return Layout{2, 0};
            default:
                // Remaining types are fixed-width values with validity and value buffers; anything
                // else is rejected.
                if (bit_width(type) > 0 || type.id == TypeId::FixedSizeBinary) {
                    return Layout{2, 0};
                }
                return fail("unsupported type");
        }
    }

    static DataTypePtr child_type(const DataType& type, size_t index) { return type.children[index]->type; }

    // ---- content checks -------------------------------------------------------------------------

    static Status require_buffer(const Array& array, size_t index, const char* what) {
        // The buffer list is already known to have its expected size, so this only catches a null
        // entry.
        if (array.buffer(index) == nullptr) {
            return fail(std::string("the ") + what + " buffer is missing");
        }
        return {};
    }

    // Offsets [offset, offset + length] must start at or above zero, never decrease and, when `limit`
    // is given, stay within it. Returns the last offset.
    template <class OffsetT>
    static Result<std::int64_t> check_offsets(const Array& array, size_t index, std::int64_t limit) {
        // An empty array reads no offsets, so it may omit the offsets buffer.
        if (array.length() == 0) {
            return 0;
        }
        if (auto present = require_buffer(array, index, "offsets"); !present) {
            return std::unexpected(present.error());
        }
        const void* offsets = array.buffer(index);
        // The offsets are read from the array's own offset, so that length + 1 entries cover the
        // window. For example, offsets 0, 3, 3, 5 with length 3 end at 5, and a child of length 4
        // makes that fail.
        std::int64_t previous = load<OffsetT>(offsets, array.offset());
        if (previous < 0) {
            return fail("negative first offset " + n(previous));
        }
        for (std::int64_t i = 1; i <= array.length(); ++i) {
            std::int64_t current = load<OffsetT>(offsets, array.offset() + i);
            if (current < previous) {
                return fail("offsets decrease at element " + n(i - 1) + " (" + n(previous) + " then " + n(current) + ")");
            }
            previous = current;
        }
        // A limit of -1 skips this check, because binary data has no recorded size to compare
        // with.
        if (limit >= 0 && previous > limit) {
            return fail("last offset " + n(previous) + " exceeds the child length " + n(limit));
        }
        return previous;
    }

    template <class OffsetT>
    static Status check_binary(const Array& array) {
        if (array.length() == 0) {
            return {};
        }
        auto last = check_offsets<OffsetT>(array, 1, -1);
        if (!last) {
            return std::unexpected(last.error());
        }
        // Data is needed only if some byte is referenced. For example, offsets 2, 2, 2 reference
        // nothing and may have a null data buffer.
        if (*last > load<OffsetT>(array.buffer(1), array.offset()) && array.buffer(2) == nullptr) {
            return fail("the data buffer is missing");
        }
        return {};
    }

    static Status check_views(const Array& array) {
        // Layout validation already guaranteed at least 3 buffers: validity, views, then sizes as
        // the last buffer.
        const std::int64_t variadic = static_cast<std::int64_t>(array.buffer_count()) - 3;
        const void* sizes = array.buffer(array.buffer_count() - 1);
        // The declared sizes are checked even for an empty array, because they describe buffers
        // rather than elements.
        if (variadic > 0 && sizes == nullptr) {
            return fail("the variadic buffer sizes are missing");
        }
        for (std::int64_t b = 0; b < variadic; ++b) {
            std::int64_t size = load<std::int64_t>(sizes, b);
            if (size < 0) {
                return fail("negative size of variadic buffer " + n(b));
            }
            if (size > 0 && array.buffer(static_cast<size_t>(2 + b)) == nullptr) {
                return fail("variadic buffer " + n(b) + " is missing");
            }
        }
        if (array.length() == 0) {
            return {};
        }
        if (auto present = require_buffer(array, 1, "views"); !present) {
            return present;
        }
        const auto* views = static_cast<const std::uint8_t*>(array.buffer(1));
        for (std::int64_t i = 0; i < array.length(); ++i) {
            if (array.is_null(i)) {
                continue;
            }
            // Each view is 16 bytes, starting with an int32 length. Up to 12 bytes are stored
            // inline in the view; longer values name a variadic buffer at byte 8 and an offset at
            // byte 12.
            const std::uint8_t* view = views + (array.offset() + i) * 16;
            std::int32_t size = load<std::int32_t>(view, 0);
            if (size < 0) {
                return fail("negative view length at element " + n(i));
            }
            if (size <= 12) {
                continue;
            }
            std::int32_t buffer_index = load<std::int32_t>(view + 8, 0);
            std::int32_t offset = load<std::int32_t>(view + 12, 0);
            if (buffer_index < 0 || buffer_index >= variadic) {
                return fail("view at element " + n(i) + " names missing buffer " + n(buffer_index));
            }
            // The sum is widened to 64 bits, so an offset near INT32_MAX plus the size cannot
            // overflow; the end must lie within the declared buffer size.
            if (offset < 0 || std::int64_t{offset} + size > load<std::int64_t>(sizes, buffer_index)) {
                return fail("view at element " + n(i) + " lies outside its buffer");
            }
        }
        return {};
    }

    template <class OffsetT>
    static Status check_list_views(const Array& array) {
        if (array.length() == 0) {
            return {};
        }
        if (auto present = require_buffer(array, 1, "offsets"); !present) {
            return present;
        }
        if (auto present = require_buffer(array, 2, "sizes"); !present) {
            return present;
        }
        // List views have exactly one child; each valid element's [offset, offset + size) must
        // fall inside it.
        const std::int64_t limit = array.children()[0]->length();
        for (std::int64_t i = 0; i < array.length(); ++i) {
            if (array.is_null(i)) {
                continue;
            }
            std::int64_t offset = load<OffsetT>(array.buffer(1), array.offset() + i);
            std::int64_t size = load<OffsetT>(array.buffer(2), array.offset() + i);
            // Comparing size with limit - offset avoids overflow. For example, with a child of 10,
            // offset 8 and size 3 fail because 3 > 2.
            if (offset < 0 || size < 0 || offset > limit || size > limit - offset) {
                return fail("list view at element " + n(i) + " lies outside its child");
            }
        }
        return {};
    }

    template <class IndexT>
    static Status check_dictionary_indices(const Array& array) {
        const std::int64_t size = array.dictionary()->length();
        for (std::int64_t i = 0; i < array.length(); ++i) {
            if (array.is_null(i)) {
                continue;
            }
            // Unsigned 64-bit indices at or above 2^63 turn negative in this cast and are rejected
            // by the index < 0 test.
            std::int64_t index = static_cast<std::int64_t>(load<IndexT>(array.buffer(1), array.offset() + i));
            if (index < 0 || index >= size) {
                return fail("dictionary index " + n(index) + " at element " + n(i) +
                            " out of range for a dictionary of " + n(size) + " values");
            }
        }
        return {};
    }

    static Status check_dictionary(const Array& array) {
        if (array.length() == 0) {
            return {};
        }
        if (auto present = require_buffer(array, 1, "indices"); !present) {
            return present;
        }
        // Only integer index types are accepted; each gets a loop that reads indices of its own
        // width.
        switch (array.type()->index_type->id) {
            case TypeId::Int8: return check_dictionary_indices<std::int8_t>(array);
            case TypeId::Int16: return check_dictionary_indices<std::int16_t>(array);
            case TypeId::Int32: return check_dictionary_indices<std::int32_t>(array);
            case TypeId::Int64: return check_dictionary_indices<std::int64_t>(array);
            case TypeId::UInt8: return check_dictionary_indices<std::uint8_t>(array);
            case TypeId::UInt16: return check_dictionary_indices<std::uint16_t>(array);
            case TypeId::UInt32: return check_dictionary_indices<std::uint32_t>(array);
            case TypeId::UInt64: return check_dictionary_indices<std::uint64_t>(array);
            default: return fail("dictionary indices must be integers");
        }
    }

    // Every child must hold at least `needed` elements, measured from its own offset.
    static Status check_child_covers(const Array& array, std::int64_t needed) {
        for (size_t i = 0; i < array.children().size(); ++i) {
            if (array.children()[i]->length() < needed) {
                return fail("child " + n(static_cast<std::int64_t>(i)) + " has " + n(array.children()[i]->length()) +
                            " elements, needs " + n(needed));
            }
        }
        return {};
    }

    static Status check_contents(const Array& array) {
        const DataType& type = *array.type();
        // Children hold their elements at positions relative to the parent's offset, so the
        // parent's end (offset + length) is what the child lengths must reach.
        const std::int64_t end = array.offset() + array.length();
        switch (type.id) {
            case TypeId::Null:
            case TypeId::Union:
            case TypeId::RunEndEncoded:
                // Never read by the engine beyond their children, which were checked on their own.
                return {};
            case TypeId::Binary:
            case TypeId::Utf8:
                return check_binary<std::int32_t>(array);
            case TypeId::LargeBinary:
            case TypeId::LargeUtf8:
                return check_binary<std::int64_t>(array);
            case TypeId::BinaryView:
            case TypeId::Utf8View:
                return check_views(array);
            case TypeId::List:
            case TypeId::Map: {
                // The returned last offset is not needed here; only its bound against the child
                // length matters.
                auto last = check_offsets<std::int32_t>(array, 1, array.children()[0]->length());
                return last ? Status{} : std::unexpected(last.error());
            }
            case TypeId::LargeList: {
                auto last = check_offsets<std::int64_t>(array, 1, array.children()[0]->length());
                return last ? Status{} : std::unexpected(last.error());
            }
            case TypeId::ListView:
                return check_list_views<std::int32_t>(array);
            case TypeId::LargeListView:
                return check_list_views<std::int64_t>(array);
            case TypeId::FixedSizeList: {
                std::int64_t needed = 0;
                // A fixed-size list needs end × size child elements. For example, offset 2, length
                // 3 and size 4 need 20; the product is guarded against overflow.
                if (__builtin_mul_overflow(end, std::int64_t{type.fixed_size}, &needed)) {
                    return fail("list size overflows");
                }
                return check_child_covers(array, needed);
            }
            case TypeId::Struct:
                return check_child_covers(array, end);
            case TypeId::Dictionary:
                return check_dictionary(array);
            default: {
                // Fixed-width values.
                if (array.length() > 0 && bit_width(type) > 0) {
                    std::int64_t bits = 0;
                    // This fails when the bit position of the window's end, end × bit width, does
                    // not fit in 64 bits.
                    if (__builtin_mul_overflow(end, std::int64_t{bit_width(type)}, &bits)) {
                        return fail("value buffer size overflows");
                    }
                    return require_buffer(array, 1, "values");
                }
                return {};
            }
        }
    }

    std::shared_ptr<const void> keepalive_;
};

Result<ArrayPtr> import_owned(ArrowArray& source, const DataTypePtr& type, std::shared_ptr<ImportedRoot>& root) {
    // A released source is rejected before the move, so the caller's structure stays untouched in
    // that case.
    if (source.release == nullptr) {
        return fail("Arrow array is released");
    }
    // take_struct leaves the caller's copy released. From here on, any failure drops the root and
    // releases the structure once the error returns.
    root = std::make_shared<ImportedRoot>(take_struct(source));
    Importer importer(root);
    return importer.import(root->raw, type);
}

}  // namespace

Result<ArrayPtr> import_array(ArrowArray& source, const DataTypePtr& type) {
    std::shared_ptr<ImportedRoot> root;
    return import_owned(source, type, root);
}

Result<RecordBatch> import_record_batch(ArrowArray& source, const SchemaPtr& schema) {
    std::shared_ptr<ImportedRoot> root;
    // The batch is validated as a struct array, so the columns must match the schema's fields.
    auto batch_array = import_owned(source, struct_type(schema->fields), root);
    if (!batch_array) {
        return std::unexpected(batch_array.error());
    }
    const Array& batch = **batch_array;
    // Record batches cannot have null rows at the top level; this null count may trigger the lazy
    // bitmap count.
    if (batch.null_count() != 0) {
        return fail("Arrow record batch has " + n(batch.null_count()) + " null rows at the top level");
    }
    RecordBatch result{schema, batch.length(), {}};
    result.columns.reserve(batch.children().size());
    for (const auto& child : batch.children()) {
        // A column whose window already matches the batch is shared as it is. Otherwise it is
        // sliced relative to its own window: with batch offset 5, length 10 and a child of length
        // 20, the slice is (5, 10). check_child_covers guarantees that the slice fits.
        auto column = child->offset() == 0 && batch.offset() == 0 && child->length() == batch.length()
                          ? Result<ArrayPtr>(child)
                          : child->slice(batch.offset(), batch.length());
        if (!column) {
            return std::unexpected(column.error());
        }
        result.columns.push_back(std::move(*column));
    }
    return result;
}

}  // namespace vantrel::arrow
