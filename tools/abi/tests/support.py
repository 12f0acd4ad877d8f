"""Rows for the tests: one built in place, or the rows of a one-group table read from a file."""

import os
import tempfile

from abigen import table


def op(params=(), result=None, receiver="robot", args=None, custom=False):
    o = table.Op(native="vel_robot_probe", group="probe", receiver=receiver, cls="BaseRobot",
                 params=[table.parse_param(p, receiver) for p in params], custom=custom, member="probe",
                 args=[a.strip() for a in args.split(",")] if args else None)
    if result:
        parts = result.split()
        o.result = (parts[0], parts[1], parts[2] if len(parts) > 2 else "", " ".join(parts[3:]))
    return o


def load_rows(case, *rows, cls="BaseRobot", receiver="robot"):
    """The rows of a table of one group, through a file that `case` removes."""
    with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as f:
        f.write(f'[groups.g]\nclass = "{cls}"\nreceiver = "{receiver}"\nops = [\n' +
                "".join(f"  {{ {r} }},\n" for r in rows) + "]\n")
    case.addCleanup(os.remove, f.name)
    return table.load(f.name)[1]
