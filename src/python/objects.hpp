#pragma once
// Thin, typed helpers over the CPython C API. Each returns its result or the Python error as a value;
// none leaves the error indicator set.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::py {

// ---- construction -------------------------------------------------------------------------------
PyResult<Ref> make_str(std::string_view utf8);
PyResult<Ref> make_int(std::int64_t value);
PyResult<Ref> make_uint(std::uint64_t value);
PyResult<Ref> make_float(double value);
Ref make_bool(bool value);
Ref none();
PyResult<Ref> new_dict();
PyResult<Ref> new_list(Py_ssize_t size = 0);
PyResult<Ref> new_tuple(Py_ssize_t size);
// A tuple from owned items (all must be non-null).
PyResult<Ref> make_tuple(std::span<Ref> items);

// ---- type tests ---------------------------------------------------------------------------------
inline bool is_dict(PyObject* o) { return PyDict_Check(o); }
inline bool is_exact_dict(PyObject* o) { return PyDict_CheckExact(o); }
inline bool is_list(PyObject* o) { return PyList_Check(o); }
inline bool is_tuple(PyObject* o) { return PyTuple_Check(o); }
inline bool is_str(PyObject* o) { return PyUnicode_Check(o); }
inline bool is_bool(PyObject* o) { return PyBool_Check(o); }
inline bool is_int(PyObject* o) { return PyLong_Check(o); }
inline bool is_float(PyObject* o) { return PyFloat_Check(o); }
inline bool is_none(PyObject* o) { return o == Py_None; }
std::string type_name(PyObject* object);

// ---- reading values -----------------------------------------------------------------------------
// UTF-8 view of a str; valid while the object lives. Fails with TypeError for anything else.
PyResult<std::string_view> str_view(PyObject* object);
// str(object) as UTF-8.
PyResult<std::string> to_display_string(PyObject* object);
// A Python int as a signed or unsigned 64-bit value; OverflowError when out of range.
PyResult<std::int64_t> to_int64(PyObject* object);
PyResult<std::uint64_t> to_uint64(PyObject* object);
PyResult<double> to_double(PyObject* object);
// Truth value (bool(object)).
PyResult<bool> is_truthy(PyObject* object);

// ---- dictionaries -------------------------------------------------------------------------------
PyResult<void> dict_set(PyObject* dict, std::string_view key, PyObject* value);
PyResult<void> dict_set(PyObject* dict, PyObject* key, PyObject* value);
// The value under the key, absent when the key is missing. Works for dict subclasses too.
PyResult<std::optional<Ref>> dict_get(PyObject* dict, std::string_view key);
PyResult<std::optional<Ref>> dict_get(PyObject* dict, PyObject* key);
// Visits entries in insertion order: fn(PyObject* key, PyObject* value) -> PyResult<void>.
template <class Fn>
PyResult<void> dict_for_each(PyObject* dict, Fn&& fn) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) {
        // Hold both across the callback: it may run Python code that mutates the dictionary.
        Ref key_ref = Ref::borrow(key);
        Ref value_ref = Ref::borrow(value);
        if (auto status = fn(key_ref.get(), value_ref.get()); !status) {
            return status;
        }
    }
    return {};
}

// ---- lists and sequences ------------------------------------------------------------------------
PyResult<void> list_append(PyObject* list, PyObject* item);
// Every element of a sequence (list, tuple or any iterable) as owned references.
PyResult<std::vector<Ref>> sequence_items(PyObject* sequence);

// ---- attributes, calls, modules -----------------------------------------------------------------
PyResult<Ref> get_attr(PyObject* object, const char* name);
// Absent when the attribute does not exist (AttributeError); any other failure is an error.
PyResult<std::optional<Ref>> get_attr_optional(PyObject* object, const char* name);
PyResult<Ref> import_module(const char* name);

struct KeywordArg {
    const char* name;
    PyObject* value;
};
// callable(*args, **kwargs); the arguments are borrowed.
PyResult<Ref> call(PyObject* callable, std::initializer_list<PyObject*> args,
                   std::initializer_list<KeywordArg> kwargs = {});
PyResult<Ref> call(PyObject* callable, std::span<PyObject* const> args,
                   std::span<const KeywordArg> kwargs = {});
PyResult<Ref> call_method(PyObject* object, const char* name, std::initializer_list<PyObject*> args,
                          std::initializer_list<KeywordArg> kwargs = {});

// ---- capsules -----------------------------------------------------------------------------------
PyResult<Ref> make_capsule(void* pointer, const char* name, PyCapsule_Destructor destructor);
inline bool is_capsule(PyObject* o) { return PyCapsule_CheckExact(o); }

}  // namespace vantrel::py
