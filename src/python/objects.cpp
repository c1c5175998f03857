/*
 * Thin wrappers over the CPython C API that turn its NULL and negative-status error convention
 * into PyResult values and its reference counting into Ref ownership. checked takes ownership of a
 * new reference or fetches the pending exception, and checked_status does the same for int status
 * codes. New references are wrapped with Ref::steal and borrowed ones with Ref::borrow, so callers
 * never adjust counts by hand. As with any C API use, the GIL must be held.
 */
#include "python/objects.hpp"

#include <vector>

namespace vantrel::py {
namespace {

// Use only for calls that return a new reference; wrapping a borrowed pointer here would release a
// reference the caller never owned.
PyResult<Ref> checked(PyObject* object) {
    if (object == nullptr) {
        return fetch_error();
    }
    return Ref::steal(object);
}

PyResult<void> checked_status(int status) {
    if (status < 0) {
        return fetch_error();
    }
    return {};
}

}  // namespace

PyResult<Ref> make_str(std::string_view utf8) {
    return checked(PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
}
PyResult<Ref> make_int(std::int64_t value) { return checked(PyLong_FromLongLong(value)); }
PyResult<Ref> make_uint(std::uint64_t value) { return checked(PyLong_FromUnsignedLongLong(value)); }
PyResult<Ref> make_float(double value) { return checked(PyFloat_FromDouble(value)); }
// The singletons always exist, so these two cannot fail and return a plain Ref.
Ref make_bool(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
Ref none() { return Ref::borrow(Py_None); }
PyResult<Ref> new_dict() { return checked(PyDict_New()); }
PyResult<Ref> new_list(Py_ssize_t size) { return checked(PyList_New(size)); }
PyResult<Ref> new_tuple(Py_ssize_t size) { return checked(PyTuple_New(size)); }

// Each item's reference is moved into the tuple with release, because PyTuple_SET_ITEM takes it
// over; the caller's Refs are left empty. If the tuple cannot be created, the items are untouched.
PyResult<Ref> make_tuple(std::span<Ref> items) {
    auto tuple = new_tuple(static_cast<Py_ssize_t>(items.size()));
    if (!tuple) {
        return tuple;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        PyTuple_SET_ITEM(tuple->get(), static_cast<Py_ssize_t>(i), items[i].release());
    }
    return tuple;
}

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// The view points into the UTF-8 buffer held by the str object, so it is only usable while that
// object lives.
PyResult<std::string_view> str_view(PyObject* object) {
    if (!PyUnicode_Check(object)) {
        return std::unexpected(PyError::type_error("'" + type_name(object) + "' object is not an instance of 'str'"));
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) {
        return fetch_error();
    }
    return std::string_view(data, static_cast<size_t>(size));
}

// The text is copied into a std::string before the temporary str object is released, which keeps
// the result independent of it.
PyResult<std::string> to_display_string(PyObject* object) {
    auto text = checked(PyObject_Str(object));
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    auto view = str_view(text->get());
    if (!view) {
        return std::unexpected(std::move(view.error()));
    }
    return std::string(*view);
}

// -1 is also a legitimate value, so only PyErr_Occurred marks a failure. Values beyond the int64
// range raise OverflowError there.
PyResult<std::int64_t> to_int64(PyObject* object) {
    long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) {
        return fetch_error();
    }
    return static_cast<std::int64_t>(value);
}

// The explicit check gives non-int objects a TypeError up front. Negative or oversized ints then
// fail in the conversion with the sentinel and a pending error.
PyResult<std::uint64_t> to_uint64(PyObject* object) {
    if (!PyLong_Check(object)) {
        return std::unexpected(PyError::type_error("'" + type_name(object) + "' object cannot be interpreted as an integer"));
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        return fetch_error();
    }
    return static_cast<std::uint64_t>(value);
}

// Objects with __float__ are accepted as well; -1.0 counts as failure only when an error is
// pending.
PyResult<double> to_double(PyObject* object) {
    double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        return fetch_error();
    }
    return value;
}

// PyObject_IsTrue returns 1, 0 or a negative error.
PyResult<bool> is_truthy(PyObject* object) {
    int truth = PyObject_IsTrue(object);
    if (truth < 0) {
        return fetch_error();
    }
    return truth == 1;
}

PyResult<void> dict_set(PyObject* dict, std::string_view key, PyObject* value) {
    auto key_object = make_str(key);
    if (!key_object) {
        return std::unexpected(std::move(key_object.error()));
    }
    return dict_set(dict, key_object->get(), value);
}

PyResult<void> dict_set(PyObject* dict, PyObject* key, PyObject* value) {
    return checked_status(PyDict_SetItem(dict, key, value));
}

PyResult<std::optional<Ref>> dict_get(PyObject* dict, std::string_view key) {
    auto key_object = make_str(key);
    if (!key_object) {
        return std::unexpected(std::move(key_object.error()));
    }
    return dict_get(dict, key_object->get());
}

// A NULL result with no pending error means the key is absent, which gives an empty optional. The
// found value is a borrowed reference.
PyResult<std::optional<Ref>> dict_get(PyObject* dict, PyObject* key) {
    PyObject* value = PyDict_GetItemWithError(dict, key);
    if (value == nullptr) {
        if (PyErr_Occurred()) {
            return fetch_error();
        }
        return std::optional<Ref>();
    }
    return std::optional<Ref>(Ref::borrow(value));
}

PyResult<void> list_append(PyObject* list, PyObject* item) { return checked_status(PyList_Append(list, item)); }

// PySequence_Fast yields a list or tuple view whose item array is read directly; each item is
// wrapped with Ref::borrow.
PyResult<std::vector<Ref>> sequence_items(PyObject* sequence) {
    auto fast = checked(PySequence_Fast(sequence, "expected a sequence"));
    if (!fast) {
        return std::unexpected(std::move(fast.error()));
    }
    Py_ssize_t size = PySequence_Fast_GET_SIZE(fast->get());
    PyObject** items = PySequence_Fast_ITEMS(fast->get());
    std::vector<Ref> result;
    result.reserve(static_cast<size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        result.push_back(Ref::borrow(items[i]));
    }
    return result;
}

PyResult<Ref> get_attr(PyObject* object, const char* name) { return checked(PyObject_GetAttrString(object, name)); }

// Only AttributeError counts as absence. Any other error, for example one raised inside a property
// getter, is returned.
PyResult<std::optional<Ref>> get_attr_optional(PyObject* object, const char* name) {
    PyObject* value = PyObject_GetAttrString(object, name);
    if (value == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            return std::optional<Ref>();
        }
        return fetch_error();
    }
    return std::optional<Ref>(Ref::steal(value));
}

