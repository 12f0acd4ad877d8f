// Enumerations of the managed API. Every value equals the native enumeration's of the same
// meaning and crosses as its 32-bit integer, unchecked.

namespace velmora.clr
{
    /// <summary>Motor power state of the arm (<c>powerState</c>).</summary>
    public enum PowerState
    {
        /// <summary>Motors powered: the arm can move.</summary>
        on = 0,
        /// <summary>Motors off.</summary>
        off = 1,
        /// <summary>Emergency stop pressed.</summary>
        estop = 2,
        /// <summary>Safeguard stop.</summary>
        gstop = 3,
        /// <summary>Another reply, or the request failed.</summary>
        unknown = -1
    }

    /// <summary>Operating mode of the controller (<c>operateMode</c>).</summary>
    public enum OperateMode
    {
        /// <summary>Manual mode.</summary>
        manual = 0,
        /// <summary>Automatic mode.</summary>
        automatic = 1,
        /// <summary>Another reply, or the request failed.</summary>
        unknown = -1
    }

    /// <summary>What the arm is doing (<c>operationState</c>).</summary>
    public enum OperationState
    {
        /// <summary>Standing, ready for commands.</summary>
        idle = 0,
        /// <summary>In jog mode.</summary>
        jog = 1,
        /// <summary>Under real-time control.</summary>
        rtControlling = 2,
        /// <summary>Hand-guided (drag teaching).</summary>
        drag = 3,
        /// <summary>Running an RL program.</summary>
        rlProgram = 4,
        /// <summary>Running a demonstration.</summary>
        demo = 5,
        /// <summary>Identifying its dynamics.</summary>
        dynamicIdentify = 6,
        /// <summary>Identifying its friction.</summary>
        frictionIdentify = 7,
        /// <summary>Identifying its load.</summary>
        loadIdentify = 8,
        /// <summary>Executing motion commands.</summary>
        moving = 9,
        /// <summary>Moving under a jog.</summary>
        jogging = 10,
        /// <summary>A state name not known, or the request failed.</summary>
        unknown = -1
    }

    /// <summary>Robot family of a controller.</summary>
    public enum WorkType
    {
        /// <summary>An industrial arm.</summary>
        industrial = 0,
        /// <summary>A collaborative arm.</summary>
        collaborative = 1
    }

    /// <summary>Which pose a query returns.</summary>
    public enum CoordinateType
    {
        /// <summary>The flange, in the base frame.</summary>
        flangeInBase = 0,
        /// <summary>The tool's end, in the work object (reference) frame.</summary>
        endInRef = 1
    }

    /// <summary>How <c>stop</c> halts the arm (every level sends the same request).</summary>
    public enum StopLevel
    {
        /// <summary>Category 0: power cut at once.</summary>
        stop0 = 0,
        /// <summary>Category 1: braked, then power cut.</summary>
        stop1 = 1,
        /// <summary>Category 2: braked, power kept.</summary>
        stop2 = 2,
        /// <summary>A soft stop along the path.</summary>
        suppleStop = 3
    }

    /// <summary>Which commands the arm takes (<c>setMotionControlMode</c>).</summary>
    public enum MotionControlMode
    {
        /// <summary>None chosen; the queue of motion commands runs.</summary>
        Idle = 0,
        /// <summary>Queued non-real-time motion commands (<c>moveAppend</c>, <c>executeCommand</c>).</summary>
        NrtCommand = 1,
        /// <summary>RL programs loaded on the controller (<c>loadProject</c>, <c>runProject</c>).</summary>
        NrtRLTask = 2,
        /// <summary>Real-time commands.</summary>
        RtCommand = 3
    }

    /// <summary>Real-time control modes.</summary>
    public enum RtControllerMode
    {
        /// <summary>Joint positions commanded.</summary>
        jointPosition = 0,
        /// <summary>Cartesian poses commanded.</summary>
        cartesianPosition = 1,
        /// <summary>Joint impedance control.</summary>
        jointImpedance = 2,
        /// <summary>Cartesian impedance control.</summary>
        cartesianImpedance = 3,
        /// <summary>Joint torques commanded.</summary>
        torque = 4
    }

