// Malformed producers: the Arrow layer rejects their data; the source view must surface the rejection
// as its import message, release what it took exactly once and leave no Python error behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "arrow/abi.hpp"
#include "source_view/native_source_view.hpp"
#include "sources_test_support.hpp"

namespace vantrel {
namespace {

// A producer of one utf8 column "u" whose faults are chosen per test.
struct FaultyProducer {
    // Each fault takes effect at one point. SchemaFails is checked in get_schema and NextFails at
    // the top of get_next. The two batch faults apply when the first batch is built.
    enum class Fault { None, SchemaFails, DecreasingOffsets, ShortChild, NextFails };
    Fault fault = Fault::None;
    // How many times the consumer invoked each release callback; tests compare these counts to
    // confirm each structure was let go the expected number of times.
    int stream_releases = 0;
    int array_releases = 0;
    // Counts get_next calls that got past the NextFails check; only the first such call serves
    // data.
    int batches_served = 0;

    // Storage the produced structures point into.
    ArrowSchema column_schema{};
    // The struct schema needs an array of child pointers, and this one-element array is it.
    ArrowSchema* column_schema_ptr = &column_schema;
    // Offsets 0, 2, 4 split the four characters into two strings, "ab" and "cd".
    std::int32_t offsets[3] = {0, 2, 4};
    char text[4] = {'a', 'b', 'c', 'd'};
    // The utf8 layout: no validity bitmap, then offsets, then character data.
    const void* column_buffers[3] = {nullptr, offsets, text};
    // The struct batch has only its validity buffer, and it is left null.
    const void* batch_buffers[1] = {nullptr};
    ArrowArray column{};
    ArrowArray* column_ptr = &column;
};

// Only marks the schema released. Everything it points at is producer storage or string literals,
// so there is nothing to free.
void release_schema(ArrowSchema* schema) { schema->release = nullptr; }

int get_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    auto* producer = static_cast<FaultyProducer*>(stream->private_data);
    if (producer->fault == FaultyProducer::Fault::SchemaFails) return EINVAL;
    // Child: format "u" (utf8), named "u", nullable. The parent is a "+s" struct with this one
    // child.
    producer->column_schema = ArrowSchema{"u", "u", nullptr, ARROW_FLAG_NULLABLE, 0, nullptr, nullptr, release_schema, nullptr};
    *out = ArrowSchema{"+s", "", nullptr, 0, 1, &producer->column_schema_ptr, nullptr, release_schema, nullptr};
    return 0;
}

// Only batches carry the producer in private_data, so only their releases are counted; the child's
// release is not.
void release_batch(ArrowArray* array) {
    static_cast<FaultyProducer*>(array->private_data)->array_releases++;
    array->release = nullptr;
}

void release_child(ArrowArray* array) { array->release = nullptr; }

int get_next(ArrowArrayStream* stream, ArrowArray* out) {
    auto* producer = static_cast<FaultyProducer*>(stream->private_data);
    if (producer->fault == FaultyProducer::Fault::NextFails) return EIO;
    // Post-increment: the first call sees 0 and serves the batch. Every later call reports end of
    // stream by leaving release null.
    if (producer->batches_served++ > 0) {
        out->release = nullptr;  // end of stream
        return 0;
    }
    std::int64_t child_length = 2;
    // Offsets become 0, 3, 1, so the second string would have a negative length.
    if (producer->fault == FaultyProducer::Fault::DecreasingOffsets) {
        producer->offsets[1] = 3;
        producer->offsets[2] = 1;
    }
    // The child claims one row while the struct batch claims two.
    if (producer->fault == FaultyProducer::Fault::ShortChild) child_length = 1;
    // Fields in ABI order are length, null_count, offset, n_buffers, n_children, buffers,
    // children, dictionary, release and private_data. The child has three buffers and no children.
    producer->column = ArrowArray{child_length, 0, 0, 3, 0, producer->column_buffers, nullptr, nullptr, release_child, nullptr};
    *out = ArrowArray{2, 0, 0, 1, 1, producer->batch_buffers, &producer->column_ptr, nullptr, release_batch, producer};
    return 0;
}

const char* get_last_error(ArrowArrayStream* stream) {
    auto* producer = static_cast<FaultyProducer*>(stream->private_data);
    // Text the consumer reads after a failing callback. The schema-failure test expects it word
    // for word after the import prefix.
    return producer->fault == FaultyProducer::Fault::SchemaFails ? "schema unavailable" : "device gone";
}

void release_stream(ArrowArrayStream* stream) {
    static_cast<FaultyProducer*>(stream->private_data)->stream_releases++;
    stream->release = nullptr;
}

struct ImportOutcome {
    // The import result as the source view returned it.
    Result<source_view::SourceViewPtr> view;
    // Whether the stack-held stream's release is null after import, i.e. the importer took it over
    // and released it.
    bool capsule_slot_released;
};

ImportOutcome import_from(FaultyProducer& producer) {
    // Called before any Python C API use in this helper.
    sources_testing::python_globals();
    // The stream lives in this stack frame, and every callback reaches its producer through
    // private_data.
    ArrowArrayStream stream{get_schema, get_next, get_last_error, release_stream, &producer};
    // The capsule is created with no destructor, so releasing the stream rests entirely with the
    // importer.
    py::Ref capsule = py::Ref::steal(PyCapsule_New(&stream, "arrow_array_stream", nullptr));
    auto view = source_view::NativeSourceView::from_arrow_stream(capsule.get());
    // Success or failure, no pending Python exception may remain.
    EXPECT_FALSE(PyErr_Occurred());
    return {std::move(view), stream.release == nullptr};
}

TEST(HostileStream, AWellFormedProducerImports) {
    FaultyProducer producer;
    auto outcome = import_from(producer);
    ASSERT_TRUE(outcome.view) << outcome.view.error();
    EXPECT_TRUE(outcome.capsule_slot_released);
    EXPECT_EQ(producer.stream_releases, 1);
    // Row 1, slot 0 is the second string, offsets 2 to 4 of the data, "cd".
    EXPECT_EQ(**(*outcome.view)->value_at(1, 0), ScalarValue::text("cd"));
    EXPECT_EQ(producer.array_releases, 0) << "the batch stays alive in the view";
    // Dropping the view is what triggers the single batch release.
    outcome.view->reset();
    EXPECT_EQ(producer.array_releases, 1);
}

TEST(HostileStream, SchemaFailureIsAReaderImportError) {
    FaultyProducer producer;
    producer.fault = FaultyProducer::Fault::SchemaFails;
    auto outcome = import_from(producer);
    ASSERT_FALSE(outcome.view);
    // The producer's last-error text follows the reader-import prefix.
    EXPECT_EQ(outcome.view.error(), "failed to import Arrow C stream reader: schema unavailable");
    EXPECT_TRUE(outcome.capsule_slot_released);
    EXPECT_EQ(producer.stream_releases, 1);
}

TEST(HostileStream, BadBatchesAreBatchReadErrors) {
    // Decreasing offsets and a short child are only rejected after get_next handed the batch over,
    // so it must be released once. NextFails returns before producing a batch, so nothing is
    // released.
    for (auto fault : {FaultyProducer::Fault::DecreasingOffsets, FaultyProducer::Fault::ShortChild,
                       FaultyProducer::Fault::NextFails}) {
        FaultyProducer producer;
        producer.fault = fault;
        auto outcome = import_from(producer);
        ASSERT_FALSE(outcome.view);
        EXPECT_TRUE(outcome.view.error().starts_with("failed to read next record batch: ")) << outcome.view.error();
        EXPECT_EQ(producer.stream_releases, 1);
        EXPECT_EQ(producer.array_releases, fault == FaultyProducer::Fault::NextFails ? 0 : 1);
    }
}

TEST(HostileStream, AnAlreadyReleasedStreamIsRefused) {
    sources_testing::python_globals();
    // A zero-initialised stream has a null release, which in the Arrow C ABI marks an already
    // released structure.
    ArrowArrayStream stream{};
    py::Ref capsule = py::Ref::steal(PyCapsule_New(&stream, "arrow_array_stream", nullptr));
    auto view = source_view::NativeSourceView::from_arrow_stream(capsule.get());
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().starts_with("failed to import Arrow C stream reader: ")) << view.error();
}

}  // namespace
}  // namespace vantrel
