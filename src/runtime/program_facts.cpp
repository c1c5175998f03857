/*
 * Builds ProgramFacts in one pass over the lowered statements, choosing by the kind string
 * together with the payload variant; a statement whose payload is not the expected variant for its
 * kind is skipped. SET sources record every reference, the options and IN= variable per name, and
 * INDSNAME= and END=. WHERE, BY, KEEP, DROP, RETAIN and RENAME each fill their own field. After
 * the walk, the IN= names are deduplicated, output options are keyed by lower-cased target, and
 * the set of automatic names is assembled. The facts hold pointers into the program, so the
 * program must outlive them and stay unchanged.
 */
#include "runtime/program_facts.hpp"

#include <algorithm>

#include "common/unicode.hpp"

namespace vantrel::runtime {

namespace {

using namespace lowering;

void append_names(std::vector<const LoweredName*>& list, const LoweredNameList& names) {
    // Stores the addresses of the list's elements, not copies.
    for (const LoweredName& name : names.names) list.push_back(&name);
}

void collect_set(ProgramFacts& facts, const LoweredSource& source) {
    for (const LoweredDatasetReference& ref : source.refs) {
        facts.set_datasets.push_back(ref.name);
        facts.set_references.push_back(&ref);
        const std::string lower = common::to_lower(ref.name);
        // A dataset named twice keeps only its last reference's options and IN= in these maps,
        // while set_references keeps both.
        facts.set_options_by_lower_name[lower] = &ref.options;
        if (ref.options.in_var) {
            facts.in_var_by_lower_name[lower] = *ref.options.in_var;
            facts.in_vars.push_back(*ref.options.in_var);
        }
    }
    // With several SET statements, the last one's INDSNAME= and END= win.
    facts.indsname_var = source.options.indsname_var;
    facts.end_var = source.options.end_var;
}

}  // namespace

ProgramFacts collect_program_facts(const LoweredProgram& program) {
    ProgramFacts facts;
    for (const LoweredStatement& statement : program.statements) {
        const std::string& kind = statement.kind;
        if (const auto* source = std::get_if<LoweredSource>(&statement.payload)) {
            if (kind == "SET") collect_set(facts, *source);
        } else if (kind == "WHERE") {
            if (const auto* where = std::get_if<LoweredWhere>(&statement.payload)) {
                // Only one WHERE is kept: a later WHERE statement replaces an earlier one.
                facts.where = WhereStatementFact{&statement, &where->condition, nullptr};
            } else if (const auto* deferred = std::get_if<DeferredStatementDescriptor>(&statement.payload)) {
                facts.where = WhereStatementFact{&statement, nullptr, deferred};
            }
        } else if (const auto* names = std::get_if<LoweredNameList>(&statement.payload)) {
            if (kind == "BY") append_names(facts.by, *names);
            else if (kind == "KEEP") append_names(facts.keep, *names);
            else if (kind == "DROP") append_names(facts.drop, *names);
            else if (kind == "RETAIN") append_names(facts.retain, *names);
        } else if (const auto* rename = std::get_if<LoweredRename>(&statement.payload)) {
            if (kind == "RENAME") facts.rename_map = rename->rename_map;
        }
    }

    std::sort(facts.in_vars.begin(), facts.in_vars.end());
    // Sorting first lets unique drop every repeat: for example, IN= names b, a, b become a, b.
    facts.in_vars.erase(std::unique(facts.in_vars.begin(), facts.in_vars.end()), facts.in_vars.end());

    for (const auto& [target, options] : program.effective_output_options) {
        facts.output_options_by_lower_name[common::to_lower(target)] = &options;
    }

    facts.automatic_names.insert(facts.in_vars.begin(), facts.in_vars.end());
    if (facts.indsname_var) facts.automatic_names.insert(*facts.indsname_var);
    if (facts.end_var) facts.automatic_names.insert(*facts.end_var);
    for (const LoweredName* by : facts.by) {
        for (const char* prefix : {"first.", "FIRST.", "last.", "LAST."}) {
            // Both lower- and upper-case prefixes are added, so FIRST.x and first.x are both
            // recognised as automatic.
            facts.automatic_names.insert(prefix + by->name.written);
        }
    }
    return facts;
}

}  // namespace vantrel::runtime
