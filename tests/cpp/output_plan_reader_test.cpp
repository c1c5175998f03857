// Reading the output handoff plan from dicts, objects with `get` and plain attribute objects.

#include <gtest/gtest.h>

#include "output/handoff_target_spec.hpp"
#include "output/plan_reader.hpp"
#include "output_python_support.hpp"

namespace vantrel::output {
namespace {

using testing_support::PythonTest;
using testing_support::repr;

// Python types defined in every test's namespace: WithGet exposes only `get` and yields None for a
// missing key, Attrs holds plain attributes, BrokenAttr raises from its property, BrokenGet raises
// KeyError from `get`, and DictSub checks that a dict subclass is still read as a dict.
constexpr const char* kPlanTypes = R"(
class WithGet:
    def __init__(self, data): self.data = data
    def get(self, key): return self.data.get(key)

class Attrs:
    def __init__(self, **kw): self.__dict__.update(kw)

class BrokenAttr:
    @property
    def output_handoff_plan(self): raise RuntimeError("boom")

class BrokenGet:
    def get(self, key): raise KeyError(key)

class DictSub(dict):
    pass
)";

class PlanReaderTest : public PythonTest {
protected:
    // The base SetUp must run first, because it creates the fresh globals_ namespace that `run`
    // defines the plan types in.
    void SetUp() override {
        PythonTest::SetUp();
        run(kPlanTypes);
    }
};

struct ItemCase {
    const char* plan;
    const char* key;
    const char* expected;  // repr of the value, "<absent>", or the error text
};

// Folds the three outcomes into one comparable string: the error text, "<absent>" for an empty
// optional, or the repr of the value.
std::string describe(const Result<std::optional<py::Ref>>& item) {
    if (!item) return item.error();
    if (!item->has_value()) return "<absent>";
    return repr((*item)->get());
}

// A None stored in a dict is a present value, but a None returned by a `get` method counts as
// absent. A missing attribute is also absent. Exceptions raised by a property or by `get` become
// errors that name the key.
TEST_F(PlanReaderTest, GetAttrOrItemReadsEveryPlanShape) {
    const ItemCase cases[] = {
        {"{'a': 1}", "a", "1"},
        {"{'a': None}", "a", "None"},
        {"{}", "a", "<absent>"},
        {"DictSub(a=2)", "a", "2"},
        {"WithGet({'a': 3})", "a", "3"},
        {"WithGet({'a': None})", "a", "<absent>"},
        {"WithGet({})", "a", "<absent>"},
        {"Attrs(a=4)", "a", "4"},
        {"Attrs()", "a", "<absent>"},
        {"BrokenAttr()", "output_handoff_plan", "failed to read attribute 'output_handoff_plan': RuntimeError: boom"},
        {"BrokenGet()", "a", "failed to read 'a' from mapping: KeyError: 'a'"},
    };
    for (const ItemCase& c : cases) {
        py::Ref plan = eval(c.plan);
        // eval has already recorded the Python failure; stopping here avoids passing a null object
        // to the reader.
        ASSERT_TRUE(plan);
        EXPECT_EQ(describe(get_attr_or_item(plan.get(), c.key)), c.expected) << c.plan;
    }
}

// A missing outer entry and a missing inner key both give "<absent>". An outer entry that is
// present but None is an error, because the reader then calls `get` on None; such errors are
// reported under the 'outer[x]' path.
TEST_F(PlanReaderTest, NestedItemToleratesAbsenceAtBothLevels) {
    const ItemCase cases[] = {
        {"{'outer': {'x': [1]}}", "x", "[1]"},
        {"{'outer': {}}", "x", "<absent>"},
        {"{}", "x", "<absent>"},
        {"{'outer': WithGet({'x': 5})}", "x", "5"},
        {"{'outer': WithGet({'x': None})}", "x", "<absent>"},
        {"Attrs(outer={'x': 6})", "x", "6"},
        {"{'outer': None}", "x", "failed to read 'outer[x]': AttributeError: 'NoneType' object has no attribute 'get'"},
        {"{'outer': BrokenGet()}", "x", "failed to read 'outer[x]': KeyError: 'x'"},
    };
    for (const ItemCase& c : cases) {
        py::Ref plan = eval(c.plan);
        ASSERT_TRUE(plan);
        EXPECT_EQ(describe(get_nested_mapping_item(plan.get(), "outer", c.key)), c.expected) << c.plan;
    }
}

// The three per-target maps are looked up by the target name. Pairs keep the dict's insertion
// order and column names keep their case ('Y'). A target found in none of the maps still reads
// successfully, but with has_spec false.
TEST_F(PlanReaderTest, TargetSpecReadsAllThreeEntries) {
    py::Ref plan = eval(R"({
        'projected_columns_by_target': {'out': ['x', 'Y']},
        'rename_map_by_target': {'out': {'a': 'b', 'c': 'd'}},
        'type_expectations_by_target': {'out': {'x': 'int'}},
    })");
    auto spec = read_handoff_target_spec(plan.get(), "out");
    ASSERT_TRUE(spec) << spec.error();
    EXPECT_EQ(spec->projected_columns, (std::vector<std::string>{"x", "Y"}));
    EXPECT_EQ(spec->rename_map, (NamePairs{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(spec->type_expectations, (NamePairs{{"x", "int"}}));
    EXPECT_TRUE(spec->has_spec());

    auto other = read_handoff_target_spec(plan.get(), "other");
    ASSERT_TRUE(other) << other.error();
    EXPECT_FALSE(other->has_spec());
}

TEST_F(PlanReaderTest, TargetSpecAcceptsTuplesOfColumns) {
    py::Ref plan = eval("{'projected_columns_by_target': {'out': ('a', 'b')}}");
    auto spec = read_handoff_target_spec(plan.get(), "out");
    ASSERT_TRUE(spec) << spec.error();
    EXPECT_EQ(spec->projected_columns, (std::vector<std::string>{"a", "b"}));
}

struct SpecErrorCase {
    const char* plan;
    const char* message_prefix;
};

// A string is refused as a column list even though it is iterable. Wrong element types and a None
// value for a present target are refused too. Only the prefix is compared, since the remainder is
// the deserializer's own message.
TEST_F(PlanReaderTest, TargetSpecRefusesMistypedEntries) {
    const SpecErrorCase cases[] = {
        {"{'projected_columns_by_target': {'out': 'xy'}}", "failed to deserialize projected columns for 'out': "},
        {"{'projected_columns_by_target': {'out': ['x', 1]}}", "failed to deserialize projected columns for 'out': "},
        {"{'projected_columns_by_target': {'out': 5}}", "failed to deserialize projected columns for 'out': "},
        {"{'projected_columns_by_target': {'out': None}}", "failed to deserialize projected columns for 'out': "},
        {"{'rename_map_by_target': {'out': ['a']}}", "failed to deserialize rename map for 'out': "},
        {"{'rename_map_by_target': {'out': {'a': 1}}}", "failed to deserialize rename map for 'out': "},
        {"{'type_expectations_by_target': {'out': {1: 'int'}}}", "failed to deserialize type expectations for 'out': "},
        {"{'projected_columns_by_target': None}", "failed to read 'projected_columns_by_target[out]': "},
    };
    for (const SpecErrorCase& c : cases) {
        py::Ref plan = eval(c.plan);
        ASSERT_TRUE(plan);
        auto spec = read_handoff_target_spec(plan.get(), "out");
        ASSERT_FALSE(spec) << c.plan;
        EXPECT_TRUE(spec.error().starts_with(c.message_prefix)) << spec.error();
    }
}

}  // namespace
}  // namespace vantrel::output