    /// <summary>Frames along the arm; there is no member 0.</summary>
    public enum SegmentFrame
    {
        /// <summary>Joint 1's frame.</summary>
        joint1 = 1,
        /// <summary>Joint 2's frame.</summary>
        joint2 = 2,
        /// <summary>Joint 3's frame.</summary>
        joint3 = 3,
        /// <summary>Joint 4's frame.</summary>
        joint4 = 4,
        /// <summary>Joint 5's frame.</summary>
        joint5 = 5,
        /// <summary>Joint 6's frame.</summary>
        joint6 = 6,
        /// <summary>Joint 7's frame.</summary>
        joint7 = 7,
        /// <summary>The flange.</summary>
        flange = 8,
        /// <summary>The end effector (tool centre point).</summary>
        endEffector = 9,
        /// <summary>The stiffness frame.</summary>
        stiffness = 10
    }

    /// <summary>The jogging spaces; the same members as <see cref="JogOpt.Space"/>. A jog's step
    /// is in degrees in joint space; in the Cartesian spaces in millimetres along x, y, z (index 0
    /// to 2) and degrees about them (index 3 to 5).</summary>
    public enum JogSpace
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

    /// <summary>Frames a calibration or a query refers to.</summary>
    public enum FrameType
    {
        /// <summary>The cell's frame.</summary>
        world = 0,
        /// <summary>The arm's base frame.</summary>
        baseFrame = 1,
        /// <summary>The flange frame.</summary>
        flange = 2,
        /// <summary>A tool frame.</summary>
        tool = 3,
        /// <summary>A work object frame.</summary>
        wobj = 4,
        /// <summary>A path frame.</summary>
        path = 5,
        /// <summary>The rail's frame.</summary>
        rail = 6
    }

    /// <summary>Ways the controller avoids singularities (<c>setAvoidSingularity</c>).</summary>
    public enum AvoidSingularityMethod
    {
        /// <summary>Locking axis 4.</summary>
        lockAxis4 = 0,
        /// <summary>The wrist method, with a limit angle.</summary>
        wrist = 1,
        /// <summary>The joint-way method (<c>StandardRobot</c> only).</summary>
        jointWay = 2
    }

    /// <summary>Kinds of events a program can watch (<c>setEventWatcher</c>).</summary>
    public enum Event
    {
        /// <summary>Progress of queued motion: "cmdID" (the batch's id, as <c>moveAppend</c>
        /// returned it), "wayPointIndex" (the command's index in that batch, 0 first),
        /// "reachTarget", "error", "remark", "customInfo".</summary>
        moveExecution = 0,
        /// <summary>Safety events: "collided".</summary>
        safety = 1,
        /// <summary>RL program execution: "taskName", "lookaheadFile", "lookaheadLine",
        /// "executeFile", "executeLine".</summary>
        rlExecution = 2,
        /// <summary>Entries of the controller's log as they are written: "ecode", "edetail".</summary>
        logReporter = 3
    }

    /// <summary>Levels a controller log query filters by.</summary>
    public enum LogInfoLevel
    {
        /// <summary>Information.</summary>
        info = 0,
        /// <summary>Warnings.</summary>
        warning = 1,
        /// <summary>Errors.</summary>
        err = 2
    }

    /// <summary>The identifier format of a CAN frame.</summary>
    public enum CANFormat
    {
        /// <summary>11-bit identifier.</summary>
        STANDARD = 0,
        /// <summary>29-bit identifier.</summary>
        EXTENDED = 1
    }

    /// <summary>The kind of a CAN frame.</summary>
    public enum CANType
    {
        /// <summary>CAN FD with bit-rate switching.</summary>
        CANFD_ACCELERATED = 0,
        /// <summary>CAN FD.</summary>
        CANFD = 1,
        /// <summary>Classic CAN.</summary>
        CanClassic = 2
    }

    /// <summary>Items of a controller backup.</summary>
    public enum BackupItem
    {
        /// <summary>The user's configuration.</summary>
        customConfig = 0,
        /// <summary>The robot's configuration.</summary>
        robotConfig = 1,
        /// <summary>The robot's configuration without its body parameters.</summary>
        robotConfigWithoutBodyParams = 2,
        /// <summary>The controller's log.</summary>
        controllerLog = 3,
        /// <summary>The system's log.</summary>
        systemLog = 4,
        /// <summary>The RL programs.</summary>
        rlProgram = 5,
        /// <summary>The RL programs' backups.</summary>
        backupRlProgram = 6,
        /// <summary>The paths recorded through the library.</summary>
        sdkRecordPath = 7
    }
}
