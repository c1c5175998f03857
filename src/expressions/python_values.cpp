/*
 * Converts between Python objects and ScalarValue in both directions. PyToScalar runs cheap
 * exact-type checks first (None, bool, float, int, str). It then tests datetime, date, time and
 * Decimal, then containers, and finally falls back to float conversion or display text. ScalarToPy
 * builds the matching Python object for each scalar kind. Each public entry point creates a fresh
 * converter with its own StandardTypes cache, so the datetime and decimal modules are looked up at
 * most once per top-level conversion. Nested lists and dicts recurse with a depth count bounded by
 * kMaxPythonNestingDepth.
 */
#include "expressions/python_values.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.hpp"
#include "expressions/coercions.hpp"
#include "python/objects.hpp"

namespace vantrel::expressions {
namespace {

using py::PyError;
using py::PyResult;
using py::Ref;

std::unexpected<PyError> value_error(std::string_view message) {
    return std::unexpected(PyError::value_error(message));
}

std::unexpected<PyError> nesting_error() {
    return std::unexpected(
        PyError::of_type(PyExc_RecursionError, "maximum nesting depth exceeded while converting a Python object"));
}

// The standard-library types that a conversion tests against, imported on first need and kept for
// the rest of one top-level conversion so that nested values do not import again.
class StandardTypes {
public:
    // Each accessor imports its module only when first called.
    PyResult<PyObject*> datetime_type() { return attribute_of(datetime_module_, "datetime", "datetime", datetime_); }
    PyResult<PyObject*> date_type() { return attribute_of(datetime_module_, "datetime", "date", date_); }
    PyResult<PyObject*> time_type() { return attribute_of(datetime_module_, "datetime", "time", time_); }
    PyResult<PyObject*> decimal_type() { return attribute_of(decimal_module_, "decimal", "Decimal", decimal_); }

private:
    // The module and the attribute are filled on first need and kept once found; datetime, date
    // and time share one module reference. After a failed import or look-up the slot stays empty,
    // so a later call tries again.
    static PyResult<PyObject*> attribute_of(Ref& module, const char* module_name, const char* attribute, Ref& slot) {
        if (!slot) {
            if (!module) {
                auto imported = py::import_module(module_name);
                if (!imported) return std::unexpected(std::move(imported.error()));
                module = std::move(*imported);
            }
            auto found = py::get_attr(module.get(), attribute);
            if (!found) return std::unexpected(std::move(found.error()));
            slot = std::move(*found);
        }
        return slot.get();
    }

