// Reading the payload's format catalogue and searching it.

#include <gtest/gtest.h>

#include <string>

#include "expressions/scalar_render.hpp"
#include "runtime/format_catalog.hpp"
#include "support/python_interpreter.hpp"

namespace vantrel::runtime {
namespace {

using testing::eval_python;
using testing::run_python;

// Fixture that reads catalogue payloads written as Python expressions through
// parse_format_catalog_payload.
class FormatCatalogTest : public ::testing::Test {
protected:
    // Runs once for the suite, defining OneAsFloat, whose float is 1.0, and Unprintable, whose str
    // raises, for use inside later payload expressions.
    static void SetUpTestSuite() {
        run_python(R"(
class OneAsFloat:
    def __float__(self): return 1.0
class Unprintable:
    def __str__(self): raise RuntimeError('no text')
)");
    }

    // Reads a catalogue payload given as a Python expression ("absent" for a missing key).
    static py::PyResult<FormatCatalog> read(const char* expression) {
        // The word absent stands for no payload at all and reaches the parser as a null pointer.
        if (std::string(expression) == "absent") return parse_format_catalog_payload(nullptr);
        py::Ref payload = eval_python(expression);
        // The expression itself must evaluate; a failure here is a fixture error, not a catalogue
        // one.
        EXPECT_TRUE(payload);
        return parse_format_catalog_payload(payload.get());
    }
};

// An absent payload, an empty dict, or groups left out or empty all succeed with three empty
// groups.
TEST_F(FormatCatalogTest, MissingPartsGiveEmptyGroups) {
    for (const char* expression : {"absent", "{}", "{'formats': {}}", "{'formats': {'numeric': {}}, 'informats': {}}"}) {
        SCOPED_TRACE(expression);
        auto catalog = read(expression);
        ASSERT_TRUE(catalog) << catalog.error().display();
        EXPECT_TRUE(catalog->numeric_formats.empty());
        EXPECT_TRUE(catalog->character_formats.empty());
        EXPECT_TRUE(catalog->informats.empty());
    }
}

// Each malformed payload yields an error displayed as the Python exception type and its message.
// This covers non-dict parts, keys and labels that are not str, informat values that do not
// convert to float, and an exception raised by a key's str.
TEST_F(FormatCatalogTest, RefusesMalformedPayloads) {
    const std::pair<const char*, const char*> cases[] = {
        {"None", "ValueError: payload.format_catalog_payload must be a dict"},
        {"[]", "ValueError: payload.format_catalog_payload must be a dict"},
        {"{'formats': None}", "ValueError: payload.format_catalog_payload.formats must be a dict"},
        {"{'formats': {'numeric': None}}", "ValueError: format catalog group must be a dict"},
        {"{'formats': {'character': []}}", "ValueError: format catalog group must be a dict"},
        {"{'informats': None}", "ValueError: informat catalog group must be a dict"},
        {"{'formats': {'numeric': {'sex': [(1, 'M')]}}}", "ValueError: format catalog entries must be a dict"},
        {"{'informats': {'yn': [('Y', 1)]}}", "ValueError: informat catalog entries must be a dict"},
        {"{'formats': {'numeric': {1: {}}}}", "TypeError: 'int' object is not an instance of 'str'"},
        {"{'formats': {'character': {'g': {'F': 1}}}}", "TypeError: 'int' object is not an instance of 'str'"},
        {"{'informats': {'yn': {'Y': '1'}}}", "TypeError: must be real number, not str"},
        {"{'informats': {'yn': {'Y': 10**400}}}", "OverflowError: int too large to convert to float"},
        {"{'formats': {'numeric': {'f': {Unprintable(): 'x'}}}}", "RuntimeError: no text"},
        // Groups are read numeric, character, informats: the first malformed one is reported.
        {"{'informats': None, 'formats': {'character': None, 'numeric': {'f': []}}}",
         "ValueError: format catalog entries must be a dict"},
    };
    for (const auto& [expression, display] : cases) {
        SCOPED_TRACE(expression);
        auto catalog = read(expression);
        ASSERT_FALSE(catalog);
        EXPECT_EQ(catalog.error().display(), display);
        // No Python error may be left pending after a refused payload; the failure is carried only
        // in the result.
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// Keys are converted from Python values: the int 1 becomes Number(1.0), None becomes Null, a tuple
// becomes a List and True becomes a Bool. Entries keep their dictionary order, and informat values
// become doubles, so False is read as 0.0.
TEST_F(FormatCatalogTest, HoldsEntriesInDictionaryOrderWithConvertedKeys) {
    auto catalog = read(R"({'formats': {'numeric': {'sex': {1: 'Male', 2.5: 'Half', None: 'Unknown'}},
                                         'character': {'Gender': {'F': 'Female', ('a', 1): 'Pair'}}},
                            'informats': {'yn': {'Y': 1, 'N': 0.5, True: False}}})");
    ASSERT_TRUE(catalog) << catalog.error().display();

    const auto& sex = catalog->numeric_formats.at("sex");
    ASSERT_EQ(sex.size(), 3u);
    EXPECT_EQ(diagnostic_rendering(sex[0].first), "Number(1.0)");
    EXPECT_EQ(sex[0].second, "Male");
    EXPECT_EQ(diagnostic_rendering(sex[2].first), "Null");

    const auto& gender = catalog->character_formats.at("Gender");
    EXPECT_EQ(diagnostic_rendering(gender[1].first), "List([Text(\"a\"), Number(1.0)])");

    const auto& yn = catalog->informats.at("yn");
    ASSERT_EQ(yn.size(), 3u);
    EXPECT_EQ(yn[1].second, 0.5);
    EXPECT_EQ(diagnostic_rendering(yn[2].first), "Bool(true)");
    EXPECT_EQ(yn[2].second, 0.0);
}

// Lookups report Found with the label or number, NoMatch when the named group exists but lacks the
// key, and NoCatalog when no group of that kind has the name.
TEST_F(FormatCatalogTest, SearchDistinguishesFoundNoMatchAndNoCatalog) {
    auto catalog = read(R"({'formats': {'numeric': {'sex': {1: 'first', OneAsFloat(): 'second', None: 'none'}},
                                         'character': {'sex': {'1': 'text one'}}},
                            'informats': {'yn': {'A': 7}}})");
    ASSERT_TRUE(catalog) << catalog.error().display();
    using S = ScalarValue;

