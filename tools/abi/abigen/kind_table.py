"""The mechanical rows with the kinds of their parameters and result, which the managed tests
of each kind run over (tests/MechanicalOperations.Generated.cs)."""

from .common import cs_head, marked
from .cs_operations import cs_type, managed_params


KIND_TABLE = "tests/MechanicalOperations.Generated.cs"


def kind_row(op, at=0):
    """new MechanicalOperation(native, class, member, parameter kinds, result kind, managed types)."""
    managed = [p for p, _ in managed_params(op, at)]
    kinds = " ".join(p.kind for p in managed)
    result = f'"{op.result[0]}"' if op.result else "null"
    types = "".join(f", typeof({cs_type(p)})" for p in managed)
    member = op.member_list()[at][0]
    return f'            new MechanicalOperation("{op.native}", typeof({op.cls}), "{member}", "{kinds}", {result}{types}),\n'


def emit_kind_table(ops):
    # The kind tests call the written exports that cross a code; the few without one, and the
    # hand-kept exports, have tests of their own.
    rows = "".join(kind_row(o, i) for o in ops if not o.custom and not o.own_export and o.ec for i in range(len(o.member_list())))
    about = ("// The mechanical operations with the kinds of their parameters and result: the tests of each\n"
             "// kind run over every operation listed here.\n")
    return (cs_head("System.Collections.Generic", "velmora.clr", about=about) +
            "namespace velmora.clr.tests\n{\n    internal static partial class MechanicalOperations\n    {\n" +
            marked("        ") + "        internal static readonly MechanicalOperation[] All =\n        {\n" + rows +
            "        };\n    }\n}\n")
