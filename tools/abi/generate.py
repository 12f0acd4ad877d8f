#!/usr/bin/env python3
"""Writes the glue of the .NET layer's flat C interface from managed/abi/operations.toml: the C
declarations, the export bodies of the mechanical operations, the P/Invoke declarations, the C#
wrappers of the mechanical operations (one per member for the rows whose operations share an
export by a selector), the typed overloads of the `[typed]` section, the arm classes of `[arms]`
with their constructors, the surface list of all these managed members and the table of the
mechanical operations by kind that the managed tests run over. The package abigen/ beside this
script holds one module per file it writes.

    tools/abi/generate.py            rewrites the generated files
    tools/abi/generate.py --check    fails, naming them, when a checked-in file differs

Only Python's standard library (3.11) and clang-format-14 (for the C and C++ output, so the
format check and this one agree) are needed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from abigen.cli import main  # noqa: E402 (the package is found beside this script)

if __name__ == "__main__":
    sys.exit(main())
