#pragma once
// The path of a node in the typed program ("statements[2].payload.condition.left"), kept as a chain
// of steps on the validation walk's stack and only turned into text when a check fails: the walk
// over a valid program builds no strings.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::typed_ast {

class NodePath {
public:
    // "{name}[{index}]", e.g. statements[3].
    static NodePath indexed_root(std::string_view name, std::size_t index) {
        return NodePath(nullptr, name, index, Form::Indexed);
    }
    // "{name}[{quoted key}]", e.g. effective_output_options["OUT"].
    static NodePath keyed_root(std::string_view name, std::string_view key) {
        return NodePath(nullptr, name, key);
    }

    // This path followed by `suffix` (".span", ".payload.condition"). The child refers to this path:
    // it must not outlive it.
    NodePath child(std::string_view suffix) const { return NodePath(this, suffix, 0, Form::Plain); }
    // This path followed by "{suffix}[{index}]" (".arguments[2]", or "[1]" for an empty suffix).
    NodePath child(std::string_view suffix, std::size_t index) const {
        return NodePath(this, suffix, index, Form::Indexed);
    }

    std::string render() const;

private:
    enum class Form { Plain, Indexed, Keyed };

    NodePath(const NodePath* parent, std::string_view text, std::size_t index, Form form)
        : parent_(parent), text_(text), index_(index), form_(form) {}
    NodePath(const NodePath* parent, std::string_view text, std::string_view key)
        : parent_(parent), text_(text), key_(key), form_(Form::Keyed) {}

    void append_to(std::string& out) const;

    const NodePath* parent_;
    std::string_view text_;
    std::string_view key_;
    std::size_t index_ = 0;
    Form form_;
};

}  // namespace vantrel::typed_ast
