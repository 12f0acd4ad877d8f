"""The managed docs taken from the C++ headers' doc lines."""

import os
import shutil
import tempfile
import textwrap
import unittest

from abigen import cs_operations, docs
from tests.support import op, load_rows


class Docs(unittest.TestCase):
    def test_the_doc_line_of_the_member_is_taken_from_its_header(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "base_robot.h"), "w") as f:
            f.write(textwrap.dedent('''
                class BaseRobot {
                  /// "c" "sys.power.on" or "sys.power.off";
                  /// the reply is the code for `on` < 2 & more.
                  void setPowerState(bool on, std::error_code& ec) noexcept;
                  void undocumented(std::error_code& ec) noexcept;
                };
                '''))
        found = docs.header_docs(folder)
        o = op(["flag on"])
        o.member = "setPowerState"
        o.doc = docs.doc_of(o, found)
        self.assertEqual(o.doc, '"c" "sys.power.on" or "sys.power.off"; the reply is the code for `on` < 2 & more.')
        self.assertIn('/// <summary>"c" "sys.power.on" or "sys.power.off"; the reply is the code for <c>on</c> '
                      '&lt; 2 &amp; more.</summary>', cs_operations.cs_wrapper(o))
        o.member = "undocumented"
        with self.assertRaises(ValueError):
            docs.doc_of(o, found)
        # A reference page the header points to is named by its title: the XML file has no pages.
        self.assertEqual(docs.xml_text("as `x` (@ref units)"), 'as <c>x</c> (the reference page "Units and conventions")')
        # A row's own doc stands in for a header line that speaks of what the row does not take.
        row, = load_rows(self, 'native = "vel_robot_probe", member = "undocumented", doc = "Runs 30 s."')
        self.assertEqual("Runs 30 s.", row.doc)


if __name__ == "__main__":
    unittest.main()
