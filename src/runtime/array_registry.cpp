/*
 * Keeps a run's ARRAY definitions, turning each element name into a NameRef once for each distinct
 * definition.
 */
#include "runtime/array_registry.hpp"

#include <algorithm>

namespace vantrel::runtime {

void ArrayRegistry::define(const std::string& array_name, std::span<const std::string> variables) {
    auto found = arrays_.find(array_name);
    // An identical written list leaves the stored NameRefs, and the hints they carry, in place.
    if (found != arrays_.end() &&
        std::ranges::equal(found->second, variables,
                           [](const NameRef& held, const std::string& given) { return held.written == given; })) {
        return;
    }
    std::vector<NameRef> elements;
    elements.reserve(variables.size());
    for (const std::string& variable : variables) elements.push_back(NameRef::from_written(variable));
    arrays_.insert_or_assign(array_name, std::move(elements));
}

}  // namespace vantrel::runtime
