#pragma once
// The one runtime value of the engine. A compact tagged union: numbers, booleans and calendar values
// are held inline, texts in a small-string-optimised std::string, lists and structs behind a pointer
// that is deep-copied with the value. Copying a Number never allocates.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

// Arrow's time units, coarsest first; the order is used when rescaling counts.
enum class TimeUnit : std::uint8_t { Second = 0, Millisecond = 1, Microsecond = 2, Nanosecond = 3 };

// "Second", "Millisecond", "Microsecond", "Nanosecond".
std::string_view time_unit_name(TimeUnit unit) noexcept;

// An optional time zone name. The text is immutable and shared between copies, so copying a
// timestamp of a zoned column allocates nothing; equality compares the names.
class TimeZoneName {
public:
    TimeZoneName() noexcept = default;
    explicit TimeZoneName(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
    bool has_value() const noexcept { return name_ != nullptr; }
    const std::string& operator*() const noexcept { return *name_; }
    const std::string* operator->() const noexcept { return name_.get(); }
    friend bool operator==(const TimeZoneName& a, const TimeZoneName& b) noexcept {
        if (!a.name_ || !b.name_) return !a.name_ && !b.name_;
        return *a.name_ == *b.name_;
    }

private:
    std::shared_ptr<const std::string> name_;
};

// A timestamp as its Arrow column holds it: a count of units since 1970-01-01T00:00:00 UTC.
struct RawTimestamp {
    std::int64_t value = 0;
    TimeUnit unit = TimeUnit::Second;
    TimeZoneName timezone;
    friend bool operator==(const RawTimestamp&, const RawTimestamp&) = default;
};

// A time of day as its Arrow column holds it: a count of units since midnight.
struct RawTime {
    std::int64_t value = 0;
    TimeUnit unit = TimeUnit::Second;
    friend bool operator==(const RawTime&, const RawTime&) = default;
};

// An exact decimal number kept as its decimal text.
struct DecimalText {
    std::string text;
    friend bool operator==(const DecimalText&, const DecimalText&) = default;
};

// A proleptic Gregorian date as a count of days since 1970-01-01 (negative before).
struct Date {
    std::int32_t days_since_epoch = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerDay = 86'400 * kNanosPerSecond;

// A time of day: nanoseconds since midnight, 0 <= nanos_since_midnight < kNanosPerDay.
struct Time {
    std::int64_t nanos_since_midnight = 0;
    std::int64_t seconds() const noexcept { return nanos_since_midnight / kNanosPerSecond; }
    std::int64_t subsecond_nanos() const noexcept { return nanos_since_midnight % kNanosPerSecond; }
    friend bool operator==(const Time&, const Time&) = default;
};

// A date-time without time zone, nanosecond precision.
struct DateTime {
    Date date;
    Time time;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct NullValue {
    friend bool operator==(const NullValue&, const NullValue&) = default;
};

class ScalarValue;

struct ListValue {
    std::vector<ScalarValue> items;
};

struct StructValue {
    std::vector<std::pair<std::string, ScalarValue>> fields;
};

// Owns a heap value and copies it deeply, so a ScalarValue stays a plain value type while keeping
// the rarely used aggregates out of its inline size.
template <class T>
class DeepBox {
public:
    DeepBox() : value_(std::make_unique<T>()) {}
    explicit DeepBox(T value) : value_(std::make_unique<T>(std::move(value))) {}
    DeepBox(const DeepBox& other) : value_(std::make_unique<T>(*other.value_)) {}
    DeepBox(DeepBox&&) noexcept = default;
    DeepBox& operator=(const DeepBox& other) {
        if (this != &other) value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    DeepBox& operator=(DeepBox&&) noexcept = default;

    T& operator*() noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    T* operator->() noexcept { return value_.get(); }
    const T* operator->() const noexcept { return value_.get(); }

private:
    // Never null except after a move; a moved-from value is only assigned to or destroyed.
    std::unique_ptr<T> value_;
};

// Variant indices, in the order of the value's alternatives (also the order of the rendering names).
enum class ScalarKind : std::uint8_t {
    Integer = 0,
    Unsigned,
    Number,
    RawTimestamp,
    RawTime,
    Decimal,
    Text,
    Bool,
    Date,
    DateTime,
    Time,
    List,
    Struct,
    Null,
};

class ScalarValue {
public:
    using Storage = std::variant<std::int64_t, std::uint64_t, double, RawTimestamp, RawTime, DecimalText, std::string,
                                 bool, Date, DateTime, Time, DeepBox<ListValue>, DeepBox<StructValue>, NullValue>;

