#pragma once
// Where a visible column of the logical row takes its value from.

#include <cstddef>
#include <string>
#include <variant>

#include "row_view/name_hints.hpp"
#include "sources/source_id.hpp"

namespace vantrel::row_view {

// The cell at (current row, slot) of a registered source.
struct SourceBinding {
    sources::SourceId source_id;
    std::size_t slot = 0;
    friend bool operator==(const SourceBinding&, const SourceBinding&) = default;
};

// The entry of `binding_name` (already normalised) among the values the program wrote.
struct OwnedBinding {
    std::string binding_name;
    // The entry's slot in the owned values, for the per-row reset; only a guess, checked on use.
    mutable NameLookupHints hints{};
    friend bool operator==(const OwnedBinding& a, const OwnedBinding& b) { return a.binding_name == b.binding_name; }
};

// The entry of `binding_name` (already normalised) among the values the runtime maintains.
struct AutomaticBinding {
    std::string binding_name;
    friend bool operator==(const AutomaticBinding&, const AutomaticBinding&) = default;
};

using ColumnBinding = std::variant<SourceBinding, OwnedBinding, AutomaticBinding>;

// A visible column: its name as written and its binding.
struct LogicalColumn {
    std::string name;
    ColumnBinding binding;
};

}  // namespace vantrel::row_view
