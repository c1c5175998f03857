#pragma once
// The owned or automatic values of a logical row, keyed by normalised name. The runtime clears and
// refills these tables on every row; clearing only marks entries absent, so a row that writes the
// same names as the previous one reuses their slots and storage instead of allocating again.
//
// Entries live in slots that never move to another index once created, so a caller that kept a
// name's slot from an earlier row (a `TableHint`) reaches the value without hashing the name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cells/owned_value.hpp"
#include "row_view/name_hints.hpp"
#include "row_view/name_table.hpp"

namespace vantrel::row_view {

class ValueTable {
public:
    ValueTable() = default;
    ValueTable(const ValueTable& other) : entries_(other.entries_), index_(other.index_), size_(other.size_) {}
    ValueTable(ValueTable&& other) noexcept
        : entries_(std::move(other.entries_)), index_(std::move(other.index_)), id_(other.id_), size_(other.size_) {
        other.forget_all();
    }
    ValueTable& operator=(const ValueTable& other);
    ValueTable& operator=(ValueTable&& other) noexcept {
        if (this == &other) return *this;
        entries_ = std::move(other.entries_);
        index_ = std::move(other.index_);
        id_ = other.id_;
        size_ = other.size_;
        other.forget_all();
        return *this;
    }

    const cells::OwnedValue* find(std::string_view key) const noexcept {
        auto it = index_.find(key);
        return it != index_.end() ? present_value(it->second) : nullptr;
    }
    // Same, remembering the slot in `hints` for the next lookup of the same name.
    const cells::OwnedValue* find(std::string_view key, NameLookupHints& hints) const noexcept {
        const std::uint32_t slot = locate(key, hints.lane(id_));
        return slot == TableHint::kAbsent ? nullptr : present_value(slot);
    }
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    bool contains(std::string_view key, NameLookupHints& hints) const noexcept { return find(key, hints) != nullptr; }

    // Stores the value under the key, replacing any earlier one.
    template <class Value>
    void set(std::string_view key, Value&& value) {
        assign(slot_for(key), std::forward<Value>(value));
    }
    template <class Value>
    void set(std::string_view key, NameLookupHints& hints, Value&& value) {
        TableHint& hint = hints.lane(id_);
        std::uint32_t slot = locate(key, hint);
        if (slot == TableHint::kAbsent) {
            slot = slot_for(key);
            hint = TableHint{id_, slot, 0};
        }
        assign(slot, std::forward<Value>(value));
    }

    void erase(std::string_view key) noexcept {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        Entry& entry = entries_[it->second];
        if (entry.present) {
            entry.present = false;
            --size_;
        }
    }

    void clear() noexcept {
        if (size_ == 0) return;
        for (Entry& entry : entries_) entry.present = false;
        size_ = 0;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Visits present entries in the order their names were first stored:
    // fn(const std::string& key, const cells::OwnedValue& value).
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const Entry& entry : entries_) {
            if (entry.present) fn(entry.key, entry.value);
        }
    }

private:
    struct Entry {
        std::string key;
        cells::OwnedValue value;
        bool present = false;
    };

    const cells::OwnedValue* present_value(std::uint32_t slot) const noexcept {
        const Entry& entry = entries_[slot];
        return entry.present ? &entry.value : nullptr;
    }

    // Names are short: a plain loop beats a call to memcmp.
    static bool same_key(std::string_view a, std::string_view b) noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    // The key's slot, or kAbsent when the table has no such key; refreshes the hint either way.
    std::uint32_t locate(std::string_view key, TableHint& hint) const noexcept {
        if (hint.table_id == id_) {
            if (hint.slot != TableHint::kAbsent) {
                if (hint.slot < entries_.size() && same_key(entries_[hint.slot].key, key)) return hint.slot;
            } else if (hint.key_count == entries_.size()) {
                return TableHint::kAbsent;
            }
        }
        auto it = index_.find(key);
        if (it == index_.end()) {
            hint = TableHint{id_, TableHint::kAbsent, static_cast<std::uint32_t>(entries_.size())};
            return TableHint::kAbsent;
        }
        hint = TableHint{id_, it->second, 0};
        return it->second;
    }

    std::uint32_t slot_for(std::string_view key) {
        auto it = index_.find(key);
        if (it != index_.end()) return it->second;
        const auto slot = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(Entry{std::string(key), cells::OwnedValue(), false});
        index_.emplace(std::string(key), slot);
        return slot;
    }

    template <class Value>
    void assign(std::uint32_t slot, Value&& value) {
        Entry& entry = entries_[slot];
        if (!entry.present) ++size_;
        entry.value = std::forward<Value>(value);
        entry.present = true;
    }

    // A table left empty by a move takes a new identity: hints into its old slots must not match it.
    void forget_all() noexcept {
        entries_.clear();
        index_.clear();
        size_ = 0;
        id_ = next_lookup_identity();
    }

    std::vector<Entry> entries_;
    NameMap<std::uint32_t> index_;
    std::uint64_t id_ = next_lookup_identity();
    std::size_t size_ = 0;
};

}  // namespace vantrel::row_view
