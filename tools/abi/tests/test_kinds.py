"""Each parameter and result kind as it crosses: the C declaration, the P/Invoke, the managed
argument and the C++ one; rows whose operations share an export by a selector."""

import unittest

from abigen import c_exports, c_header, cs_operations, kind_table, kinds, surface, table
from tests.support import op, load_rows


class ParameterKinds(unittest.TestCase):
    # kind spec, C parameters, P/Invoke parameters, managed argument, C++ argument, surface type
    CASES = [
        ("flag on", "uint8_t on", "byte on", "Conversions.flag(on)", "on != 0", "bool"),
        ("int item", "int32_t item", "int item", "item", "item", "int"),
        ("uint board", "uint32_t board", "uint board", "board", "board", "uint"),
        ("double rate", "double rate", "double rate", "rate", "rate", "double"),
        ("ushort state", "uint16_t state", "ushort state", "state", "state", "ushort"),
        ("text server_ip", "const char* server_ip", "byte[] serverIp", "Conversions.convertString(server_ip)",
         "textArg(server_ip)", "String"),
        ("enum mode OperateMode", "int32_t mode", "int mode", "(int)mode", "static_cast<OperateMode>(mode)",
         "OperateMode"),
        ("enum opt FlangeboxOpt.Vout", "int32_t opt", "int opt", "(int)opt", "static_cast<FlangeboxOpt::Vout>(opt)",
         "FlangeboxOpt.Vout"),
        ("enum space JogSpace JogOpt::Space", "int32_t space", "int space", "(int)space",
         "static_cast<JogOpt::Space>(space)", "JogSpace"),
        ("frame frame", "const double* frame", "double[] frame", "Conversions.frameToValues(frame)",
         'frameFromValues(&required(frame, "frame"))', "Frame"),
        ("load load", "const double* load", "double[] load", "Conversions.loadToValues(load)",
         'loadFromValues(&required(load, "load"))', "Load"),
        ("toolset toolset", "const double* toolset", "double[] toolset", "Conversions.toolsetToValues(toolset)",
         'toolsetFromValues(&required(toolset, "toolset"))', "Toolset"),
        ("doubles values", "const double* values, int32_t count", "double[] values, int count", "values, values.Length",
         "arrayArg(values, count)", "double[]"),
        ("enums levels LogInfoLevel level_count", "const int32_t* levels, int32_t level_count",
         "int[] levels, int levelCount", "levelsValues, levelsValues.Length", "", "LogInfoLevel[]"),
        ("texts tasks List<String>", "const uint8_t* tasks, int64_t tasks_length", "byte[] tasks, long tasksLength",
         "tasksBlob, tasksBlob.Length", "textsArg(tasks, tasks_length)", "List<String>"),
    ]

    def test_every_kind_is_covered(self):
        self.assertEqual({c[0].split()[0] for c in self.CASES} | {"fixed", "out_double", "out_ulong", "out_doubles"},
                         set(kinds.KINDS))

    def test_an_out_value_lands_where_the_call_writes_it(self):
        # kind spec, C parameter, managed parameter, surface type, C++ lines around the call, managed after it
        cases = [
            ("out_double data", "double* data", "out double data", "double&",
             ['double& dataOut = required(data, "data");', "r.probe(dataOut, code);"], []),
            ("out_ulong stamp", "uint64_t* stamp", "out ulong stamp", "ulong&",
             ['uint64_t& stampOut = required(stamp, "stamp");', "r.probe(stampOut, code);"], []),
            ("out_doubles values", "vel_buf** values", "out double[] values", "double[]&",
             ['required(values, "values");', "std::vector<double> valuesValues;", "r.probe(valuesValues, code);",
              "putBuffer(values, encoded(valuesValues));"], ["values = OperationCalls.Doubles(valuesBuffer);"]),
        ]
        for spec, c_param, cs_param, surface_type, cpp, cs in cases:
            with self.subTest(spec):
                o = op([spec])
                self.assertIn(f"(vel_robot* robot, {c_param}, vel_err* ec)", c_header.c_declaration(o))
                body = c_exports.cpp_body(o)
                self.assertEqual(sorted(cpp, key=body.index), cpp, body)
                wrapper = cs_operations.cs_wrapper(o)
                self.assertIn(f"public void probe({cs_param}, out ErrorCode ec)", wrapper)
                for line in cs:
                    self.assertGreater(wrapper.index(line), wrapper.index("NativeCore.Check("))
                self.assertEqual(f"BaseRobot probe({surface_type},ErrorCode&)", surface.surface_line(o))

    def test_a_row_without_a_code_reports_by_status_alone(self):
        o = op(["text name", "out_double data"], result="int result")
        o.ec = False
        self.assertEqual("VEL_API int32_t vel_robot_probe(vel_robot* robot, const char* name, double* data, "
                         "int32_t* result) VEL_NOEXCEPT;", c_header.c_declaration(o))
        body = c_exports.cpp_body(o)
        self.assertIn("return abiCall([&] {\n    BaseRobot& r = baseRobot(robot);", body)
        self.assertIn("resultOut = r.probe(textArg(name), dataOut);", body)
        self.assertNotIn("code", body)
        wrapper = cs_operations.cs_wrapper(o)
        self.assertIn("public int probe(String name, out double data)\n", wrapper)
        self.assertIn("NativeCore.Check(vel_robot_probe(Handle, Conversions.convertString(name), out data, out result));"
                      "\n            return result;", wrapper)
        self.assertNotIn("VelErr", wrapper)
        self.assertEqual("BaseRobot probe(String,double&)", surface.surface_line(o))
        self.assertNotIn("vel_robot_probe", kind_table.emit_kind_table([o]))
        with self.assertRaises(ValueError):
            load_rows(self, 'native = "vel_robot_probe", member = "probe", ec = false', receiver="cobot")

    def test_a_fixed_array_is_refused_before_the_call_when_short(self):
        # kind spec, receiver, what opens the export before the refusal, the managed size; the
        # arm's joints are known once the export has visited the arm's class
        cases = [
            ("fixed values CartesianValues 6", "forcecontrol", "return abiCall([&] {\nstd::array<double, 6>",
             "CartesianValues"),
            ("fixed values joints", "forcecontrol_arm",
             "visitForceControl(fc, [&](auto& r) {\nstd::array<double, forceControlJoints<decltype(r)>>", "dof_"),
            ("fixed values joints", "cobot_arm",
             "visitCobot(robot, [&](auto& r) {\nstd::array<double, jointsOf<std::decay_t<decltype(r)>>()>",
             "OperationCalls.JointCount(Kind)"),
        ]
        for spec, receiver, opening, size in cases:
            with self.subTest(spec, receiver=receiver):
                o = op([spec, "double bias"], receiver=receiver)
                c_handle, cs_handle = (("vel_robot* robot", "RobotHandle robot") if receiver == "cobot_arm" else
                                       ("vel_forcecontrol* fc", "ForceControlHandle fc"))
                self.assertIn(f"({c_handle}, const double* values, int32_t count, double bias, vel_err* ec)",
                              c_header.c_declaration(o))
                self.assertIn(f"({cs_handle}, double[] values, int count, double bias, out VelErr ec);",
                              cs_operations.dll_import(o))
                body = c_exports.cpp_body(o)
                self.assertIn(opening, body)
                self.assertIn("if (!fixedArray(values, count, valuesArray)) return refuseArgument(ec);", body)
                self.assertIn("r.probe(valuesArray, bias, code);", body)
                # Refused before the code is crossed, which would overwrite the refusal.
                self.assertLess(body.index("refuseArgument"), body.index("std::error_code& code)"))
                wrapper = cs_operations.cs_wrapper(o)
                self.assertIn(f"double[] valuesValues = Conversions.fixedArray(values, {size});", wrapper)
                self.assertIn("ec = Conversions.argumentInvalid();\n                return;", wrapper)
                self.assertIn("(handle, valuesValues, valuesValues.Length, bias, out e)", wrapper)
                # A disposed object throws before the argument is looked at.
                handle_type = cs_handle.split()[0]
                self.assertLess(wrapper.index(f"{handle_type} handle = Handle;"), wrapper.index("fixedArray("))
                self.assertEqual(surface.surface_line(o), "BaseRobot probe(double[],double,ErrorCode&)")

    def test_each_kind_crosses_as_its_table_says(self):
        for spec, c_params, pinvoke, cs_arg, cpp_arg, cs_type in self.CASES:
            with self.subTest(kind=spec):
                o = op([spec])
                self.assertEqual(c_header.c_declaration(o),
                                 f"VEL_API int32_t vel_robot_probe(vel_robot* robot, {c_params}, vel_err* ec) VEL_NOEXCEPT;")
                self.assertIn(f"vel_robot_probe(RobotHandle robot, {pinvoke}, out VelErr ec);", cs_operations.dll_import(o))
                wrapper = cs_operations.cs_wrapper(o)
                self.assertIn(f"vel_robot_probe(Handle, {cs_arg}, out e)", wrapper)
                self.assertIn(f"public void probe({cs_type} {spec.split()[1]}, out ErrorCode ec)", wrapper)
                self.assertIn(f"r.probe({cpp_arg}, code);", c_exports.cpp_body(o))
                self.assertEqual(surface.surface_line(o), f"BaseRobot probe({cs_type},ErrorCode&)")

    def test_enumerators_cross_as_values_made_before_the_call(self):
        wrapper = cs_operations.cs_wrapper(op(["enums items BackupItem item_count"]))
        self.assertLess(wrapper.index("int[] itemsValues = OperationCalls.Values(items);"),
                        wrapper.index("vel_robot_probe("))
        with self.assertRaises(ValueError):
            table.parse_param("enums items BackupItem")
        with self.assertRaises(ValueError):
            load_rows(self, 'native = "vel_robot_probe", member = "probe", params = ["enums items BackupItem n"]')

    def test_a_list_of_texts_is_encoded_before_the_call(self):
        wrapper = cs_operations.cs_wrapper(op(["texts paths String[]"]))
        self.assertLess(wrapper.index("byte[] pathsBlob = OperationCalls.Texts(paths);"),
                        wrapper.index("vel_robot_probe("))

    def test_arguments_follow_the_cpp_order_given(self):
        o = op(["text name", "flag remove_all"], args="name, code, remove_all")
        self.assertIn("r.probe(textArg(name), code, remove_all != 0);", c_exports.cpp_body(o))
        self.assertIn("(Handle, Conversions.convertString(name), Conversions.flag(remove_all), out e)",
                      cs_operations.cs_wrapper(o))

    def test_a_managed_name_and_a_constant_argument(self):
        o = op(["enum type:eventType Event", "int n"], args="kSeconds, type, n, code")
        self.assertIn("r.probe(kSeconds, static_cast<Event>(type), n, code);", c_exports.cpp_body(o))
        self.assertIn("(vel_robot* robot, int32_t type, int32_t n, vel_err* ec)", c_header.c_declaration(o))
        wrapper = cs_operations.cs_wrapper(o)
        self.assertIn("public void probe(Event eventType, int n, out ErrorCode ec)", wrapper)
        self.assertIn("(Handle, (int)eventType, n, out e)", wrapper)

    def test_the_receiver_picks_the_helper(self):
        self.assertIn("baseCall(robot, ec, [&](BaseRobot& r,", c_exports.cpp_body(op()))
        self.assertIn("cobotCall(robot, ec, [&](BaseCobot& r,", c_exports.cpp_body(op(receiver="cobot")))
        self.assertIn("armCall(robot, ec, [&](auto& r,", c_exports.cpp_body(op(receiver="arm")))
        self.assertIn("cobotArmCall(robot, ec, [&](auto& r,", c_exports.cpp_body(op(receiver="cobot_arm")))
        fc = op(receiver="forcecontrol")
        self.assertIn("forceControlCall(fc, ec, [&](BaseForceControl& r,", c_exports.cpp_body(fc))
        self.assertIn("(vel_forcecontrol* fc, vel_err* ec)", c_header.c_declaration(fc))
        self.assertIn("(ForceControlHandle fc, out VelErr ec)", cs_operations.dll_import(fc))


