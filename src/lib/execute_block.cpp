/*
 * Handles the start of one execute_block call. It starts the clock, creates the empty result dict
 * and diagnostics list, reads the program text from the payload and parses it. It then hands
 * everything to execute_typed_program.
 */
#include "lib/execute_block.hpp"

#include <string>

#include "lib/diag.hpp"
#include "lib/execute_typed_program.hpp"
#include "python/objects.hpp"
#include "typed_ast/parse_typed_program.hpp"

namespace vantrel::lib {

py::PyResult<py::Ref> execute_block(PyObject* payload) {
    // The time is taken before any work, so the import phase includes payload reading and parsing.
    const auto started = runtime::Clock::now();
    auto result = py::new_dict();
    if (!result) {
        return result;
    }
    auto diagnostics = py::new_list();
    if (!diagnostics) {
        return diagnostics;
    }

    // A failed lookup is a Python error and is raised; a missing key instead becomes a diagnostic
    // in the result.
    auto program_json = py::dict_get(payload, "native_program_json");
    if (!program_json) {
        return std::unexpected(std::move(program_json.error()));
    }
    if (!program_json->has_value()) {
        return invalid_ast_payload_result(result->get(), diagnostics->get(), "payload.native_program_json is required");
    }
    auto program_text = py::str_view((*program_json)->get());
    if (!program_text) {
        // Payload and parse problems return a normal result that carries one diagnostic, rather
        // than raising an exception.
        return invalid_ast_payload_result(result->get(), diagnostics->get(),
                                          "payload.native_program_json must be a string: " + program_text.error().message());
    }

    auto program = typed_ast::parse_typed_program(*program_text);
    if (!program) {
        return invalid_ast_payload_result(result->get(), diagnostics->get(), program.error());
    }
    return execute_typed_program(payload, result->get(), diagnostics->get(), std::move(*program), started);
}

}  // namespace vantrel::lib
