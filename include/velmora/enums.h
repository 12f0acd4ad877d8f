#pragma once
// Enumerations shared by the robot classes, the extensions and the managed layer. The numeric
// values are what the controller and the managed layer exchange; keep them as they are.

#include <velmora/export.h>

namespace velmora {

/// Robot family of a controller.
enum class WorkType : int {
  industrial = 0,    ///< an industrial arm ("industrial" in "sys.info")
  collaborative = 1  ///< a collaborative arm ("cobot" in "sys.info")
};

/// Motor power state of the arm (`powerState`).
enum class PowerState : int {
  on = 0,       ///< motors powered: the arm can move
  off = 1,      ///< motors off
  estop = 2,    ///< emergency stop pressed
  gstop = 3,    ///< safeguard stop
  unknown = -1  ///< another reply, or the request failed
};

/// Operating mode of the controller (`operateMode`).
enum class OperateMode : int {
  manual = 0,     ///< manual mode ("manual")
  automatic = 1,  ///< automatic mode ("auto")
  unknown = -1    ///< another reply, or the request failed
};

/// What the arm is doing (`operationState`).
enum class OperationState : int {
  idle = 0,              ///< standing, ready for commands
  jog = 1,               ///< in jog mode
  rtControlling = 2,     ///< under real-time control
  drag = 3,              ///< hand-guided (drag teaching)
  rlProgram = 4,         ///< running an RL program
  demo = 5,              ///< running a demonstration
  dynamicIdentify = 6,   ///< identifying its dynamics
  frictionIdentify = 7,  ///< identifying its friction
  loadIdentify = 8,      ///< identifying its load
  moving = 9,            ///< executing motion commands
  jogging = 10,          ///< moving under a jog
  unknown = -1           ///< a state name not known, or the request failed
};

/// Which pose a query returns: the flange in the base frame, or the tool end in its reference.
enum class CoordinateType : int {
  flangeInBase = 0,  ///< the flange, in the base frame
  endInRef = 1       ///< the tool's end, in the work object (reference) frame
};

/// Which commands the arm takes (`setMotionControlMode`): queued non-real-time commands,
/// RL tasks, or real-time commands.
enum class MotionControlMode : int {
  Idle = 0,        ///< none chosen; the queue of motion commands runs
  NrtCommand = 1,  ///< queued non-real-time motion commands (`moveAppend`, `executeCommand`)
  NrtRLTask = 2,   ///< RL programs loaded on the controller (`loadProject`, `runProject`)
  RtCommand = 3    ///< real-time commands
};

/// How `stop` halts the arm (the library sends the same request for every level).
enum class StopLevel : int {
  stop0 = 0,      ///< category 0: power cut at once
  stop1 = 1,      ///< category 1: braked, then power cut
  stop2 = 2,      ///< category 2: braked, power kept
  suppleStop = 3  ///< a soft stop along the path
};

/// Frames a calibration or a query refers to.
enum class FrameType : int {
  world = 0,      ///< the cell's frame
  baseFrame = 1,  ///< the arm's base frame
  flange = 2,     ///< the flange frame
  tool = 3,       ///< a tool frame
  wobj = 4,       ///< a work object frame
  path = 5,       ///< a path frame
  rail = 6        ///< the rail's frame
};

/// Ways the controller avoids singularities (`setAvoidSingularity`).
enum class AvoidSingularityMethod : int {
  lockAxis4 = 0,  ///< locking axis 4
  wrist = 1,      ///< the wrist method, with a limit angle
  jointWay = 2    ///< the joint-way method (`StandardRobot` only)
};

/// Kinds of events a program can watch (`setEventWatcher`); the keys of each event's
/// `EventInfo` are listed on the guide's page (@ref guide_watch).
enum class Event : int {
  /// Progress of queued motion: "cmdID" (the batch's id, as `moveAppend` returned it),
  /// "wayPointIndex" (the command's index in that batch, 0 first), "reachTarget", "error",
  /// "remark", "customInfo".
  moveExecution = 0,
  /// Safety events: "collided".
  safety = 1,
  /// RL program execution: "taskName", "lookaheadFile", "lookaheadLine", "executeFile",
  /// "executeLine".
  rlExecution = 2,
  /// Entries of the controller's log as they are written: "ecode", "edetail".
  logReporter = 3
};

/// Real-time control modes.
enum class RtControllerMode : int {
  jointPosition = 0,       ///< joint positions commanded
  cartesianPosition = 1,   ///< Cartesian poses commanded
  jointImpedance = 2,      ///< joint impedance control
  cartesianImpedance = 3,  ///< Cartesian impedance control
  torque = 4               ///< joint torques commanded
};

/// Frames along the arm for Jacobians (there is no member 0).
enum class SegmentFrame : int {
  joint1 = 1,       ///< joint 1's frame
  joint2 = 2,       ///< joint 2's frame
  joint3 = 3,       ///< joint 3's frame
  joint4 = 4,       ///< joint 4's frame
  joint5 = 5,       ///< joint 5's frame
  joint6 = 6,       ///< joint 6's frame
  joint7 = 7,       ///< joint 7's frame
  flange = 8,       ///< the flange
  endEffector = 9,  ///< the end effector (tool centre point)
  stiffness = 10    ///< the stiffness frame
};

/// Items of a controller backup (`BaseUpgrade::exportBackup`).
enum class BackupItem : int {
  customConfig = 0,                  ///< the user's configuration
  robotConfig = 1,                   ///< the robot's configuration
  robotConfigWithoutBodyParams = 2,  ///< the robot's configuration without its body parameters
  controllerLog = 3,                 ///< the controller's log
  systemLog = 4,                     ///< the system's log
  rlProgram = 5,                     ///< the RL programs
  backupRlProgram = 6,               ///< the RL programs' backups
  sdkRecordPath = 7                  ///< the paths recorded through the library
};

/// Options of jogging.
struct VELMORA_API JogOpt {
  /// Space to jog in; sent as its integer value. `startJog`'s step is in degrees in joint
  /// space, and in the Cartesian spaces in millimetres along x, y, z (index 0 to 2) and degrees
  /// about them (index 3 to 5).
  enum class Space : int {
    world = 0,                 ///< the world frame (Cartesian)
    flange = 1,                ///< the flange frame (Cartesian)
    baseFrame = 2,             ///< the base frame (Cartesian)
    toolFrame = 3,             ///< the tool frame (Cartesian)
    wobjFrame = 4,             ///< the work object frame (Cartesian)
    jointSpace = 5,            ///< one joint; `index` 0 is joint 1
    singularityAvoidMode = 6,  ///< Cartesian, avoiding singularities
    baseParallelMode = 7       ///< Cartesian, parallel to the base
  };
};

/// Options of drag teaching.
struct VELMORA_API DragParameter {
  /// The space the hand guides the arm in.
  enum class Space : int {
    jointSpace = 0,     ///< joint by joint
    cartesianSpace = 1  ///< the end in space
  };
  /// Which motions Cartesian dragging allows.
  enum class Type : int {
    translationOnly = 0,  ///< moves, without turning
    rotationOnly = 1,     ///< turns, without moving
    freely = 2            ///< both
  };
};

/// Options of the tool-end I/O board.
struct VELMORA_API FlangeboxOpt {
  /// Supply voltage of the board's output.
  enum class Vout : int {
    off = 0,        ///< no supply
    reserve = 1,    ///< reserved
    supply12v = 2,  ///< 12 V
    supply24v = 3   ///< 24 V
  };
};

}  // namespace velmora
