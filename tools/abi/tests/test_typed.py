"""The typed overloads: each value type in the templates, and the refusal of one that does not fit."""

import os
import tempfile
import tomllib
import unittest

from abigen import cs_operations, surface, typed
from tests.support import op


class TypedOverloads(unittest.TestCase):
    def overloads(self, *rows):
        with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as f:
            f.write('[typed]\nclass = "BaseRobot"\noverloads = [\n' + "".join(f"  {{ {r} }},\n" for r in rows) + "]\n")
        self.addCleanup(os.remove, f.name)
        with open(f.name, "rb") as f:
            return typed.load_overloads(tomllib.load(f))

    def test_each_value_type_fills_the_template(self):
        # value type, managed type, what a blob read, blob write, from and to a double give
        cases = [
            ("int", "int", "r.I32()", "w.I32(v);", "(int)d", "v"),
            ("float", "float", None, None, "(float)d", "v"),
            ("double", "double", "r.F64()", "w.F64(v);", None, "v"),
            ("bool", "bool", "r.Flag()", "w.Flag(v);", "d != 0", "v ? 1 : 0"),
            ("text", "String", "r.Text()", "w.Text(v);", None, "v"),
            ("doubles", "double[]", "RecordCodec.ReadDoubles(r).ToArray()", "RecordCodec.WriteDoubles(w, v);", None,
             "v"),
            ("frame", "Frame", "RecordCodec.ReadFrame(r)", "RecordCodec.WriteFrame(w, v);", None, "v"),
            ("texts", "String[]", "RecordCodec.ReadTexts(r).ToArray()", None, None, "v"),
        ]
        self.assertEqual({c[0] for c in cases}, set(typed.VALUES))
        for value, cs, read, write, from_double, to_double in cases:
            with self.subTest(value):
                self.assertEqual(typed.overload_text("{T} {type}", value), f"{cs} {typed.VALUES[value].type}")
                for template, expected in (("{read}", read), ("{write:v}", write), ("{from:d}", from_double),
                                           ("{to:v}", to_double)):
                    if expected:
                        self.assertEqual(typed.overload_text(template, value), expected)

    def test_an_overload_per_value_type_with_its_surface_line(self):
        o, = self.overloads('member = "getThing", params = "String name, out List<{T}> value", '
                            'body = "double[] read = Get(name, {type}, out ec);\\nvalue = {from:read[0]};", '
                            'values = ["int", "bool"], doc = "The `thing`."')
        wrapper = typed.overload_wrapper(o, "bool")
        self.assertIn("/// <summary>The <c>thing</c>.</summary>", wrapper)
        self.assertIn("public void getThing(String name, out List<bool> value, out ErrorCode ec)", wrapper)
        self.assertIn("double[] read = Get(name, OperationCalls.ValueBool, out ec);\n", wrapper)
        self.assertIn("value = read[0] != 0;", wrapper)
        self.assertEqual(surface.emit_surface([], [o]).splitlines()[-2:],
                         ["BaseRobot getThing(String,List<int>&,ErrorCode&)",
                          "BaseRobot getThing(String,List<bool>&,ErrorCode&)"])
        self.assertEqual(cs_operations.emit_cs([op()], [o])["src/BaseRobot.Generated.cs"].count("public void getThing("), 2)

    def test_a_value_type_that_does_not_fit_the_body_is_refused(self):
        for what, row in {
            "unknown value type": 'values = ["decimal"], body = "{read}"',
            "no blob form": 'values = ["float"], body = "value = {read};"',
            "not written": 'values = ["texts"], body = "{write:value}"',
            "no double form": 'values = ["text"], body = "value = {from:d};"',
            "unknown placeholder": 'values = ["int"], body = "{kind}"',
        }.items():
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    self.overloads(f'member = "a", params = "{{T}} value", {row}')


if __name__ == "__main__":
    unittest.main()
