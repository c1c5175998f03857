// OUTPUT routing: target resolution, the once-per-statement rule, WHERE=, FIRSTOBS= and OBS=.

#include <gtest/gtest.h>

#include <limits>

#include "expressions/scalar_render.hpp"
#include "output/output_targets.hpp"
#include "output_row_support.hpp"
#include "runtime/eval_runtime_state.hpp"
#include "runtime/output_routing.hpp"

namespace vantrel::runtime {
namespace {

using lowering::AstDatasetRefOptions;
using lowering::AstWhereComparison;
using lowering::AstWhereExpression;
using lowering::LoweredDatasetReference;
using lowering::TypedWhereComparisonOperator;

LoweredDatasetReference reference(const char* name) {
    LoweredDatasetReference ref;
    ref.name = name;
    return ref;
}

// Builds a WHERE= expression made of one comparison, `column > value`.
AstWhereExpression greater_than(const char* column, std::int64_t value) {
    return {AstWhereComparison{column, TypedWhereComparisonOperator::Greater, value}};
}

class OutputRoutingTest : public testing_support::OutputRowTest {
protected:
    // Declares the targets (with options keyed by lower-cased name) over a five-row source x = 1..5,
    // y = 10..50, and builds the emitter.
    void declare(std::vector<std::string> targets, std::map<std::string, AstDatasetRefOptions> options = {},
                 std::optional<std::string> default_target = std::nullopt) {
        // The collectors are built and stored before the emitter, because the emitter is
        // constructed from collectors_.
        auto collectors = output::initialize_output_builders(nullptr, targets, registry_);
        ASSERT_TRUE(collectors);
        collectors_ = std::move(*collectors);
        source_ = add_source("pa.table({'x': [1, 2, 3, 4, 5], 'y': [10, 20, 30, 40, 50]})");
        state_.logical_row.emplace(view_of(source_));
        // Uses empty program-level projection lists and no automatic names, so only the per-target
        // options shape each target.
        emitter_.emplace(std::move(default_target), targets, options, output::ProjectionLists{},
                         output::AutomaticNames{}, collectors_);
        // The targets take their columns from the logical row, so shaping must succeed before any
        // emit.
        ASSERT_TRUE(emitter_->shape_targets_from_view(*state_.logical_row));
    }
    // Keeps the current column count as the layout base while moving to another source row.
    void move_to_row(std::size_t row) { state_.logical_row->reset_row_layout(row, state_.logical_row->column_count()); }

    // Offers every source row to `target` (none: the default) and returns the first error, if any.
    std::string offer_all_rows(std::optional<std::string_view> target) {
        for (std::size_t row = 0; row < 5; ++row) {
            move_to_row(row);
            if (auto status = emitter_->emit(target, state_); !status) return status.error();
        }
        return "";
    }
    // The collected values of column `column` of a target, as integers.
    std::vector<std::int64_t> collected(const std::string& target, std::size_t column = 0) {
        std::vector<std::int64_t> values;
        const output::OutputColumn& out = collectors_.find(target)->columns().at(column);
        for (std::size_t row = 0; row < out.values.size(); ++row) {
            values.push_back(out.values.value_at(row).scalar()->as_integer());
        }
        return values;
    }

