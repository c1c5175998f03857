#pragma once
// The comparison operators of the language: `=`/`^=` through scalar_eq_for_operation and the four
// orderings through scalar_compare_for_operation, with their cross-type rules (exact integers, byte
// order of texts, the numeric path with its tolerance, raw temporal values compared exactly).

#include <compare>
#include <string_view>

#include "common/result.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel {

// Equality as the `=` operator sees it. `context` names the operation in coercion messages
// ("expression comparison", "BY", ...).
Result<bool> scalar_eq_for_operation(const ScalarValue& left, const ScalarValue& right, std::string_view context);

// Ordering as `<`, `<=`, `>`, `>=` see it. Fails with "comparison failed" when the numeric path meets
// not-a-number.
Result<std::weak_ordering> scalar_compare_for_operation(const ScalarValue& left, const ScalarValue& right,
                                                        std::string_view context);

// The numeric path of `=`: identical values are equal even where their difference is not-a-number (two
// infinities of one sign); otherwise the tolerance absorbs binary noise such as 0.1 + 0.2 against 0.3.
bool numbers_equal(double left, double right) noexcept;

}  // namespace vantrel
