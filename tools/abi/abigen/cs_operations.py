"""The C# of each class (src/<Class>.Generated.cs): its P/Invoke declarations and the
wrappers of its mechanical rows and typed overloads."""

from . import cs_handles
from .common import cs_head, marked
from .docs import xml_text
from .kinds import ABI, KINDS, RECEIVERS, RESULTS, SELECT
from .typed import overload_wrapper


def cs_file(cls):
    return f"src/{cls}.Generated.cs"


def camel(name):
    head, *rest = name.split("_")
    return head + "".join(p[:1].upper() + p[1:] for p in rest)


def dll_import(op, mark=True):
    params = []
    for k, n in op.c_params():
        t = "out VelErr" if k == "err" else ABI[k][1]
        params.append(f"{t} {camel(n)}")
    return ((marked("        ") if mark else "") +
            "        [DllImport(NativeCore.Library, CallingConvention = CallingConvention.Cdecl)]\n"
            f"        private static extern int {op.native}({', '.join(params)});\n")


def cs_type(p):
    return KINDS[p.kind].cs.format(t=p.type)


def managed_params(op, at=0):
    """(parameter, managed name) of the managed parameters of wrapper `at` of the row."""
    given = [p for p in op.params if p.managed]
    names = op.member_list()[at][1] or [p.cs_name or p.name for p in given]
    return list(zip(given, names))


def cs_wrapper(op, at=0):
    member = op.member_list()[at][0]
    managed = managed_params(op, at)
    name_of = {id(p): n for p, n in managed}
    params = [f"{'out ' if KINDS[p.kind].out else ''}{cs_type(p)} {n}" for p, n in managed]
    params += ["out ErrorCode ec"] if op.ec else []
    # A refusing kind reads the handle first, so a disposed object throws before an argument
    # is refused.
    handle = "Handle"
    body = []
    if any(KINDS[p.kind].guard for p, _ in managed):
        handle = "handle"
        body.append(f"{ABI[RECEIVERS[op.receiver][0]][1]} handle = Handle;")
    args = [handle]
    for p in op.params:
        args.append(str(at) if p.kind == SELECT else KINDS[p.kind].cs_arg.format(n=name_of[id(p)]))
    ret = "void"
    for p, n in managed:
        if KINDS[p.kind].cs_local:
            body += KINDS[p.kind].cs_local.format(n=n, t=p.type).split("\n")
    if op.result:
        kind, name, t, reader = op.result
        r = RESULTS[kind]
        ret = r.cs.format(t=t)
        body.append(r.local.format(v=name, t=t))
        args.append(name if r.array else f"out {name}")
    if op.ec:
        body.append("VelErr e;")
        args.append("out e")
    call = f"{op.native}({', '.join(args)})"
    body.append(f"NativeCore.Check({call});")
    body += [KINDS[p.kind].cs_post.format(n=n) for p, n in managed if KINDS[p.kind].cs_post]
    crossed = ["ec = Conversions.convertErrorCode(e);"] if op.ec else []
    if op.result and RESULTS[op.result[0]].takes:
        kind, name, t, reader = op.result
        body += [f"{ret} value = {RESULTS[kind].ret.format(v=name, t=t, r=reader)};"] + crossed + ["return value;"]
    else:
        body += crossed
        if op.result:
            kind, name, t, reader = op.result
            body.append(f"return {RESULTS[kind].ret.format(v=name, t=t)};")
    text = op.docs[at] if op.docs else op.doc
    doc = f"        /// <summary>{xml_text(text)}</summary>\n" if text else ""
    return (doc + marked("        ") + f"        {op.access} {ret} {member}({', '.join(params)})\n        {{\n" +
            "".join(f"            {b}\n" for b in body) + "        }\n")


def emit_cs(ops, overloads=()):
    classes = {}
    for op in ops:
        classes.setdefault(op.cls, []).append(op)
    files = {}
    for cls, members in classes.items():
        handle = cs_handles.releasing_row(members)
        # A handle class is marked whole; the members of the others one by one.
        parts = [dll_import(o, mark=not handle) for o in members]
        parts += [cs_wrapper(o, i) for o in members if not o.custom for i in range(len(o.member_list()))]
        parts += [overload_wrapper(o, v) for o in overloads if o.cls == cls for v in o.values]
        head = f"    partial class {cls}\n"
        if handle:
            head = cs_handles.handle_head(cls, handle)
            parts.append(cs_handles.release(handle))
        files[cs_file(cls)] = (cs_head("System.Collections.Generic", "System.Runtime.InteropServices") +
                               f"namespace velmora.clr\n{{\n{head}    {{\n" + "\n".join(parts) + "    }\n}\n")
    return files
