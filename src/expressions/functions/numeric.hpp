#pragma once
// Numeric builtins. Arguments go through the ordinary numeric coercion (context "numeric coercion"),
// so a missing argument counts as 0 except where pow and mod return missing. Results are always
// Number: overflow, division by zero and domain errors give infinities or not-a-number.

#include "expressions/functions/character.hpp"

namespace vantrel::functions {

Result<ScalarValue> builtin_abs(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_ceil(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_floor(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_int(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_round(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_sqrt(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_exp(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_log(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_sign(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_pow(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_mod(Arguments args, const CallContext& context);

}  // namespace vantrel::functions
