/*
 * Runs PUT and INPUT: read the format argument as text, normalize it, look it up in the runtime
 * format catalogue, and fall back to the built-in formats or informats only when the catalogue
 * reports NoCatalog. The two treat a catalogue without an entry for the value differently: PUT
 * writes the value as its own text, INPUT gives Null.
 */
#include "expressions/functions/put_input.hpp"

#include <string>
#include <utility>

#include "expressions/functions/arguments.hpp"
#include "expressions/functions/format_names.hpp"
#include "expressions/scalar_render.hpp"

namespace vantrel::functions {

Result<ScalarValue> put(const ScalarValue& value, const ScalarValue& format, const runtime::FormatCatalog& catalog) {
    std::string scratch;
    auto written = text_argument(format, scratch);
    if (!written) return fail(std::move(written.error()));
    const FormatName name = normalize_format_name(*written);

    // The catalogue gets the lookup name with "$" removed and the character flag separately,
    // together with the unconverted value.
    const runtime::PutCatalogLookup found = runtime::lookup_put_catalog(catalog, name.lookup_name, name.character, value);
    switch (found.outcome) {
        case runtime::CatalogOutcome::Found: return ScalarValue::text(*found.label);
        case runtime::CatalogOutcome::NoMatch: {
            // Any value variant is written as text here, and a failure of that conversion is
            // returned unchanged.
            auto text = scalar_to_text(value);
            if (!text) return fail(std::move(text.error()));
            return ScalarValue::text(std::move(*text));
        }
        case runtime::CatalogOutcome::NoCatalog: break;
    }
    // There are no built-in character formats, and a bare width, z<w> or comma<w> needs its period;
    // both refusals show the name as written.
    if (name.character || requires_numeric_format_dot(name.lookup_name, name.has_dot)) {
        // Trace: "8" and "$abc." are refused with those exact spellings, while "8." has a period
        // and reaches put_builtin.
        return fail("Unsupported format: " + std::string(*written));
    }
    return put_builtin(value, name.lookup_name);
}

Result<ScalarValue> input(const ScalarValue& value, const ScalarValue& informat,
                          const runtime::FormatCatalog& catalog) {
    std::string scratch;
    auto written = text_argument(informat, scratch);
    if (!written) return fail(std::move(written.error()));
    // Unlike PUT, a leading "$" stays part of the informat's lookup name.
    const std::string lookup_name = normalize_informat_name(*written);

    // The catalogue is searched with the value itself, untrimmed and in its own variant.
    const runtime::InputCatalogLookup found = runtime::lookup_input_catalog(catalog, lookup_name, value);
    switch (found.outcome) {
        case runtime::CatalogOutcome::Found: return ScalarValue::number(found.number);
        case runtime::CatalogOutcome::NoMatch: return ScalarValue::null();
        case runtime::CatalogOutcome::NoCatalog: break;
    }
    // input_builtin trims the value's text before reading it, which the catalogue lookup above did
    // not do.
    return input_builtin(value, lookup_name);
}

}  // namespace vantrel::functions