    Ref datetime_module_;
    Ref decimal_module_;
    Ref datetime_;
    Ref date_;
    Ref time_;
    Ref decimal_;
};

// A failed type look-up passes through as the error.
PyResult<bool> is_instance(PyObject* object, PyResult<PyObject*> type) {
    if (!type) return std::unexpected(std::move(type.error()));
    // PyObject_IsInstance returns -1 with an exception set on failure, and that exception is
    // fetched as the error.
    int answer = PyObject_IsInstance(object, *type);
    if (answer < 0) return py::fetch_error();
    return answer == 1;
}

// An integer attribute of a temporal object. Nothing when it is missing, not an int or beyond 64 bits;
// an exception raised by the attribute read itself passes through.
PyResult<std::optional<std::int64_t>> integer_attribute(PyObject* object, const char* name) {
    auto attribute = py::get_attr_optional(object, name);
    if (!attribute) return std::unexpected(std::move(attribute.error()));
    // The empty result leads the callers to reject the whole date or time component.
    if (!attribute->has_value() || !PyLong_Check((*attribute)->get())) return std::optional<std::int64_t>();
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow((*attribute)->get(), &overflow);
    // -1 is also an ordinary result, so only -1 together with a pending exception marks a failure.
    if (value == -1 && PyErr_Occurred()) return py::fetch_error();
    if (overflow != 0) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(value);
}

PyResult<std::optional<Date>> read_date_part(PyObject* object) {
    std::int64_t parts[3];
    const char* names[3] = {"year", "month", "day"};
    for (int i = 0; i < 3; ++i) {
        auto part = integer_attribute(object, names[i]);
        if (!part) return std::unexpected(std::move(part.error()));
        if (!part->has_value()) return std::optional<Date>();
        parts[i] = **part;
    }
    const auto [year, month, day] = parts;
    // Only coarse ranges are checked here. An empty result from days_from_civil also gives
    // nothing.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::optional<Date>();
    auto days = common::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    if (!days) return std::optional<Date>();
    return std::optional<Date>(Date{*days});
}

PyResult<std::optional<Time>> read_time_part(PyObject* object) {
    std::int64_t parts[4];
    const char* names[4] = {"hour", "minute", "second", "microsecond"};
    for (int i = 0; i < 4; ++i) {
        auto part = integer_attribute(object, names[i]);
        if (!part) return std::unexpected(std::move(part.error()));
        if (!part->has_value()) return std::optional<Time>();
        parts[i] = **part;
    }
    const auto [hour, minute, second, microsecond] = parts;
    // A second of 60 falls outside these ranges. Only the four attributes are read, so tzinfo
    // plays no part.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999'999) {
        return std::optional<Time>();
    }
    auto nanos = common::nanos_from_clock(static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                                          static_cast<unsigned>(second), static_cast<std::uint32_t>(microsecond * 1000));
    if (!nanos) return std::optional<Time>();
    return std::optional<Time>(Time{*nanos});
}

// Python to ScalarValue. One instance serves a whole top-level conversion, so its StandardTypes
// cache is shared by every nested value.
class PyToScalar {
public:
    PyResult<ScalarValue> convert(PyObject* object, int depth);
    PyResult<std::optional<ScalarValue>> temporal(PyObject* object);
    PyResult<ScalarValue> sequence(PyObject* sequence, int depth);

private:
    PyResult<ScalarValue> mapping(PyObject* dict, int depth);
    PyResult<ScalarValue> number_or_text(PyObject* object);
    StandardTypes types_;
};

// Falls back to the object's display string, as text.
PyResult<ScalarValue> text_of(PyObject* object) {
    auto text = py::to_display_string(object);
    if (!text) return std::unexpected(std::move(text.error()));
    return ScalarValue::text(std::move(*text));
}

PyResult<ScalarValue> PyToScalar::convert(PyObject* object, int depth) {
    if (object == Py_None) return ScalarValue::null();
    // Exact builtin types can be neither temporal nor Decimal, so they skip the module look-ups.
    if (PyBool_Check(object)) return ScalarValue::boolean(object == Py_True);
    if (PyFloat_CheckExact(object)) return ScalarValue::number(PyFloat_AS_DOUBLE(object));
    // An exact int goes through float conversion: 2**53 + 1 becomes the nearest double, and an int
    // past the double range, such as 10**400, is kept as text.
    if (PyLong_CheckExact(object)) return number_or_text(object);
    if (PyUnicode_CheckExact(object)) {
        auto text = py::str_view(object);
        if (!text) return std::unexpected(std::move(text.error()));
        return ScalarValue::text(*text);
    }
    // Exact lists, tuples and dicts skip the type tests. Their subclasses and every other object
    // are checked for temporal and Decimal types first.
    const bool exact_container = PyList_CheckExact(object) || PyTuple_CheckExact(object) || PyDict_CheckExact(object);
    if (!exact_container) {
        auto found = temporal(object);
        if (!found) return std::unexpected(std::move(found.error()));
        if (found->has_value()) return std::move(**found);
        auto is_decimal = is_instance(object, types_.decimal_type());
        if (!is_decimal) return std::unexpected(std::move(is_decimal.error()));
        // A Decimal becomes the decimal kind, built from its display string.
        if (*is_decimal) {
            auto text = py::to_display_string(object);
            if (!text) return std::unexpected(std::move(text.error()));
            return ScalarValue::decimal(std::move(*text));
        }
    }
    // These checks accept subclasses, so a subclass that is neither temporal nor Decimal still
    // converts as a container.
    if (PyList_Check(object) || PyTuple_Check(object)) return sequence(object, depth);
    if (PyDict_Check(object)) return mapping(object, depth);
    // Any other object becomes a number if float conversion accepts it, and its display text
    // otherwise.
    return number_or_text(object);
}

PyResult<ScalarValue> PyToScalar::number_or_text(PyObject* object) {
    double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        // No float conversion (or an int beyond the double range): the value is kept as its text.
        PyErr_Clear();
        return text_of(object);
    }
    return ScalarValue::number(value);
}

