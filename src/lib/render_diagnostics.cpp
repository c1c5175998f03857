/*
 * Reads a render request from the payload dict and returns the rendered diagnostics as one Python
 * string, passing any read error through unchanged.
 */
#include "lib/render_diagnostics.hpp"

#include "diagnostics_render/payload_reader.hpp"
#include "diagnostics_render/render_text.hpp"
#include "python/objects.hpp"

namespace vantrel::lib {

py::PyResult<py::Ref> render_diagnostics_annotated(PyObject* payload) {
    auto read = diagnostics_render::read_render_payload(payload);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return py::make_str(diagnostics_render::render_diagnostics_text(read->request));
}

}  // namespace vantrel::lib
