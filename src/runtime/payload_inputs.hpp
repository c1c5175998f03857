#pragma once
// The payload keys read after the program has been checked: input streams, apply registry and the
// format catalogue, each with its type check.

#include <optional>

#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::runtime {

struct PayloadInputs {
    py::Ref input_streams;                 // a dict
    std::optional<py::Ref> apply_registry;  // a dict with str keys
    std::optional<py::Ref> format_catalog;  // a dict
};

py::PyResult<PayloadInputs> read_payload_inputs(PyObject* payload);

}  // namespace vantrel::runtime