    output::OutputCollectors collectors_;
    sources::SourceId source_;
    EvalRuntimeState state_;
    std::optional<OutputEmitter> emitter_;
};

TEST_F(OutputRoutingTest, ImplicitOutputNeedsADefaultTarget) {
    declare({"out"});
    move_to_row(0);
    // An empty reference list is a bare OUTPUT, which needs a default target.
    auto status = emitter_->route_typed_output({}, state_);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "No default output target is declared");
}

TEST_F(OutputRoutingTest, OutputStatementNamesResolveOnceEach) {
    declare({"out", "a"}, {}, "out");
    move_to_row(0);
    std::vector<LoweredDatasetReference> refs{reference(" work.Out "), reference("OUT"), reference("a"),
                                              reference("b"), reference("out")};
    // " work.Out ", "OUT" and "out" all resolve to OUT and add only one row. The undeclared B
    // fails after out and a have already received their row, and the error shows the normalized
    // name.
    auto status = emitter_->route_typed_output(refs, state_);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Output target is not declared: B");
    EXPECT_EQ(collected("out"), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(collected("a"), (std::vector<std::int64_t>{1}));

    // A bare OUTPUT goes to the default target.
    ASSERT_TRUE(emitter_->route_typed_output({}, state_));
    EXPECT_EQ(collected("out"), (std::vector<std::int64_t>{1, 1}));
    // "WORK." normalizes to an empty name (see the "work." case below), but the error shows the
    // reference as written.
    auto work_only = emitter_->emit("WORK.", state_);
    ASSERT_FALSE(work_only);
    EXPECT_EQ(work_only.error(), "Output target is not declared: WORK.");
}

// Two rows routed twice each make four offers. OBS=3 keeps the first three, {1, 1, 2}, while the
// "output:out" counter records all four offers.
TEST_F(OutputRoutingTest, TwoOutputsOfOneRowAreTwoRows) {
    AstDatasetRefOptions options;
    options.obs = 3;
    declare({"out"}, {{"out", options}}, "out");
    for (std::size_t row = 0; row < 2; ++row) {
        move_to_row(row);
        std::vector<LoweredDatasetReference> refs{reference("out")};
        ASSERT_TRUE(emitter_->route_typed_output(refs, state_));
        ASSERT_TRUE(emitter_->route_typed_output(refs, state_));
    }
    EXPECT_EQ(collected("out"), (std::vector<std::int64_t>{1, 1, 2}));
    EXPECT_EQ(state_.output_row_counts.find("output:out")->second, 4u);
}

struct WindowCase {
    const char* label;
    std::optional<std::int64_t> firstobs;
    std::optional<std::int64_t> obs;
    std::vector<std::int64_t> expected;
};

// FIRSTOBS is 1-based and OBS counts the rows kept from there: firstobs 2, obs 3 gives rows 2, 3
// and 4. The max cases check that adding FIRSTOBS and OBS cannot wrap around.
TEST_F(OutputRoutingTest, FirstobsAndObsWindow) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const WindowCase cases[] = {
        {"no options", std::nullopt, std::nullopt, {1, 2, 3, 4, 5}},
        {"firstobs 2 obs 3", 2, 3, {2, 3, 4}},
        {"obs 0", std::nullopt, 0, {}},
        {"obs 2", std::nullopt, 2, {1, 2}},
        {"firstobs 4", 4, std::nullopt, {4, 5}},
        {"firstobs past the end", 9, std::nullopt, {}},
        {"largest obs", 3, max, {3, 4, 5}},
        {"largest obs from the first row", 1, max, {1, 2, 3, 4, 5}},
        {"largest firstobs and obs", max, max, {}},
    };
    for (const WindowCase& c : cases) {
        AstDatasetRefOptions options;
        options.firstobs = c.firstobs;
        options.obs = c.obs;
        // Resets the per-target row counters so that one case's offers do not shorten the next
        // case's window.
        state_ = EvalRuntimeState{};
        // The target is declared as "Out" but its options are keyed "out", so the options are
        // matched regardless of case.
        declare({"Out"}, {{"out", options}});
        EXPECT_EQ(offer_all_rows("out"), "") << c.label;
        EXPECT_EQ(collected("Out"), c.expected) << c.label;
    }
}

// Invalid options are accepted at declaration and reported on the first offer, with the target
// named in lower case.
TEST_F(OutputRoutingTest, InvalidWindowOptionsFailOnFirstOffer) {
    AstDatasetRefOptions zero_first;
    zero_first.firstobs = 0;
    AstDatasetRefOptions negative_obs;
    negative_obs.obs = -1;
    // Options keyed in any letter case reach their target.
    declare({"Big", "neg"}, {{"BIG", zero_first}, {"neg", negative_obs}});
    EXPECT_EQ(offer_all_rows("BIG"), "Invalid dataset option for output 'big': dataset option FIRSTOBS= must be positive");
    EXPECT_EQ(offer_all_rows("neg"), "Invalid dataset option for output 'neg': dataset option OBS= must be non-negative");
}

// x > 2 passes rows 3, 4 and 5, so the counter reads 3. OBS=2 then keeps only the first two of
// those, 3 and 4.
TEST_F(OutputRoutingTest, WhereFiltersBeforeCounting) {
    AstDatasetRefOptions options;
    options.where_expr = greater_than("x", 2);
    options.obs = 2;
    declare({"out"}, {{"out", options}});
    EXPECT_EQ(offer_all_rows("out"), "");
    EXPECT_EQ(collected("out"), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(state_.output_row_counts.find("output:out")->second, 3u);
}

// WHERE= sees the target's projected columns. After x is renamed to z, "Z" matches it
// case-insensitively and keeps rows 4 and 5. A KEEP= of only y hides x, so the condition on x
// fails.
TEST_F(OutputRoutingTest, WhereSeesTheTargetsProjection) {
    AstDatasetRefOptions renamed;
    renamed.rename_map = {{"x", "z"}};
    renamed.where_expr = greater_than("Z", 3);
    AstDatasetRefOptions kept;
    kept.keep_vars = {"y"};
    kept.where_expr = greater_than("x", 1);
    declare({"renamed", "kept"}, {{"renamed", renamed}, {"kept", kept}});
    EXPECT_EQ(offer_all_rows("renamed"), "");
    EXPECT_EQ(collected("renamed"), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(collectors_.find("renamed")->columns()[0].name, "z");
    EXPECT_EQ(offer_all_rows("kept"),
              "Invalid dataset option for output 'kept': column 'x' is not visible during dataset WHERE=");
}

TEST_F(OutputRoutingTest, WhereNeedsALogicalRow) {
    AstDatasetRefOptions options;
    options.where_expr = greater_than("x", 1);
    declare({"out"}, {{"out", options}});
    // Without a logical row, WHERE= has no values to test, so the emit fails instead of skipping
    // the row.
    state_.logical_row.reset();
    auto status = emitter_->emit("out", state_);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(),
              "Invalid dataset option for output 'out': logical row view is required for output WHERE= evaluation");
}

// Names are trimmed and upper-cased, and a leading "work." library prefix is dropped. "workout"
// has no dot and is left whole, and other libraries keep their prefix.
TEST(OutputReferenceNames, NormaliseLikeDatasetKeys) {
    EXPECT_EQ(normalize_output_reference_name("  work.Out "), "OUT");
    EXPECT_EQ(normalize_output_reference_name("Work.x"), "X");
    EXPECT_EQ(normalize_output_reference_name("work."), "");
    EXPECT_EQ(normalize_output_reference_name("lib.out"), "LIB.OUT");
    EXPECT_EQ(normalize_output_reference_name("workout"), "WORKOUT");
}

}  // namespace
}  // namespace vantrel::runtime
