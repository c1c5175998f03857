#pragma once
// Readers for the front end's plan objects. A plan may be a dict, any object with a `get` method, or
// a plain object whose attributes carry the entries; all three read the same way here.

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "python/ref.hpp"

namespace vantrel::output {

// The entry `key` of a plan object: nothing when it is absent (a missing dict key, a `get` returning
// None, a missing attribute).
Result<std::optional<py::Ref>> get_attr_or_item(PyObject* object, std::string_view key);

// object[outer][inner] with the same tolerance for absent entries at both levels.
Result<std::optional<py::Ref>> get_nested_mapping_item(PyObject* object, std::string_view outer,
                                                       std::string_view inner);

}  // namespace vantrel::output
