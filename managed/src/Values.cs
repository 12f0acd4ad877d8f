// Value classes of the managed API: public fields, constructors that store what they are given
// (arrays and lists themselves, no copies), no checks beyond those stated.

using System;
using System.Collections.Generic;

namespace velmora.clr
{
    /// <summary>A frame as translation and roll-pitch-yaw rotation.</summary>
    public class Frame
    {
        /// <summary>The translation x, y, z in metres.</summary>
        public double[] trans;
        /// <summary>The rotation as roll, pitch, yaw in radians.</summary>
        public double[] rpy;

        /// <summary>Both zero.</summary>
        public Frame()
        {
            trans = new double[3];
            rpy = new double[3];
        }

        /// <summary>Elements 0-2 as the translation, 3-5 as the rotation; further ones are
        /// ignored. Fewer than six throw <see cref="IndexOutOfRangeException"/>.</summary>
        public Frame(double[] _frame)
        {
            if (_frame.Length < 6) throw new IndexOutOfRangeException();
            trans = new double[3];
            rpy = new double[3];
            Array.Copy(_frame, 0, trans, 0, 3);
            Array.Copy(_frame, 3, rpy, 0, 3);
        }

        /// <summary>Keeps the two arrays themselves.</summary>
        public Frame(double[] _trans, double[] _rpy)
        {
            trans = _trans;
            rpy = _rpy;
        }
    }

    /// <summary>A pose: a frame plus elbow angle, axis configuration and external axes.</summary>
    public class CartesianPosition : Frame
    {
        /// <summary>The elbow (arm) angle in radians, for 7-joint arms.</summary>
        public double elbow;
        /// <summary>The axis configuration data (the quarter turn of each joint), which picks one of the
        /// arm's solutions for the pose; empty: none given.</summary>
        public List<int> confData;
        /// <summary>The positions of the external axes, axis 1 first; empty: none.</summary>
        public List<double> external;

        /// <summary>All zero, with empty configuration and external axes.</summary>
        public CartesianPosition()
        {
            elbow = 0.0;
            confData = new List<int>();
            external = new List<double>();
        }

        /// <summary>How a motion target is displaced before the move.</summary>
        public class Offset
        {
            /// <summary>The frame the offset is given in.</summary>
            public enum Type
            {
                /// <summary>No offset.</summary>
                none = 0,
                /// <summary>Offset in the target's reference frame.</summary>
                offs = 1,
                /// <summary>Offset in the tool frame.</summary>
                relTool = 2
            }

            /// <summary>The frame of the offset; <c>none</c> sends no offset.</summary>
            public Type type;
            /// <summary>The displacement (metres, radians).</summary>
            public Frame frame;

            /// <summary>No offset.</summary>
            public Offset()
            {
                type = Type.none;
                frame = new Frame();
            }
        }
    }

    /// <summary>Joint values and external-axis values.</summary>
    public class JointPosition
    {
        /// <summary>The joint angles in radians, joint 1 first.</summary>
        public List<double> joints;
        /// <summary>The positions of the external axes, axis 1 first; empty: none.</summary>
        public List<double> external;

        /// <summary>Empty lists.</summary>
        public JointPosition()
        {
            joints = new List<double>();
            external = new List<double>();
        }
    }

    /// <summary>A payload: mass, centre of gravity and inertia.</summary>
    public class Load
    {
        /// <summary>The mass in kilograms.</summary>
        public double mass;
        /// <summary>The centre of gravity x, y, z in metres.</summary>
        public double[] cog;
        /// <summary>The principal moments of inertia Ix, Iy, Iz in kilogram square metres.</summary>
        public double[] inertia;

        /// <summary>Keeps the mass and the two arrays themselves.</summary>
        public Load(double m, double[] c, double[] i)
        {
            mass = m;
            cog = c;
            inertia = i;
        }

        /// <summary>No load: all zero.</summary>
        public Load()
        {
            mass = 0.0;
            cog = new double[3];
            inertia = new double[3];
        }
    }

    /// <summary>The tool set in use: load, the tool's end frame and its reference frame.</summary>
    public class Toolset
    {
        /// <summary>The payload the tool carries.</summary>
        public Load load;
        /// <summary>The tool's end in the flange frame.</summary>
        public Frame end;
        /// <summary>The work object (reference) frame in the base frame.</summary>
        public Frame reference;

        /// <summary>No tool: zero load and frames.</summary>
        public Toolset()
        {
            load = new Load();
            end = new Frame();
            reference = new Frame();
        }
    }