PyResult<Ref> import_module(const char* name) { return checked(PyImport_ImportModule(name)); }

// The stack holds a spare leading slot, then positional arguments, then keyword values in kwnames
// order. nargsf counts only positionals. Example: call(f, {a}, {{"schema", s}}) builds [nullptr,
// a, s] and passes data+1, 1|offset and ("schema",).
PyResult<Ref> call(PyObject* callable, std::span<PyObject* const> args, std::span<const KeywordArg> kwargs) {
    std::vector<PyObject*> stack;
    stack.reserve(args.size() + kwargs.size() + 1);
    stack.push_back(nullptr);  // PY_VECTORCALL_ARGUMENTS_OFFSET lets the callee borrow this slot
    stack.insert(stack.end(), args.begin(), args.end());
    Ref kwnames;
    if (!kwargs.empty()) {
        auto names = new_tuple(static_cast<Py_ssize_t>(kwargs.size()));
        if (!names) {
            return names;
        }
        for (size_t i = 0; i < kwargs.size(); ++i) {
            // Names are interned. On failure, the partly filled names tuple is released by its
            // Ref.
            PyObject* name = PyUnicode_InternFromString(kwargs[i].name);
            if (name == nullptr) {
                return fetch_error();
            }
            PyTuple_SET_ITEM(names->get(), static_cast<Py_ssize_t>(i), name);
            stack.push_back(kwargs[i].value);
        }
        kwnames = std::move(*names);
    }
    return checked(PyObject_Vectorcall(callable, stack.data() + 1,
                                       args.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.get()));
}

PyResult<Ref> call(PyObject* callable, std::initializer_list<PyObject*> args, std::initializer_list<KeywordArg> kwargs) {
    return call(callable, std::span<PyObject* const>(args.begin(), args.size()),
                std::span<const KeywordArg>(kwargs.begin(), kwargs.size()));
}

PyResult<Ref> call_method(PyObject* object, const char* name, std::initializer_list<PyObject*> args,
                          std::initializer_list<KeywordArg> kwargs) {
    // The attribute is fetched as a bound method and called through the same vectorcall path as
    // call.
    auto method = get_attr(object, name);
    if (!method) {
        return method;
    }
    return call(method->get(), args, kwargs);
}

// The destructor, when given, runs when the capsule is freed.
PyResult<Ref> make_capsule(void* pointer, const char* name, PyCapsule_Destructor destructor) {
    return checked(PyCapsule_New(pointer, name, destructor));
}

}  // namespace vantrel::py
