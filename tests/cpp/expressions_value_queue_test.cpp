#include <gtest/gtest.h>

#include <limits>

#include "expressions/functions/value_queue.hpp"
#include "expressions/whole_number.hpp"

namespace vantrel {
namespace {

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

TEST(ValueQueue, HoldsTextsWithoutSharing) {
    functions::ValueQueue queue;
    queue.push_back(ScalarValue::text("a long enough text to leave the small buffer"));
    queue.push_back(ScalarValue::text("b"));
    EXPECT_EQ(queue.pop_front().as_text(), "a long enough text to leave the small buffer");
    queue.push_back(ScalarValue::text("c"));
    EXPECT_EQ(queue.pop_front().as_text(), "b");
    EXPECT_EQ(queue.pop_front().as_text(), "c");
}

struct TruncationCase {
    double input;
    std::int64_t expected;
};

class Truncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(Truncation, TowardZeroWithSaturation) {
    EXPECT_EQ(truncate_to_int64(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Truncation,
    ::testing::Values(TruncationCase{1.9, 1}, TruncationCase{-1.9, -1}, TruncationCase{0.0, 0},
                      TruncationCase{std::numeric_limits<double>::quiet_NaN(), 0},
                      TruncationCase{1e300, std::numeric_limits<std::int64_t>::max()},
                      TruncationCase{-1e300, std::numeric_limits<std::int64_t>::min()},
                      TruncationCase{std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
                      TruncationCase{9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
                      TruncationCase{-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
                      TruncationCase{9223372036854774784.0, 9223372036854774784}));

}  // namespace
}  // namespace vantrel
