#pragma once
// Date-time builtins over proleptic Gregorian dates: year, hour, mdy and intck.

#include "expressions/functions/character.hpp"

namespace vantrel::functions {

Result<ScalarValue> builtin_year(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_hour(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_mdy(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_intck(Arguments args, const CallContext& context);

}  // namespace vantrel::functions
