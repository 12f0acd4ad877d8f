"""The managed members written from the table, one line each, for the API surface test
(tests/api_surface_operations.txt)."""

from .arms import arm_surface
from .common import banner
from .cs_operations import cs_type, managed_params
from .kinds import KINDS
from .typed import overload_surface


SURFACE = "tests/api_surface_operations.txt"


def surface_line(op, at=0):
    types = [cs_type(p) + ("&" if KINDS[p.kind].out else "") for p, _ in managed_params(op, at)]
    types += ["ErrorCode&"] if op.ec else []
    return f"{op.cls} {op.member_list()[at][0]}({','.join(types)})"


def emit_surface(ops, overloads=(), arms=()):
    lines = [banner("#").rstrip(), "# The managed members written from the table; api_surface.txt lists the rest.", ""]
    lines += arm_surface(arms)
    for op in ops:
        if op.access == "public":
            lines += op.surface if op.custom else [surface_line(op, i) for i in range(len(op.member_list()))]
    lines += [overload_surface(o, v) for o in overloads for v in o.values]
    return "\n".join(lines) + "\n"
