/*
 * Handles apply(): the first argument, read as text, is looked up in the registry. The remaining
 * arguments go to call_python_apply_target, which converts each one to a Python object, packs them
 * into a tuple, calls the target and converts the result back. Each failure becomes a message and
 * ends the call. Objects already converted are held by py::Ref and released as they go out of
 * scope.
 */
#include "expressions/functions/apply.hpp"

#include <vector>

#include "expressions/python_values.hpp"
#include "expressions/scalar_render.hpp"
#include "python/objects.hpp"

namespace vantrel::functions {

Result<ScalarValue> call_python_apply_target(PyObject* target, std::span<const ScalarValue> arguments,
                                             std::span<const std::string> descriptions) {
    std::vector<py::Ref> converted;
    converted.reserve(arguments.size());
    // The index in messages counts only the arguments after the name: in apply("f", x, y), a
    // failure on y is reported as argument 1.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        auto object = expressions::scalar_to_pyobject(arguments[i]);
        if (!object) {
            const std::string description = i < descriptions.size() ? descriptions[i] : std::string("argument");
            return fail("apply() argument " + std::to_string(i) + " (" + description +
                        ") could not cross the Python boundary: " + object.error());
        }
        converted.push_back(std::move(*object));
    }
    auto tuple = py::make_tuple(converted);
    if (!tuple) return fail(tuple.error().display());
    // PyObject_Call returns a new reference, or null with a Python error set, so the result is
    // stolen rather than increfed and a null result fetches that error.
    py::Ref result = py::Ref::steal(PyObject_Call(target, tuple->get(), nullptr));
    if (!result) return fail(py::PyError::fetch().display());
    auto value = expressions::convert_py_to_scalar(result.get());
    if (!value) return fail("apply() result conversion failed: " + value.error().display());
    return std::move(*value);
}

Result<ScalarValue> apply(std::span<const ScalarValue> arguments, std::span<const std::string> descriptions,
                          const ApplyRegistry& registry) {
    // The name is indexed without a size check, so at least one argument must have been supplied;
    // lookup is exact, with no trimming or case folding.
    auto name = scalar_to_text(arguments[0]);
    if (!name) return fail(std::move(name.error()));
    auto found = registry.find(*name);
    if (found == registry.end()) return fail("Unknown apply function: " + *name);
    PyObject* target = found->second.get();
    if (target == nullptr || !PyCallable_Check(target)) return fail("Resolved apply target is not callable: " + *name);
    return call_python_apply_target(target, arguments.subspan(1), descriptions);
}

}  // namespace vantrel::functions
