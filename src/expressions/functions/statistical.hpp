#pragma once
// Builtins over argument lists. A missing argument (Null or the empty text) is skipped by sum,
// mean, min and max and counted by nmiss/cmiss; every other argument must convert to a number.
//
// min and max ignore not-a-number arguments while any other value is present; when every
// non-missing argument is not-a-number the result is not-a-number.

#include "expressions/functions/character.hpp"

namespace vantrel::functions {

Result<ScalarValue> builtin_sum(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_mean(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_min(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_max(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_nmiss(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_missing(Arguments args, const CallContext& context);

}  // namespace vantrel::functions
