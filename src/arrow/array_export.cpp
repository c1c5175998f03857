/*
 * Exports arrays as ArrowArray structures whose private data is an ExportedArray. Each
 * ExportedArray holds a share of the source array and the pointer lists the structure points into.
 * fill_array recurses through children and the dictionary so that each one gets its own releasable
 * structure. export_record_batch checks a batch and wraps its columns in a struct array, then
 * exports that array the same way.
 */
#include "arrow/array_export.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::arrow {
namespace {

// Owns everything the exported structure points into, so those pointers stay valid until release;
// the `array` share keeps the buffers, and through keepalive any imported root, alive.
struct ExportedArray {
    ArrayPtr array;
    std::vector<const void*> buffers;
    std::vector<ArrowArray> children;
    std::vector<ArrowArray*> child_pointers;
    std::unique_ptr<ArrowArray> dictionary;
};

// Children whose release is already null were moved out by the consumer, so they are skipped
// rather than released twice.
void release_exported_array(ArrowArray* array) {
    if (array == nullptr || array->release == nullptr) {
        return;
    }
    auto* exported = static_cast<ExportedArray*>(array->private_data);
    for (ArrowArray& child : exported->children) {
        if (child.release != nullptr) {
            child.release(&child);
        }
    }
    if (exported->dictionary && exported->dictionary->release != nullptr) {
        exported->dictionary->release(exported->dictionary.get());
    }
    delete exported;
    // Marking the structure released makes a second call return early.
    array->release = nullptr;
}

void fill_array(const ArrayPtr& array, ArrowArray* out) {
    auto exported = std::make_unique<ExportedArray>();
    exported->array = array;
    exported->buffers = array->buffers();
    // For example, an imported array with a bitmap but a zero null count has validity() null, so
    // it is exported with no bitmap at all.
    if (has_validity_buffer(array->type_id()) && !exported->buffers.empty() && array->validity() == nullptr) {
        // Every element is valid: a bitmap next to a zero null count would only invite doubt.
        exported->buffers[0] = nullptr;
    }
    // The vector is sized before any child is filled and never grows afterwards, so the addresses
    // pushed into child_pointers stay valid.
    exported->children.resize(array->children().size());
    for (size_t i = 0; i < array->children().size(); ++i) {
        fill_array(array->children()[i], &exported->children[i]);
        exported->child_pointers.push_back(&exported->children[i]);
    }
    if (array->dictionary()) {
        exported->dictionary = std::make_unique<ArrowArray>();
        fill_array(array->dictionary(), exported->dictionary.get());
    }
    out->length = array->length();
    // This may trigger the lazy bitmap count, so the consumer always receives a known count rather
    // than -1.
    out->null_count = array->null_count();
    out->offset = array->offset();
    out->n_buffers = static_cast<std::int64_t>(exported->buffers.size());
    out->n_children = static_cast<std::int64_t>(exported->children.size());
    // Empty lists are exported as null pointers instead of data() of an empty vector.
    out->buffers = exported->buffers.empty() ? nullptr : exported->buffers.data();
    out->children = exported->child_pointers.empty() ? nullptr : exported->child_pointers.data();
    out->dictionary = exported->dictionary.get();
    out->release = release_exported_array;
    // Ownership passes to the structure only after every field is set; release_exported_array
    // deletes it.
    out->private_data = exported.release();
}

}  // namespace

Status export_array(const ArrayPtr& array, ArrowArray* out) {
    if (!array) {
        return fail("cannot export a missing Arrow array");
    }
    fill_array(array, out);
    return {};
}

Status export_record_batch(const RecordBatch& batch, ArrowArray* out) {
    // Every column must be present and exactly num_rows long, because the struct wrapper below
    // presents them all under one length.
    if (!batch.schema || batch.schema->fields.size() != batch.columns.size()) {
        return fail("record batch columns do not match its schema");
    }
    for (size_t i = 0; i < batch.columns.size(); ++i) {
        if (!batch.columns[i] || batch.columns[i]->length() != batch.num_rows) {
            return fail("record batch column " + std::to_string(i) + " does not have " +
                        std::to_string(batch.num_rows) + " rows");
        }
    }
    ArrayParts parts;
    parts.type = struct_type(batch.schema->fields);
    parts.length = batch.num_rows;
    // A zero null count with a null validity pointer means that no row of the batch is null. The
    // columns are shared, not copied.
    parts.null_count = 0;
    parts.buffers = {nullptr};
    parts.children = batch.columns;
    fill_array(std::make_shared<const Array>(std::move(parts)), out);
    return {};
}

}  // namespace vantrel::arrow
