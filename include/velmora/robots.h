#pragma once
// The concrete robot classes, one per arm model (which drives which controller: the reference's
// page "Robot classes and controller types"). Each has a connecting constructor, which
// connects at once (as `connectToRobot(remoteIP, localIP)`; it throws `NetworkException`,
// `ProtocolException` or `ExecutionException` and leaves nothing behind), and a default
// constructor, which connects nothing until `connectToRobot`. Operation conventions are those of
// `BaseRobot`.

#include <array>
#include <string>
#include <system_error>

#include <velmora/cobot.h>
#include <velmora/enums.h>
#include <velmora/export.h>
#include <velmora/industrial_robot.h>

namespace velmora {

/// Collaborative arm with 5 joints: drives a controller reporting work type "cobot" and 5 joints
/// (`velmora-sim --arm OstraLiteRobot`, type "Sim-C5").
class VELMORA_API OstraLiteRobot : public Cobot<5> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP, localIP)`
  /// (throwing as it does, leaving nothing behind); `localIP` is this host's address on which
  /// the state stream arrives (sent as "eci.ip"; empty: none sent).
  explicit OstraLiteRobot(const std::string& remoteIP, const std::string& localIP = "");
  /// Connects nothing until `connectToRobot`.
  OstraLiteRobot();
  ~OstraLiteRobot() override;

  /// "c" "sys.completePostureLerp" with {"enable": enable}; the reply is the code.
  void enableCompletePostureLerp(bool enable, std::error_code& ec) noexcept;
};

/// Collaborative arm with 6 joints: drives a controller reporting work type "cobot" and 6 joints
/// (`velmora-sim --arm OstraRobot`, type "Sim-C6").
class VELMORA_API OstraRobot : public Cobot<6> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP, localIP)`
  /// (throwing as it does, leaving nothing behind); `localIP` is this host's address on which
  /// the state stream arrives (sent as "eci.ip"; empty: none sent).
  explicit OstraRobot(const std::string& remoteIP, const std::string& localIP = "");
  /// Connects nothing until `connectToRobot`.
  OstraRobot();
  ~OstraRobot() override;

  /// "g" "move.avoid_singularity" (lockAxis4) or "move.avoid_sing_wrist" (wrist): whether the
  /// method is on; 259 for another method, an integer reply is the code, 257 another shape.
  bool getAvoidSingularity(AvoidSingularityMethod method, std::error_code& ec) noexcept;
  /// "c" "move.avoid_singularity" with the flag alone (lockAxis4) or "move.avoid_sing_wrist"
  /// with the flag and `limit` (radians, sent in degrees); 259 for another method (nothing
  /// sent), an integer reply is the code (null success), 257 another shape.
  void setAvoidSingularity(AvoidSingularityMethod method, bool enable, double limit, std::error_code& ec) noexcept;
};

/// Collaborative arm with 7 joints: drives a controller reporting work type "cobot" and 7 joints
/// (`velmora-sim --arm OstraMaxRobot`, type "Sim-C7"). The class of the examples, e.g.
/// connect_and_power.cpp.
class VELMORA_API OstraMaxRobot : public Cobot<7> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP, localIP)`
  /// (throwing as it does, leaving nothing behind); `localIP` is this host's address on which
  /// the state stream arrives (sent as "eci.ip"; empty: none sent).
  explicit OstraMaxRobot(const std::string& remoteIP, const std::string& localIP = "");
  /// Connects nothing until `connectToRobot`.
  OstraMaxRobot();
  ~OstraMaxRobot() override;
};

/// Another collaborative arm with 7 joints; behaves as `OstraMaxRobot` and drives the same
/// controllers (`velmora-sim --arm LynRobot`, type "Sim-L7").
class VELMORA_API LynRobot : public Cobot<7> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP, localIP)`
  /// (throwing as it does, leaving nothing behind); `localIP` is this host's address on which
  /// the state stream arrives (sent as "eci.ip"; empty: none sent).
  explicit LynRobot(const std::string& remoteIP, const std::string& localIP = "");
  /// Connects nothing until `connectToRobot`.
  LynRobot();
  ~LynRobot() override;
};

/// Industrial arm with 3 joints; never sends a local address and has no state stream. Drives a
/// controller reporting work type "industrial" and 3 joints (`velmora-sim --arm Sorn3Robot`,
/// type "Sim-S3").
class VELMORA_API Sorn3Robot : public IndustrialRobot<3> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP)` with
  /// addresses (throwing as it does, leaving nothing behind).
  explicit Sorn3Robot(const std::string& remoteIP);
  /// Connects nothing until `connectToRobot`.
  Sorn3Robot();
  ~Sorn3Robot() override;
};

/// Industrial arm with 4 joints; never sends a local address and has no state stream. Drives a
/// controller reporting work type "industrial" and 4 joints (`velmora-sim --arm Sorn4Robot`,
/// type "Sim-S4").
class VELMORA_API Sorn4Robot : public IndustrialRobot<4> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP)` with
  /// addresses (throwing as it does, leaving nothing behind).
  explicit Sorn4Robot(const std::string& remoteIP);
  /// Connects nothing until `connectToRobot`.
  Sorn4Robot();
  ~Sorn4Robot() override;
};

/// Industrial arm with 6 joints: drives a controller reporting work type "industrial" and 6
/// joints (`velmora-sim --arm StandardRobot`, type "Sim-I6").
class VELMORA_API StandardRobot : public IndustrialRobot<6> {
 public:
  /// Connects to the controller at `remoteIP` at once, as `connectToRobot(remoteIP, localIP)`
  /// (throwing as it does, leaving nothing behind); `localIP` is this host's address on which
  /// the state stream arrives (sent as "eci.ip"; empty: none sent).
  explicit StandardRobot(const std::string& remoteIP, const std::string& localIP = "");
  /// Connects nothing until `connectToRobot`.
  StandardRobot();
  ~StandardRobot() override;

  /// "c" "safety.collision_detection" with the six sensitivities, behaviour "stop1" and the
  /// fallback: 264 for -1 (already on), another integer reply the code.
  void enableCollisionDetection(const std::array<double, 6>& sensitivity, double fallback,
                                std::error_code& ec) noexcept;
  /// "c" "safety.collision_detection" with {"enable": false}; the reply is the code.
  void disableCollisionDetection(std::error_code& ec) noexcept;
  /// As `OstraRobot::getAvoidSingularity`, also for jointWay ("move.avoid_sing_joint_way").
  bool getAvoidSingularity(AvoidSingularityMethod method, std::error_code& ec) noexcept;
  /// As `OstraRobot::setAvoidSingularity`, also for jointWay (`limit` sent unconverted).
  void setAvoidSingularity(AvoidSingularityMethod method, bool enable, double limit, std::error_code& ec) noexcept;
};

}  // namespace velmora
