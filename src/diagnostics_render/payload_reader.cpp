/*
 * Converts a Python payload dict into a render request: the top-level source_id and source_text,
 * then a required list of diagnostic dicts, each with labels, notes, string fields, an optional
 * span and an optional source_text. Each reader returns a PyResult, and the first error stops all
 * reading and is passed up, its message led by a path such as
 * payload.diagnostics[2].labels[0].span.start. Source texts are kept as string_views, with the Ref
 * that owns each one pushed into text_owners, so the views in the request stay tied to the
 * ReadPayload holding those Refs. All other strings are copied into std::string.
 */
#include "diagnostics_render/payload_reader.hpp"

#include <tuple>
#include <utility>

#include "python/objects.hpp"

namespace vantrel::diagnostics_render {
namespace {

using py::PyError;
using py::PyResult;
using py::Ref;

// Builds the dotted path used in error messages: "payload" and "diagnostics" give
// "payload.diagnostics".
std::string key_path(std::string_view path, std::string_view key) {
    std::string result(path);
    result += '.';
    result += key;
    return result;
}

// "payload.diagnostics" and 2 give "payload.diagnostics[2]".
std::string item_path(std::string_view path, size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// Gives a TypeError whose message starts with the path, e.g. "payload.diagnostics[0]: 'int' object
// is not an instance of 'dict'".
std::unexpected<PyError> wrong_type(std::string_view path, PyObject* value, std::string_view expected) {
    return std::unexpected(PyError::type_error(std::string(path) + ": '" + py::type_name(value) +
                                               "' object is not an instance of '" + std::string(expected) + "'"));
}

// A present, non-None value under the key.
PyResult<std::optional<Ref>> present_value(PyObject* dict, std::string_view key) {
    // An error or an absent key passes through as dict_get returned it, and so does a non-None
    // value; only a present None becomes an empty optional, so None and a missing key read alike.
    auto value = py::dict_get(dict, key);
    if (!value || !*value || !py::is_none((*value)->get())) {
        return value;
    }
    return std::optional<Ref>();
}

struct TextValue {
    Ref owner;
    std::string_view text;
};

// The Ref is moved into the TextValue next to the view, so the view travels with the object it was
// taken from; anything other than a str fails with a TypeError at `path`.
PyResult<TextValue> text_of(Ref value, std::string_view path) {
    if (!py::is_str(value.get())) {
        return wrong_type(path, value.get(), "str");
    }
    auto view = py::str_view(value.get());
    if (!view) {
        return std::unexpected(std::move(view.error()));
    }
    return TextValue{std::move(value), *view};
}

// Absent or None gives an empty optional; a present value must be a str, and its error path is
// path.key.
PyResult<std::optional<TextValue>> optional_text(PyObject* dict, std::string_view key, std::string_view path) {
    auto value = present_value(dict, key);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if (!*value) {
        return std::optional<TextValue>();
    }
    auto text = text_of(std::move(**value), key_path(path, key));
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return std::optional<TextValue>(std::move(*text));
}

// Non-negative integers of at most 64 bits; objects with __index__ (numpy integers) are accepted as the
// interpreter accepts them for indexing, floats are not.
PyResult<std::uint64_t> unsigned_of(PyObject* value, std::string_view path) {
    // Exact ints and any object with __index__ pass this check; floats and other types fail here
    // with a TypeError, before any conversion is tried.
    if (!py::is_int(value) && !PyIndex_Check(value)) {
        return std::unexpected(PyError::type_error(std::string(path) + ": '" + py::type_name(value) +
                                                   "' object cannot be interpreted as an integer"));
    }
    // PyNumber_Index returns a new reference, which the Ref takes over; a null result means Python
    // has an exception set, which fetch_error turns into the returned error.
    Ref integer = Ref::steal(PyNumber_Index(value));
    if (!integer) {
        return py::fetch_error();
    }
    unsigned long long number = PyLong_AsUnsignedLongLong(integer.get());
    // A result of all ones is also a valid value, so only PyErr_Occurred tells a failure apart.
    // Negative numbers and values above 2^64 - 1 raise OverflowError, which is raised again with
    // the path in front; any other error is returned as fetched.
    if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyError error = PyError::fetch();
        if (error.is_instance_of(PyExc_OverflowError)) {
            return std::unexpected(PyError::of_type(PyExc_OverflowError, std::string(path) + ": " + error.message()));
        }
        return std::unexpected(std::move(error));
    }
    return static_cast<std::uint64_t>(number);
}

// Visits the items of a list by index, holding each item while it is read: reading may run Python code
// (__index__) that changes the list.
template <class Fn>
PyResult<void> for_each_list_item(PyObject* list, Fn&& fn) {
    // The size is read again on every pass, so a list shortened by Python code run from `fn` ends
    // the loop instead of indexing past its end. The first failing item stops the visit and its
    // error is returned.
    for (Py_ssize_t index = 0; index < PyList_GET_SIZE(list); ++index) {
        Ref item = Ref::borrow(PyList_GET_ITEM(list, index));
        if (auto status = fn(item.get(), static_cast<size_t>(index)); !status) {
            return status;
        }
    }
    return {};
}

// A list under `key`: absent means empty; None and any other non-list are type errors.
PyResult<std::optional<Ref>> optional_list(PyObject* dict, std::string_view key, std::string_view path) {
    auto value = py::dict_get(dict, key);
    if (!value || !*value) {
        return value;
    }
    if (!py::is_list((*value)->get())) {
        return wrong_type(key_path(path, key), (*value)->get(), "list");
    }
    return value;
}

// A label without a span keeps an empty span; message defaults to "" and kind to "primary", and
// kind is taken as given, with no check against a set of names.
PyResult<RenderLabel> read_label(PyObject* label_dict, std::string_view path) {
    RenderLabel label;
    auto span = extract_optional_render_span(label_dict, "span", path);
    if (!span) {
        return std::unexpected(std::move(span.error()));
    }
    label.span = std::move(*span);
    auto message = py_dict_string(label_dict, "message", "", path);
    if (!message) {
        return std::unexpected(std::move(message.error()));
    }
    label.message = std::move(*message);
    auto kind = py_dict_string(label_dict, "kind", "primary", path);
    if (!kind) {
        return std::unexpected(std::move(kind.error()));
    }
    label.kind = std::move(*kind);
    return label;
}

PyResult<std::vector<RenderLabel>> read_labels(PyObject* diagnostic, std::string_view path) {
    auto list = optional_list(diagnostic, "labels", path);
    if (!list) {
        return std::unexpected(std::move(list.error()));
    }
    std::vector<RenderLabel> labels;
    if (!*list) {
        return labels;
    }
    const std::string labels_path = key_path(path, "labels");
    // Each item must be a dict; labels are appended in list order, and an error names the item,
    // e.g. payload.diagnostics[0].labels[3].
    auto status = for_each_list_item((*list)->get(), [&](PyObject* item, size_t index) -> PyResult<void> {
        const std::string label_path = item_path(labels_path, index);
        if (!py::is_dict(item)) {
            return wrong_type(label_path, item, "dict");
        }
        auto label = read_label(item, label_path);
        if (!label) {
            return std::unexpected(std::move(label.error()));
        }
        labels.push_back(std::move(*label));
        return {};
    });
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    return labels;
}

PyResult<std::vector<std::string>> read_notes(PyObject* diagnostic, std::string_view path) {
    auto list = optional_list(diagnostic, "notes", path);
    if (!list) {
        return std::unexpected(std::move(list.error()));
    }
    std::vector<std::string> notes;
    if (!*list) {
        return notes;
    }
    const std::string notes_path = key_path(path, "notes");
    auto status = for_each_list_item((*list)->get(), [&](PyObject* item, size_t index) -> PyResult<void> {
        // Each note must be a str and is copied into a std::string, so unlike source_text no owner
        // has to be kept.
        auto text = text_of(Ref::borrow(item), item_path(notes_path, index));
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        notes.emplace_back(text->text);
        return {};
    });
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    return notes;
}

PyResult<void> read_string_field(PyObject* dict, std::string_view key, std::string_view default_value,
                                 std::string_view path, std::string& target) {
    auto value = py_dict_string(dict, key, default_value, path);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    target = std::move(*value);
    return {};
}

// Fields are read in a fixed order (labels, notes, the string fields, span, source_text), so when
// several are wrong the error reported is the first one in that order.
PyResult<RenderDiagnostic> read_diagnostic(PyObject* record, std::string_view path,
                                           std::vector<Ref>& text_owners) {
    RenderDiagnostic diagnostic;
    auto labels = read_labels(record, path);
    if (!labels) {
        return std::unexpected(std::move(labels.error()));
    }
    diagnostic.labels = std::move(*labels);
    auto notes = read_notes(record, path);
    if (!notes) {
        return std::unexpected(std::move(notes.error()));
    }
    diagnostic.notes = std::move(*notes);
    // Absent or None fields take these defaults: code "UNKNOWN", severity "error", the others
    // empty. Values are copied as given; severity is not checked against known kinds.
    for (auto [key, fallback, target] : {
             std::tuple<std::string_view, std::string_view, std::string*>{"code", "UNKNOWN", &diagnostic.code},
             {"severity", "error", &diagnostic.severity},
             {"message", "", &diagnostic.message},
             {"location", "", &diagnostic.location},
             {"stage", "", &diagnostic.stage},
         }) {
        if (auto status = read_string_field(record, key, fallback, path, *target); !status) {
            return std::unexpected(std::move(status.error()));
        }
    }
    auto span = extract_optional_render_span(record, "span", path);
    if (!span) {
        return std::unexpected(std::move(span.error()));
    }
    diagnostic.span = std::move(*span);
    auto source_text = optional_text(record, "source_text", path);
    if (!source_text) {
        return std::unexpected(std::move(source_text.error()));
    }
    if (*source_text) {
        // The view points into the Python str; its owner goes into the text_owners shared by the
        // whole payload, next to the top-level source text's owner.
        diagnostic.source_text = (*source_text)->text;
        text_owners.push_back(std::move((*source_text)->owner));
    }
    return diagnostic;
}

}  // namespace

// Absent or None gives a copy of default_value; a present value that is not a str is an error,
// never replaced by the default.
PyResult<std::string> py_dict_string(PyObject* dict, std::string_view key, std::string_view default_value,
                                     std::string_view path) {
    auto text = optional_text(dict, key, path);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return std::string(*text ? (*text)->text : default_value);
}

PyResult<std::optional<std::string>> py_dict_optional_string(PyObject* dict, std::string_view key,
                                                             std::string_view path) {
    auto text = optional_text(dict, key, path);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    if (!*text) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::string((*text)->text));
}

