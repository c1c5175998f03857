/*
 * Linear scan over the runtime-maintained names, matching each against the given name ignoring
 * ASCII case.
 */
#include "output/projection_lists.hpp"

#include "common/normalized_name.hpp"

namespace vantrel::output {

bool AutomaticNames::contains(std::string_view name) const noexcept {
    for (const std::string& automatic : names_) {
        if (common::equals_ignore_ascii_case(automatic, name)) return true;
    }
    return false;
}

}  // namespace vantrel::output
