/*
 * Normalizes the name first, then erases one leading "WORK." from the normalized text, so
 * "WORK.WORK.X" keeps its second prefix.
 */
#include "typed_ast/dataset_key.hpp"

#include "common/normalized_name.hpp"

namespace vantrel::typed_ast {

std::string dataset_key(std::string_view name) {
    std::string key = common::normalize_name(name);
    constexpr std::string_view kWorkPrefix = "WORK.";
    if (key.starts_with(kWorkPrefix)) key.erase(0, kWorkPrefix.size());
    return key;
}

}  // namespace vantrel::typed_ast
