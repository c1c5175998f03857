#pragma once
// What the row loop needs to know about a program, collected in one walk over its statements before
// any input is read.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lowering/lowered_program.hpp"

namespace vantrel::runtime {

// The program's WHERE statement: a condition, or a WHERE that lowering could only keep as a
// deferred descriptor (its expression text and error).
struct WhereStatementFact {
    const lowering::LoweredStatement* statement = nullptr;
    const lowering::LoweredExpression* condition = nullptr;              // set for a lowered WHERE
    const lowering::DeferredStatementDescriptor* deferred = nullptr;     // set for a deferred WHERE
};

struct ProgramFacts {
    std::vector<std::string> set_datasets;  // names as written, in SET order (repeats kept)
    // Every SET reference, in order; the options of each one are checked, not only the last per name.
    std::vector<const lowering::LoweredDatasetReference*> set_references;
    std::unordered_map<std::string, const lowering::AstDatasetRefOptions*> set_options_by_lower_name;
    std::unordered_map<std::string, std::string> in_var_by_lower_name;
    std::vector<std::string> in_vars;  // sorted by byte order, no duplicates
    std::optional<std::string> indsname_var;
    std::optional<std::string> end_var;
    std::optional<WhereStatementFact> where;
    std::vector<const lowering::LoweredName*> by;
    std::vector<const lowering::LoweredName*> keep;
    std::vector<const lowering::LoweredName*> drop;
    std::vector<const lowering::LoweredName*> retain;
    lowering::RenameMap rename_map;
    std::unordered_map<std::string, const lowering::AstDatasetRefOptions*> output_options_by_lower_name;
    std::unordered_set<std::string> automatic_names;
};

ProgramFacts collect_program_facts(const lowering::LoweredProgram& program);

}  // namespace vantrel::runtime
