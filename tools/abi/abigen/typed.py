"""The typed overloads of the `[typed]` section: one managed method per value type over a
hand-written helper."""

import re
from dataclasses import dataclass

from .common import marked
from .docs import xml_text


# Value types of typed overloads: the managed type, the VEL_VALUE_* constant it crosses with,
# how a blob reader `r` reads it and a blob writer `w` writes {x}, and how it converts from and to
# a double {x} (registers cross as doubles).
@dataclass
class Value:
    cs: str
    type: str
    read: str = ""
    write: str = ""
    from_double: str = ""
    to_double: str = "{x}"


VALUES = {
    "int": Value("int", "OperationCalls.ValueInt", "r.I32()", "w.I32({x});", "(int){x}"),
    "float": Value("float", "OperationCalls.ValueFloat", from_double="(float){x}"),
    "double": Value("double", "OperationCalls.ValueDouble", "r.F64()", "w.F64({x});"),
    "bool": Value("bool", "OperationCalls.ValueBool", "r.Flag()", "w.Flag({x});", "{x} != 0", "{x} ? 1 : 0"),
    "text": Value("String", "OperationCalls.ValueText", "r.Text()", "w.Text({x});"),
    "doubles": Value("double[]", "OperationCalls.ValueDoubles", "RecordCodec.ReadDoubles(r).ToArray()",
                     "RecordCodec.WriteDoubles(w, {x});"),
    "frame": Value("Frame", "OperationCalls.ValueFrame", "RecordCodec.ReadFrame(r)", "RecordCodec.WriteFrame(w, {x});"),
    "texts": Value("String[]", "OperationCalls.ValueTexts", "RecordCodec.ReadTexts(r).ToArray()"),
}


@dataclass
class Overloads:
    """A managed method with one overload per value type over a hand-written helper: its class,
    name, parameters and body with {T} (the managed type), {type} (its VEL_VALUE_* constant),
    {read}, {write:x}, {from:x} and {to:x} (x an expression) for each value type."""
    cls: str
    member: str
    params: str
    body: str
    values: list
    doc: str = ""


def overload_text(template, value):
    v = VALUES[value]
    text = template.replace("{T}", v.cs).replace("{type}", v.type).replace("{read}", v.read)
    for key, form in (("write", v.write), ("from", v.from_double), ("to", v.to_double)):
        text = re.sub(r"\{" + key + r":([^{}]*)\}", lambda m, f=form: f.format(x=m.group(1)), text)
    return text


def overload_wrapper(o, value):
    doc = f"        /// <summary>{xml_text(o.doc)}</summary>\n" if o.doc else ""
    body = overload_text(o.body, value).split("\n")
    return (doc + marked("        ") + f"        public void {o.member}({overload_text(o.params, value)}, out ErrorCode ec)\n        {{\n" +
            "".join(f"            {b}\n" for b in body) + "        }\n")


def overload_surface(o, value):
    types = []
    for param in overload_text(o.params, value).split(", "):
        words = param.split()
        types.append(words[1] + "&" if words[0] == "out" else words[0])
    return f"{o.cls} {o.member}({','.join(types + ['ErrorCode&'])})"


def load_overloads(table):
    out = []
    typed = table.get("typed", {})
    for row in typed.get("overloads", []):
        o = Overloads(cls=row.get("class", typed.get("class")), member=row["member"], params=row["params"],
                      body=row["body"], values=row["values"], doc=row.get("doc", ""))
        unknown = [v for v in o.values if v not in VALUES]
        if unknown:
            raise ValueError(f"{o.member}: unknown value types {unknown}")
        for v in o.values:
            left = re.search(r"\{[^{}]*\}", overload_text(o.body + o.params, v))
            if left or (("{read}" in o.body and not VALUES[v].read) or ("{write:" in o.body and not VALUES[v].write)
                        or ("{from:" in o.body and not VALUES[v].from_double)):
                raise ValueError(f"{o.member}: value type {v} does not fit its body")
        out.append(o)
    return out
