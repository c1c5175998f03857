#pragma once
// KEEP, DROP and RENAME lists as the output side applies them, once for the program's statements and
// once for a target's own dataset options.

#include <string>
#include <string_view>
#include <vector>

#include "row_view/logical_row_view.hpp"

namespace vantrel::output {

struct ProjectionLists {
    std::vector<std::string> keep;
    std::vector<std::string> drop;
    std::vector<row_view::RenamePair> rename;  // old name, new name

    bool empty() const noexcept { return keep.empty() && drop.empty() && rename.empty(); }
};

// Names the runtime maintains (IN=, INDSNAME=, END= variables, FIRST./LAST. flags) that never become
// output columns on their own account; compared ignoring ASCII case.
class AutomaticNames {
public:
    AutomaticNames() = default;
    template <class Range>
    explicit AutomaticNames(const Range& names) {
        for (const auto& name : names) names_.emplace_back(name);
    }
    bool contains(std::string_view name) const noexcept;

private:
    std::vector<std::string> names_;
};

}  // namespace vantrel::output
