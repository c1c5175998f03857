/*
 * Turns engine scalar values into Python objects for export cells through
 * OutputObjectFactory::scalar_to_pyobject. It switches on the scalar kind and recurses into lists
 * and structs. Floats pass through snap_number first, decimals become decimal.Decimal built from
 * their text, and dates, datetimes and times are built by calling the datetime module's classes
 * with integer arguments. Those classes and the decimal class are looked up on first use and
 * cached in the factory's Ref slots, so only the first cell of each kind pays for the import.
 * Python-layer failures become Result errors, mostly carrying their display text.
 */
#include "output/output_pyobject.hpp"


#include "common/calendar.hpp"
#include "output/number_snapping.hpp"
#include "python/objects.hpp"

namespace vantrel::output {
namespace {

// Python's date constructor refuses years outside 1..9999 with its own message, so any civil date is
// handed over as it is.
common::CivilDate civil_of(Date date) { return common::civil_from_days(date.days_since_epoch); }

// Wall-clock parts held as the plain integers that the datetime constructors take positionally.
struct ClockTime {
    std::int64_t hour, minute, second, microsecond;
};

// Splits the whole seconds into parts: 45296 seconds gives hour 45296/3600 = 12, minute 754 % 60 =
// 34 and second 56, so 12:34:56. The sub-second nanoseconds are divided by 1000, so 123456789 ns
// becomes microsecond 123456, and the remaining digits are dropped rather than rounded.
ClockTime clock_of(Time time) {
    const std::int64_t seconds = time.seconds();
    return {seconds / 3600, seconds / 60 % 60, seconds % 60, time.subsecond_nanos() / 1000};
}

// Makes one Python int per number and calls the callable with them as positional arguments. `args`
// holds only borrowed pointers, so the owning Refs in `owned` must outlive the call. The first int
// that cannot be made ends the function with its error, and the call is not made.
Result<py::Ref> call_with_ints(PyObject* callable, std::initializer_list<std::int64_t> numbers) {
    std::vector<py::Ref> owned;
    std::vector<PyObject*> args;
    owned.reserve(numbers.size());
    for (std::int64_t number : numbers) {
        auto object = py::make_int(number);
        if (!object) return fail(object.error().display());
        args.push_back(object->get());
        owned.push_back(std::move(*object));
    }
    auto result = py::call(callable, std::span<PyObject* const>(args));
    if (!result) return fail(result.error().display());
    return std::move(*result);
}

// Moves a successful Python-layer value into a Result and replaces a Python error with its display
// text.
template <class T>
Result<py::Ref> lift(py::PyResult<T> value) {
    if (!value) return fail(value.error().display());
    return std::move(*value);
}

}  // namespace

// Returns the class `name` from the datetime module and fills `slot` on first use. The module is
// imported once and shared by the date, datetime and time slots. The returned pointer is borrowed
// from `slot`, which keeps the class alive while the factory holds it.
Result<PyObject*> OutputObjectFactory::datetime_class(py::Ref& slot, const char* name) {
    if (!slot) {
        if (!datetime_module_) {
            auto module = py::import_module("datetime");
            if (!module) return fail(module.error().display());
            datetime_module_ = std::move(*module);
        }
        auto cls = py::get_attr(datetime_module_.get(), name);
        if (!cls) return fail(cls.error().display());
        slot = std::move(*cls);
    }
    return slot.get();
}

// Same lazy lookup for decimal.Decimal, except that only the class is kept and the module Ref is
// not stored.
Result<PyObject*> OutputObjectFactory::decimal_class() {
    if (!decimal_) {
        auto module = py::import_module("decimal");
        if (!module) return fail(module.error().display());
        auto cls = py::get_attr(module->get(), "Decimal");
        if (!cls) return fail(cls.error().display());
        decimal_ = std::move(*cls);
    }
    return decimal_.get();
}

Result<py::Ref> OutputObjectFactory::scalar_to_pyobject(const ScalarValue& value) {
    switch (value.kind()) {
        case ScalarKind::Integer: return lift(py::make_int(value.as_integer()));
        case ScalarKind::Unsigned: return lift(py::make_uint(value.as_unsigned()));
        // Only Number values are snapped. Integer and Unsigned values are exact and go straight to
        // Python ints.
        case ScalarKind::Number: return lift(py::make_float(snap_number(value.as_number())));
        case ScalarKind::RawTimestamp:
            return fail("raw timestamp cannot be converted to a Python object without losing its Arrow type");
        case ScalarKind::RawTime:
            return fail("raw time cannot be converted to a Python object without losing its Arrow type");
        case ScalarKind::Decimal: {
            auto cls = decimal_class();
            if (!cls) return fail(std::move(cls.error()));
            // The Decimal is constructed from the value's text rather than from a float, so its
            // digits reach Python unchanged.
            auto text = py::make_str(value.as_decimal());
            if (!text) return fail(text.error().display());
            return lift(py::call(*cls, {text->get()}));
        }
        case ScalarKind::Text: return lift(py::make_str(value.as_text()));
        case ScalarKind::Bool: return py::make_bool(value.as_bool());
        case ScalarKind::Date: {
            auto cls = datetime_class(date_, "date");
            if (!cls) return fail(std::move(cls.error()));
            const common::CivilDate civil = civil_of(value.as_date());
            return call_with_ints(*cls, {civil.year, civil.month, civil.day});
        }
        case ScalarKind::DateTime: {
            auto cls = datetime_class(datetime_, "datetime");
            if (!cls) return fail(std::move(cls.error()));
            const common::CivilDate civil = civil_of(value.as_date_time().date);
            const ClockTime clock = clock_of(value.as_date_time().time);
            // Arguments follow the datetime constructor's positional order: year, month, day,
            // hour, minute, second, microsecond. No tzinfo is passed, so the result is a naive
            // datetime.
            return call_with_ints(*cls, {civil.year, civil.month, civil.day, clock.hour, clock.minute, clock.second,
                                         clock.microsecond});
        }
        case ScalarKind::Time: {
            auto cls = datetime_class(time_, "time");
            if (!cls) return fail(std::move(cls.error()));
            const ClockTime clock = clock_of(value.as_time());
            return call_with_ints(*cls, {clock.hour, clock.minute, clock.second, clock.microsecond});
        }
        // Lists recurse item by item. The first failing item's error is returned as it is, without
        // wrapping.
        case ScalarKind::List: {
            auto list = py::new_list(0);
            if (!list) return fail(list.error().display());
            for (const ScalarValue& item : value.as_list()) {
                auto object = scalar_to_pyobject(item);
                if (!object) return object;
                if (auto appended = py::list_append(list->get(), object->get()); !appended) {
                    return fail(appended.error().display());
                }
            }
            return std::move(*list);
        }
        case ScalarKind::Struct: {
            auto dict = py::new_dict();
            if (!dict) return fail(dict.error().display());
            // Structs become dicts keyed by field name, with keys inserted in the struct's
            // iteration order.
            for (const auto& [name, field] : value.as_struct()) {
                auto object = scalar_to_pyobject(field);
                if (!object) return object;
                if (auto stored = py::dict_set(dict->get(), name, object->get()); !stored) {
                    return fail(stored.error().display());
                }
            }
            return std::move(*dict);
        }
        case ScalarKind::Null: return py::none();
    }
    // Reached only for a kind value outside the enumerators handled above, and yields None like
    // Null.
    return py::none();
}

}  // namespace vantrel::output
