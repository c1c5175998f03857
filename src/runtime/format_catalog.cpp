/*
 * Converts the front end's format catalogue dicts into a FormatCatalog and answers PUT and INPUT
 * lookups against it. parse_format_catalog_payload takes the three groups out of the payload and
 * hands each one to parse_group. parse_group walks dicts of name to entries, converting each entry
 * key to a ScalarValue and each entry value through a per-group reader that yields a label text or
 * a float. A lookup finds its group by exact name, then scans that group's entries in stored order
 * and returns the first match.
 */
#include "runtime/format_catalog.hpp"

#include <optional>

#include "expressions/python_values.hpp"
#include "python/objects.hpp"

namespace vantrel::runtime {
namespace {

using py::PyError;
using py::PyResult;

// These are the ValueError texts for a group that is not a dict and for an entries value that is
// not a dict; formats and informats each have their own pair.
struct GroupMessages {
    const char* group_not_dict;
    const char* entries_not_dict;
};

constexpr GroupMessages kFormatMessages{"format catalog group must be a dict", "format catalog entries must be a dict"};
constexpr GroupMessages kInformatMessages{"informat catalog group must be a dict",
                                          "informat catalog entries must be a dict"};

// A label must be a str; any other type passes str_view's error up unchanged.
PyResult<std::string> read_label(PyObject* label) {
    auto text = py::str_view(label);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::string(*text);
}

PyResult<double> read_number(PyObject* number) { return py::to_double(number); }

// Reads a group dict of name -> entries dict; `read_value` turns each entry value into the label type.
template <class Label, class ReadValue>
PyResult<CatalogGroup<Label>> parse_group(PyObject* group, const GroupMessages& messages, ReadValue read_value) {
    CatalogGroup<Label> result;
    // A null group, meaning its key was absent, gives an empty group rather than an error.
    if (group == nullptr) return result;
    if (!PyDict_Check(group)) return std::unexpected(PyError::value_error(messages.group_not_dict));
    auto status = py::dict_for_each(group, [&](PyObject* name, PyObject* entries) -> PyResult<void> {
        auto name_text = py::str_view(name);
        if (!name_text) return std::unexpected(std::move(name_text.error()));
        std::string catalog_name(*name_text);
        if (!PyDict_Check(entries)) return std::unexpected(PyError::value_error(messages.entries_not_dict));
        std::vector<std::pair<ScalarValue, Label>> pairs;
        pairs.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(entries)));
        auto entry_status = py::dict_for_each(entries, [&](PyObject* key, PyObject* value) -> PyResult<void> {
            auto converted_key = expressions::convert_py_to_scalar(key);
            if (!converted_key) return std::unexpected(std::move(converted_key.error()));
            auto label = read_value(value);
            if (!label) return std::unexpected(std::move(label.error()));
            // Entries keep the dict's iteration order, which the lookups' first-match rule depends
            // on.
            pairs.emplace_back(std::move(*converted_key), std::move(*label));
            return {};
        });
        // The first entry that fails to convert aborts the whole catalogue parse.
        if (!entry_status) return entry_status;
        result.insert_or_assign(std::move(catalog_name), std::move(pairs));
        return {};
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return result;
}

// The value of an optional key; null when absent.
PyResult<py::Ref> optional_item(PyObject* dict, std::string_view key) {
    auto item = py::dict_get(dict, key);
    if (!item) return std::unexpected(std::move(item.error()));
    // A missing key gives an empty Ref; callers pass its null get() on as "absent".
    return item->has_value() ? std::move(**item) : py::Ref();
}

template <class Group>
const auto* find_entries(const Group& group, std::string_view name) {
    auto found = group.find(name);
    return found == group.end() ? nullptr : &found->second;
}

}  // namespace

PyResult<TextCatalogGroup> parse_text_catalog_group(PyObject* group) {
    return parse_group<std::string>(group, kFormatMessages, read_label);
}

PyResult<NumericCatalogGroup> parse_numeric_catalog_group(PyObject* group) {
    return parse_group<double>(group, kInformatMessages, read_number);
}

PyResult<FormatCatalog> parse_format_catalog_payload(PyObject* catalog_payload) {
    FormatCatalog catalog;
    // A null payload gives a catalogue with all three groups empty.
    if (catalog_payload == nullptr) return catalog;
    if (!PyDict_Check(catalog_payload)) {
        return std::unexpected(PyError::value_error("payload.format_catalog_payload must be a dict"));
    }
    auto formats = optional_item(catalog_payload, "formats");
    if (!formats) return std::unexpected(std::move(formats.error()));
    py::Ref numeric;
    py::Ref character;
    // When formats is absent, numeric and character stay null and become empty groups; formats is
    // only type-checked when it is present.
    if (*formats) {
        if (!PyDict_Check(formats->get())) {
            return std::unexpected(PyError::value_error("payload.format_catalog_payload.formats must be a dict"));
        }
        auto numeric_item = optional_item(formats->get(), "numeric");
        if (!numeric_item) return std::unexpected(std::move(numeric_item.error()));
        numeric = std::move(*numeric_item);
        auto character_item = optional_item(formats->get(), "character");
        if (!character_item) return std::unexpected(std::move(character_item.error()));
        character = std::move(*character_item);
    }
    // informats is not type-checked here; parse_numeric_catalog_group rejects a value that is not
    // a dict.
    auto informats = optional_item(catalog_payload, "informats");
    if (!informats) return std::unexpected(std::move(informats.error()));

    // Groups are parsed in the order numeric, character, informats, so the first error reported
    // follows that order.
    auto numeric_group = parse_text_catalog_group(numeric.get());
    if (!numeric_group) return std::unexpected(std::move(numeric_group.error()));
    catalog.numeric_formats = std::move(*numeric_group);
    auto character_group = parse_text_catalog_group(character.get());
    if (!character_group) return std::unexpected(std::move(character_group.error()));
    catalog.character_formats = std::move(*character_group);
    auto informat_group = parse_numeric_catalog_group(informats->get());
    if (!informat_group) return std::unexpected(std::move(informat_group.error()));
    catalog.informats = std::move(*informat_group);
    return catalog;
}

PutCatalogLookup lookup_put_catalog(const FormatCatalog& catalog, std::string_view name, bool character,
                                    const ScalarValue& value) {
    // `character` selects which format group is searched; an informat never reaches this function.
    const auto* entries = find_entries(character ? catalog.character_formats : catalog.numeric_formats, name);
    if (entries == nullptr) return {CatalogOutcome::NoCatalog, nullptr};
    for (const auto& [key, label] : *entries) {
        // This is a linear scan using ScalarValue equality. For example, entries
        // [(1,"Low"),(1,"Other")] and value 1 give "Low". The returned pointer stays valid only
        // while the catalogue exists and is not modified.
        if (key == value) return {CatalogOutcome::Found, &label};
    }
    return {CatalogOutcome::NoMatch, nullptr};
}

InputCatalogLookup lookup_input_catalog(const FormatCatalog& catalog, std::string_view name,
                                        const ScalarValue& value) {
    const auto* entries = find_entries(catalog.informats, name);
    // NoCatalog and NoMatch are kept apart so callers can tell an unknown format name from an
    // unmatched value; the number means nothing unless the outcome is Found.
    if (entries == nullptr) return {CatalogOutcome::NoCatalog, 0.0};
    for (const auto& [key, number] : *entries) {
        if (key == value) return {CatalogOutcome::Found, number};
    }
    return {CatalogOutcome::NoMatch, 0.0};
}

}  // namespace vantrel::runtime
