// Structural facts of the public robot API that callers and the managed layer rely on. Checked
// at compile time: nothing here needs an operation's definition.
#include <velmora/robot.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace velmora {
namespace {

// A virtual base cannot be cast down statically; a plain base can.
template <class Base, class Derived, class = void>
struct CastsDown : std::false_type {};
// Chosen only when static_cast from Base* to Derived* compiles; void_t maps that to the default
// void, else substitution fails and the false_type primary stays. Example: Robot_T<1, 6> to
// Cobot<6> is a plain base, so true.
template <class Base, class Derived>
struct CastsDown<Base, Derived, std::void_t<decltype(static_cast<Derived*>(std::declval<Base*>()))>> : std::true_type {
};

template <class Robot, class = void>
struct HasStateStream : std::false_type {};
// True only when startReceiveRobotState can be called on an lvalue Robot with a nanoseconds period
// and a list of field names.
template <class Robot>
struct HasStateStream<Robot, std::void_t<decltype(std::declval<Robot&>().startReceiveRobotState(
                                 std::chrono::nanoseconds(), std::vector<std::string>()))>> : std::true_type {};

// What callers cannot see by calling: the shape of each concrete class (its operations, bases
// and constructors as declared are compiled by the declared-API callers in tests/conformance).
template <class Robot>
constexpr bool robotShape() {
  // A pointer conversion to an ambiguous or inaccessible base does not compile, so this holding
  // means a single reachable public BaseRobot.
  static_assert(std::is_convertible_v<Robot*, BaseRobot*>, "exactly one BaseRobot");
  // Downcasting statically from a virtual base is ill-formed; with 601 ruling out ambiguity and
  // inaccessibility, a false trait leaves only a virtual base.
  static_assert(!CastsDown<BaseRobot, Robot>::value, "BaseRobot is a virtual base");
  static_assert(std::has_virtual_destructor_v<Robot>);
  static_assert(!std::is_copy_constructible_v<Robot> && !std::is_copy_assignable_v<Robot>);
  // Neither copied nor moved: a robot object stays at the address it was built at.
  static_assert(!std::is_move_constructible_v<Robot>);
  static_assert(std::is_constructible_v<Robot, std::string>);
  // Constructible from a string yet not convertible from one, so that constructor must be
  // explicit.
  static_assert(!std::is_convertible_v<std::string, Robot>, "connecting is never implicit");
  return true;
}

// A positive case for the trait, so the negative result at 602 cannot come from a trait that is
// false for everything.
static_assert(CastsDown<Robot_T<1, 6>, Cobot<6>>::value, "the trait tells plain bases apart");
// Each robotShape call instantiates its static_asserts; the function only returns true once all of
// them compile.
static_assert(robotShape<OstraLiteRobot>() && robotShape<OstraRobot>() && robotShape<OstraMaxRobot>() &&
              robotShape<LynRobot>() && robotShape<StandardRobot>() && robotShape<Sorn3Robot>() &&
              robotShape<Sorn4Robot>());
// Holds for both Sorn robots; a matching startReceiveRobotState overload on either would fail the
// build.
static_assert(!HasStateStream<Sorn3Robot>::value && !HasStateStream<Sorn4Robot>::value, "no state stream");
static_assert(!std::is_constructible_v<Sorn3Robot, std::string, std::string>);

// The family's inner classes are bases only.
static_assert(std::is_base_of_v<Robot_T<1, 6>, Cobot<6>> && std::is_base_of_v<BaseCobot, Cobot<6>>);
static_assert(std::is_base_of_v<Robot_T<0, 4>, IndustrialRobot<4>>);
static_assert(!std::is_base_of_v<BaseCobot, StandardRobot>);
// None of the inner bases can be built without arguments.
static_assert(!std::is_default_constructible_v<BaseRobot>);
static_assert(!std::is_default_constructible_v<Cobot<6>>);
static_assert(!std::is_default_constructible_v<IndustrialRobot<6>>);
static_assert(!std::is_default_constructible_v<Base<BaseRobot>>);
// Base<BaseRobot> has no data members of its own, so it adds no size to what derives from it.
static_assert(std::is_empty_v<Base<BaseRobot>>);
// Any data member added to BaseRobot breaks this count.
static_assert(sizeof(BaseRobot) == 2 * sizeof(void*), "a vtable pointer and the Impl pointer");

// Extension objects and the upgrade client: who may be copied and who only moved.
template <class T>
constexpr bool copiesAndMoves() {
  // Every type checked here must copy in both forms and move without throwing.
  static_assert(std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>);
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);
  return true;
}
static_assert(copiesAndMoves<Model_T<3>>() && copiesAndMoves<Model_T<7>>());
static_assert(copiesAndMoves<ForceControl_T<6>>());
static_assert(copiesAndMoves<BaseUpgrade>());
// BaseEthercat is move-only, and its move construction cannot throw.
static_assert(!std::is_copy_constructible_v<BaseEthercat> && !std::is_copy_assignable_v<BaseEthercat>);
static_assert(std::is_nothrow_move_constructible_v<BaseEthercat>);
static_assert(std::is_base_of_v<BaseModel, Model_T<5>> && std::is_base_of_v<BaseForceControl, ForceControl_T<5>>);
// So BaseUpgrade is not meant to be deleted through a base pointer.
static_assert(!std::has_virtual_destructor_v<BaseUpgrade>);

