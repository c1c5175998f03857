#pragma once
// The Python callables a program may reach through apply(): names compared exactly (case-sensitive,
// untrimmed), each object held by one strong reference for the whole execution.

#include <string>
#include <unordered_map>

#include "python/ref.hpp"
#include "row_view/name_table.hpp"

namespace vantrel::functions {

using ApplyRegistry = row_view::NameMap<py::Ref>;

}  // namespace vantrel::functions
