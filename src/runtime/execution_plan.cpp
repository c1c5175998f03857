/*
 * Reads the front end's payload and execution plan Python objects and decides whether the row-loop
 * plan names the one strategy the engine runs. get_plan_item reads a field either as a dict key or
 * as an attribute, and get_plan_text and get_plan_text_list build typed readers on top of it.
 * check_row_loop_plan uses these readers to collect the source slot order and, when needed, one
 * refusal diagnostic. A field of the wrong type comes back as an error text, while a well-typed
 * plan that differs from the expected contract comes back as a successful check carrying a
 * refusal.
 */
#include "runtime/execution_plan.hpp"

#include "common/unicode.hpp"

#include <array>
#include <string_view>

#include "python/objects.hpp"

namespace vantrel::runtime {
namespace {

// Every contract mismatch after the unsupported_reason check shares this one text, so the caller
// cannot tell which field failed.
constexpr std::string_view kUnsupportedPlanMessage =
    "Native runtime requires the strategy-aware arrow_row_loop/targeted_output_handoff contract.";

// For example, key "mode", what "text" and detail "TypeError: ..." give "failed to parse plan
// field 'mode' as text: TypeError: ...".
std::string field_error(std::string_view what, const char* key, std::string_view detail) {
    std::string message = "failed to parse plan field '";
    message += key;
    message += "' as ";
    message += what;
    message += ": ";
    message += detail;
    return message;
}


}  // namespace

// A failed lookup, a missing key, a value that is not a str and an unknown text all end as a
// Python exception; there is no default kind. Matching is exact, so "None" or "PREPARED_SET" are
// invalid.
py::PyResult<PreparationKind> parse_preparation_kind(PyObject* payload) {
    auto value = py::dict_get(payload, "preparation_kind");
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if (!value->has_value()) {
        return std::unexpected(py::PyError::value_error("payload.preparation_kind is required"));
    }
    auto text = py::str_view((*value)->get());
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    if (*text == "none") return PreparationKind::None;
    if (*text == "prepared_set") return PreparationKind::PreparedSet;
    if (*text == "prepared_merge") return PreparationKind::PreparedMerge;
    return std::unexpected(py::PyError::value_error("payload.preparation_kind is invalid: " + std::string(*text)));
}

// The dict test comes first, so a dict or subclass is read only by key and never falls back to an
// attribute of the same name.
Result<std::optional<py::Ref>> get_plan_item(PyObject* plan, const char* key) {
    if (py::is_dict(plan)) {
        auto item = py::dict_get(plan, key);
        if (!item) {
            return fail(std::string("failed to read plan key '") + key + "': " + item.error().display());
        }
        return std::move(*item);
    }
    auto attribute = py::get_attr_optional(plan, key);
    if (!attribute) {
        return fail(std::string("failed to read plan attr '") + key + "': " + attribute.error().display());
    }
    return std::move(*attribute);
}

Result<std::optional<std::string>> get_plan_text(PyObject* plan, const char* key) {
    auto item = get_plan_item(plan, key);
    if (!item) {
        return fail(std::move(item.error()));
    }
    // A None value is treated the same as a missing field.
    if (!item->has_value() || py::is_none((*item)->get())) {
        return std::optional<std::string>();
    }
    auto text = py::str_view((*item)->get());
    if (!text) {
        return fail(field_error("text", key, text.error().display()));
    }
    return std::optional<std::string>(std::string(*text));
}

Result<std::optional<std::vector<std::string>>> get_plan_text_list(PyObject* plan, const char* key) {
    auto item = get_plan_item(plan, key);
    if (!item) {
        return fail(std::move(item.error()));
    }
    if (!item->has_value() || py::is_none((*item)->get())) {
        return std::optional<std::vector<std::string>>();
    }
    PyObject* sequence = (*item)->get();
    // A str is refused before the sequence read, so a single text is never taken as a list of
    // texts.
    if (py::is_str(sequence)) {
        return fail(field_error("list[str]", key, "TypeError: a str is not read as a sequence of texts"));
    }
    auto elements = py::sequence_items(sequence);
    if (!elements) {
        return fail(field_error("list[str]", key, elements.error().display()));
    }
    std::vector<std::string> texts;
    texts.reserve(elements->size());
    for (const py::Ref& element : *elements) {
        auto text = py::str_view(element.get());
        // One element that is not a str fails the whole list; no partial list is returned.
        if (!text) {
            return fail(field_error("list[str]", key, text.error().display()));
        }
        texts.emplace_back(*text);
    }
    return std::optional<std::vector<std::string>>(std::move(texts));
}

Result<RowLoopPlanCheck> check_row_loop_plan(PyObject* execution_plan) {
    RowLoopPlanCheck check;
    // A null or None plan, or a missing or None row_loop_plan, gives an empty slot order and no
    // refusal, which lets the run proceed.
    if (execution_plan == nullptr || py::is_none(execution_plan)) {
        return check;
    }
    auto row_loop_plan = get_plan_item(execution_plan, "row_loop_plan");
    if (!row_loop_plan) {
        return fail(std::move(row_loop_plan.error()));
    }
    if (!row_loop_plan->has_value() || py::is_none((*row_loop_plan)->get())) {
        return check;
    }
    PyObject* plan = (*row_loop_plan)->get();

    auto slot_order = get_plan_text_list(plan, "source_slot_order");
    if (!slot_order) {
        return fail(std::move(slot_order.error()));
    }
    // A missing or None slot order becomes an empty list rather than an error.
    check.source_slot_order = slot_order->value_or(std::vector<std::string>{});

    auto reason = get_plan_text(plan, "unsupported_reason");
    if (!reason) {
        return fail(std::move(reason.error()));
    }
    if (reason->has_value()) {
        // A reason that is only white space counts as no reason. Any other text becomes the
        // refusal code itself, trimmed, and the remaining fields are not read at all.
        std::string_view code = common::trim_white_space(**reason);
        if (!code.empty()) {
            check.refusal = Diagnostic{std::string(code), "row_loop_plan",
                                       "Execution plan indicates row-loop unsupported condition for native runtime."};
            return check;
        }
    }

    // A field passes only when it is present, non-empty and equal to one of its two accepted
    // texts. Because empty text is rejected first, a "" slot never matches and just means one
    // accepted value. The entries for requested_mode and reason_codes are placeholders: these two
    // are read here but judged after the loop.
    struct Expected {
        const char* key;
        std::array<std::string_view, 2> accepted;
    };
    // Every field is read (in this order) before any is judged, so that a mistyped later field still
    // raises even when an earlier one already breaks the contract.
    static constexpr Expected kTextFields[] = {
        {"mode", {"arrow_row_loop", ""}},
        {"requested_mode", {"", ""}},
        {"strategy", {"row", ""}},
        {"engine", {"engine", ""}},
        {"reason_codes", {"", ""}},
        {"where_mode", {"shared_pre_row_filter", "none"}},
        {"rewrite_mode", {"planner_owned_active", "planner_owned_pending"}},
        {"cursor_kind", {"arrow_row_cursor", ""}},
        {"builder_mode", {"targeted_output_handoff", ""}},
        {"output_mode", {"targeted_output_handoff", ""}},
        {"materialization_policy", {"arrow_cursor", ""}},
    };
    bool satisfied = true;
    std::optional<std::string> requested_mode;
    std::optional<std::vector<std::string>> reason_codes;
    for (const Expected& field : kTextFields) {
        if (std::string_view(field.key) == "reason_codes") {
            auto codes = get_plan_text_list(plan, field.key);
            if (!codes) {
                return fail(std::move(codes.error()));
            }
            reason_codes = std::move(*codes);
            continue;
        }
        auto text = get_plan_text(plan, field.key);
        if (!text) {
            return fail(std::move(text.error()));
        }
        if (std::string_view(field.key) == "requested_mode") {
            requested_mode = std::move(*text);
            continue;
        }
        // For example, where_mode "none" and rewrite_mode "planner_owned_pending" both pass, while
        // a mode that is absent, empty or "row_loop" fails.
        const bool accepted = text->has_value() && !text->value().empty() &&
                              (text->value() == field.accepted[0] || text->value() == field.accepted[1]);
        satisfied = satisfied && accepted;
    }

    // requested_mode picks the single reason code the plan must carry. For example, "auto"
    // requires reason_codes to be exactly ["ROW_ONLY_STRATEGY"]. An absent or any other requested
    // mode fails.
    std::string_view expected_reason;
    if (requested_mode == "python") {
        expected_reason = "LEGACY_PYTHON_BACKEND_ALIAS";
    } else if (requested_mode == "auto") {
        expected_reason = "ROW_ONLY_STRATEGY";
    } else if (requested_mode == "engine") {
        expected_reason = "EXPLICIT_ENGINE_ROW";
    } else {
        satisfied = false;
    }
    // Exactly one code is required, so an extra or repeated code fails even when the expected code
    // is present.
    satisfied = satisfied && reason_codes.has_value() && reason_codes->size() == 1 &&
                reason_codes->front() == expected_reason;
    // The mismatch is reported as a refusal inside a successful result, not as an error text.
    if (!satisfied) {
        check.refusal = Diagnostic{"ROW_LOOP_UNSUPPORTED_PLAN", "row_loop_plan", std::string(kUnsupportedPlanMessage)};
    }
    return check;
}

}  // namespace vantrel::runtime
