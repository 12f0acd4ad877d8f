#pragma once
// Tests that cut the network between the library and its controller, as a pulled cable does
// (every packet dropped both ways, no reset, no ICMP), with an iptables rule. Each runs in a
// network namespace of its own, so the rule touches nothing but the test: the test program
// starts itself again for that one test in a child process that made a fresh namespace before
// it began (and that takes the namespace and its rules with it when it ends), relays its output
// and takes its verdict.
//
//   TEST_F(LinkFaultTest, Something) {
//     if (!inOwnNetNamespace()) return runInOwnNetNamespace();
//     ... the test, with its simulator and robot, and a Cable ...
//   }
//
// Without root, or without iptables, the test is skipped and says why.

#include <chrono>
#include <string>

/// Whether this process is the child that runs the current test in its own namespace (its
/// loopback is brought up the first time this is asked).
bool inOwnNetNamespace();

/// In the test program as started: runs the current test in a child of its own network
/// namespace, up to `bound`, and fails, skips or passes as the child did (the child is killed
/// and reaped on every path). Call it from the test body and return.
void runInOwnNetNamespace(std::chrono::seconds bound = std::chrono::seconds(110));

/// The cable between this namespace's library and a controller's address: pulled, every packet
/// to or from that address is dropped, both ways, without a reset or an error; plugged in again,
/// they flow. Plugged in again when destroyed.
class Cable {
 public:
  explicit Cable(std::string controllerAddress);
  ~Cable();
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  /// False (with the reason in a failed assertion) when iptables refused.
  bool pull();
  bool plugIn();
  bool pulled() const noexcept { return pulled_; }

 private:
  bool rule(const char* action, const char* direction);

  std::string address_;
  bool pulled_ = false;
};
