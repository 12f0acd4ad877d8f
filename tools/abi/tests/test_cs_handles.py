"""The handle classes, written from the destroy row that names their doc in `releases`."""

import unittest

from abigen import common, cs_operations
from tests.support import load_rows


class HandleClasses(unittest.TestCase):
    def test_a_destroy_row_writes_its_handle_class_and_release(self):
        row, = load_rows(self, 'native = "vel_probe_destroy", custom = true, params = ["upgrade_ptr upgrade"], '
                               'ec = false, releases = "Released by Dispose & only then."', cls="ProbeHandle",
                         receiver="none")
        text = cs_operations.emit_cs([row])["src/ProbeHandle.Generated.cs"]
        # The table writes the whole class, so the class is marked as generated, once.
        self.assertIn("    /// <summary>Released by Dispose &amp; only then.</summary>\n"
                      f"    {common.GENERATED_CODE}\n"
                      "    internal sealed partial class ProbeHandle : OwnedHandle\n", text)
        self.assertEqual(text.count(common.GENERATED_CODE), 1)
        self.assertIn("protected override bool ReleaseHandle()\n        {\n"
                      "            return vel_probe_destroy(handle) == NativeCore.Ok;", text)
        # Only a custom destroy row of a handle class with the one handle parameter releases it.
        for cls, params in (("Probe", '"upgrade_ptr upgrade"'), ("ProbeHandle", '"upgrade_ptr upgrade", "i32 n"')):
            with self.subTest(cls=cls, params=params), self.assertRaises(ValueError):
                load_rows(self, f'native = "vel_probe_destroy", custom = true, params = [{params}], releases = "x"',
                          cls=cls, receiver="none")


if __name__ == "__main__":
    unittest.main()
