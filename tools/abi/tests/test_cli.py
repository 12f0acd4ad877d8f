"""The check mode against a hand edit, and the checked-in files against the table."""

import os
import shutil
import tempfile
import unittest

from abigen import cli, cs_operations


class CheckMode(unittest.TestCase):
    def test_a_hand_edit_of_a_generated_file_fails_the_check(self):
        files = cli.generate()
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, rel)), exist_ok=True)
            with open(os.path.join(folder, rel), "w") as f:
                f.write(text)
        self.assertEqual(cli.main(["--check"], managed=folder), 0)
        edited = os.path.join(folder, cs_operations.cs_file("BaseRobot"))
        with open(edited, "a") as f:
            f.write("// a hand edit\n")
        self.assertEqual(cli.main(["--check"], managed=folder), 1)
        os.remove(edited)
        self.assertEqual(cli.main(["--check"], managed=folder), 1)
        # Writing mends it, and removes a generated file the table no longer makes.
        stale = os.path.join(folder, "src", "Gone.Generated.cs")
        open(stale, "w").close()
        self.assertEqual(cli.main([], managed=folder), 0)
        self.assertFalse(os.path.exists(stale))
        self.assertEqual(cli.main(["--check"], managed=folder), 0)

    def test_the_checked_in_files_match_the_table(self):
        self.assertEqual(cli.main(["--check"]), 0)


if __name__ == "__main__":
    unittest.main()
