#pragma once
// Input streams to registered cursors, in SET order, before the first row is read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "row_cursor/native_arrow_row_cursor.hpp"
#include "runtime/diagnostic.hpp"
#include "runtime/execution_plan.hpp"
#include "runtime/program_facts.hpp"
#include "sources/execution_source_registry.hpp"

namespace vantrel::runtime {

struct LoadedSource {
    std::string dataset_name;  // as written in the SET statement
    sources::CursorPtr cursor;
};

struct SourceSetup {
    std::vector<LoadedSource> sources;  // SET order
    sources::RegistryPtr registry;
};

// The rows of all sources together.
inline std::uint64_t total_source_rows(std::span<const LoadedSource> sources) {
    std::uint64_t total = 0;
    for (const LoadedSource& source : sources) total += source.cursor->row_count();
    return total;
}

// Imports the required streams, validates each cursor against the plan's slot order and registers the
// cursors in one new registry. A dataset named twice is imported once: every repetition gets its own
// cursor over the same imported data (the stream itself can be read only once).
std::expected<SourceSetup, DriverFailure> set_up_sources(const ProgramFacts& facts, PreparationKind preparation,
                                                        PyObject* input_streams,
                                                        std::span<const std::string> source_slot_order);

}  // namespace vantrel::runtime
