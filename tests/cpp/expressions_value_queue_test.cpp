/*
 * Checks functions::ValueQueue as a first-in first-out queue of ScalarValue: values pushed at the
 * back come out at the front in order while the storage grows and wraps, and texts come back
 * intact.
 */
#include <gtest/gtest.h>

#include "expressions/functions/value_queue.hpp"

namespace vantrel {
namespace {

// Each round pushes three and pops two, a net gain of one, so 50 values remain after 50 rounds.
// Draining them brings next_out up to next_in, which is 150.
TEST(ValueQueue, KeepsFirstInFirstOutOrderAcrossGrowthAndWrapAround) {
    functions::ValueQueue queue;
    std::int64_t next_out = 0;
    std::int64_t next_in = 0;
    // Interleave pushes and pops so the ring wraps several times while it grows.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 3; ++i) queue.push_back(ScalarValue::integer(next_in++));
        for (int i = 0; i < 2; ++i) {
            ScalarValue out = queue.pop_front();
            ASSERT_TRUE(out.is(ScalarKind::Integer));
            EXPECT_EQ(out.as_integer(), next_out++);
        }
    }
    EXPECT_EQ(queue.size(), 50u);
    while (queue.size() > 0) EXPECT_EQ(queue.pop_front().as_integer(), next_out++);
    EXPECT_EQ(next_out, next_in);
}

// Pops interleave with pushes, so each text, long or one byte, must come out equal to what was
// pushed and in push order.
TEST(ValueQueue, HoldsTextsWithoutSharing) {
    functions::ValueQueue queue;
    queue.push_back(ScalarValue::text("a long enough text to leave the small buffer"));
    queue.push_back(ScalarValue::text("b"));
    EXPECT_EQ(queue.pop_front().as_text(), "a long enough text to leave the small buffer");
    queue.push_back(ScalarValue::text("c"));
    EXPECT_EQ(queue.pop_front().as_text(), "b");
    EXPECT_EQ(queue.pop_front().as_text(), "c");
}

}  // namespace
}  // namespace vantrel
