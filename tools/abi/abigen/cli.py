"""Writes every generated file from the table and compares them with those checked in."""

import argparse
import difflib
import os
import subprocess
import sys

from .arms import ARMS_FILE, emit_arms
from .c_exports import EXPORTS, emit_exports
from .c_header import C_HEADER, emit_c_header
from .common import INCLUDE, MANAGED, TABLE
from .cs_operations import emit_cs
from .docs import doc_of, header_docs
from .kind_table import KIND_TABLE, emit_kind_table
from .surface import SURFACE, emit_surface
from .table import load
from .typed import load_overloads

DESCRIPTION = "Writes the glue of the .NET layer's flat C interface from managed/abi/operations.toml."


def clang_format(text, name):
    tool = os.environ.get("CLANG_FORMAT", "clang-format-14")
    done = subprocess.run([tool, "--style=file", f"--assume-filename={os.path.join(MANAGED, name)}"],
                          input=text, capture_output=True, text=True, check=True, cwd=MANAGED)
    return done.stdout


def generate(table_path=TABLE, include_dir=INCLUDE, fmt=clang_format):
    table, ops = load(table_path)
    overloads = load_overloads(table)
    arms = table.get("arms", {}).get("classes", [])
    docs = header_docs(include_dir)
    for op in ops:
        if not op.custom and op.access == "public" and not op.doc:
            try:
                op.doc = doc_of(op, docs)
            except ValueError:
                if not op.own_export:
                    raise
            if op.members:
                op.docs = [doc_of(op, docs, m) for m, _ in op.members]
    files = {C_HEADER: fmt(emit_c_header(table, ops), C_HEADER), EXPORTS: fmt(emit_exports(ops), EXPORTS),
             SURFACE: emit_surface(ops, overloads, arms), KIND_TABLE: emit_kind_table(ops)}
    files.update(emit_cs(ops, overloads))
    if arms:
        files[ARMS_FILE] = emit_arms(arms)
    return files


def stale_generated(files, managed):
    """Generated files on disk that the table no longer makes."""
    known = set(files)
    out = []
    for name in sorted(os.listdir(os.path.join(managed, "src"))):
        rel = f"src/{name}"
        if name.endswith(".Generated.cs") and rel not in known:
            out.append(rel)
    return out


def main(argv=None, managed=MANAGED):
    parser = argparse.ArgumentParser(description=DESCRIPTION)
    parser.add_argument("--check", action="store_true", help="fail when a checked-in file differs")
    args = parser.parse_args(argv)
    files = generate()
    differ = []
    for rel, text in sorted(files.items()):
        path = os.path.join(managed, rel)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if args.check:
            differ.append(rel)
            sys.stdout.writelines(difflib.unified_diff((old or "").splitlines(True), text.splitlines(True),
                                                       f"a/managed/{rel}", f"b/managed/{rel}", n=1))
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    stale = stale_generated(files, managed)
    if args.check:
        if differ or stale:
            print("generated files differ from operations.toml (tools/abi/generate.py rewrites them):",
                  *[f"  managed/{r}" for r in differ + stale], sep="\n", file=sys.stderr)
            return 1
        print(f"all {len(files)} generated files match operations.toml")
        return 0
    for rel in stale:
        os.remove(os.path.join(managed, rel))
    return 0

