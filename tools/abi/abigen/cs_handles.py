"""The handle classes: the destroy row of a handle class (`releases`) writes the class, a
sealed OwnedHandle, and its release."""

from .common import marked
from .docs import xml_text


def releasing_row(rows):
    """The destroy row among the rows of a class, or None for a class that is no handle."""
    return next((o for o in rows if o.releases), None)


def handle_head(cls, row):
    """The declaration of a handle class: the table writes all of it, so the class is marked."""
    return (f"    /// <summary>{xml_text(row.releases)}</summary>\n" + marked("    ") +
            f"    internal sealed partial class {cls} : OwnedHandle\n")


def release(row):
    return (f"        protected override bool ReleaseHandle()\n        {{\n"
            f"            return {row.native}(handle) == NativeCore.Ok;\n        }}\n")
