/*
 * Gives time units their rendering names and defines structural equality of values. Kinds must
 * match first, and then payloads compare with their own type's equality. Lists and structs compare
 * element by element through this same operator, and struct field names and their order must also
 * match.
 */
#include "expressions/scalar_value.hpp"

namespace vantrel {

std::string_view time_unit_name(TimeUnit unit) noexcept {
    switch (unit) {
        case TimeUnit::Second: return "Second";
        case TimeUnit::Millisecond: return "Millisecond";
        case TimeUnit::Microsecond: return "Microsecond";
        case TimeUnit::Nanosecond: return "Nanosecond";
    }
    // Reached only for a unit value outside the enumerators, which then renders as the first name.
    return "Second";
}

bool operator==(const ScalarValue& a, const ScalarValue& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ScalarKind::Integer: return a.as_integer() == b.as_integer();
        case ScalarKind::Unsigned: return a.as_unsigned() == b.as_unsigned();
        // IEEE comparison, so NaN differs from itself while 0.0 equals -0.0.
        case ScalarKind::Number: return a.as_number() == b.as_number();
        // Zones compare by name, so a zoned and an unzoned stamp with equal counts differ.
        case ScalarKind::RawTimestamp: return a.as_raw_timestamp() == b.as_raw_timestamp();
        case ScalarKind::RawTime: return a.as_raw_time() == b.as_raw_time();
        case ScalarKind::Decimal: return a.as_decimal() == b.as_decimal();
        case ScalarKind::Text: return a.as_text() == b.as_text();
        case ScalarKind::Bool: return a.as_bool() == b.as_bool();
        case ScalarKind::Date: return a.as_date() == b.as_date();
        case ScalarKind::DateTime: return a.as_date_time() == b.as_date_time();
        case ScalarKind::Time: return a.as_time() == b.as_time();
        // Vectors of different length differ, and otherwise each element pair recurses into this
        // operator.
        case ScalarKind::List: return a.as_list() == b.as_list();
        case ScalarKind::Struct: return a.as_struct() == b.as_struct();
        case ScalarKind::Null: return true;
    }
    return false;
}

}  // namespace vantrel
