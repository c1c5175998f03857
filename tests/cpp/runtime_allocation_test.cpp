// Counts heap allocations made by the whole test binary, so that a test can check that a numeric
// program runs its rows without allocating once the first row has warmed the tables up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/program_builders.hpp"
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
// The standard library allocates some buffers (stable_sort's) through the nothrow forms: they must
// come from the same heap as the replaced delete frees into.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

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

}  // namespace
}  // namespace vantrel::test
