"""The rows of managed/abi/operations.toml as `Op`s with their `Param`s, and the table's
refusals of rows that do not fit their kinds."""

import re
import tomllib
from dataclasses import dataclass, field

from .kinds import ABI, GUARDED, JOINTS, KINDS, RECEIVERS, RESULTS, SELECT


@dataclass
class Param:
    kind: str
    name: str
    type: str = ""
    cpp_type: str = ""
    cs_name: str = ""  # the managed parameter's name when it is not the native one

    def natives(self):
        """(ABI kind, C name) of the native parameters it crosses as."""
        if self.kind == SELECT:
            return [("i32", self.name)]
        kind = KINDS.get(self.kind)
        if kind is None:
            return [(self.kind, self.name)]
        out = [(kind.abi, self.name)]
        if kind.abi2:
            second = kind.abi2[1] or self.cpp_type
            out.append((kind.abi2[0], self.name + second if second.startswith("_") else second))
        return out

    @property
    def managed(self):
        return self.kind != SELECT

    def guard(self):
        kind = KINDS.get(self.kind)
        return kind.guard.format(n=self.name, u=self.cpp_type) if kind else ""


def parse_param(text, receiver=None):
    parts = text.split()
    if len(parts) < 2 or (parts[0] not in KINDS and parts[0] not in ABI and parts[0] != SELECT):
        raise ValueError(f"unknown parameter kind in {text!r}")
    name, _, cs_name = parts[1].partition(":")
    p = Param(parts[0], name, *parts[2:4], cs_name=cs_name)
    if p.kind == "fixed":
        if not all(re.fullmatch(r"[\w.]+", size) for size in parts[2:]):
            raise ValueError(f"a fixed array's sizes are numbers or names: {text!r}")
        if parts[2:] == ["joints"]:
            if receiver not in JOINTS:
                raise ValueError(f"only {sorted(JOINTS)} know the arm's joints: {text!r}")
            p.type, p.cpp_type = JOINTS[receiver]
    if p.kind in ("enum", "texts") and not p.type or p.kind in ("fixed", "enums") and not p.cpp_type:
        raise ValueError(f"{p.kind} needs its managed type (and a fixed array both its sizes): {text!r}")
    if p.kind == "enum":
        p.cpp_type = p.cpp_type or p.type.replace(".", "::")
    return p


@dataclass
class Op:
    native: str
    group: str
    receiver: str
    cls: str
    params: list
    custom: bool = False
    member: str = ""
    result: tuple = None  # (kind, out name, managed type, reader)
    args: list = None
    ec: bool = True
    abi_note: str = ""
    surface: list = field(default_factory=list)
    doc: str = ""
    # A row with a selector: each member's name and its managed parameter names (None: the
    # native names), in selector order, and their docs.
    members: list = None
    docs: list = None
    # A destroy export: the doc of the handle class whose release it is.
    releases: str = ""
    # A row whose export body alone is hand-written (`custom = "export"`), and the access of
    # its wrapper: a private one serves hand-written members and is in no list.
    own_export: bool = False
    access: str = "public"

    def member_list(self):
        """(member, managed parameter names or None) of each wrapper of the row."""
        return self.members or [(self.member, None)]

    def c_params(self):
        """(ABI kind, C name) of every native parameter, in order."""
        out = []
        handle = RECEIVERS[self.receiver][0]
        if handle:
            out.append((handle, "fc" if handle == "forcecontrol" else handle))
        for p in self.params:
            out += p.natives()
        if self.result:
            out.append((RESULTS[self.result[0]].abi, self.result[1]))
        if self.ec:
            out.append(("err", "ec"))
        return out


def load(path):
    with open(path, "rb") as f:
        table = tomllib.load(f)
    ops = []
    for name, g in table["groups"].items():
        for row in g.get("ops", []):
            ops.append(load_row(name, g, row))
    names = [o.native for o in ops]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise ValueError(f"listed twice: {sorted(dup)}")
    return table, ops


