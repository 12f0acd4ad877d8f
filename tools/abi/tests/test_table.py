"""The table's rows: what a row takes from its group, and the rows it refuses."""

import unittest

from abigen import c_exports, c_header, cs_operations, kind_table, surface
from tests.support import load_rows


class Table(unittest.TestCase):
    def load(self, *rows):
        return load_rows(self, *rows)

    def test_a_row_takes_its_groups_receiver_and_class_unless_it_names_its_own(self):
        ops = self.load('native = "vel_robot_a", member = "a"',
                        'native = "vel_cobot_b", receiver = "cobot", class = "Cobot", member = "b"')
        self.assertEqual([(o.group, o.receiver, o.cls) for o in ops],
                         [("g", "robot", "BaseRobot"), ("g", "cobot", "Cobot")])

    def test_refusals(self):
        cases = {
            "unknown parameter kind": 'member = "a", params = ["blob x"]',
            "ABI kind in a mechanical row": 'member = "a", params = ["u8 x"]',
            "mechanical row without member": 'params = ["flag x"]',
            "enum without its type": 'member = "a", params = ["enum x"]',
            "unknown result": 'member = "a", result = "matrix x"',
            "unknown receiver": 'member = "a", receiver = "gripper"',
            "mechanical row on a receiver without a helper": 'member = "a", receiver = "upgrade"',
            "members without a selector": 'receiver = "forcecontrol", member = "a", members = ["a", "b"]',
            "a selector without members": 'receiver = "forcecontrol", member = "a", params = ["select which"]',
            "a selector with a result": 'receiver = "forcecontrol", params = ["select which"], members = ["a"], '
                                        'result = "int n"',
            "a member naming too few parameters": 'receiver = "forcecontrol", params = ["select which", "flag x", '
                                                  '"flag y"], members = ["a(x)"]',
            "a fixed array without its sizes": 'receiver = "forcecontrol", params = ["select which", "fixed v 6"], '
                                               'members = ["a"]',
            "a receiver that runs only refusing rows": 'receiver = "forcecontrol_arm", member = "a"',
            "a reader written as code": 'member = "a", result = "record xs List<X> r => RecordCodec.ReadList(r, '
                                        'RecordCodec.ReadX, 4)"',
            "a reader called": 'member = "a", result = "record x X ReadX(r)"',
            "a record without its reader": 'member = "a", result = "record x X"',
            "an array length computed": 'member = "a", result = "array x Conversions.Count(Kind)"',
            "a fixed size computed": 'receiver = "forcecontrol", params = ["select which", '
                                     '"fixed v Count(Kind) count<T>()"], members = ["a"]',
            "the joints where the arm's class is unknown": 'receiver = "forcecontrol", params = ["select which", '
                                                           '"fixed v joints"], members = ["a"]',
        }
        for what, row in cases.items():
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    self.load(f'native = "vel_robot_a", {row}')

    def test_a_hand_written_export_with_a_private_wrapper_is_in_no_list(self):
        row, = load_rows(self, 'native = "vel_robot_probe", custom = "export", access = "private", member = "Probe", '
                               'params = ["text name", "doubles values"]')
        self.assertFalse(row.custom)
        self.assertIn("        private void Probe(String name, double[] values, out ErrorCode ec)\n", cs_operations.cs_wrapper(row))
        self.assertNotIn("vel_robot_probe", c_exports.emit_exports([row]))
        self.assertIn("vel_robot_probe", c_header.emit_c_header({"groups": {"g": {}}}, [row]))
        self.assertNotIn("Probe", surface.emit_surface([row]))
        self.assertNotIn("vel_robot_probe", kind_table.emit_kind_table([row]))
        with self.assertRaises(ValueError):
            load_rows(self, 'native = "vel_robot_probe", access = "private", member = "Probe"')
        # A hand-kept export of any receiver, with or without a code, has a public wrapper and a
        # surface line but no row of the kind tests, which check written exports.
        row, = load_rows(self, 'native = "vel_upgrade_probe", custom = "export", member = "connect", '
                               'params = ["text remote_ip"], ec = false', cls="BaseUpgrade", receiver="upgrade")
        self.assertIn("public void connect(String remote_ip)\n", cs_operations.cs_wrapper(row))
        self.assertIn("NativeCore.Check(vel_upgrade_probe(Handle, Conversions.convertString(remote_ip)));",
                      cs_operations.cs_wrapper(row))
        self.assertIn("BaseUpgrade connect(String)", surface.emit_surface([row]))
        self.assertNotIn("vel_upgrade_probe", kind_table.emit_kind_table([row]))
        with self.assertRaises(ValueError):
            load_rows(self, 'native = "vel_upgrade_probe", member = "connect"', cls="BaseUpgrade", receiver="upgrade")

    def test_a_row_listed_twice_is_refused(self):
        with self.assertRaises(ValueError):
            self.load('native = "vel_a", custom = true', 'native = "vel_a", custom = true')

    def test_custom_rows_list_their_members_and_get_no_wrapper(self):
        ops = self.load('native = "vel_robot_a", custom = true, params = ["out_f64s pose"], '
                        'surface = ["BaseRobot a(ErrorCode&)"]')
        self.assertIn("[Out] double[] pose", cs_operations.dll_import(ops[0]))
        self.assertEqual(surface.emit_surface(ops).splitlines()[-1], "BaseRobot a(ErrorCode&)")
        self.assertNotIn("public", cs_operations.emit_cs(ops)["src/BaseRobot.Generated.cs"])
        self.assertNotIn("vel_robot_a", c_exports.emit_exports(ops))


if __name__ == "__main__":
    unittest.main()
