#pragma once
// The normal form under which output dataset names are compared: surrounding white space removed,
// upper-cased, and a leading "WORK." dropped, so that "work.out", " OUT" and "OUT" are one dataset.

#include <string>
#include <string_view>

namespace vantrel::typed_ast {

std::string dataset_key(std::string_view name);

}  // namespace vantrel::typed_ast
