/*
 * Draws table ids and layout stamps from one process-wide atomic counter.
 */
#include "row_view/name_hints.hpp"

#include <atomic>

namespace vantrel::row_view {

std::uint64_t next_lookup_identity() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    // Adding one skips zero, so the first call returns 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace vantrel::row_view
