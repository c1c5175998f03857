#include "typed_ast/validate.hpp"
namespace vantrel::typed_ast {
Status validate_program(const TypedAstPayload&) { return {}; }
}
