// Typed lanes of collected output columns: which values stay in a lane, when a column falls back to
// owned values, and that every value reads back unchanged either way.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "arrow/bitmap.hpp"
#include "expressions/scalar_render.hpp"
#include "output/collected_column.hpp"

namespace vantrel::output {
namespace {

// Builds a RawTimestamp from a count and unit. A null zone gives a default-constructed
// TimeZoneName, so a stamp with "UTC" and one without differ only in zone; the cases below rely on
// that to force a Mixed column.
RawTimestamp stamp(std::int64_t value, TimeUnit unit, const char* zone = nullptr) {
    return RawTimestamp{value, unit, zone ? TimeZoneName(zone) : TimeZoneName()};
}

// One scenario: the values are pushed in order, and `expected` is the layout the column must
// report after the last push.
struct LaneCase {
    const char* label;
    std::vector<ScalarValue> values;
    ColumnLayout expected;
};

// For each case this pushes every value into a fresh column. It then checks the chosen layout, the
// size and the null count, and that each row reads back as a scalar whose rendering matches what
// was pushed.
TEST(CollectedColumn, ChoosesLaneAndReadsBackEveryValue) {
    const auto null = ScalarValue::null();
    const std::int64_t int_max = std::numeric_limits<std::int64_t>::max();
    // Nulls alone never pick a lane: "only nulls" stays Empty. An unsigned value up to the int64
    // maximum joins the Integer lane, while the maximum plus one forces Mixed. An integer followed
    // by a number also goes Mixed rather than widening. Raw timestamps and raw times keep a lane
    // only while unit and zone agree. Decimals, lists and a text followed by an integer all end in
    // Mixed.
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
    // A new column per case, so no lane choice carries over from the previous case.
    for (const LaneCase& c : cases) {
        CollectedColumn column;
        for (const ScalarValue& value : c.values) column.push(value);
        EXPECT_EQ(column.layout(), c.expected) << c.label;
        ASSERT_EQ(column.size(), c.values.size()) << c.label;
        std::size_t nulls = 0;
        for (std::size_t row = 0; row < c.values.size(); ++row) {
            // value_at hands back an owned value even for rows stored in a typed lane. The
            // assertion below requires it to wrap a scalar, nulls included.
            const cells::OwnedValue stored = column.value_at(row);
            ASSERT_TRUE(stored.is_scalar()) << c.label;
            const ScalarValue& expected = c.values[row];
            // Unsigned values kept in the integer lane read back as the same number.
            const ScalarValue comparable = expected.is(ScalarKind::Unsigned) && c.expected == ColumnLayout::Integer
                                               ? ScalarValue::integer(static_cast<std::int64_t>(expected.as_unsigned()))
                                               : expected;
            // Stored and expected values are compared through diagnostic_rendering rather than
            // directly. The row is named in the message so a failing value in a long case can be
            // found.
            EXPECT_EQ(diagnostic_rendering(*stored.scalar()), diagnostic_rendering(comparable)) << c.label << " row " << row;
            // is_null converts to 0 or 1, so this counts the null rows that null_count must
            // report.
            nulls += expected.is_null();
        }
        EXPECT_EQ(column.null_count(), nulls) << c.label;
        // For the "nothing" case both sides are zero, so all_null must be true for a column with
        // no rows.
        EXPECT_EQ(column.all_null(), nulls == c.values.size()) << c.label;
    }
}

// Checks that a Text lane keeps Arrow's string layout and that take_lane_buffers moves the buffers
// out and leaves the column empty. A Bool lane is checked the same way.
TEST(CollectedColumn, LaneBuffersMatchArrowLayout) {
    CollectedColumn column;
    column.push_nulls(2);
    column.push(ScalarValue::text("ab"));
    column.push_null();
    column.push(ScalarValue::text("cde"));
    ASSERT_EQ(column.layout(), ColumnLayout::Text);
    // There is one offset per row plus a leading 0, and a null row repeats the previous offset.
    // For rows null, null, "ab", null, "cde" that gives 0, 0, 0, 2, 2 and 5.
    EXPECT_EQ(std::vector<std::int32_t>(column.text_offsets().begin(), column.text_offsets().end()),
              (std::vector<std::int32_t>{0, 0, 0, 2, 2, 5}));
    // Only non-null texts contribute bytes, concatenated with no separators.
    EXPECT_EQ(column.text_bytes(), "abcde");
    LaneBuffers text = column.take_lane_buffers();
    ASSERT_EQ(text.validity.size(), 1u);
    // Validity bits are least-significant first, one per row. Only rows 2 and 4 hold a value, so
    // the single byte is 0b10100.
    EXPECT_EQ(text.validity.data()[0], 0b10100);
    // The values buffer holds the six int32 offsets: 24 bytes.
    EXPECT_EQ(text.values.size(), 6 * sizeof(std::int32_t));
    // Taking the buffers resets the column to zero rows.
    EXPECT_EQ(column.size(), 0u);

    CollectedColumn booleans;
    // i % 3 == 0 holds for rows 0, 3 and 6, which packs to 0b01001001 in the first byte. Row 8 is
    // false and spills into a second byte.
    for (int i = 0; i < 9; ++i) booleans.push(ScalarValue::boolean(i % 3 == 0));
    LaneBuffers bits = booleans.take_lane_buffers();
    ASSERT_EQ(bits.values.size(), 2u);
    EXPECT_EQ(bits.values.data()[0], 0b01001001);
    // The only bit in the second value byte belongs to row 8, which is false.
    EXPECT_EQ(bits.values.data()[1], 0);
    // Row 8 is valid, so bit 0 of the second validity byte is set even though its value bit is 0.
    EXPECT_EQ(bits.validity.data()[1], 0b1);
}

// Once a number and a text have made the column Mixed, later bulk nulls must still count as nulls
// and read back as null scalars.
TEST(CollectedColumn, NullsAfterMixingStayNull) {
    CollectedColumn column;
    column.push(ScalarValue::number(1.0));
    column.push(ScalarValue::text("x"));
    column.push_nulls(3);
    ASSERT_EQ(column.layout(), ColumnLayout::Mixed);
    EXPECT_EQ(column.size(), 5u);
    EXPECT_EQ(column.null_count(), 3u);
    EXPECT_TRUE(column.value_at(4).scalar()->is_null());
    // Only scalars and nulls were pushed, and the test expects has_cell to report false for that.
    EXPECT_FALSE(column.has_cell());
}

// An Arrow column window as a producer may hand it over: values one byte past an aligned address and
// validity bits starting at bit 3.
struct Window {
    // A leading pad byte puts the value bytes one past the vector's start, so values() is
    // deliberately misaligned for T.
    std::vector<std::uint8_t> value_bytes;
    std::vector<std::uint8_t> validity_bytes;
    // Row i's validity bit sits at position kBitOffset + i, so the window starts mid-byte.
    static constexpr std::int64_t kBitOffset = 3;

