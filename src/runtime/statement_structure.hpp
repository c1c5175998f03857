#pragma once
// The statement list is flat: blocks are found by counting DO/END pairs when statements run, and the
// names that statements may assign are collected once before a source's first row.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lowering/lowered_program.hpp"

namespace vantrel::runtime {

// Index of the END that closes the block opened at `opening`, scanning up to `limit` (exclusive).
std::optional<std::size_t> find_typed_matching_end(std::span<const lowering::LoweredStatement> statements,
                                                   std::size_t opening, std::size_t limit);

// Names that statements may assign, each as first written (trimmed), unique by normalised form.
std::vector<std::string> collect_typed_mutable_column_names(std::span<const lowering::LoweredStatement> statements);

// True when an inline action is a nested DO statement (ELSE DO, THEN DO openers).
bool inline_action_is_do(const std::optional<lowering::LoweredInlineAction>& action);

}  // namespace vantrel::runtime
