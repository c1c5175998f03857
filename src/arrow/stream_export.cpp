/*
 * Exposes a schema and a list of record batches through the ArrowArrayStream callbacks.
 * export_stream checks the batches against the schema and then moves both into a heap
 * ExportedStream stored as private_data. get_schema, get_next and get_last_error read that state,
 * and release deletes it. get_next hands out the batches in order, each one once, and signals the
 * end with a released array.
 */
#include "arrow/stream_export.hpp"

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "arrow/array_export.hpp"
#include "arrow/schema_export.hpp"

namespace vantrel::arrow {
namespace {

// next indexes the batch that get_next hands out next. last_error keeps the message from the most
// recent failing callback so that get_last_error can return a pointer into it.
struct ExportedStream {
    SchemaPtr schema;
    std::vector<RecordBatch> batches;
    std::size_t next = 0;
    std::string last_error;
};

ExportedStream& state(ArrowArrayStream* stream) { return *static_cast<ExportedStream*>(stream->private_data); }

// Callbacks run inside the consumer's C frames: nothing may escape them.
template <class Body>
int guarded(ArrowArrayStream* stream, Body&& body) noexcept {
    // A failing Status becomes EINVAL, with its message kept for get_last_error. Allocation
    // failure becomes ENOMEM and any other exception EIO; in those two cases last_error is left as
    // it was.
    try {
        Status status = body();
        if (!status) {
            state(stream).last_error = status.error();
            return EINVAL;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

int get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    return guarded(stream, [&] { return export_schema(*state(stream).schema, out); });
}

int get_next(ArrowArrayStream* stream, ArrowArray* out) {
    return guarded(stream, [&]() -> Status {
        ExportedStream& exported = state(stream);
        if (exported.next >= exported.batches.size()) {
            // The end of the stream is a released array.
            out->release = nullptr;
            return {};
        }
        // Hand the batch over: the exported structure keeps the columns alive on its own.
        RecordBatch batch = std::move(exported.batches[exported.next++]);
        return export_record_batch(batch, out);
    });
}

const char* get_last_error(ArrowArrayStream* stream) {
    const std::string& error = state(stream).last_error;
    // Returns null when no error has been recorded. The pointer stays valid until a later failure
    // overwrites the message or release frees the state.
    return error.empty() ? nullptr : error.c_str();
}

void release(ArrowArrayStream* stream) {
    if (stream == nullptr || stream->release == nullptr) {
        return;
    }
    // Deleting the state drops the schema and the stream's references to any batches not yet
    // handed out.
    delete static_cast<ExportedStream*>(stream->private_data);
    stream->release = nullptr;
}

}  // namespace

// Each batch must have one column per field, with every column non-null, num_rows long and of its
// field's type. On any mismatch `out` is left untouched. An empty batch list is accepted, and the
// first get_next call then reports the end.
Status export_stream(SchemaPtr schema, std::vector<RecordBatch> batches, ArrowArrayStream* out) {
    if (!schema) {
        return fail("cannot export an Arrow stream without a schema");
    }
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const RecordBatch& batch = batches[b];
        if (batch.columns.size() != schema->fields.size()) {
            return fail("record batch " + std::to_string(b) + " has " + std::to_string(batch.columns.size()) +
                        " columns for " + std::to_string(schema->fields.size()) + " fields");
        }
        for (std::size_t c = 0; c < batch.columns.size(); ++c) {
            const ArrayPtr& column = batch.columns[c];
            if (!column || column->length() != batch.num_rows) {
                return fail("record batch " + std::to_string(b) + " column " + std::to_string(c) +
                            " does not have " + std::to_string(batch.num_rows) + " rows");
            }
            if (!same_type(column->type(), schema->fields[c]->type)) {
                return fail("record batch " + std::to_string(b) + " column " + std::to_string(c) +
                            " does not have the type of field '" + schema->fields[c]->name + "'");
            }
        }
    }
    auto exported = new ExportedStream{std::move(schema), std::move(batches), 0, {}};
    out->get_schema = get_schema;
    out->get_next = get_next;
    out->get_last_error = get_last_error;
    out->release = release;
    out->private_data = exported;
    return {};
}

}  // namespace vantrel::arrow
