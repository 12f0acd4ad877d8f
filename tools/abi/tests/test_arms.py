"""The arm classes and their constructors by addresses."""

import unittest

from abigen import arms, surface


class Arms(unittest.TestCase):
    def test_each_arm_gets_its_constructors_by_addresses(self):
        classes = [{"class": "TwoRobot", "kind": "Two", "base": "Cobot", "doc": "As `OneRobot` & more."},
                {"class": "OneRobot", "kind": "One", "base": "BaseRobot", "local": False, "doc": "One."}]
        text = arms.emit_arms(classes)
        self.assertIn("/// <summary>As <c>OneRobot</c> &amp; more.</summary>\n    public partial class TwoRobot : Cobot", text)
        self.assertIn("public TwoRobot(String remoteIP, String localIP)\n"
                      "            : base(RobotKind.Two, RemoteAndLocal, remoteIP, localIP)", text)
        self.assertIn('public OneRobot(String remoteIP)\n            : base(RobotKind.One, RemoteOnly, remoteIP, "")', text)
        self.assertIn("public OneRobot()\n            : base(RobotKind.One, Unconnected, null, null)", text)
        self.assertNotIn("public OneRobot(String remoteIP, String localIP)", text)
        # Each constructor says what it connects and what it throws.
        self.assertEqual(text.count("/// <summary>Connects"), 5)
        self.assertEqual(text.count("Throws <c>ApiException</c>"), 3)
        self.assertEqual(surface.emit_surface([], (), classes).splitlines()[3:],
                         ["TwoRobot .ctor(String,String)", "TwoRobot .ctor(String)", "TwoRobot .ctor()",
                          "OneRobot .ctor(String)", "OneRobot .ctor()"])


if __name__ == "__main__":
    unittest.main()