class Selectors(unittest.TestCase):
    def row(self, row):
        return load_rows(self, f'native = "vel_forcecontrol_a", {row}', cls="ForceControl", receiver="forcecontrol")[0]

    def cond(self):
        return self.row('params = ["select which", "fixed range CartesianValues 6", "flag inside"], '
                        'members = ["setA(range, isInside)", "setB(limits, outside)"]')

    def test_each_member_has_its_wrapper_passing_its_index(self):
        o = self.cond()
        self.assertIn("(vel_forcecontrol* fc, int32_t which, const double* range, int32_t count, uint8_t inside,",
                      c_header.c_declaration(o))
        a, b = cs_operations.cs_wrapper(o, 0), cs_operations.cs_wrapper(o, 1)
        self.assertIn("public void setA(double[] range, bool isInside, out ErrorCode ec)", a)
        self.assertIn("(handle, 0, rangeValues, rangeValues.Length, Conversions.flag(isInside), out e)", a)
        self.assertIn("public void setB(double[] limits, bool outside, out ErrorCode ec)", b)
        self.assertIn("(handle, 1, limitsValues, limitsValues.Length, Conversions.flag(outside), out e)", b)
        self.assertEqual(surface.emit_surface([o]).splitlines()[-2:], ["ForceControl setA(double[],bool,ErrorCode&)",
                                                                 "ForceControl setB(double[],bool,ErrorCode&)"])
        table = kind_table.emit_kind_table([o])
        self.assertIn('"vel_forcecontrol_a", typeof(ForceControl), "setB", "fixed flag", null, '
                      'typeof(double[]), typeof(bool)),', table)

    def test_the_export_refuses_an_unknown_selector_first_and_switches_on_it(self):
        body = c_exports.cpp_body(self.cond())
        self.assertLess(body.index("selectorArg(which, 2);"), body.index("fixedArray("))
        self.assertIn("case 0:\nreturn r.setA(rangeArray, inside != 0, code);", body)
        self.assertIn("case 1:\nreturn r.setB(rangeArray, inside != 0, code);", body)


