#pragma once
// The owned or automatic values of a logical row, keyed by normalised name. The runtime clears and
// refills these tables on every row; clearing only marks entries absent, so a row that writes the
// same names as the previous one reuses their nodes and storage instead of allocating again.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "cells/owned_value.hpp"
#include "row_view/name_table.hpp"

namespace vantrel::row_view {

class ValueTable {
public:
    const cells::OwnedValue* find(std::string_view key) const noexcept {
        auto it = entries_.find(key);
        return it != entries_.end() && it->second.present ? &it->second.value : nullptr;
    }
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

    // Stores the value under the key, replacing any earlier one.
    void set(std::string_view key, cells::OwnedValue value) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            entries_.emplace(std::string(key), Entry{std::move(value), true});
            ++size_;
            return;
        }
        if (!it->second.present) ++size_;
        it->second.value = std::move(value);
        it->second.present = true;
    }
    void set(std::string_view key, ScalarValue value) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            entries_.emplace(std::string(key), Entry{cells::OwnedValue(std::move(value)), true});
            ++size_;
            return;
        }
        if (!it->second.present) ++size_;
        it->second.value = std::move(value);
        it->second.present = true;
    }

    void erase(std::string_view key) noexcept {
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.present) {
            it->second.present = false;
            --size_;
        }
    }

    void clear() noexcept {
        if (size_ == 0) return;
        for (auto& [key, entry] : entries_) entry.present = false;
        size_ = 0;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Visits present entries: fn(const std::string& key, const cells::OwnedValue& value).
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const auto& [key, entry] : entries_) {
            if (entry.present) fn(key, entry.value);
        }
    }

private:
    struct Entry {
        cells::OwnedValue value;
        bool present = false;
    };
    NameMap<Entry> entries_;
    std::size_t size_ = 0;
};

}  // namespace vantrel::row_view
