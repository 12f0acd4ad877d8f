"""The vocabulary of the table: how a value crosses the C interface (ABI kinds), the parameter
and result kinds of the mechanical rows with their C++ and C# forms, and the receivers."""

from dataclasses import dataclass


# ABI kinds: how one parameter crosses, as (C type, P/Invoke type).
ABI = {
    "u8": ("uint8_t", "byte"),
    "i32": ("int32_t", "int"),
    "u32": ("uint32_t", "uint"),
    "i64": ("int64_t", "long"),
    "u16": ("uint16_t", "ushort"),
    "f64": ("double", "double"),
    "text": ("const char*", "byte[]"),
    "f64s": ("const double*", "double[]"),
    "i32s": ("const int32_t*", "int[]"),
    "bytes": ("const uint8_t*", "byte[]"),
    "out_u8": ("uint8_t*", "out byte"),
    "out_i32": ("int32_t*", "out int"),
    "out_u32": ("uint32_t*", "out uint"),
    "out_i64": ("int64_t*", "out long"),
    "out_u16": ("uint16_t*", "out ushort"),
    "out_u64": ("uint64_t*", "out ulong"),
    "out_f64": ("double*", "out double"),
    "out_f64s": ("double*", "[Out] double[]"),
    "out_u8s": ("uint8_t*", "[Out] byte[]"),
    "out_buf": ("vel_buf**", "out IntPtr"),
    "out_data": ("const uint8_t**", "out IntPtr"),
    "buf": ("const vel_buf*", "IntPtr"),
    "buf_owned": ("vel_buf*", "IntPtr"),
    "event_fn": ("vel_event_fn", "EventEntry"),
    "connection_fn": ("vel_connection_fn", "ConnectionEntry"),
}
HANDLES = {"robot": "RobotHandle", "forcecontrol": "ForceControlHandle", "ethercat": "EthercatHandle",
           "upgrade": "UpgradeHandle"}
for _h, _cs in HANDLES.items():
    ABI[_h] = (f"vel_{_h}*", _cs)
    ABI[f"{_h}_ptr"] = (f"vel_{_h}*", "IntPtr")
    ABI[f"new_{_h}"] = (f"vel_{_h}**", f"out {_cs}")


@dataclass
class Kind:
    """A parameter kind of mechanical operations: its ABI kind, the managed type, and how the
    value is converted on either side ({n} is the parameter's name). A kind of two native
    parameters names the second's suffix; one whose managed value needs a local first has
    `cs_local`."""
    abi: str
    cs: str
    cs_arg: str
    cpp_arg: str
    abi2: tuple = None
    cs_local: str = ""
    guard: str = ""  # C++ refusal before the call, in the receiver's scope ({u} the size)
    # An out parameter of the managed method: the C++ statements before and after the call and
    # the managed statement after the status is checked.
    out: bool = False
    cpp_pre: str = ""
    cpp_post: str = ""
    cs_post: str = ""


# The refusal of a fixed array shorter than its size: 259 with nothing sent, since the missing
# values would go as zeros (valid limits, sensitivities or stiffnesses).
FIXED_CS_LOCAL = """double[] {n}Values = Conversions.fixedArray({n}, {t});
if ({n}Values == null)
{{
    ec = Conversions.argumentInvalid();
    return;
}}"""


KINDS = {
    "flag": Kind("u8", "bool", "Conversions.flag({n})", "{n} != 0"),
    "int": Kind("i32", "int", "{n}", "{n}"),
    "uint": Kind("u32", "uint", "{n}", "{n}"),
    "ushort": Kind("u16", "ushort", "{n}", "{n}"),
    "double": Kind("f64", "double", "{n}", "{n}"),
    "text": Kind("text", "String", "Conversions.convertString({n})", "textArg({n})"),
    # enum <name> <managed type> [<C++ type>]: the value crosses as int32.
    "enum": Kind("i32", "{t}", "(int){n}", "static_cast<{u}>({n})"),
    # Fixed records as flat doubles.
    "frame": Kind("f64s", "Frame", "Conversions.frameToValues({n})", 'frameFromValues(&required({n}, "{n}"))'),
    "load": Kind("f64s", "Load", "Conversions.loadToValues({n})", 'loadFromValues(&required({n}, "{n}"))'),
    "toolset": Kind("f64s", "Toolset", "Conversions.toolsetToValues({n})",
                    'toolsetFromValues(&required({n}, "{n}"))'),
    # texts <name> <managed list type>: a list blob of texts (null: none) and its length.
    "texts": Kind("bytes", "{t}", "{n}Blob, {n}Blob.Length", "textsArg({n}, {n}_length)", ("i64", "_length"),
                  "byte[] {n}Blob = OperationCalls.Texts({n});"),
    # fixed <name> <managed size> <C++ size>, or fixed <name> joints: exactly that many doubles
    # (a longer array is cut), crossing with their count.
    "fixed": Kind("f64s", "double[]", "{n}Values, {n}Values.Length", "{n}Array", ("i32", "count"), FIXED_CS_LOCAL,
                  "std::array<double, {u}> {n}Array{{}};\nif (!fixedArray({n}, count, {n}Array)) return refuseArgument(ec);"),
    # enums <name> <managed enum> <count name>: enumerators as int32 values (null: none) and
    # their count, for a hand-kept export.
    "enums": Kind("i32s", "{t}[]", "{n}Values, {n}Values.Length", "", ("i32", None),
                  "int[] {n}Values = OperationCalls.Values({n});"),
    # A variable number of doubles with their count (null: the platform's NullReferenceException).
    "doubles": Kind("f64s", "double[]", "{n}, {n}.Length", "arrayArg({n}, count)", ("i32", "count")),
    # Out values the call writes as they land (left as they were where it writes nothing).
    "out_double": Kind("out_f64", "double", "out {n}", "{n}Out", out=True,
                       cpp_pre='double& {n}Out = required({n}, "{n}");'),
    "out_ulong": Kind("out_u64", "ulong", "out {n}", "{n}Out", out=True,
                      cpp_pre='uint64_t& {n}Out = required({n}, "{n}");'),
    "out_doubles": Kind("out_buf", "double[]", "out {n}Buffer", "{n}Values", cs_local="IntPtr {n}Buffer;", out=True,
                        cpp_pre='required({n}, "{n}");\nstd::vector<double> {n}Values;',
                        cpp_post="putBuffer({n}, encoded({n}Values));",
                        cs_post="{n} = OperationCalls.Doubles({n}Buffer);"),
}