    template <class T>
    static Window of(const std::vector<std::optional<T>>& values) {
        Window window;
        // Slots under a null keep 0xAB. Because value buffers are compared byte for byte with a
        // column built by push_null, an append must write the same bytes under a null as a push
        // does, not copy these.
        window.value_bytes.assign(1 + values.size() * sizeof(T), 0xAB);  // under a null: not zero
        // Enough bytes for n + 3 bits, plus one spare byte. For n = 20 that is (20 + 3 + 7) / 8 +
        // 1 = 4.
        window.validity_bytes.assign((values.size() + kBitOffset + 7) / 8 + 1, 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            // memcpy writes through the misaligned address without forming a misaligned T pointer.
            std::memcpy(window.value_bytes.data() + 1 + i * sizeof(T), &*values[i], sizeof(T));
            arrow::set_bit(window.validity_bytes.data(), kBitOffset + static_cast<std::int64_t>(i));
        }
        return window;
    }
    // Skips the pad byte, so readers see the window's first value at an address one past the
    // buffer start.
    const void* values() const { return value_bytes.data() + 1; }
    const std::uint8_t* validity() const { return validity_bytes.data(); }
};

// Compares the bulk-appended column with the pushed one. Size and null count are checked first,
// then validity, values and text bytes. Both columns are emptied because their buffers are taken.
void expect_same_buffers(CollectedColumn& pushed, CollectedColumn& appended, const std::string& label) {
    EXPECT_EQ(pushed.size(), appended.size()) << label;
    EXPECT_EQ(pushed.null_count(), appended.null_count()) << label;
    LaneBuffers left = pushed.take_lane_buffers();
    LaneBuffers right = appended.take_lane_buffers();
    // Turns a buffer into a vector so a mismatch prints as a sequence of bytes.
    auto bytes = [](const arrow::Buffer& buffer) {
        return std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size());
    };
    EXPECT_EQ(bytes(left.validity), bytes(right.validity)) << label;
    EXPECT_EQ(bytes(left.values), bytes(right.values)) << label;
    EXPECT_EQ(bytes(left.text), bytes(right.text)) << label;
}

TEST(CollectedColumn, AppendingAWindowEqualsPushingItsValues) {
    // Lengths and starting sizes that put the window's first and last bits inside and across bytes.
    for (const std::size_t before : {1u, 5u, 8u}) {
        for (const std::size_t length : {1u, 7u, 20u}) {
            const std::string label = std::to_string(before) + " then " + std::to_string(length);
            std::vector<std::optional<double>> numbers;
            for (std::size_t i = 0; i < length; ++i) {
                // Every row with i % 4 == 2 is null. Row 0 holds 0 * -1.5, which is negative zero,
                // so the byte-level comparison also covers its sign bit.
                numbers.push_back(i % 4 == 2 ? std::nullopt : std::optional<double>(i * -1.5));
            }
            // Without nulls, each missing value is replaced by 0.25 and no validity bitmap is
            // passed, which exercises the append path that assumes every row is valid.
            for (const bool with_nulls : {false, true}) {
                std::vector<std::optional<double>> values = numbers;
                if (!with_nulls) {
                    for (auto& value : values) value = value.value_or(0.25);
                }
                // The window is built after `values` is final, so its bitmap and value bytes agree
                // with what is pushed below.
                const Window window = Window::of(values);
                CollectedColumn pushed;
                CollectedColumn appended;
                // Both columns start with the same `before` numbers, so the Number lane is chosen
                // before the append and the window lands at an offset of 1, 5 or 8 rows.
                for (std::size_t i = 0; i < before; ++i) {
                    pushed.push(ScalarValue::number(static_cast<double>(i)));
                    appended.push(ScalarValue::number(static_cast<double>(i)));
                }
                // The ternary is used only for its side effect: each value is pushed, or a null in
                // its place.
                for (const auto& value : values) value ? pushed.push_number(*value) : pushed.push_null();
                // The window's bits start at kBitOffset. With nulls excluded, the nullptr bitmap
                // means every row is valid.
                ASSERT_TRUE(appended.append_numbers(window.values(), values.size(),
                                                    with_nulls ? window.validity() : nullptr, Window::kBitOffset));
                expect_same_buffers(pushed, appended, label + (with_nulls ? " with nulls" : ""));
            }

            std::vector<std::optional<std::int32_t>> days;
            for (std::size_t i = 0; i < length; ++i) {
                // Rows with i % 3 == 0, including row 0, are null. The others hold i - 9, which is
                // negative for i below 9.
                days.push_back(i % 3 == 0 ? std::nullopt : std::optional<std::int32_t>(static_cast<std::int32_t>(i) - 9));
            }
            const Window day_window = Window::of(days);
            CollectedColumn pushed_days;
            CollectedColumn appended_days;
            for (std::size_t i = 0; i < before; ++i) {
                // Prefilling both columns with a date puts them in the Date lane before
                // append_days runs.
                pushed_days.push_date(Date{7});
                appended_days.push_date(Date{7});
            }
            for (const auto& day : days) day ? pushed_days.push_date(Date{*day}) : pushed_days.push_null();
            ASSERT_TRUE(appended_days.append_days(day_window.values(), days.size(), day_window.validity(), Window::kBitOffset));
            expect_same_buffers(pushed_days, appended_days, label + " days");

            // Texts: offsets of another buffer (here 64-bit, starting past other texts) are rebased.
            std::string bytes = "skipped";
            // The offsets begin at the length of "skipped", so the first text starts past bytes
            // that are not part of the window.
            std::vector<std::int64_t> offsets{static_cast<std::int64_t>(bytes.size())};
            std::vector<std::string> texts;
            for (std::size_t i = 0; i < length; ++i) {
                // Rows 1, 6, 11, ... are empty texts, which produce repeated offsets. No validity
                // is passed, so every text row is valid.
                texts.push_back(i % 5 == 1 ? "" : "t\xC3\xA9" + std::to_string(i));
                bytes += texts.back();
                offsets.push_back(static_cast<std::int64_t>(bytes.size()));
            }
            CollectedColumn pushed_texts;
            CollectedColumn appended_texts;
            for (std::size_t i = 0; i < before; ++i) {
                // Two bytes already in each column mean appended offsets must continue from 2, not
                // from the window's own start.
                pushed_texts.push_text("ab");
                appended_texts.push_text("ab");
            }
            for (const std::string& text : texts) pushed_texts.push_text(text);
            // The template argument names the window's offset width. The pushed column defines the
            // expected rebased offsets and bytes.
            ASSERT_TRUE(appended_texts.append_texts<std::int64_t>(offsets.data(), texts.size(), bytes.data()));
            expect_same_buffers(pushed_texts, appended_texts, label + " texts");
        }
    }
}

// Appending a window of the wrong kind must return false and leave the column untouched, whether
// it is empty, in another lane or Mixed.
TEST(CollectedColumn, AWindowOfAnotherKindIsRefused) {
    const std::int64_t integers[] = {1, 2, 3};
    CollectedColumn empty;
    EXPECT_FALSE(empty.append_integers(integers, 3, nullptr, 0));  // the first value decides the lane
    CollectedColumn numbers;
    numbers.push_number(1.0);
    // A Number lane refuses an integer window.
    EXPECT_FALSE(numbers.append_integers(integers, 3, nullptr, 0));
    const std::int32_t offsets[] = {0, 1};
    // It also refuses a text window.
    EXPECT_FALSE(numbers.append_texts<std::int32_t>(offsets, 1, "x"));
    // Both refusals appended nothing: the one pushed number is still the only row.
    EXPECT_EQ(numbers.size(), 1u);
    CollectedColumn mixed;
    mixed.push(ScalarValue::integer(1));
    mixed.push(ScalarValue::text("a"));
    // A Mixed column has no lane to append into, so a bulk integer window is refused and both rows
    // stay.
    EXPECT_FALSE(mixed.append_integers(integers, 3, nullptr, 0));
    EXPECT_EQ(mixed.size(), 2u);
}

}  // namespace
}  // namespace vantrel::output