PyResult<std::optional<ScalarValue>> PyToScalar::temporal(PyObject* object) {
    using Found = std::optional<ScalarValue>;
    // datetime is a subclass of date, so it is tested first; otherwise a datetime would lose its
    // time.
    auto is_datetime = is_instance(object, types_.datetime_type());
    if (!is_datetime) return std::unexpected(std::move(is_datetime.error()));
    if (*is_datetime) {
        auto date = read_date_part(object);
        if (!date) return std::unexpected(std::move(date.error()));
        // Once the type matches, bad components raise ValueError instead of falling back to text.
        if (!date->has_value()) return value_error("invalid python datetime date component");
        auto time = read_time_part(object);
        if (!time) return std::unexpected(std::move(time.error()));
        if (!time->has_value()) return value_error("invalid python datetime time component");
        return Found(ScalarValue::date_time(DateTime{**date, **time}));
    }
    auto is_date = is_instance(object, types_.date_type());
    if (!is_date) return std::unexpected(std::move(is_date.error()));
    if (*is_date) {
        auto date = read_date_part(object);
        if (!date) return std::unexpected(std::move(date.error()));
        if (!date->has_value()) return value_error("invalid python date component");
        return Found(ScalarValue::date(**date));
    }
    auto is_time = is_instance(object, types_.time_type());
    if (!is_time) return std::unexpected(std::move(is_time.error()));
    if (*is_time) {
        auto time = read_time_part(object);
        if (!time) return std::unexpected(std::move(time.error()));
        if (!time->has_value()) return value_error("invalid python time component");
        return Found(ScalarValue::time(**time));
    }
    // No temporal type matched, so convert goes on to the Decimal test.
    return Found();
}

PyResult<ScalarValue> PyToScalar::sequence(PyObject* sequence, int depth) {
    // The top-level call is depth 0 and each container level adds one, so a container at depth
    // kMaxPythonNestingDepth fails.
    if (depth >= kMaxPythonNestingDepth) return nesting_error();
    // The items are taken before any is converted: converting one may run code that changes the list.
    auto items = py::sequence_items(sequence);
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<ScalarValue> values;
    values.reserve(items->size());
    for (const Ref& item : *items) {
        auto value = convert(item.get(), depth + 1);
        // The first item that fails ends the whole conversion with its error.
        if (!value) return value;
        values.push_back(std::move(*value));
    }
    return ScalarValue::list(std::move(values));
}

