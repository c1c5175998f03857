#pragma once
// Consumer side of the Arrow C stream interface. Opening moves the stream structure out of the
// producer's slot (leaving it released) and reads the schema; batches are then pulled one by one. The
// stream is released exactly once: by close() or by the destructor. Batches already read stay valid
// after the stream is released.

#include <memory>
#include <optional>

#include "arrow/abi.hpp"
#include "arrow/record_batch.hpp"
#include "common/result.hpp"

namespace vantrel::arrow {

class StreamReader {
public:
    static Result<StreamReader> open(ArrowArrayStream& source);

    StreamReader(StreamReader&&) noexcept = default;
    StreamReader& operator=(StreamReader&&) noexcept;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader();

    const SchemaPtr& schema() const { return schema_; }
    // The next batch, or nothing at the end of the stream. After an error the stream is closed and
    // every later call fails.
    Result<std::optional<RecordBatch>> next();
    void close() noexcept;

private:
    StreamReader(std::unique_ptr<ArrowArrayStream> stream, SchemaPtr schema)
        : stream_(std::move(stream)), schema_(std::move(schema)) {}

    std::unique_ptr<ArrowArrayStream> stream_;
    SchemaPtr schema_;
};

// Producer error text after a callback returned `code`: get_last_error when it has one, else the
// error number described.
std::string stream_error_text(ArrowArrayStream& stream, int code);

}  // namespace vantrel::arrow
