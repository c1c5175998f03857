#pragma once
// Reads the renderer's payload dictionary into render records. Keys are read in a fixed order and the
// first malformed value ends the reading with its Python exception.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics_render/render_records.hpp"
#include "python/error.hpp"
#include "python/ref.hpp"

namespace vantrel::diagnostics_render {

struct ReadPayload {
    RenderRequest request;
    // The str objects whose UTF-8 buffers the request's source texts point into.
    std::vector<py::Ref> text_owners;
};

// `payload` must be a dict. Missing `diagnostics` raises ValueError; any value of the wrong type raises
// TypeError, and an integer outside 0..2^64-1 raises OverflowError. Error messages name the offending
// key path (for example "payload.diagnostics[2].span.start").
py::PyResult<ReadPayload> read_render_payload(PyObject* payload);

// Key readers. `path` names the dictionary in messages. An absent key and a key holding None read alike.
py::PyResult<std::string> py_dict_string(PyObject* dict, std::string_view key, std::string_view default_value,
                                         std::string_view path);
py::PyResult<std::optional<std::string>> py_dict_optional_string(PyObject* dict, std::string_view key,
                                                                 std::string_view path);
py::PyResult<std::uint64_t> py_dict_usize(PyObject* dict, std::string_view key, std::uint64_t default_value,
                                          std::string_view path);
py::PyResult<std::optional<std::uint64_t>> py_dict_optional_usize(PyObject* dict, std::string_view key,
                                                                  std::string_view path);
py::PyResult<std::optional<RenderSpan>> extract_optional_render_span(PyObject* dict, std::string_view key,
                                                                     std::string_view path);

}  // namespace vantrel::diagnostics_render
