// The stream reader against a hand-written producer: callback failures give the producer's text (or
// the error number), malformed batches give errors, and the stream is released exactly once.

#include <gtest/gtest.h>

#include <cerrno>

#include "arrow/stream_reader.hpp"
#include "arrow_test_structs.hpp"

namespace vantrel::arrow {
namespace {

using testing::array_node;
using testing::schema_node;

// A producer of int64 column "x" batches, with switches for each way it can misbehave.
struct HandStream {
    // Hand-written ArrowArrayStream producer feeding the engine's StreamReader, with switches for
    // failures and counters for releases. make() installs capture-free callbacks that reach the
    // producer through private_data, so the producer must outlive the stream and stay in place.
    // Batches are added before make(), and each one is finished only when get_next hands it out,
    // so its root release is counted in batch_releases. Each test opens a reader, pulls batches
    // and checks the error text and how often the stream and batches were released.
    std::unique_ptr<testing::HandSchema> schema = [] {
        auto root = schema_node("+s");
        root->add(schema_node("l", "x"));
        return root;
    }();
    std::vector<std::unique_ptr<testing::HandArray>> batches;
    size_t next = 0;
    // When nonzero, get_schema returns this code instead of a schema.
    int schema_error = 0;
    // When nonzero, returned once the first batch has gone out (next == 1), so the second get_next
    // fails and every later call fails too.
    int next_error = 0;
    // What get_last_error reports; null means the producer gives no text.
    const char* error_text = nullptr;
    // Counts calls to the stream's release callback.
    int releases = 0;
    // Counts root releases of batches handed out by get_next.
    int batch_releases = 0;

    // Builds a struct root with only a null validity buffer, plus `columns` int64 children.
    // Passing 2 for `columns` makes a batch that no longer matches the one-field schema.
    void add_batch(std::vector<std::int64_t> values, int columns = 1) {
        auto batch = array_node(static_cast<std::int64_t>(values.size()));
        batch->null_buffer();
        for (int c = 0; c < columns; ++c) {
            auto column = array_node(static_cast<std::int64_t>(values.size()));
            column->null_buffer().buffer(values);
            batch->add(std::move(column));
        }
        batches.push_back(std::move(batch));
    }

    ArrowArrayStream make() {
        ArrowArrayStream stream{};
        stream.private_data = this;
        // The callbacks are capture-free lambdas, so they convert to the plain function pointers
        // the C structure needs.
        stream.get_schema = [](ArrowArrayStream* s, ArrowSchema* out) {
            auto* self = static_cast<HandStream*>(s->private_data);
            if (self->schema_error != 0) {
                return self->schema_error;
            }
            *out = self->schema->finish();
            return 0;
        };
        stream.get_next = [](ArrowArrayStream* s, ArrowArray* out) {
            auto* self = static_cast<HandStream*>(s->private_data);
            if (self->next_error != 0 && self->next == 1) {
                return self->next_error;
            }
            if (self->next >= self->batches.size()) {
                // End of stream: success with a null release callback in the output.
                out->release = nullptr;
                return 0;
            }
            *out = self->batches[self->next++]->finish(&self->batch_releases);
            return 0;
        };
        stream.get_last_error = [](ArrowArrayStream* s) {
            return static_cast<const char*>(static_cast<HandStream*>(s->private_data)->error_text);
        };
        // Clearing release marks the stream as released, as the C interface requires.
        stream.release = [](ArrowArrayStream* s) {
            ++static_cast<HandStream*>(s->private_data)->releases;
            s->release = nullptr;
        };
        return stream;
    }
};

TEST(StreamReaderProducer, ReadsBatchesAndReleasesOnceAtTheEnd) {
    HandStream producer;
    producer.add_batch({1, 2});
    producer.add_batch({3});
    ArrowArrayStream stream = producer.make();
    {
        // Opening takes over the stream and marks the caller's copy released, which the next check
        // confirms.
        auto reader = StreamReader::open(stream);
        ASSERT_TRUE(reader) << reader.error();
        EXPECT_EQ(stream.release, nullptr);
        // The moved-from reader must not release the stream as well; the final count of 1 proves a
        // single release.
        StreamReader moved = std::move(*reader);
        int rows = 0;
        // Stops on an error, or when next gives a null batch at the end of the stream.
        while (auto batch = moved.next()) {
            if (!*batch) break;
            rows += static_cast<int>((*batch)->num_rows);
        }
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(producer.releases, 0);
        EXPECT_EQ(producer.batch_releases, 2) << "batches not kept are released once each";
    }
    EXPECT_EQ(producer.releases, 1);
}

TEST(StreamReaderProducer, SchemaFailureGivesTheProducerText) {
    HandStream producer;
    producer.schema_error = EIO;
    producer.error_text = "schema unavailable";
    ArrowArrayStream stream = producer.make();
    auto reader = StreamReader::open(stream);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error(), "schema unavailable");
    // A failed open still releases the stream.
    EXPECT_EQ(producer.releases, 1);
}

TEST(StreamReaderProducer, WithoutErrorTextTheErrorNumberIsDescribed) {
    HandStream producer;
    producer.add_batch({1});
    producer.add_batch({2});
    producer.next_error = EINVAL;
    ArrowArrayStream stream = producer.make();
    auto reader = StreamReader::open(stream);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->next());
    auto failed = reader->next();
    ASSERT_FALSE(failed);
    // With no producer text, the message must include the numeric code, e.g. "error code "
    // followed by the value of EINVAL.
    EXPECT_NE(failed.error().find("error code " + std::to_string(EINVAL)), std::string::npos) << failed.error();
    EXPECT_EQ(producer.releases, 1) << "a failed stream is released at once";
    reader->close();
    EXPECT_EQ(producer.releases, 1);
}

TEST(StreamReaderProducer, BatchNotMatchingTheSchemaIsRefused) {
    HandStream producer;
    // Two columns against a schema with one field.
    producer.add_batch({1}, 2);
    ArrowArrayStream stream = producer.make();
    auto reader = StreamReader::open(stream);
    ASSERT_TRUE(reader);
    auto batch = reader->next();
    ASSERT_FALSE(batch);
    EXPECT_NE(batch.error().find("expected 1 children, found 2"), std::string::npos) << batch.error();
    EXPECT_EQ(producer.batch_releases, 1) << "the refused batch is released once";
    EXPECT_EQ(producer.releases, 1);
}

TEST(StreamReaderProducer, TopLevelNullsAreRefused) {
    HandStream producer;
    producer.add_batch({1, 2});
    producer.batches[0]->buffer_pointers[0] = nullptr;
    producer.batches[0]->storage.push_back(testing::bitmap({true, false}));
    // Points validity at a bitmap of one valid and one null row; storage is a deque, so earlier
    // buffers keep their addresses.
    producer.batches[0]->buffer_pointers[0] = producer.batches[0]->storage.back().data();
    producer.batches[0]->raw.null_count = 1;
    ArrowArrayStream stream = producer.make();
    auto reader = StreamReader::open(stream);
    auto batch = reader->next();
    ASSERT_FALSE(batch);
    EXPECT_NE(batch.error().find("null rows at the top level"), std::string::npos) << batch.error();
}

TEST(StreamReaderProducer, MissingCallbacksAreRefused) {
    HandStream producer;
    ArrowArrayStream stream = producer.make();
    stream.get_next = nullptr;
    // A stream without get_next is refused at open, and is still released once.
    EXPECT_FALSE(StreamReader::open(stream));
    EXPECT_EQ(producer.releases, 1);
}

}  // namespace
}  // namespace vantrel::arrow