PyResult<ScalarValue> PyToScalar::mapping(PyObject* dict, int depth) {
    if (depth >= kMaxPythonNestingDepth) return nesting_error();
    std::vector<std::pair<std::string, ScalarValue>> fields;
    fields.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
    auto status = py::dict_for_each(dict, [&](PyObject* key, PyObject* item) -> PyResult<void> {
        std::string name;
        // str keys are used as they are and other keys by their display text, so {1: a, '1': b}
        // yields two fields both named '1'.
        if (PyUnicode_Check(key)) {
            auto text = py::str_view(key);
            if (!text) return std::unexpected(std::move(text.error()));
            name.assign(*text);
        } else {
            auto text = py::to_display_string(key);
            if (!text) return std::unexpected(std::move(text.error()));
            name = std::move(*text);
        }
        auto value = convert(item, depth + 1);
        if (!value) return std::unexpected(std::move(value.error()));
        fields.emplace_back(std::move(name), std::move(*value));
        return {};
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return ScalarValue::structure(std::move(fields));
}

// ---- ScalarValue -> Python ----------------------------------------------------------------------

class ScalarToPy {
public:
    Result<Ref> convert(const ScalarValue& value, int depth);

private:
    Result<Ref> call_type(PyResult<PyObject*> type, std::initializer_list<std::int64_t> arguments);
    Result<Ref> date(Date value);
    Result<Ref> date_time(DateTime value);
    Result<Ref> time(Time value);
    Result<Ref> decimal(const std::string& text);
    Result<Ref> list(const std::vector<ScalarValue>& items, int depth);
    Result<Ref> structure(const std::vector<std::pair<std::string, ScalarValue>>& fields, int depth);
    StandardTypes types_;
};

// Python errors reaching ScalarToPy become plain message strings.
std::unexpected<std::string> display_of(PyError error) { return fail(error.display()); }

Result<Ref> checked(PyResult<Ref> object) {
    if (!object) return display_of(std::move(object.error()));
    return std::move(*object);
}

Result<Ref> ScalarToPy::convert(const ScalarValue& value, int depth) {
    switch (value.kind()) {
        case ScalarKind::Integer: return checked(py::make_int(value.as_integer()));
        case ScalarKind::Unsigned: return checked(py::make_uint(value.as_unsigned()));
        case ScalarKind::Number: return checked(py::make_float(value.as_number()));
        case ScalarKind::RawTimestamp:
        // Raw timestamp and raw time kinds have no Python mapping and fail.
        case ScalarKind::RawTime: return fail(raw_temporal_conversion_error(value, "a Python object"));
        case ScalarKind::Decimal: return decimal(value.as_decimal());
        case ScalarKind::Text: return checked(py::make_str(value.as_text()));
        case ScalarKind::Bool: return py::make_bool(value.as_bool());
        case ScalarKind::Date: return date(value.as_date());
        case ScalarKind::DateTime: return date_time(value.as_date_time());
        case ScalarKind::Time: return time(value.as_time());
        case ScalarKind::List: return list(value.as_list(), depth);
        case ScalarKind::Struct: return structure(value.as_struct(), depth);
        case ScalarKind::Null: return py::none();
    }
    // Reached only for a kind outside the enumerators.
    return py::none();
}

Result<Ref> ScalarToPy::call_type(PyResult<PyObject*> type, std::initializer_list<std::int64_t> arguments) {
    if (!type) return display_of(std::move(type.error()));
    // owned keeps each new int alive until the call returns, and borrowed is the plain pointer
    // array the call takes. Each pointer is taken before its Ref is moved into owned.
    std::vector<Ref> owned;
    std::vector<PyObject*> borrowed;
    owned.reserve(arguments.size());
    borrowed.reserve(arguments.size());
    for (std::int64_t argument : arguments) {
        auto object = py::make_int(argument);
        if (!object) return display_of(std::move(object.error()));
        borrowed.push_back(object->get());
        owned.push_back(std::move(*object));
    }
    return checked(py::call(*type, std::span<PyObject* const>(borrowed)));
}

Result<Ref> ScalarToPy::date(Date value) {
    // Days since the epoch are split into year, month and day for date(year, month, day).
    const common::CivilDate civil = common::civil_from_days(value.days_since_epoch);
    return call_type(types_.date_type(), {civil.year, civil.month, civil.day});
}

Result<Ref> ScalarToPy::date_time(DateTime value) {
    const common::CivilDate civil = common::civil_from_days(value.date.days_since_epoch);
    // Splits seconds since midnight: 45296 gives 12, 34, 56. Nanoseconds are cut down to
    // microseconds, so 1999 ns gives 1.
    const std::int64_t seconds = value.time.seconds();
    return call_type(types_.datetime_type(), {civil.year, civil.month, civil.day, seconds / 3600, seconds / 60 % 60,
                                              seconds % 60, value.time.subsecond_nanos() / 1000});
}

Result<Ref> ScalarToPy::time(Time value) {
    const std::int64_t seconds = value.seconds();
    return call_type(types_.time_type(),
                     {seconds / 3600, seconds / 60 % 60, seconds % 60, value.subsecond_nanos() / 1000});
}

Result<Ref> ScalarToPy::decimal(const std::string& text) {
    auto type = types_.decimal_type();
    if (!type) return display_of(std::move(type.error()));
    auto argument = py::make_str(text);
    if (!argument) return display_of(std::move(argument.error()));
    // Decimal is built from the stored text, so its digits carry over exactly.
    return checked(py::call(*type, {argument->get()}));
}

Result<Ref> ScalarToPy::list(const std::vector<ScalarValue>& items, int depth) {
    // Same depth rule as the Python-to-scalar direction, with its own message.
    if (depth >= kMaxPythonNestingDepth) return fail("value nested too deeply to convert to a Python object");
    auto list = py::new_list(static_cast<Py_ssize_t>(items.size()));
    if (!list) return display_of(std::move(list.error()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto item = convert(items[i], depth + 1);
        if (!item) return item;
        // PyList_SET_ITEM steals the reference, hence release(); each slot of the new list is
        // still empty when it is set.
        PyList_SET_ITEM(list->get(), static_cast<Py_ssize_t>(i), item->release());
    }
    return std::move(*list);
}

Result<Ref> ScalarToPy::structure(const std::vector<std::pair<std::string, ScalarValue>>& fields, int depth) {
    if (depth >= kMaxPythonNestingDepth) return fail("value nested too deeply to convert to a Python object");
    auto dict = py::new_dict();
    if (!dict) return display_of(std::move(dict.error()));
    for (const auto& [name, field] : fields) {
        auto item = convert(field, depth + 1);
        if (!item) return item;
        if (auto status = py::dict_set(dict->get(), name, item->get()); !status) {
            return display_of(std::move(status.error()));
        }
    }
    return std::move(*dict);
}

}  // namespace

// Each call starts at depth 0 with a fresh converter.
py::PyResult<ScalarValue> convert_py_to_scalar(PyObject* object) { return PyToScalar().convert(object, 0); }

py::PyResult<std::optional<ScalarValue>> py_temporal_to_scalar(PyObject* object) {
    // Runs only the temporal test, so a non-temporal object gives nothing instead of being
    // converted another way.
    return PyToScalar().temporal(object);
}

py::PyResult<ScalarValue> py_sequence_to_scalar_list(PyObject* sequence) {
    return PyToScalar().sequence(sequence, 0);
}

// A fresh converter at depth 0, so the standard types are looked up anew for each top-level value.
Result<py::Ref> scalar_to_pyobject(const ScalarValue& value) { return ScalarToPy().convert(value, 0); }

}  // namespace vantrel::expressions
