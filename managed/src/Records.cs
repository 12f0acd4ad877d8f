// Value structures of the managed API and the holders of nested enumerations. Structures start
// as zeros, false and null, as value types do.

using System;

namespace velmora.clr
{
    /// <summary>The robot information the controller reports.</summary>
    public struct Info
    {
        /// <summary>The controller's id.</summary>
        public String id;
        /// <summary>The controller's MAC address.</summary>
        public String mac;
        /// <summary>The controller's software version.</summary>
        public String version;
        /// <summary>The robot type the controller reports ("Sim-C7" for the simulator's 7-joint arm); the robot class that drives it goes by work type and joint count.</summary>
        public String type;
        /// <summary>The number of axes of the arm.</summary>
        public int joint_num;
    }

    /// <summary>A snapshot of the arm: joints, pose, I/O signals, mode and speed override.</summary>
    public struct StateList
    {
        /// <summary>One value per joint of the robot class, in radians.</summary>
        public double[] joint_pos;
        /// <summary>The pose "sys.posture" reports (the tool's end in its reference frame).</summary>
        public CartesianPosition cart_pos;
        /// <summary>The digital signals by name: inputs, then outputs.</summary>
        public Tuple<String, bool>[] digital_signals;
        /// <summary>The analog signals by name: inputs, then outputs.</summary>
        public Tuple<String, double>[] analog_signals;
        /// <summary>The operating mode: automatic only for "auto".</summary>
        public OperateMode operation_mode;
        /// <summary>The program speed override, a fraction (1 for 100 %).</summary>
        public double speed_override;
    }

    /// <summary>The keys of the arm's keypad.</summary>
    public struct KeyPadState
    {
        /// <summary>Key 1 pressed.</summary>
        public bool key1_state;
        /// <summary>Key 2 pressed.</summary>
        public bool key2_state;
        /// <summary>Key 3 pressed.</summary>
        public bool key3_state;
        /// <summary>Key 4 pressed.</summary>
        public bool key4_state;
        /// <summary>Key 5 pressed.</summary>
        public bool key5_state;
        /// <summary>Key 6 pressed.</summary>
        public bool key6_state;
        /// <summary>Key 7 pressed.</summary>
        public bool key7_state;
    }

    /// <summary>Identity and state of one EtherCAT slave.</summary>
    public struct SlaveInfo
    {
        /// <summary>The maker's EtherCAT vendor id.</summary>
        public uint vendorId;
        /// <summary>The maker's product code.</summary>
        public uint productCode;
        /// <summary>The slave's revision number.</summary>
        public uint reversionNumber;
        /// <summary>The slave's station address on the bus.</summary>
        public ushort slaveAddr;
        /// <summary>The slave's position on the bus.</summary>
        public uint slaveId;
        /// <summary>The application-layer state from the slave state list.</summary>
        public ushort alStatus;
        /// <summary>The name the slave reports.</summary>
        public String slaveName;
    }

    /// <summary>Options of jogging.</summary>
    public struct JogOpt
    {
        /// <summary>Space to jog in; the step is in degrees in joint space, and in the Cartesian
        /// spaces in millimetres along x, y, z (index 0 to 2) and degrees about them (3 to 5).</summary>
        public enum Space
        {
            /// <summary>The world frame (Cartesian).</summary>
            world = 0,
            /// <summary>The flange frame (Cartesian).</summary>
            flange = 1,
            /// <summary>The base frame (Cartesian).</summary>
            baseFrame = 2,
            /// <summary>The tool frame (Cartesian).</summary>
            toolFrame = 3,
            /// <summary>The work object frame (Cartesian).</summary>
            wobjFrame = 4,
            /// <summary>One joint; index 0 is joint 1.</summary>
            jointSpace = 5,
            /// <summary>Cartesian, avoiding singularities.</summary>
            singularityAvoidMode = 6,
            /// <summary>Cartesian, parallel to the base.</summary>
            baseParallelMode = 7
        }
    }

    /// <summary>Options of drag teaching.</summary>
    public struct DragOpt
    {
        /// <summary>The space the hand guides the arm in.</summary>
        public enum Space
        {
            /// <summary>Joint by joint.</summary>
            jointSpace = 0,
            /// <summary>The end in space.</summary>
            cartesianSpace = 1
        }

        /// <summary>Which motions Cartesian dragging allows.</summary>
        public enum Type
        {
            /// <summary>Moves, without turning.</summary>
            translationOnly = 0,
            /// <summary>Turns, without moving.</summary>
            rotationOnly = 1,
            /// <summary>Both.</summary>
            freely = 2
        }
    }

    /// <summary>Parameters of drag teaching; the same members as <see cref="DragOpt"/>.</summary>
    public struct DragParameter
    {
        /// <summary>The space the hand guides the arm in.</summary>
        public enum Space
        {
            /// <summary>Joint by joint.</summary>
            jointSpace = 0,
            /// <summary>The end in space.</summary>
            cartesianSpace = 1
        }

        /// <summary>Which motions Cartesian dragging allows.</summary>
        public enum Type
        {
            /// <summary>Moves, without turning.</summary>
            translationOnly = 0,
            /// <summary>Turns, without moving.</summary>
            rotationOnly = 1,
            /// <summary>Both.</summary>
            freely = 2
        }
    }

    /// <summary>Options of the tool-end I/O board.</summary>
    public struct FlangeboxOpt
    {
        /// <summary>Supply voltage of the board's output.</summary>
        public enum Vout
        {
            /// <summary>No supply.</summary>
            off = 0,
            /// <summary>Reserved.</summary>
            reserve = 1,
            /// <summary>12 V.</summary>
            supply12v = 2,
            /// <summary>24 V.</summary>
            supply24v = 3
        }
    }
}
