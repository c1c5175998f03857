// ASCII texts take the case-mapping fast path: upcase and lowcase over many ASCII texts never reach
// ICU, while one non-ASCII letter does. The test binary defines ICU's two case-mapping members itself:
// the definitions count their calls and forward to the library's own, found under their mangled names
// (the library is not changed for any other caller).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string>

#include "functions_test_support.hpp"

namespace {

long g_case_mappings = 0;

#define VANTREL_TEXT_OF(x) #x
#define VANTREL_EXPANDED_TEXT_OF(x) VANTREL_TEXT_OF(x)

using CaseMapping = icu::UnicodeString& (*)(icu::UnicodeString*, const icu::Locale&);

// The library's UnicodeString::<method>(const Locale&), looked up past this binary's own definition.
CaseMapping library_case_mapping(const char* method) {
    const std::string name_space = VANTREL_EXPANDED_TEXT_OF(U_ICU_NAMESPACE);
    const std::string symbol = "_ZN" + std::to_string(name_space.size()) + name_space + "13UnicodeString" +
                               std::to_string(std::strlen(method)) + method + "ERKNS_6LocaleE";
    void* found = dlsym(RTLD_NEXT, symbol.c_str());
    if (found == nullptr) std::abort();  // the forwarding cannot work: stop before any text is mapped wrongly
    return reinterpret_cast<CaseMapping>(found);
}

}  // namespace

U_NAMESPACE_BEGIN
UnicodeString& UnicodeString::toUpper(const Locale& locale) {
    static const CaseMapping library = library_case_mapping("toUpper");
    ++g_case_mappings;
    return library(this, locale);
}

UnicodeString& UnicodeString::toLower(const Locale& locale) {
    static const CaseMapping library = library_case_mapping("toLower");
    ++g_case_mappings;
    return library(this, locale);
}
U_NAMESPACE_END

namespace vantrel {
namespace {

using namespace test_values;
using namespace test_functions;

struct CaseCall {
    const char* name;
    std::string text;
    std::string expected;
    long case_mappings;  // ICU case mappings per call
};

void PrintTo(const CaseCall& c, std::ostream* os) { *os << c.name << "(\"" << c.text << "\")"; }

class CaseMappingCalls : public ::testing::TestWithParam<CaseCall> {};

TEST_P(CaseMappingCalls, CallIcuOnlyForNonAsciiText) {
    const CaseCall& c = GetParam();
    const long before = g_case_mappings;
    for (int row = 0; row < 1000; ++row) {
        ASSERT_TRUE(matches(call(c.name, {T(c.text)}), gives(T(c.expected))));
    }
    EXPECT_EQ(g_case_mappings - before, 1000 * c.case_mappings);
}

INSTANTIATE_TEST_SUITE_P(
    AsciiFastPath, CaseMappingCalls,
    ::testing::Values(CaseCall{"upcase", "alpha Beta 12 ~", "ALPHA BETA 12 ~", 0},
                      CaseCall{"lowcase", "ALPHA beta 12 ~", "alpha beta 12 ~", 0},
                      CaseCall{"upcase", "", "", 0},
                      CaseCall{"upcase", "stra\xC3\x9F" "e", "STRASSE", 1},
                      CaseCall{"lowcase", "\xC3\x84rger", "\xC3\xA4rger", 1}));

}  // namespace
}  // namespace vantrel