def load_row(group, g, row):
    """One row of the table, with its group's receiver and class unless it names its own."""
    receiver = row.get("receiver", g["receiver"])
    op = Op(native=row["native"], group=group, receiver=receiver, cls=row.get("class", g["class"]),
            params=[parse_param(p, receiver) for p in row.get("params", [])],
            custom=row.get("custom", False), member=row.get("member", ""), ec=row.get("ec", True),
            abi_note=row.get("abi", ""), surface=row.get("surface", []), doc=row.get("doc", ""),
            releases=row.get("releases", ""), access=row.get("access", "public"))
    if op.custom == "export":
        op.custom, op.own_export = False, True
    if op.access not in ("public", "private") or (op.access == "private" and not op.own_export):
        raise ValueError(f"{op.native}: a private wrapper is the only one of a hand-written export")
    if op.releases and not (op.custom and op.cls.endswith("Handle") and len(op.params) == 1
                            and op.params[0].kind.endswith("_ptr")):
        raise ValueError(f"{op.native}: a release is the custom destroy row of a handle class")
    if "result" in row:
        parts = row["result"].split()
        if parts[0] not in RESULTS:
            raise ValueError(f"{op.native}: unknown result kind {parts[0]!r}")
        op.result = (parts[0], parts[1], parts[2] if len(parts) > 2 else "", " ".join(parts[3:]))
        kind, _, managed_type, reader = op.result
        # The table names what reads a record or sizes an array; code belongs in the sources.
        named = (len(parts) <= 4 and (kind != "record" or re.fullmatch(r"[A-Za-z_]\w*", reader))
                 and (kind != "array" or re.fullmatch(r"[\w.]+", managed_type)))
        if not named:
            raise ValueError(f"{op.native}: a record result names its reader of RecordCodec, an array its "
                             f"length: {row['result']!r}")
    if "args" in row:
        op.args = [a.strip() for a in row["args"].split(",")]
    if "members" in row:
        op.members = [parse_member(m) for m in row["members"]]
        op.member = op.member or op.members[0][0]
    selectors = [p for p in op.params if p.kind == SELECT]
    if bool(selectors) != bool(op.members) or len(selectors) > 1 or (selectors and op.result):
        raise ValueError(f"{op.native}: a row with `members` takes one selector and no result, and only it")
    if op.receiver not in RECEIVERS:
        raise ValueError(f"{op.native}: unknown receiver {op.receiver!r}")
    if not op.custom:
        # A hand-kept export may have any receiver; only its wrapper is written.
        if not op.member or (RECEIVERS[op.receiver][1] is None and op.receiver not in GUARDED and not op.own_export):
            raise ValueError(f"{op.native}: a mechanical row needs a member and a robot or cobot receiver")
        for p in op.params:
            if p.kind not in KINDS and p.kind != SELECT:
                raise ValueError(f"{op.native}: {p.kind} is an ABI kind; mechanical rows take {sorted(KINDS)}")
        if RECEIVERS[op.receiver][1] is None and not guarded(op) and not op.own_export:
            raise ValueError(f"{op.native}: receiver {op.receiver} runs only rows that refuse an argument first")
        for _, names in op.member_list():
            if names is not None and len(names) != len([p for p in op.params if p.managed]):
                raise ValueError(f"{op.native}: a member names each managed parameter")
        if any(not KINDS[p.kind].cpp_arg for p in op.params if p.kind in KINDS) and not op.own_export:
            raise ValueError(f"{op.native}: enumerators cross only to a hand-kept export")
        if not op.ec and (op.receiver != "robot" or guarded(op)) and not op.own_export:
            raise ValueError(f"{op.native}: a mechanical row without a code is a robot's")
    return op


def parse_member(text):
    """`name` or `name(a, b)`: a member of a row with a selector and its managed parameter names."""
    m = re.fullmatch(r"(\w+)(?:\((.*)\))?", text.strip())
    if not m:
        raise ValueError(f"bad member {text!r}")
    names = [n.strip() for n in m.group(2).split(",")] if m.group(2) is not None else None
    return m.group(1), names


def guarded(op):
    """Whether the row refuses an argument before its call runs."""
    return any(p.kind == SELECT or p.guard() for p in op.params)