// None counts as absent and gives an empty optional; a present value goes through unsigned_of with
// the path path.key.
PyResult<std::optional<std::uint64_t>> py_dict_optional_usize(PyObject* dict, std::string_view key,
                                                              std::string_view path) {
    auto value = present_value(dict, key);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if (!*value) {
        return std::optional<std::uint64_t>();
    }
    auto number = unsigned_of((*value)->get(), key_path(path, key));
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    return std::optional<std::uint64_t>(*number);
}

PyResult<std::uint64_t> py_dict_usize(PyObject* dict, std::string_view key, std::uint64_t default_value,
                                      std::string_view path) {
    auto number = py_dict_optional_usize(dict, key, path);
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    return number->value_or(default_value);
}

PyResult<std::optional<RenderSpan>> extract_optional_render_span(PyObject* dict, std::string_view key,
                                                                 std::string_view path) {
    auto value = present_value(dict, key);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if (!*value) {
        return std::optional<RenderSpan>();
    }
    const std::string span_path = key_path(path, key);
    PyObject* span_dict = (*value)->get();
    if (!py::is_dict(span_dict)) {
        return wrong_type(span_path, span_dict, "dict");
    }
    RenderSpan span;
    for (auto [field, fallback, target] : {
             std::tuple<std::string_view, std::uint64_t, std::uint64_t*>{"start", 0, &span.start},
             {"end", 1, &span.end},
             {"line", 1, &span.line},
             {"column", 1, &span.column},
         }) {
        auto number = py_dict_usize(span_dict, field, fallback, span_path);
        if (!number) {
            return std::unexpected(std::move(number.error()));
        }
        *target = *number;
    }
    for (auto [field, target] : {
             std::pair<std::string_view, std::optional<std::uint64_t>*>{"end_line", &span.end_line},
             {"end_column", &span.end_column},
         }) {
        auto number = py_dict_optional_usize(span_dict, field, span_path);
        if (!number) {
            return std::unexpected(std::move(number.error()));
        }
        *target = *number;
    }
    auto source_id = py_dict_string(span_dict, "source_id", kDefaultSourceId, span_path);
    if (!source_id) {
        return std::unexpected(std::move(source_id.error()));
    }
    span.source_id = std::move(*source_id);
    return std::optional<RenderSpan>(std::move(span));
}

