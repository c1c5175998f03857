"""The module object and the argument contract of its two functions."""

import inspect

import pytest

import vantrel_native

FUNCTIONS = ["execute_block", "render_diagnostics_annotated"]


def test_module_exposes_only_the_two_functions():
    public = [n for n in dir(vantrel_native) if not (n.startswith("__") and n.endswith("__"))]
    assert sorted(public) == sorted(FUNCTIONS)
    assert [n for n in vars(vantrel_native) if n in FUNCTIONS] == FUNCTIONS


@pytest.mark.parametrize("function_name", FUNCTIONS)
def test_signature_and_docstring(function_name):
    function = getattr(vantrel_native, function_name)
    assert function.__text_signature__ == "(payload)"
    assert not function.__doc__
    assert str(inspect.signature(function)) == "(payload)"


@pytest.mark.parametrize("function_name", FUNCTIONS)
@pytest.mark.parametrize(
    "args, kwargs, fragment",
    [
        (({}, {}), {}, "positional"),
        ((), {"other": {}}, "other"),
        ((), {}, "payload"),
        (([],), {}, "payload"),
        ((None,), {}, "payload"),
        ((), {"payload": "text"}, "payload"),
        (({},), {"payload": {}}, "payload"),
    ],
)
def test_bad_arguments_raise_type_error(function_name, args, kwargs, fragment):
    with pytest.raises(TypeError, match=fragment):
        getattr(vantrel_native, function_name)(*args, **kwargs)


def test_payload_accepted_by_keyword_and_dict_subclass():
    class Payload(dict):
        pass

    by_keyword = vantrel_native.execute_block(payload={})
    by_subclass = vantrel_native.execute_block(Payload())
    assert by_keyword == by_subclass
    assert by_keyword["diagnostics"][0]["code"] == "PARSE_ENGINE_AST_DESERIALIZE_FAILED"


def test_reimport_gives_independent_module_state():
    import importlib.util

    spec = importlib.util.find_spec("vantrel_native")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh.execute_block({}) == vantrel_native.execute_block({})