    ScalarValue() noexcept : storage_(NullValue{}) {}
    // Values of the inline kinds (numbers, booleans, calendar values, missing) are copied and
    // replaced without going through the variant's generic visitation: the row loop copies them
    // on every read and write.
    ScalarValue(const ScalarValue& other) : storage_(copy_of(other.storage_)) {}
    ScalarValue(ScalarValue&& other) noexcept : storage_(moved_from(other.storage_)) {}
    ScalarValue& operator=(const ScalarValue& other) {
        if (this == &other) return *this;
        if (holds_inline_kind(storage_) && holds_inline_kind(other.storage_)) {
            ::new (static_cast<void*>(&storage_)) Storage(copy_of(other.storage_));
        } else {
            storage_ = other.storage_;
        }
        return *this;
    }
    ScalarValue& operator=(ScalarValue&& other) noexcept {
        if (this == &other) return *this;
        if (holds_inline_kind(storage_) && holds_inline_kind(other.storage_)) {
            ::new (static_cast<void*>(&storage_)) Storage(copy_of(other.storage_));
        } else {
            storage_ = std::move(other.storage_);
        }
        return *this;
    }
    // An inline kind owns nothing, so its storage is reused or left without running the variant's
    // destructor (which would dispatch on the kind only to do nothing).
    ~ScalarValue() {
        if (!holds_inline_kind(storage_)) std::destroy_at(&storage_);
    }

    static ScalarValue integer(std::int64_t v) noexcept { return ScalarValue(Storage(std::in_place_index<0>, v)); }
    static ScalarValue unsigned_integer(std::uint64_t v) noexcept {
        return ScalarValue(Storage(std::in_place_index<1>, v));
    }
    static ScalarValue number(double v) noexcept { return ScalarValue(Storage(std::in_place_index<2>, v)); }
    static ScalarValue raw_timestamp(RawTimestamp v) { return ScalarValue(Storage(std::move(v))); }
    static ScalarValue raw_time(RawTime v) noexcept { return ScalarValue(Storage(v)); }
    static ScalarValue decimal(std::string text) { return ScalarValue(Storage(DecimalText{std::move(text)})); }
    static ScalarValue text(std::string v) { return ScalarValue(Storage(std::in_place_index<6>, std::move(v))); }
    static ScalarValue text(std::string_view v) { return text(std::string(v)); }
    static ScalarValue text(const char* v) { return text(std::string(v)); }
    static ScalarValue boolean(bool v) noexcept { return ScalarValue(Storage(std::in_place_index<7>, v)); }
    static ScalarValue date(Date v) noexcept { return ScalarValue(Storage(v)); }
    static ScalarValue date_time(DateTime v) noexcept { return ScalarValue(Storage(v)); }
    static ScalarValue time(Time v) noexcept { return ScalarValue(Storage(v)); }
    static ScalarValue list(std::vector<ScalarValue> items) {
        return ScalarValue(Storage(DeepBox<ListValue>(ListValue{std::move(items)})));
    }
    static ScalarValue structure(std::vector<std::pair<std::string, ScalarValue>> fields) {
        return ScalarValue(Storage(DeepBox<StructValue>(StructValue{std::move(fields)})));
    }
    static ScalarValue null() noexcept { return ScalarValue(); }

    // Replace the value in place: the same as assigning number(v) and so on, without building and
    // moving a temporary; set_text reuses a held text's storage.
    void set_null() noexcept { replace_inline<13>(NullValue{}); }
    void set_integer(std::int64_t v) noexcept { replace_inline<0>(v); }
    void set_number(double v) noexcept { replace_inline<2>(v); }
    void set_boolean(bool v) noexcept { replace_inline<7>(v); }
    void set_date(Date v) noexcept { replace_inline<8>(v); }
    void set_text(std::string_view v) {
        if (auto* held = std::get_if<6>(&storage_)) {
            held->assign(v);
        } else {
            *this = text(v);
        }
    }

    ScalarKind kind() const noexcept { return static_cast<ScalarKind>(storage_.index()); }
    bool is(ScalarKind k) const noexcept { return kind() == k; }
    bool is_null() const noexcept { return is(ScalarKind::Null); }

