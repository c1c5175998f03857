/*
 * Turns JSON text into an accepted typed program in order: strict reading, version check, tree
 * validation, nesting bounds. Each stage runs only after the one before it succeeds, and the first
 * failure becomes the error.
 */
#include "typed_ast/parse_typed_program.hpp"

#include <string>

#include "typed_ast/nesting_bounds.hpp"
#include "typed_ast/typed_json_reader.hpp"
#include "typed_ast/validate.hpp"

namespace vantrel::typed_ast {

inline constexpr std::uint32_t kTypedPayloadVersion = 1;

Result<TypedAstPayload> parse_typed_program(std::string_view json_text) {
    auto program = read_typed_ast_payload(json_text);
    if (!program) {
        return program;
    }
    // Version 2, for example, fails with "unsupported typed payload version 2; expected 1".
    if (program->version != kTypedPayloadVersion) {
        return fail("unsupported typed payload version " + std::to_string(program->version) + "; expected " +
                    std::to_string(kTypedPayloadVersion));
    }
    if (auto valid = validate_program(*program); !valid) {
        return fail(std::move(valid.error()));
    }
    if (auto bounded = check_nesting_bounds(*program); !bounded) {
        return fail(std::move(bounded.error()));
    }
    return program;
}

}  // namespace vantrel::typed_ast
