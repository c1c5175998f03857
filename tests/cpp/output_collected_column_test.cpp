// Typed lanes of collected output columns: which values stay in a lane, when a column falls back to
// owned values, and that every value reads back unchanged either way.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "expressions/scalar_render.hpp"
#include "output/collected_column.hpp"

namespace vantrel::output {
namespace {

RawTimestamp stamp(std::int64_t value, TimeUnit unit, const char* zone = nullptr) {
    return RawTimestamp{value, unit, zone ? TimeZoneName(zone) : TimeZoneName()};
}

struct LaneCase {
    const char* label;
    std::vector<ScalarValue> values;
    ColumnLayout expected;
};

TEST(CollectedColumn, ChoosesLaneAndReadsBackEveryValue) {
    const auto null = ScalarValue::null();
    const std::int64_t int_max = std::numeric_limits<std::int64_t>::max();
    const LaneCase cases[] = {
        {"nothing", {}, ColumnLayout::Empty},
        {"only nulls", {null, null}, ColumnLayout::Empty},
        {"integers", {null, ScalarValue::integer(-3), null, ScalarValue::integer(int_max)}, ColumnLayout::Integer},
        {"small unsigned joins integers",
         {ScalarValue::integer(1), ScalarValue::unsigned_integer(static_cast<std::uint64_t>(int_max))},
         ColumnLayout::Integer},
        {"large unsigned", {ScalarValue::unsigned_integer(static_cast<std::uint64_t>(int_max) + 1)}, ColumnLayout::Mixed},
        {"numbers", {ScalarValue::number(1.5), null, ScalarValue::number(-0.0)}, ColumnLayout::Number},
        {"integer then number", {ScalarValue::integer(1), ScalarValue::number(2.0)}, ColumnLayout::Mixed},
        {"booleans", {ScalarValue::boolean(true), null, ScalarValue::boolean(false)}, ColumnLayout::Bool},
        {"texts", {ScalarValue::text(""), null, ScalarValue::text("héllo"), ScalarValue::text("x")}, ColumnLayout::Text},
        {"dates", {ScalarValue::date(Date{-1}), null}, ColumnLayout::Date},
        {"date-times", {ScalarValue::date_time(DateTime{Date{5}, Time{7}})}, ColumnLayout::DateTime},
        {"times", {null, ScalarValue::time(Time{123})}, ColumnLayout::Time},
        {"timestamps of one type",
         {ScalarValue::raw_timestamp(stamp(1, TimeUnit::Microsecond, "UTC")),
          ScalarValue::raw_timestamp(stamp(2, TimeUnit::Microsecond, "UTC"))},
         ColumnLayout::RawTimestamp},
        {"timestamps of two zones",
         {ScalarValue::raw_timestamp(stamp(1, TimeUnit::Microsecond, "UTC")),
          ScalarValue::raw_timestamp(stamp(2, TimeUnit::Microsecond))},
         ColumnLayout::Mixed},
        {"timestamps of two units",
         {ScalarValue::raw_timestamp(stamp(1, TimeUnit::Second)), ScalarValue::raw_timestamp(stamp(2, TimeUnit::Millisecond))},
         ColumnLayout::Mixed},
        {"times of one unit", {ScalarValue::raw_time(RawTime{5, TimeUnit::Nanosecond}), null}, ColumnLayout::RawTime},
        {"times of two units",
         {ScalarValue::raw_time(RawTime{5, TimeUnit::Nanosecond}), ScalarValue::raw_time(RawTime{5, TimeUnit::Microsecond})},
         ColumnLayout::Mixed},
        {"decimal", {null, ScalarValue::decimal("1.50")}, ColumnLayout::Mixed},
        {"list", {ScalarValue::list({ScalarValue::integer(1)})}, ColumnLayout::Mixed},
        {"text then integer", {ScalarValue::text("a"), null, ScalarValue::integer(1)}, ColumnLayout::Mixed},
    };
    for (const LaneCase& c : cases) {
        CollectedColumn column;
        for (const ScalarValue& value : c.values) column.push(value);
        EXPECT_EQ(column.layout(), c.expected) << c.label;
        ASSERT_EQ(column.size(), c.values.size()) << c.label;
        std::size_t nulls = 0;
        for (std::size_t row = 0; row < c.values.size(); ++row) {
            const cells::OwnedValue stored = column.value_at(row);
            ASSERT_TRUE(stored.is_scalar()) << c.label;
            const ScalarValue& expected = c.values[row];
            // Unsigned values kept in the integer lane read back as the same number.
            const ScalarValue comparable = expected.is(ScalarKind::Unsigned) && c.expected == ColumnLayout::Integer
                                               ? ScalarValue::integer(static_cast<std::int64_t>(expected.as_unsigned()))
                                               : expected;
            EXPECT_EQ(diagnostic_rendering(*stored.scalar()), diagnostic_rendering(comparable)) << c.label << " row " << row;
            nulls += expected.is_null();
        }
        EXPECT_EQ(column.null_count(), nulls) << c.label;
        EXPECT_EQ(column.all_null(), nulls == c.values.size()) << c.label;
    }
}

TEST(CollectedColumn, LaneBuffersMatchArrowLayout) {
    CollectedColumn column;
    column.push_nulls(2);
    column.push(ScalarValue::text("ab"));
    column.push_null();
    column.push(ScalarValue::text("cde"));
    ASSERT_EQ(column.layout(), ColumnLayout::Text);
    EXPECT_EQ(std::vector<std::int32_t>(column.text_offsets().begin(), column.text_offsets().end()),
              (std::vector<std::int32_t>{0, 0, 0, 2, 2, 5}));
    EXPECT_EQ(column.text_bytes(), "abcde");
    LaneBuffers text = column.take_lane_buffers();
    ASSERT_EQ(text.validity.size(), 1u);
    EXPECT_EQ(text.validity.data()[0], 0b10100);
    EXPECT_EQ(text.values.size(), 6 * sizeof(std::int32_t));
    EXPECT_EQ(column.size(), 0u);

    CollectedColumn booleans;
    for (int i = 0; i < 9; ++i) booleans.push(ScalarValue::boolean(i % 3 == 0));
    LaneBuffers bits = booleans.take_lane_buffers();
    ASSERT_EQ(bits.values.size(), 2u);
    EXPECT_EQ(bits.values.data()[0], 0b01001001);
    EXPECT_EQ(bits.values.data()[1], 0);
    EXPECT_EQ(bits.validity.data()[1], 0b1);
}

TEST(CollectedColumn, NullsAfterMixingStayNull) {
    CollectedColumn column;
    column.push(ScalarValue::number(1.0));
    column.push(ScalarValue::text("x"));
    column.push_nulls(3);
    ASSERT_EQ(column.layout(), ColumnLayout::Mixed);
    EXPECT_EQ(column.size(), 5u);
    EXPECT_EQ(column.null_count(), 3u);
    EXPECT_TRUE(column.value_at(4).scalar()->is_null());
    EXPECT_FALSE(column.has_cell());
}

}  // namespace
}  // namespace vantrel::output