PyResult<ReadPayload> read_render_payload(PyObject* payload) {
    constexpr std::string_view path = "payload";
    ReadPayload result;
    auto source_id = py_dict_string(payload, "source_id", kDefaultSourceId, path);
    if (!source_id) {
        return std::unexpected(std::move(source_id.error()));
    }
    result.request.source_id = std::move(*source_id);
    auto source_text = optional_text(payload, "source_text", path);
    if (!source_text) {
        return std::unexpected(std::move(source_text.error()));
    }
    if (*source_text) {
        result.request.source_text = (*source_text)->text;
        result.text_owners.push_back(std::move((*source_text)->owner));
    }

    // Unlike the optional lists, diagnostics must be present: an absent key is a ValueError, while
    // None is present and fails the list check below with a TypeError.
    auto diagnostics = py::dict_get(payload, "diagnostics");
    if (!diagnostics) {
        return std::unexpected(std::move(diagnostics.error()));
    }
    if (!*diagnostics) {
        return std::unexpected(PyError::value_error("payload.diagnostics is required"));
    }
    PyObject* list = (*diagnostics)->get();
    if (!py::is_list(list)) {
        return wrong_type("payload.diagnostics", list, "list");
    }
    // The reserve uses the length at the start; the list is still visited through
    // for_each_list_item, which follows any change its items' Python code makes.
    result.request.diagnostics.reserve(static_cast<size_t>(PyList_GET_SIZE(list)));
    auto status = for_each_list_item(list, [&](PyObject* item, size_t index) -> PyResult<void> {
        const std::string record_path = item_path("payload.diagnostics", index);
        if (!py::is_dict(item)) {
            return wrong_type(record_path, item, "dict");
        }
        // Diagnostic source texts are owned in the same text_owners as the top-level one, so every
        // view in the request lives as long as `result`.
        auto diagnostic = read_diagnostic(item, record_path, result.text_owners);
        if (!diagnostic) {
            return std::unexpected(std::move(diagnostic.error()));
        }
        result.request.diagnostics.push_back(std::move(*diagnostic));
        return {};
    });
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    return result;
}

}  // namespace vantrel::diagnostics_render
