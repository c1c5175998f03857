#include "row_view/value_table.hpp"

#include <algorithm>

namespace vantrel::row_view {

ValueTable& ValueTable::operator=(const ValueTable& other) {
    if (this == &other) return *this;
    const bool same_keys = entries_.size() == other.entries_.size() &&
                           std::equal(entries_.begin(), entries_.end(), other.entries_.begin(),
                                      [](const Entry& a, const Entry& b) { return a.key == b.key; });
    if (same_keys) {
        // Copying a row's values into a table of the same names (a projection refreshed per row)
        // keeps every slot where it is, and so the hints into this table.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            entries_[i].present = other.entries_[i].present;
            if (entries_[i].present) entries_[i].value = other.entries_[i].value;
        }
    } else {
        entries_ = other.entries_;
        index_ = other.index_;
        id_ = next_lookup_identity();
    }
    size_ = other.size_;
    return *this;
}

}  // namespace vantrel::row_view