// Error-code operations never throw; the state stream and address connects do.
// Named only inside unevaluated operands.
template <class T>
T& an() noexcept;
// an<T>() is declared but never defined; it appears only inside noexcept operands, which are
// unevaluated. Being noexcept itself, it leaves each result to depend on the call under test
// alone.
#define ec an<std::error_code>()
#define text an<std::string>()
#define cobot an<OstraRobot>()
#define industrial an<StandardRobot>()
// Overloads that report through an error_code reference are declared noexcept.
static_assert(noexcept(cobot.powerState(ec)) && noexcept(cobot.connectToRobot(ec)));
static_assert(noexcept(cobot.disconnectFromRobot(ec)) && noexcept(BaseRobot::sdkVersion()));
static_assert(noexcept(cobot.executeCommand(std::vector<MoveLCommand>(), ec)));
static_assert(noexcept(cobot.moveAppend(an<const MoveWaitCommand>(), text, ec)));
static_assert(noexcept(cobot.readRegister(text, 0, an<std::vector<bool>>(), ec)));
static_assert(noexcept(cobot.removePath(text, ec)) && noexcept(cobot.enableDrag(DragParameter::Space::jointSpace,
                                                                                DragParameter::Type::freely, ec)));
static_assert(noexcept(industrial.setSoftLimit(true, ec)));
static_assert(noexcept(industrial.getAvoidSingularity(AvoidSingularityMethod::wrist, ec)));
static_assert(noexcept(cobot.stopReceiveRobotState()));
static_assert(noexcept(an<Model_T<6>>().calcFk(an<const std::array<double, 6>>(), ec)));
static_assert(noexcept(an<ForceControl_T<6>>().waitCondition(ec)));
static_assert(noexcept(an<BaseEthercat>().GetSlaveCount(ec)));
static_assert(noexcept(an<BaseUpgrade>().exportBackup(text, an<const std::set<BackupItem>>(), ec)));
// The overload that connects by address strings has no error_code out-parameter, and it may throw.
static_assert(!noexcept(cobot.connectToRobot(text, text)));
static_assert(!noexcept(cobot.startReceiveRobotState(an<const std::chrono::nanoseconds>(),
                                                     an<const std::vector<std::string>>())));
static_assert(!noexcept(cobot.updateRobotState(an<const std::chrono::nanoseconds>())));
static_assert(!noexcept(cobot.getStateData(text, an<double>())));
static_assert(!noexcept(cobot.ethercat()));
static_assert(!noexcept(an<BaseUpgrade>().connect(text)));
#undef ec
#undef text
#undef cobot
#undef industrial

// Default-constructed records must come out with empty lists and zero numbers.
TEST(ApiSurface, RecordsStartZeroed) {
  const StateList state;
  EXPECT_TRUE(state.joint_pos.empty() && state.digital_signals.empty() && state.analog_signals.empty());
  // The default operation mode is manual.
  EXPECT_EQ(state.operation_mode, OperateMode::manual);
  EXPECT_EQ(state.speed_override, 0.0);
  EXPECT_EQ(state.cart_pos.trans, (std::array<double, 3>{}));

  const SlaveInfo slave;
  EXPECT_EQ(slave.vendorId + slave.productCode + slave.reversionNumber + slave.slaveId, 0u);
  EXPECT_EQ(slave.slaveAddr + slave.alStatus, 0);
  EXPECT_TRUE(slave.slaveName.empty());

  const SDOData sdo;
  EXPECT_EQ(sdo.length, 0);
  // Compared against a value-initialized array, so all 50 bytes must be zero.
  EXPECT_EQ(sdo.data, (std::array<std::uint8_t, 50>{}));

  const FrameCalibrationResult calibration;
  // Both the error triple and the frame's rpy must start at zero.
  EXPECT_EQ(calibration.errors, (std::array<double, 3>{}));
  EXPECT_EQ(calibration.frame.rpy, (std::array<double, 3>{}));
}

}  // namespace
}  // namespace velmora
