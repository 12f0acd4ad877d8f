"""The table of the mechanical rows by kind that the managed tests run over."""

import unittest

from abigen import kind_table
from tests.support import op


class KindTable(unittest.TestCase):
    def test_the_tests_table_lists_each_mechanical_row_with_its_kinds_and_managed_types(self):
        mechanical = op(["enum space JogSpace JogOpt::Space", "double rate", "texts tasks List<String>"],
                        result="record info Info ReadInfo")
        plain = op()
        plain.native = "vel_robot_plain"
        custom = op(["u8 x"], custom=True)
        custom.native = "vel_robot_custom"
        table = kind_table.emit_kind_table([mechanical, plain, custom])
        self.assertIn('new MechanicalOperation("vel_robot_probe", typeof(BaseRobot), "probe", "enum double texts", '
                      '"record", typeof(JogSpace), typeof(double), typeof(List<String>)),', table)
        self.assertIn('new MechanicalOperation("vel_robot_plain", typeof(BaseRobot), "probe", "", null),', table)
        self.assertNotIn("vel_robot_custom", table)


if __name__ == "__main__":
    unittest.main()
