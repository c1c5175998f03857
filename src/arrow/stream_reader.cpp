/*
 * Wraps a producer's Arrow C stream. open takes over the stream structure, checks its callbacks,
 * then reads and imports the schema. Each call to next then pulls one batch and imports it against
 * that schema. The stream lives on the heap in stream_. close, the destructor, move assignment and
 * every failure after takeover release it through release_stream.
 */
#include "arrow/stream_reader.hpp"

#include <cstring>
#include <string>

#include "arrow/array_import.hpp"
#include "arrow/schema_import.hpp"

namespace vantrel::arrow {
namespace {

// Setting release to null after the call makes a second call do nothing, so a release on a failure
// path followed by a later close() cannot release twice.
void release_stream(ArrowArrayStream& stream) noexcept {
    if (stream.release != nullptr) {
        stream.release(&stream);
        stream.release = nullptr;
    }
}

}  // namespace

std::string stream_error_text(ArrowArrayStream& stream, int code) {
    if (stream.get_last_error != nullptr) {
        if (const char* text = stream.get_last_error(&stream); text != nullptr) {
            return text;
        }
    }
    // Fallback when the producer gives no text; strerror reads the code as an errno value.
    return "Arrow C stream callback failed with error code " + std::to_string(code) + " (" + std::strerror(code) + ")";
}

Result<StreamReader> StreamReader::open(ArrowArrayStream& source) {
    if (source.release == nullptr) {
        return fail("Arrow C stream is released");
    }
    // The struct is kept on the heap so the pointer handed to its callbacks stays the same when
    // the reader is moved.
    auto stream = std::make_unique<ArrowArrayStream>(take_struct(source));
    if (stream->get_schema == nullptr || stream->get_next == nullptr) {
        release_stream(*stream);
        return fail("Arrow C stream has no get_schema or get_next callback");
    }
    ArrowSchema raw_schema{};
    int code = stream->get_schema(stream.get(), &raw_schema);
    if (code != 0) {
        // The message is taken before releasing, since the error text belongs to the stream.
        std::string message = stream_error_text(*stream, code);
        release_stream(*stream);
        return fail(std::move(message));
    }
    if (raw_schema.release == nullptr) {
        release_stream(*stream);
        return fail("Arrow C stream returned a released schema");
    }
    auto schema = import_schema(raw_schema);
    raw_schema.release(&raw_schema);
    if (!schema) {
        release_stream(*stream);
        return std::unexpected(schema.error());
    }
    return StreamReader(std::move(stream), std::move(*schema));
}

StreamReader& StreamReader::operator=(StreamReader&& other) noexcept {
    if (this != &other) {
        // Closing first releases the stream this reader already holds; the moved-from unique_ptr
        // is left null, so the other reader's destructor does nothing.
        close();
        stream_ = std::move(other.stream_);
        schema_ = std::move(other.schema_);
    }
    return *this;
}

StreamReader::~StreamReader() { close(); }

void StreamReader::close() noexcept {
    if (stream_) {
        release_stream(*stream_);
        stream_.reset();
    }
}

Result<std::optional<RecordBatch>> StreamReader::next() {
    if (!stream_) {
        return fail("Arrow C stream is closed");
    }
    ArrowArray raw{};
    int code = stream_->get_next(stream_.get(), &raw);
    if (code != 0) {
        std::string message = stream_error_text(*stream_, code);
        close();
        return fail(std::move(message));
    }
    if (raw.release == nullptr) {
        return std::optional<RecordBatch>();
    }
    auto batch = import_record_batch(raw, schema_);
    if (!batch) {
        close();
        return std::unexpected(batch.error());
    }
    return std::optional<RecordBatch>(std::move(*batch));
}

}  // namespace vantrel::arrow