    /// <summary>A calibrated frame and the calibration's error figures.</summary>
    public class FrameCalibrationResult
    {
        /// <summary>The calibrated frame.</summary>
        public Frame frame;
        /// <summary>The calibration's error figures as the controller gives them.</summary>
        public double[] errors;

        /// <summary>Keeps the frame and the array themselves.</summary>
        public FrameCalibrationResult(Frame f, double[] e)
        {
            frame = f;
            errors = e;
        }

        /// <summary>A zero frame and zero errors.</summary>
        public FrameCalibrationResult()
        {
            frame = new Frame();
            errors = new double[3];
        }
    }

    /// <summary>One entry of the controller's log.</summary>
    public class LogInfo
    {
        /// <summary>The entry's error code.</summary>
        public readonly int id;
        /// <summary>When the entry was written, as the controller wrote it.</summary>
        public String timestamp;
        /// <summary>The entry's text.</summary>
        public String logText;
        /// <summary>What the controller suggests doing about it.</summary>
        public String repairHint;

        /// <summary>Keeps the code, time, text and hint as given.</summary>
        public LogInfo(int _id, String ts, String ct, String r)
        {
            id = _id;
            timestamp = ts;
            logText = ct;
            repairHint = r;
        }
    }

    /// <summary>One service data object of an EtherCAT slave.</summary>
    public class SDOData
    {
        /// <summary>The object's index in the dictionary.</summary>
        public int index;
        /// <summary>The object's sub-index.</summary>
        public int sub_index;
        /// <summary>Bytes of <c>data</c> that count, at most 50.</summary>
        public int length;
        /// <summary>The controller's time-out for the write, sent as given.</summary>
        public int over_time;
        /// <summary>The controller's pause after the write, sent as given.</summary>
        public int wait_time;
        /// <summary>The controller's print flag, sent as given.</summary>
        public int print_data;
        /// <summary>The data bytes.</summary>
        public byte[] data;

        /// <summary>Zero values and 50 zero data bytes.</summary>
        public SDOData()
        {
            data = new byte[50];
        }
    }

    /// <summary>One frame of the tool-end CAN bus.</summary>
    public class CANFrame
    {
        /// <summary>The frame's identifier.</summary>
        public int frame_id;
        /// <summary>The identifier format, a <see cref="CANFormat"/> value.</summary>
        public int frame_format;
        /// <summary>The frame's kind, a <see cref="CANType"/> value.</summary>
        public int frame_type;
        /// <summary>The data bytes.</summary>
        public byte[] data;
        /// <summary>How many of the data bytes are valid.</summary>
        public int frame_valid_length;

        /// <summary>A null <paramref name="bytes"/> is kept as an empty array.</summary>
        public CANFrame(int id, int format, int type, byte[] bytes, int valid_len)
        {
            frame_id = id;
            frame_format = format;
            frame_type = type;
            data = bytes ?? new byte[0];
            frame_valid_length = valid_len;
        }

        /// <summary>A classic CAN frame (type 2) without data.</summary>
        public CANFrame()
        {
            frame_type = 2;
            data = new byte[0];
        }
    }

    /// <summary>One RL project on the controller.</summary>
    public class RLProjectInfo
    {
        /// <summary>The project's name.</summary>
        public String name;
        /// <summary>The project's task names.</summary>
        public List<String> taskList;

        /// <summary>The named project without tasks.</summary>
        public RLProjectInfo(String n)
        {
            name = n;
            taskList = new List<String>();
        }
    }

    /// <summary>One tool or work object.</summary>
    public class WorkToolInfo
    {
        /// <summary>The name in the project.</summary>
        public String name;
        /// <summary>The name shown to the user.</summary>
        public String alias;
        /// <summary>True when the arm holds it (a tool on the flange), false when it stands in the cell.</summary>
        public bool robotHeld;
        /// <summary>Its frame (metres, radians).</summary>
        public Frame pos;
        /// <summary>Its load.</summary>
        public Load load;

        /// <summary>Keeps the values as given.</summary>
        public WorkToolInfo(String n, String a, bool isHeld, Frame p, Load l)
        {
            name = n;
            alias = a;
            robotHeld = isHeld;
            pos = p;
            load = l;
        }

        /// <summary>Empty names, a zero frame and no load.</summary>
        public WorkToolInfo()
        {
            name = "";
            alias = "";
            pos = new Frame();
            load = new Load();
        }
    }
}
