/*
 * Turns the Python input streams named by the SET statement into row cursors and binds them to one
 * new source registry before any row is read. A first pass checks that the required streams are
 * present, so a missing stream is reported before anything is imported. The main loop then imports
 * each dataset once, gives repeated names a cursor over the shared import, and checks every cursor
 * against the plan's slot order. Registration then gives each cursor a source id, and a last pass
 * hands every cursor a weak handle to the finished registry.
 */
#include "runtime/source_setup.hpp"

#include <unordered_map>

#include "python/objects.hpp"
#include "row_cursor/native_arrow_row_cursor.hpp"

namespace vantrel::runtime {

namespace {

// Every dataset-level failure is located as "dataset:<name>", so the message points at the SET
// entry.
std::unexpected<DriverFailure> dataset_diagnostic(std::string code, const std::string& dataset, std::string message) {
    return std::unexpected(DriverFailure{Diagnostic{std::move(code), "dataset:" + dataset, std::move(message)}});
}

std::unexpected<DriverFailure> missing_stream(const std::string& dataset) {
    return dataset_diagnostic("RUNTIME_SET_INPUT_STREAM_MISSING", dataset,
                              "Engine native runtime requires an input stream for SET source '" + dataset + "'.");
}

std::unexpected<DriverFailure> read_failure(const std::string& dataset, const std::string& detail) {
    return dataset_diagnostic("RUNTIME_ENGINE_BRIDGE_ARROW_EXPORT_FAILED", dataset,
                              "Engine native runtime failed to read input rows: " + detail);
}

std::unexpected<DriverFailure> registry_failure(const std::string& dataset, std::string_view what,
                                                const std::string& detail) {
    return dataset_diagnostic("RUNTIME_SOURCE_REGISTRY_ERROR", dataset,
                              "Engine source registry " + std::string(what) + ": " + detail);
}

// A prepared SET needs only the first dataset's stream, while other preparations need one for
// every dataset. A failed lookup and an absent key are reported with different codes.
std::expected<void, DriverFailure> require_streams(const ProgramFacts& facts, PreparationKind preparation,
                                                   PyObject* input_streams) {
    const std::size_t required = preparation == PreparationKind::PreparedSet ? 1 : facts.set_datasets.size();
    for (std::size_t i = 0; i < required; ++i) {
        const std::string& dataset = facts.set_datasets[i];
        auto stream = py::dict_get(input_streams, dataset);
        if (!stream) return read_failure(dataset, "input_streams lookup failed: " + stream.error().display());
        if (!stream->has_value()) return missing_stream(dataset);
    }
    return {};
}

}  // namespace

std::expected<SourceSetup, DriverFailure> set_up_sources(const ProgramFacts& facts, PreparationKind preparation,
                                                        PyObject* input_streams,
                                                        std::span<const std::string> source_slot_order) {
    if (auto required = require_streams(facts, preparation, input_streams); !required) {
        return std::unexpected(std::move(required.error()));
    }

    SourceSetup setup;
    std::unordered_map<std::string, sources::CursorPtr> imported;
    // Example: datasets {a, b, a} import a at i=0 and b at i=1. At i=2 the loop makes a second
    // cursor over a's data, giving three sources from two imports.
    for (std::size_t i = 0; i < facts.set_datasets.size(); ++i) {
        const std::string& dataset = facts.set_datasets[i];
        sources::CursorPtr cursor;
        if (auto earlier = imported.find(dataset); earlier != imported.end()) {
            cursor = std::make_shared<row_cursor::NativeArrowRowCursor>(earlier->second->shared_view());
        } else {
            auto stream = py::dict_get(input_streams, dataset);
            if (!stream) return read_failure(dataset, "input_streams lookup failed: " + stream.error().display());
            if (!stream->has_value()) {
                // In a prepared SET, a dataset after the first may lack a stream. It is left out,
                // so sources can end up shorter than set_datasets.
                if (preparation == PreparationKind::PreparedSet && i != 0) continue;
                return missing_stream(dataset);
            }
            auto fresh = row_cursor::NativeArrowRowCursor::from_arrow_stream((*stream)->get());
            if (!fresh) return read_failure(dataset, fresh.error());
            cursor = std::move(*fresh);
            // The first cursor is kept so later repeats of this name can view its data instead of
            // reading the stream again.
            imported.emplace(dataset, cursor);
        }
        if (auto order = cursor->validate_source_slot_order(source_slot_order); !order) {
            return dataset_diagnostic("ROW_LOOP_UNSUPPORTED_PLAN", dataset,
                                      "Engine row cursor failed source slot order validation: " + order.error());
        }
        setup.sources.push_back(LoadedSource{dataset, std::move(cursor)});
    }

    // This is checked after loading, so repeated names, which each add a source, also count toward
    // the limit.
    if (preparation == PreparationKind::PreparedMerge && setup.sources.size() >= 2) {
        return std::unexpected(DriverFailure{Diagnostic{"RUNTIME_PREPARED_MERGE_MULTIPLE_SOURCES", "statement:set",
                                                        "Prepared MERGE requires exactly one loaded SET source carrier."}});
    }

    setup.registry = std::make_shared<sources::ExecutionSourceRegistry>();
    for (LoadedSource& source : setup.sources) {
        sources::SourceId id;
        if (preparation == PreparationKind::PreparedMerge) {
            auto registered = setup.registry->register_prepared_merge(source.cursor);
            if (!registered) return registry_failure(source.dataset_name, "rejected prepared MERGE", registered.error().message());
            id = *registered;
        } else {
            id = setup.registry->register_source(source.cursor);
        }
        if (auto assigned = source.cursor->assign_source_id(id); !assigned) {
            return registry_failure(source.dataset_name, "could not assign source id", assigned.error());
        }
        // Confirms that the id resolves in the registry before the next source is registered.
        if (auto found = setup.registry->lookup(id); !found) {
            return registry_failure(source.dataset_name, "lookup failed", found.error().message());
        }
    }
    // Handles go out only after every source holds an id, so no cursor sees a partly filled
    // registry. The handle is weak and does not by itself keep the registry alive; setup.registry
    // owns it.
    const sources::RegistryWeakPtr handle = setup.registry;
    for (LoadedSource& source : setup.sources) {
        if (auto assigned = source.cursor->assign_source_registry(handle); !assigned) {
            return registry_failure(source.dataset_name, "handle assignment failed", assigned.error());
        }
    }
    return setup;
}

}  // namespace vantrel::runtime
