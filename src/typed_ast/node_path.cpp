/*
 * Renders a NodePath chain as text. append_to recurses to the root before writing, so steps appear
 * root first, and each step adds its text plus, when indexed or keyed, a bracketed suffix.
 */
#include "typed_ast/node_path.hpp"

#include "common/quoted_text.hpp"

namespace vantrel::typed_ast {

void NodePath::append_to(std::string& out) const {
    if (parent_ != nullptr) {
        parent_->append_to(out);
    }
    out += text_;
    switch (form_) {
        case Form::Plain: break;
        case Form::Indexed:
            out += '[';
            out += std::to_string(index_);
            out += ']';
            break;
        case Form::Keyed:
            out += '[';
            common::append_quoted(out, key_);
            out += ']';
            break;
    }
}

std::string NodePath::render() const {
    std::string out;
    append_to(out);
    return out;
}

}  // namespace vantrel::typed_ast
