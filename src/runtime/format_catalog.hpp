#pragma once
// User formats and informats evaluated by the front end and passed as data: per catalogue name an
// ordered list of (value, label) or (value, number) entries. Read once per call, searched per PUT or
// INPUT call.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "expressions/scalar_value.hpp"
#include "python/error.hpp"

namespace vantrel::runtime {

struct CatalogNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

template <class Label>
using CatalogGroup = std::unordered_map<std::string, std::vector<std::pair<ScalarValue, Label>>, CatalogNameHash,
                                        std::equal_to<>>;

// Format groups map a value to its label text; the informat group maps an input value to a number.
using TextCatalogGroup = CatalogGroup<std::string>;
using NumericCatalogGroup = CatalogGroup<double>;

struct FormatCatalog {
    TextCatalogGroup numeric_formats;
    TextCatalogGroup character_formats;
    NumericCatalogGroup informats;
};

// One format group (`group` null when its key is absent). ValueError "format catalog group must be a
// dict" / "format catalog entries must be a dict"; key conversion and label text errors pass through.
py::PyResult<TextCatalogGroup> parse_text_catalog_group(PyObject* group);

// The informat group (null when absent). ValueError "informat catalog group must be a dict" /
// "informat catalog entries must be a dict"; a value without float conversion raises its TypeError.
py::PyResult<NumericCatalogGroup> parse_numeric_catalog_group(PyObject* group);

// The payload's `format_catalog_payload` value (null when the key is absent): checks its type and that
// of its `formats` entry, then reads formats/numeric, formats/character and informats in that order.
py::PyResult<FormatCatalog> parse_format_catalog_payload(PyObject* catalog_payload);

enum class CatalogOutcome { Found, NoMatch, NoCatalog };

struct PutCatalogLookup {
    CatalogOutcome outcome;
    const std::string* label;  // set when found; points into the catalogue
};

struct InputCatalogLookup {
    CatalogOutcome outcome;
    double number;  // set when found
};

// Exact (byte-for-byte) catalogue name; the first entry whose key is structurally equal to the value.
PutCatalogLookup lookup_put_catalog(const FormatCatalog& catalog, std::string_view name, bool character,
                                    const ScalarValue& value);
InputCatalogLookup lookup_input_catalog(const FormatCatalog& catalog, std::string_view name,
                                        const ScalarValue& value);

}  // namespace vantrel::runtime
