#pragma once
// A registered source is named by its position in the execution's registry. Ids are dense, start at 0
// and follow registration order, so per-source tables can be plain vectors indexed by the id.

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace vantrel::sources {

class SourceId {
public:
    constexpr SourceId() noexcept = default;
    constexpr explicit SourceId(std::size_t index) noexcept : index_(index) {}

    constexpr std::size_t index() const noexcept { return index_; }

    // "SourceId(n)": how messages show an id.
    std::string diagnostic() const { return "SourceId(" + std::to_string(index_) + ")"; }

    friend constexpr bool operator==(SourceId, SourceId) noexcept = default;
    friend constexpr auto operator<=>(SourceId, SourceId) noexcept = default;

private:
    std::size_t index_ = 0;
};

}  // namespace vantrel::sources

template <>
struct std::hash<vantrel::sources::SourceId> {
    std::size_t operator()(vantrel::sources::SourceId id) const noexcept { return std::hash<std::size_t>{}(id.index()); }
};
