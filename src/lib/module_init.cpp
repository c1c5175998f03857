// The extension module: multi-phase initialisation, two fast-call functions taking one `payload`
// argument, and nothing else on the module.

#include <exception>
#include <string>
#include <string_view>

#include "lib/execute_block.hpp"
#include "lib/render_diagnostics.hpp"
#include "python/objects.hpp"

namespace {

using vantrel::py::PyError;
using vantrel::py::PyResult;
using vantrel::py::Ref;

// Extracts the single `payload` argument, positional or keyword, as a dict (subclasses accepted).
PyResult<PyObject*> payload_argument(std::string_view function, PyObject* const* args, Py_ssize_t nargsf,
                                     PyObject* kwnames) {
    // PyVectorcall_NARGS strips the offset flag bit from nargsf to give the real positional count.
    const Py_ssize_t positional = PyVectorcall_NARGS(nargsf);
    // kwnames is null when no keywords were passed.
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    const std::string name(function);
    if (positional > 1) {
        return std::unexpected(PyError::type_error(name + "() takes 1 positional argument but " +
                                                   std::to_string(positional) + " were given"));
    }
    PyObject* payload = positional == 1 ? args[0] : nullptr;
    for (Py_ssize_t i = 0; i < keywords; ++i) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
        // Only the keyword "payload" is accepted, and giving it both positionally and by keyword
        // is an error.
        if (PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, "payload") == 0) {
            if (payload != nullptr) {
                return std::unexpected(PyError::type_error(name + "() got multiple values for argument 'payload'"));
            }
            // Keyword values sit in args right after the positional values, in kwnames order.
            payload = args[positional + i];
            continue;
        }
        // Any other keyword name is reported by its display text, and "?" is shown when that text
        // cannot be produced.
        auto text = vantrel::py::to_display_string(keyword);
        return std::unexpected(PyError::type_error(name + "() got an unexpected keyword argument '" +
                                                   (text ? *text : std::string("?")) + "'"));
    }
    if (payload == nullptr) {
        return std::unexpected(PyError::type_error(name + "() missing 1 required positional argument: 'payload'"));
    }
    // PyDict_Check also accepts dict subclasses.
    if (!PyDict_Check(payload)) {
        return std::unexpected(PyError::type_error("argument 'payload': '" + vantrel::py::type_name(payload) +
                                                   "' object is not an instance of 'dict'"));
    }
    return payload;
}

// Runs an engine entry point and converts its outcome for the interpreter. No C++ exception crosses
// this frame: anything that escapes the engine is raised as RuntimeError.
template <class Body>
PyObject* run_entry(std::string_view function, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
                    Body body) {
    try {
        auto payload = payload_argument(function, args, nargsf, kwnames);
        if (!payload) {
            // The error becomes the pending Python exception, and returning null tells the
            // interpreter to raise it.
            std::move(payload.error()).restore();
            return nullptr;
        }
        PyResult<Ref> outcome = body(*payload);
        if (!outcome) {
            std::move(outcome.error()).restore();
            return nullptr;
        }
        // release hands ownership of the result reference to the interpreter.
        return outcome->release();
    } catch (const std::exception& fault) {
        // The fault text is appended so the RuntimeError message shows what escaped.
        PyErr_SetString(PyExc_RuntimeError, (std::string("internal engine fault: ") + fault.what()).c_str());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "internal engine fault");
    }
    return nullptr;
}

PyObject* execute_block(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return run_entry("execute_block", args, nargsf, kwnames, vantrel::lib::execute_block);
}

PyObject* render_diagnostics_annotated(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return run_entry("render_diagnostics_annotated", args, nargsf, kwnames, vantrel::lib::render_diagnostics_annotated);
}

// "name(signature)\n--\n\n" gives the text signature "(payload)" and an empty docstring.
PyMethodDef module_functions[] = {
    {"execute_block", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(execute_block)),
     METH_FASTCALL | METH_KEYWORDS, "execute_block(payload)\n--\n\n"},
    {"render_diagnostics_annotated",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(render_diagnostics_annotated)),
     METH_FASTCALL | METH_KEYWORDS, "render_diagnostics_annotated(payload)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Adds both functions when the module is executed; the 0 or -1 from PyModule_AddFunctions is the
// status the exec slot reports.
int exec_module(PyObject* module) { return PyModule_AddFunctions(module, module_functions); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

// Size 0 and null hooks mean the module has no per-module state and no traverse, clear or free
// callbacks.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "vantrel_native",
    nullptr,
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Returns the definition rather than a module, which selects multi-phase initialisation: the
// interpreter creates the module and then runs the exec slot.
PyMODINIT_FUNC PyInit_vantrel_native(void) { return PyModuleDef_Init(&module_definition); }