    struct PutCase {
        const char* name;
        bool character;
        ScalarValue value;
        CatalogOutcome outcome;
        const char* label;
    };
    // OneAsFloat() converts to the same key as 1, so two equal keys exist and the earlier one is
    // returned. Group names match exactly, so SEX is absent, and put lookups never search
    // informats.
    const PutCase put_cases[] = {
        {"sex", false, S::number(1), CatalogOutcome::Found, "first"},  // two equal keys: the first wins
        {"sex", false, S::null(), CatalogOutcome::Found, "none"},
        {"sex", false, S::integer(1), CatalogOutcome::NoMatch, nullptr},  // the key is Number 1
        {"sex", false, S::text("1"), CatalogOutcome::NoMatch, nullptr},
        {"sex", true, S::text("1"), CatalogOutcome::Found, "text one"},
        {"sex", true, S::number(1), CatalogOutcome::NoMatch, nullptr},
        {"SEX", false, S::number(1), CatalogOutcome::NoCatalog, nullptr},
        {"yn", false, S::text("A"), CatalogOutcome::NoCatalog, nullptr},
    };
    for (const PutCase& c : put_cases) {
        SCOPED_TRACE(std::string(c.name) + " " + diagnostic_rendering(c.value));
        // The character flag selects the character group over the numeric group of the same name.
        PutCatalogLookup found = lookup_put_catalog(*catalog, c.name, c.character, c.value);
        EXPECT_EQ(found.outcome, c.outcome);
        if (c.label != nullptr) {
            ASSERT_NE(found.label, nullptr);
            EXPECT_EQ(*found.label, c.label);
        }
    }

    // lookup_input_catalog compares the value untrimmed, matches the name exactly and searches
    // only informats, so the put format sex is not found there.
    EXPECT_EQ(lookup_input_catalog(*catalog, "yn", S::text("A")).outcome, CatalogOutcome::Found);
    EXPECT_EQ(lookup_input_catalog(*catalog, "yn", S::text("A")).number, 7.0);
    EXPECT_EQ(lookup_input_catalog(*catalog, "yn", S::text("A ")).outcome, CatalogOutcome::NoMatch);
    EXPECT_EQ(lookup_input_catalog(*catalog, "YN", S::text("A")).outcome, CatalogOutcome::NoCatalog);
    EXPECT_EQ(lookup_input_catalog(*catalog, "sex", S::number(1)).outcome, CatalogOutcome::NoCatalog);
}

}  // namespace
}  // namespace vantrel::runtime
