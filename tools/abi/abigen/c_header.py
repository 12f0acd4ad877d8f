"""The C declarations of every export (native/velmora_c_operations.h)."""

from .common import banner
from .kinds import ABI


C_HEADER = "native/velmora_c_operations.h"


def c_params(op):
    """The parameter list of the export, as C declares it."""
    return ", ".join(f"{ABI[k][0] if k != 'err' else 'vel_err*'} {n}" for k, n in op.c_params())


def c_declaration(op):
    return f"VEL_API int32_t {op.native}({c_params(op)}) VEL_NOEXCEPT;"


def c_comment(text):
    return "/* " + text.replace("*/", "* /").replace("\n", "\n * ") + " */"


def emit_c_header(table, ops):
    out = [banner("//").rstrip(), "// The operations of the flat C interface; velmora_c.h includes this inside its extern \"C\".",
           "// Types, constants and the rules every export keeps are in velmora_c.h.", "",
           "#ifndef VELMORA_C_OPERATIONS_H", "#define VELMORA_C_OPERATIONS_H", ""]
    group = None
    for op in ops:
        if op.group != group:
            group = op.group
            title = table["groups"][group].get("title")
            if title:
                out += ["", c_comment(f"---- {title} ----")]
        if op.abi_note:
            out.append(c_comment(op.abi_note))
        out.append(c_declaration(op))
    out += ["", "#endif /* VELMORA_C_OPERATIONS_H */", ""]
    return "\n".join(out)
