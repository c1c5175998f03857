/*
 * Declares the character builtins, each with the signature every builtin shares: a span of
 * argument values plus the call context, returning a value or a failure message. The dispatch
 * table in dispatch.cpp stores these functions by name alongside their argument-count limits.
 * datetime.hpp reuses the Arguments alias declared here.
 */
#pragma once
// Character builtins. Positions, lengths and counts are in Unicode scalar values; white space is
// the Unicode White_Space set. Every function receives arguments whose count the dispatcher has
// already checked.

#include <span>

#include "common/result.hpp"
#include "expressions/functions/call_context.hpp"
#include "expressions/scalar_value.hpp"

namespace vantrel::functions {

using Arguments = std::span<const ScalarValue>;

// The dispatch table registers cat, cats, catt and __dsl_concat__ for 0 or more arguments; catx
// needs at least 1.
Result<ScalarValue> builtin_cat(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_dsl_concat(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_cats(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_catt(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_catx(Arguments args, const CallContext& context);

Result<ScalarValue> builtin_substr(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_upcase(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_lowcase(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_propcase(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_trim(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_strip(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_reverse(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_repeat(Arguments args, const CallContext& context);

// compress takes 1 or 2 arguments; translate and tranwrd take exactly 3.
Result<ScalarValue> builtin_compress(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_translate(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_tranwrd(Arguments args, const CallContext& context);

Result<ScalarValue> builtin_index(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_find(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_scan(Arguments args, const CallContext& context);
Result<ScalarValue> builtin_countw(Arguments args, const CallContext& context);

// Registered under both length and lengthn, so the two names share one implementation.
Result<ScalarValue> builtin_length(Arguments args, const CallContext& context);

}  // namespace vantrel::functions
