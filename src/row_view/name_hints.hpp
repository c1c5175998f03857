#pragma once
// Where a name was found the last time it was looked up, kept beside the name so that the row loop
// finds its values by index instead of hashing the name on every row. A hint is only ever a guess:
// every use checks it against the table or layout it names, so a stale hint costs one ordinary
// lookup and can never yield a wrong value.

#include <array>
#include <cstdint>
#include <limits>

namespace vantrel::row_view {

// A name's place in one value table: `slot` when the name was found, or `absent` when the table had
// `key_count` keys and none of them was the name (tables only ever gain keys, so the count proves
// the name is still missing).
struct TableHint {
    static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t table_id = 0;
    std::uint32_t slot = kAbsent;
    std::uint32_t key_count = 0;
};

// A name's position among the visible columns of the layout with this stamp (kAbsent: not visible).
struct ColumnHint {
    std::uint64_t layout_stamp = 0;
    std::uint32_t position = TableHint::kAbsent;
};

struct NameLookupHints {
    // One hint per table a name is typically looked up in during a row (the row's automatic and
    // owned values, the runtime's copies of them).
    static constexpr std::size_t kLanes = 4;
    std::array<TableHint, kLanes> tables{};
    ColumnHint column{};
    std::uint8_t next_lane = 0;

    // The hint kept for this table, or a lane given over to it (the lanes are reused in turn).
    TableHint& lane(std::uint64_t table_id) noexcept {
        for (TableHint& hint : tables) {
            if (hint.table_id == table_id) return hint;
        }
        TableHint& reused = tables[next_lane];
        next_lane = static_cast<std::uint8_t>((next_lane + 1) % kLanes);
        reused = TableHint{};
        return reused;
    }
};

// Ids of value tables and stamps of column layouts are drawn from one counter, never reused within a
// process; zero is never drawn, so a fresh hint matches nothing.
std::uint64_t next_lookup_identity() noexcept;

}  // namespace vantrel::row_view
