#pragma once
// The statement list compiled into a tree: IF/ELSE IF/ELSE chains and DO blocks are found once,
// when compiling, by the same rules the interpreter applies while it runs (so an ELSE outside a chain
// still skips the statement after it, and an END outside any block still ends the list). A statement
// whose execution the interpreter would fail compiles to a step that gives up when reached.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "compiled_loop/compiled_expression.hpp"
#include "lowering/lowered_program.hpp"

namespace vantrel::compiled {

struct CompiledStep;
using CompiledBlock = std::vector<CompiledStep>;

struct CompiledBranch {
    CompiledExpression condition;
    CompiledBlock body;
    bool gives_up_when_not_taken = false;  // a branch lowering could not keep: reached, it fails
};

struct CompiledStep {
    enum class Kind : unsigned char { Assign, Sum, Output, IfChain, Subset, Delete, Stop, GiveUp };

    Kind kind = Kind::GiveUp;
    std::size_t slot = 0;           // Assign, Sum: the target
    CompiledExpression expression;  // Assign: the value; Sum: the increment; Subset: the condition
    // Output: the dataset names of an OUTPUT statement (empty: the default target), distinct and in order.
    std::vector<std::string> targets;
    // IfChain: the IF and its ELSE IF branches in order, then the ELSE (without condition) if any.
    std::vector<CompiledBranch> branches;
    bool has_else = false;
    // IfChain: a branch lacks its END, so the chain fails once it has run the branches before it.
    bool gives_up_at_end = false;
    // IfChain: a lone IF (no ELSE IF, no ELSE), the most common chain, run without the chain's loop.
    bool is_single_if = false;
};

// Compiles the program's statements; an error text says what the compiled loop does not cover.
Result<CompiledBlock> compile_statements(std::span<const lowering::LoweredStatement> statements, SlotNames& names);

// The slots the statements store into.
std::vector<std::size_t> stored_slots(const CompiledBlock& block);

enum class BlockOutcome : unsigned char { Completed, Deleted, Stopped, GiveUp };

// What executing a step needs from the loop: its frame, its pattern cache and the output.
class StepContext {
public:
    virtual SlotFrame& frame() noexcept = 0;
    virtual functions::RegexCache& regex_cache() noexcept = 0;
    // An OUTPUT statement (no targets: the default target); false to give up.
    virtual bool output(std::span<const std::string> targets) = 0;

protected:
    ~StepContext() = default;
};

BlockOutcome execute_block(const CompiledBlock& block, StepContext& context);

}  // namespace vantrel::compiled
