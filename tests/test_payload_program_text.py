"""execute_block's reading of native_program_json and the shape of its diagnostic records."""

import pytest

import vantrel_native
from engine import only_diagnostic

PREFIX = "Engine native parser/runtime failed to deserialize AST payload: "


def test_missing_program_text_gives_exactly_one_record():
    result = vantrel_native.execute_block({})
    assert result == {
        "diagnostics": [
            {
                "code": "PARSE_ENGINE_AST_DESERIALIZE_FAILED",
                "severity": "error",
                "location": "ast",
                "message": PREFIX + "payload.native_program_json is required",
            }
        ]
    }
    assert list(result["diagnostics"][0]) == ["code", "severity", "location", "message"]


@pytest.mark.parametrize("value, type_name", [(5, "int"), (None, "NoneType"), (b"{}", "bytes"), (["{}"], "list")])
def test_program_text_of_another_type(value, type_name):
    record = only_diagnostic(vantrel_native.execute_block({"native_program_json": value}))
    assert record["code"] == "PARSE_ENGINE_AST_DESERIALIZE_FAILED"
    assert record["location"] == "ast"
    assert record["message"].startswith(PREFIX + "payload.native_program_json must be a string: ")
    assert type_name in record["message"]


def test_other_keys_are_not_read_before_the_program_text():
    # Malformed later keys must not matter while the program text is missing.
    result = vantrel_native.execute_block({"input_streams": [], "preparation_kind": 3, "execution_plan": object()})
    assert only_diagnostic(result)["message"] == PREFIX + "payload.native_program_json is required"


def test_repeated_calls_share_nothing():
    first = vantrel_native.execute_block({})
    first["diagnostics"][0]["code"] = "CHANGED"
    assert vantrel_native.execute_block({})["diagnostics"][0]["code"] == "PARSE_ENGINE_AST_DESERIALIZE_FAILED"
