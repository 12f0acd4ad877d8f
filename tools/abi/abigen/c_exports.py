"""The export bodies of the mechanical rows (native/generated_exports.cpp)."""

from .c_header import c_params
from .common import banner
from .kinds import ABI, GUARDED, KINDS, RECEIVERS, RESULTS, SELECT
from .table import guarded


EXPORTS = "native/generated_exports.cpp"


def cpp_args(op):
    by_name = {p.name: p for p in op.params}
    names = op.args or [p.name for p in op.params if p.managed] + (["code"] if op.ec else [])
    out = []
    for n in names:
        p = by_name.get(n)
        if p is None:
            out.append(n)
        else:
            out.append(KINDS[p.kind].cpp_arg.format(n=p.name, u=p.cpp_type))
    return ", ".join(out)


def cpp_body(op):
    if guarded(op):
        return guarded_body(op)
    head = RECEIVERS[op.receiver][1]
    call = f"r.{op.member}({cpp_args(op)})"
    lines = []
    if not op.ec:
        # No code to cross: what the call throws is the status.
        head = "abiCall([&] {"
        lines.append("BaseRobot& r = baseRobot(robot);")
    for p in op.params:
        if p.managed and KINDS[p.kind].cpp_pre:
            lines += KINDS[p.kind].cpp_pre.format(n=p.name).split("\n")
    if op.result:
        kind, name = op.result[0], op.result[1]
        r = RESULTS[kind]
        if r.takes:
            lines.append(f'required({name}, "{name}");')
        else:
            ctype = ABI[r.abi][0].rstrip("*")
            lines.append(f'{ctype}& {name}Out = required({name}, "{name}");')
        lines += r.cpp.format(v=name, call=call).split("\n")
    else:
        lines.append(call + ";")
    lines += [KINDS[p.kind].cpp_post.format(n=p.name) for p in op.params if p.managed and KINDS[p.kind].cpp_post]
    return (f"{c_signature(op)} {{\n  return {head}\n    " + "\n    ".join(lines) +
            "\n  });\n}\n")


def c_signature(op):
    return f"int32_t {op.native}({c_params(op)}) noexcept"


def guarded_body(op):
    """The body of a row that refuses arguments (a selector out of range, a short array) before
    the call, where GUARDED says."""
    opening, inner = GUARDED[op.receiver]
    lines = opening.split("\n")
    for p in op.params:
        if p.kind == SELECT:
            lines.append(f"selectorArg({p.name}, {len(op.member_list())});")
    for p in op.params:
        if p.guard():
            lines += p.guard().split("\n")
    lines.append(inner)
    args = cpp_args(op)
    selector = next((p.name for p in op.params if p.kind == SELECT), None)
    if selector:
        lines.append(f"switch ({selector}) {{")
        for i, (member, _) in enumerate(op.member_list()):
            lines += [f"case {i}:", f"return r.{member}({args});"]
        lines.append("}")
    else:
        lines.append(f"r.{op.member}({args});")
    lines += ["});"] * (1 + opening.count("[&]"))
    return f"{c_signature(op)} {{\n  return " + "\n".join(lines) + "\n}\n"


def emit_exports(ops):
    out = [banner("//"), "// The export bodies of the mechanical operations.\n",
           "#include <algorithm>", "#include <array>\n", '#include "native/abi_values.h"', '#include "native/extension_handles.h"',
           '#include "native/operation_calls.h"', "",
           "using namespace velmora;", "using namespace velmora::internal;", "", 'extern "C" {', ""]
    for op in ops:
        if not op.custom and not op.own_export:
            out.append(cpp_body(op))
    out.append('}  // extern "C"\n')
    return "\n".join(out)