class ResultKinds(unittest.TestCase):
    # result spec, C out parameter, P/Invoke out parameter, managed return type, what it returns,
    # the C++ statement
    CASES = [
        ("enum state PowerState", "int32_t* state", "out int state", "PowerState", "return (PowerState)state;",
         "stateOut = static_cast<int32_t>(r.probe(code));"),
        ("int count", "int32_t* count", "out int count", "int", "return count;", "countOut = r.probe(code);"),
        ("double value", "double* value", "out double value", "double", "return value;", "valueOut = r.probe(code);"),
        ("ushort state", "uint16_t* state", "out ushort state", "ushort", "return state;", "stateOut = r.probe(code);"),
        ("array pose PostureValues", "double* pose", "[Out] double[] pose", "double[]", "return pose;",
         "std::copy(values.begin(), values.end(), &poseOut);"),
        ("toolset toolset", "double* toolset", "[Out] double[] toolset", "Toolset",
         "return Conversions.toolsetFromValues(toolset);", "toolsetToValues(r.probe(code), &toolsetOut);"),
        ("flag state", "uint8_t* state", "out byte state", "bool", "return state != 0;",
         "stateOut = r.probe(code) ? 1 : 0;"),
        ("keypad keys", "uint8_t* keys", "[Out] byte[] keys", "KeyPadState", "return Conversions.keypadFromFlags(keys);",
         "keypadToFlags(r.probe(code), &keysOut);"),
        ("text name", "vel_buf** name", "out IntPtr name", "String", "NativeCore.TakeText(name)",
         "putBuffer(name, r.probe(code));"),
        ("record info Info ReadInfo", "vel_buf** info", "out IntPtr info", "Info",
         "RecordCodec.Decode(NativeCore.TakeBytes(info), RecordCodec.ReadInfo)",
         "putBuffer(info, encoded(r.probe(code)));"),
        ("doubles values", "vel_buf** values", "out IntPtr values", "double[]", "OperationCalls.Doubles(values)",
         "putBuffer(values, encoded(r.probe(code)));"),
    ]

    def test_every_result_is_covered(self):
        self.assertEqual({c[0].split()[0] for c in self.CASES}, set(kinds.RESULTS))

    def test_each_result_comes_back_as_its_table_says(self):
        for spec, c_out, pinvoke, cs_type, returns, cpp in self.CASES:
            with self.subTest(result=spec):
                o = op(result=spec)
                self.assertIn(f"(vel_robot* robot, {c_out}, vel_err* ec)", c_header.c_declaration(o))
                self.assertIn(f"(RobotHandle robot, {pinvoke}, out VelErr ec);", cs_operations.dll_import(o))
                wrapper = cs_operations.cs_wrapper(o)
                self.assertIn(f"public {cs_type} probe(out ErrorCode ec)", wrapper)
                self.assertIn(returns, wrapper)
                body = c_exports.cpp_body(o)
                self.assertIn(cpp, body)
                # The out pointer is checked before the operation runs: nothing is sent for a null one.
                self.assertLess(body.index("required("), body.index("r.probe("))

    def test_an_array_result_is_allocated_by_the_wrapper_and_passed_as_it_is(self):
        wrapper = cs_operations.cs_wrapper(op(result="array pose PostureValues"))
        self.assertIn("double[] pose = new double[PostureValues];", wrapper)
        self.assertIn("vel_robot_probe(Handle, pose, out e)", wrapper)

    def test_a_buffer_is_taken_only_after_the_status_is_checked(self):
        wrapper = cs_operations.cs_wrapper(op(result="text name"))
        self.assertLess(wrapper.index("NativeCore.Check("), wrapper.index("NativeCore.TakeText("))
        self.assertLess(wrapper.index("NativeCore.TakeText("), wrapper.index("ec = Conversions.convertErrorCode(e);"))


if __name__ == "__main__":
    unittest.main()
