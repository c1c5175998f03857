/*
 * Resolves an array name and a numeric index to the stored element-variable name. It fails with a
 * message when the array is not registered or the index falls outside 1 to the element count.
 */
#include "expressions/array_access.hpp"

#include "expressions/functions/arguments.hpp"

namespace vantrel::expressions {

std::string array_not_defined(const std::string& array_name) { return "array is not defined: " + array_name; }

Result<const NameRef*> resolve_array_variable_name(const runtime::ArrayRegistry& arrays, const std::string& array_name,
                                                   double index) {
    const std::vector<NameRef>* elements = arrays.find(array_name);
    if (elements == nullptr) return fail(array_not_defined(array_name));
    const std::int64_t position = functions::truncate_to_int64(index);
    // Truncation happens before the bounds test, so 2.9 selects element 2, while 0.5 and -0.5
    // become 0 and fail. The unsigned comparison is reached only once position is at least 1.
    if (position < 1 || static_cast<std::uint64_t>(position) > elements->size()) {
        return fail("array index out of bounds: " + array_name + "[" + std::to_string(position) + "]");
    }
    return &(*elements)[static_cast<std::size_t>(position - 1)];
}

}  // namespace vantrel::expressions