# A selector: which member of the row the call runs (its index in `members`); not a managed
# parameter.
SELECT = "select"


@dataclass
class Result:
    """The result of a mechanical operation: its out parameter's ABI kind, the managed type,
    the managed local it lands in, what the wrapper returns, and the C++ statement that stores
    the call's value ({v} the native out name, {call} the call)."""
    abi: str
    cs: str
    local: str
    ret: str
    cpp: str
    takes: bool = False  # a native buffer: taken after the status is checked
    array: bool = False  # an array the caller allocates, passed as it is


RESULTS = {
    "enum": Result("out_i32", "{t}", "int {v};", "({t}){v}", "{v}Out = static_cast<int32_t>({call});"),
    "int": Result("out_i32", "int", "int {v};", "{v}", "{v}Out = {call};"),
    "ushort": Result("out_u16", "ushort", "ushort {v};", "{v}", "{v}Out = {call};"),
    "double": Result("out_f64", "double", "double {v};", "{v}", "{v}Out = {call};"),
    # array <name> <managed length>: the values of a fixed-size array, as they are.
    "array": Result("out_f64s", "double[]", "double[] {v} = new double[{t}];", "{v}",
                    "const auto values = {call};\nstd::copy(values.begin(), values.end(), &{v}Out);", array=True),
    "toolset": Result("out_f64s", "Toolset", "double[] {v} = new double[Conversions.ToolsetValues];",
                      "Conversions.toolsetFromValues({v})", "toolsetToValues({call}, &{v}Out);", array=True),
    "flag": Result("out_u8", "bool", "byte {v};", "{v} != 0", "{v}Out = {call} ? 1 : 0;"),
    "keypad": Result("out_u8s", "KeyPadState", "byte[] {v} = new byte[Conversions.KeypadFlags];",
                     "Conversions.keypadFromFlags({v})", "keypadToFlags({call}, &{v}Out);", array=True),
    "text": Result("out_buf", "String", "IntPtr {v};", "NativeCore.TakeText({v})", "putBuffer({v}, {call});",
                   True),
    # record <name> <managed type> <reader>: an encoded record or list of records, read by the
    # reader of that name in managed/src/RecordCodec.cs.
    "record": Result("out_buf", "{t}", "IntPtr {v};", "RecordCodec.Decode(NativeCore.TakeBytes({v}), RecordCodec.{r})",
                     "putBuffer({v}, encoded({call}));", True),
    "doubles": Result("out_buf", "double[]", "IntPtr {v};", "OperationCalls.Doubles({v})",
                      "putBuffer({v}, encoded({call}));", True),
}


# Receivers: the handle parameter, and for mechanical operations the C++ helper that runs the
# call with the receiver as `r` and the error code as `code`.
RECEIVERS = {
    "robot": ("robot", "baseCall(robot, ec, [&](BaseRobot& r, std::error_code& code) {"),
    "cobot": ("robot", "cobotCall(robot, ec, [&](BaseCobot& r, std::error_code& code) {"),
    "arm": ("robot", "armCall(robot, ec, [&](auto& r, std::error_code& code) {"),
    "cobot_arm": ("robot", "cobotArmCall(robot, ec, [&](auto& r, std::error_code& code) {"),
    "standard": ("robot", None),
    "model": ("robot", None),
    "forcecontrol": ("forcecontrol", "forceControlCall(fc, ec, [&](BaseForceControl& r, std::error_code& code) {"),
    "ethercat": ("ethercat", "ethercatCall(ethercat, ec, [&](BaseEthercat& r, std::error_code& code) {"),
    "upgrade": ("upgrade", None),
    "none": (None, None),
    "forcecontrol_arm": ("forcecontrol", None),
}

# Receivers of the rows that refuse an argument before the call (a `guard`): what opens the
# export, then (after the refusals) the scope that crosses the code with the receiver as `r`.
# The refusals run where the hand-kept bodies ran them: before the handle is looked at, or,
# when a size depends on the arm's class, once the class is known.
GUARDED = {
    "forcecontrol": ("abiCall([&] {", "onBase(fc, ec, [&](BaseForceControl& r, std::error_code& code) {"),
    "forcecontrol_arm": ("abiCall([&] {\nvisitForceControl(fc, [&](auto& r) {", "reportCode(ec, [&](std::error_code& code) {"),
    "cobot_arm": ("abiCall([&] {\nvisitCobot(robot, [&](auto& r) {", "reportCode(ec, [&](std::error_code& code) {"),
}

# The arm's joint count as each side reads it, for a fixed array sized by it (`fixed <name>
# joints`): only the receivers whose export knows the arm's class have one.
JOINTS = {
    "forcecontrol_arm": ("dof_", "forceControlJoints<decltype(r)>"),
    "cobot_arm": ("OperationCalls.JointCount(Kind)", "jointsOf<std::decay_t<decltype(r)>>()"),
}
