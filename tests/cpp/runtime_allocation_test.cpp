// Counts heap allocations made by the whole test binary, so that a test can check that a numeric
// program runs its rows without allocating once the first row has warmed the tables up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <new>

#include "lib/execute_block.hpp"
#include "support/program_builders.hpp"
#include "support/python_interpreter.hpp"
#include "support/statement_runner.hpp"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms too (std::stable_sort takes its buffer with them): every form that allocates with
// malloc here must also release with free, or a sanitizer's own operator new meets this free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// The replaced operator new allocates with malloc, so free is the matching release; GCC cannot see
// that once the replacements are inlined into callers in this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace vantrel::test {
namespace {

using namespace stmt;

TEST(RowAllocations, ANumericProgramAllocatesNothingPerRow) {
    std::vector<LoweredStatement> program = list(
        retain({"y", "kept"}), if_then(bin(Op::Equal, name("_N_"), num(1)), action(assign("kept", num(5)))),
        assign("y", bin(Op::Add, bin(Op::Multiply, name("x"), num(2)), name("n"))),
        if_then(bin(Op::Greater, name("y"), num(3)), action(assign("z", call("abs", name("y"))))),
        else_(action(assign("z", neg(name("y"))))),
        sum("total", name("y")),
        do_loop("i", num(1), num(3)), sum("c", name("i")), end(),
        assign("w", call("lag", name("x"))),
        assign("same", bin(Op::Less, name("a"), name("b"))),
        array("arr", {"y", "z"}), assign_element("arr", num(2), element("arr", num(1))));

    RuntimeRows rows({"pa.table({'x': [float(v) for v in range(64)], 'n': list(range(64)),"
                      " 'a': ['a long text value beyond the small buffer'] * 64,"
                      " 'b': ['b long text value beyond the small buffer'] * 64})"},
                     runtime::collect_typed_mutable_column_names(program));
    RecordingOutput output;
    const auto& names = std::get<lowering::LoweredNameList>(program.front().payload).names;
    const lowering::LoweredName* retained[] = {&names[0], &names[1]};
    rows.start_source(0);
    long during_rows = 0;
    for (std::size_t row = 0; row < 64; ++row) {
        const long before = g_allocations.load();
        rows.move_to_row(row);
        ASSERT_TRUE(runtime::restore_retained_values(rows.state, retained));
        auto flags = runtime::execute_typed_statement_block(program, rows.state, output);
        ASSERT_TRUE(flags) << flags.error();
        ASSERT_TRUE(runtime::save_retained_values(rows.state, retained));
        // The first rows decode the input columns and create the value tables' entries; lag's queue
        // reaches its size on the second row.
        if (row >= 2) during_rows += g_allocations.load() - before;
    }
    EXPECT_EQ(during_rows, 0);
    EXPECT_EQ(rows.value_of("c").as_number(), 64 * 6);
    EXPECT_EQ(rows.value_of("w").as_number(), 62);
    EXPECT_EQ(rows.value_of("kept").as_number(), 5);
}

// The Python test helpers (payload builders, output readers) live one folder above this file.
const std::string kTestsDir = std::filesystem::path(__FILE__).parent_path().parent_path().string();

// Heap allocations of one whole execute_block call (setup, row loop, output collection and export)
// running `y = x * 2 + 1` over a Float64 column of `rows` rows. The payload is built before counting
// and the output is checked after it.
long allocations_of_a_whole_call(long rows) {
    testing::run_python("import sys\nsys.path.insert(0, '" + kTestsDir + "')\n"
                        "import pyarrow as pa, typed_program as tp, engine\n"
                        "program = tp.program(tp.data('out'), tp.set_('a'), tp.assign('y', tp.binary('+',"
                        " tp.binary('*', tp.name('x'), tp.num(2)), tp.num(1))))\n"
                        "def output_is_right(result, rows):\n"
                        "    table = engine.outputs(result)['out']\n"
                        "    return table.column('y').to_pylist() == [v * 2.0 + 1 for v in range(rows)]\n");
    py::Ref payload = testing::eval_python("engine.payload(program, {'a': pa.table({'x': pa.array(range(" +
                                           std::to_string(rows) + "), pa.float64())})})");
    if (!payload) return -1;
    const long before = g_allocations.load();
    auto result = lib::execute_block(payload.get());
    const long during = g_allocations.load() - before;
    if (!result) {
        ADD_FAILURE() << result.error().display();
        return -1;
    }
    py::Ref check = testing::eval_python("output_is_right");
    py::Ref row_count = py::Ref::steal(PyLong_FromLong(rows));
    py::Ref right = py::Ref::steal(PyObject_CallFunctionObjArgs(check.get(), result->get(), row_count.get(), nullptr));
    EXPECT_EQ(right.get(), Py_True) << testing::take_python_error();
    return during;
}

// The compiled row loop copies long texts into storage it keeps from row to row: a program that
// moves texts around allocates per column, not per row, either.
long allocations_of_a_compiled_text_call(long rows) {
    testing::run_python("import sys\nsys.path.insert(0, '" + kTestsDir + "')\n"
                        "import pyarrow as pa, typed_program as tp, engine\n"
                        "program = tp.program(tp.data('out'), tp.set_('a'), tp.assign('t', tp.name('s')),"
                        " tp.if_(tp.binary('>', tp.name('x'), tp.num(5)), then=tp.assign('t', tp.text(\"'"
                        "a constant text beyond the small buffer'\"))))\n");
    py::Ref payload = testing::eval_python(
        "engine.payload(program, {'a': pa.table({'x': pa.array(range(" + std::to_string(rows) +
        "), pa.float64()), 's': pa.array(['an input text beyond the small buffer %d' % (v % 7) for v in range(" +
        std::to_string(rows) + ")])})})");
    if (!payload) return -1;
    ::setenv("VANTREL_ROW_LOOP", "compiled", 1);
    const long before = g_allocations.load();
    auto result = lib::execute_block(payload.get());
    const long during = g_allocations.load() - before;
    ::unsetenv("VANTREL_ROW_LOOP");
    if (!result) {
        ADD_FAILURE() << result.error().display();
        return -1;
    }
    py::Ref tables = testing::eval_python("lambda result: engine.outputs(result)['out'].column('t').to_pylist()[5:7]");
    py::Ref texts = py::Ref::steal(PyObject_CallOneArg(tables.get(), result->get()));
    py::Ref expected = testing::eval_python("['an input text beyond the small buffer 5', 'a constant text beyond the small buffer']");
    EXPECT_EQ(PyObject_RichCompareBool(texts.get(), expected.get(), Py_EQ), 1) << testing::take_python_error();
    return during;
}

TEST(RowAllocations, CompiledTextMovesAllocatePerColumnNotPerRow) {
    const long small = allocations_of_a_compiled_text_call(10'000);
    const long large = allocations_of_a_compiled_text_call(200'000);
    ASSERT_GT(small, 0);
    EXPECT_LE(large - small, 64) << small << " allocations for 10,000 rows, " << large << " for 200,000";
}

TEST(RowAllocations, AWholeCallAllocatesPerColumnNotPerRow) {
    const long small = allocations_of_a_whole_call(10'000);
    const long large = allocations_of_a_whole_call(200'000);
    ASSERT_GT(small, 0);
    // Growing a collector's buffers may add a few allocations; one per row would add 190,000.
    EXPECT_LE(large - small, 64) << small << " allocations for 10,000 rows, " << large << " for 200,000";
}

}  // namespace
}  // namespace vantrel::test