    // Checked-by-caller accessors: call only after testing kind().
    std::int64_t as_integer() const noexcept { return *std::get_if<0>(&storage_); }
    std::uint64_t as_unsigned() const noexcept { return *std::get_if<1>(&storage_); }
    double as_number() const noexcept { return *std::get_if<2>(&storage_); }
    const RawTimestamp& as_raw_timestamp() const noexcept { return *std::get_if<3>(&storage_); }
    const RawTime& as_raw_time() const noexcept { return *std::get_if<4>(&storage_); }
    const std::string& as_decimal() const noexcept { return std::get_if<5>(&storage_)->text; }
    const std::string& as_text() const noexcept { return *std::get_if<6>(&storage_); }
    bool as_bool() const noexcept { return *std::get_if<7>(&storage_); }
    Date as_date() const noexcept { return *std::get_if<8>(&storage_); }
    DateTime as_date_time() const noexcept { return *std::get_if<9>(&storage_); }
    Time as_time() const noexcept { return *std::get_if<10>(&storage_); }
    const std::vector<ScalarValue>& as_list() const noexcept { return (*std::get_if<11>(&storage_))->items; }
    const std::vector<std::pair<std::string, ScalarValue>>& as_struct() const noexcept {
        return (*std::get_if<12>(&storage_))->fields;
    }

    // Moves a text out of a Text value (caller has tested kind()).
    std::string take_text() && noexcept { return std::move(*std::get_if<6>(&storage_)); }

    const Storage& storage() const noexcept { return storage_; }

    // Structural equality: same variant and equal payloads; Number uses IEEE equality, so NaN is
    // never equal to itself. Not the `=` operator of the language.
    friend bool operator==(const ScalarValue& a, const ScalarValue& b) noexcept;

private:
    explicit ScalarValue(Storage storage) noexcept : storage_(std::move(storage)) {}

    template <std::size_t Index, class T>
    void replace_inline(T v) noexcept {
        if (holds_inline_kind(storage_)) {
            ::new (static_cast<void*>(&storage_)) Storage(std::in_place_index<Index>, v);
        } else {
            storage_.template emplace<Index>(v);
        }
    }

    // Kinds held entirely inline, trivially copyable and destroyed without effect.
    static bool holds_inline_kind(const Storage& storage) noexcept {
        switch (static_cast<ScalarKind>(storage.index())) {
            case ScalarKind::Integer:
            case ScalarKind::Unsigned:
            case ScalarKind::Number:
            case ScalarKind::RawTime:
            case ScalarKind::Bool:
            case ScalarKind::Date:
            case ScalarKind::DateTime:
            case ScalarKind::Time:
            case ScalarKind::Null: return true;
            default: return false;
        }
    }

    static Storage copy_of(const Storage& storage) {
        switch (static_cast<ScalarKind>(storage.index())) {
            case ScalarKind::Integer: return Storage(std::in_place_index<0>, *std::get_if<0>(&storage));
            case ScalarKind::Unsigned: return Storage(std::in_place_index<1>, *std::get_if<1>(&storage));
            case ScalarKind::Number: return Storage(std::in_place_index<2>, *std::get_if<2>(&storage));
            case ScalarKind::RawTime: return Storage(std::in_place_index<4>, *std::get_if<4>(&storage));
            case ScalarKind::Bool: return Storage(std::in_place_index<7>, *std::get_if<7>(&storage));
            case ScalarKind::Date: return Storage(std::in_place_index<8>, *std::get_if<8>(&storage));
            case ScalarKind::DateTime: return Storage(std::in_place_index<9>, *std::get_if<9>(&storage));
            case ScalarKind::Time: return Storage(std::in_place_index<10>, *std::get_if<10>(&storage));
            case ScalarKind::Null: return Storage(std::in_place_index<13>);
            default: return storage;
        }
    }

    static Storage moved_from(Storage& storage) noexcept {
        if (holds_inline_kind(storage)) return copy_of(storage);
        return std::move(storage);
    }

    // In a union so that the destructor above decides whether the variant's destructor runs.
    union {
        Storage storage_;
    };
};

static_assert(std::variant_size_v<ScalarValue::Storage> == 14);
static_assert(sizeof(ScalarValue) <= 40, "ScalarValue should stay compact");

}  // namespace vantrel
