/*
 * Drives the simulator's StatePublisher through handleStateKey and checks what the StreamTest
 * fixture's DataReceiver gets. Keys choose the streamed fields and the target port and start and
 * stop the publisher; a 100-packet run at a 250 µs interval must arrive with no gap in its
 * sequence numbers. The realtime port listener is checked only for accepting connections and
 * counting bytes and open connections. eventually polls a condition every millisecond for up to
 * ten seconds, so a slow machine waits rather than fails.
 */
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <thread>

#include "network/state_stream/stream_fixture.h"
#include "velmora_sim/state_commands.h"
#include "velmora_sim/state_rt_port.h"

using namespace velmora::internal;
using namespace std::chrono_literals;
using velmora::sim::handleStateKey;
using velmora::sim::StateKeySettings;

namespace {

Json::Value array(std::initializer_list<const char*> names) {
  Json::Value value(Json::arrayValue);
  for (const char* name : names) value.append(name);
  return value;
}

template <typename Predicate>
bool eventually(Predicate predicate) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST_F(StreamTest, CommandKeysDriveTheStream) {
  velmora::sim::StatePublisher controller{address};  // no target yet, as after a fresh connection
  StateKeySettings settings;
  settings.rtPort = 4001;
  settings.broadcastPort = kPort;
  auto handle = [&](char form, const char* key, const Json::Value& value) {
    return handleStateKey(controller, settings, form, key, value, address);
  };

  const auto ports = handle('g', "eci.port", Json::Value());
  ASSERT_TRUE(ports);
  EXPECT_EQ((*ports)["rt"].asInt(), 4001);
  EXPECT_EQ((*ports)["broadcast"].asInt(), int(kPort));

  const struct {
    Json::Value value;
    int reply;
  } fieldCases[] = {
      {array({"ddq_m"}), 0},
      {array({"pos_m", "pos_c", "q_m", "q_c", "dq_m", "dq_c", "ddq_m", "ddq_c", "tau_m", "tau_c", "tau_filtered_m",
              "tau_vel_c", "theta_m", "theta_vel_m", "motor_tau", "motor_tau_filtered"}),
       1},
      {array({"no_such"}), 1},
      {Json::Value("q_m"), 1},
      {array({"q_m", "dq_m"}), 0},
  };
  // ddq_m alone and q_m with dq_m are accepted with 0; the 16-name list, an unknown name and a
  // bare string get 1.
  for (const auto& c : fieldCases) {
    const auto reply = handle('s', "eci.fields.out", c.value);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->asInt(), c.reply) << c.value.toStyledString();
  }
  // The last accepted set gives the size: 28 + two 7-axis arrays of 56 = 140.
  EXPECT_EQ(controller.packetSize(), 140u);  // 7 axes by default

  // The receiver was pushed off its port, so the controller must be told where to send.
  DataReceiver blocker;
  // blocker holds kPort first; the receiver's port() then reports where it bound, and broadcast_in
  // passes that port to the controller.
  blocker.setEndpoint(kPort, address, address);
  blocker.open(false);
  ASSERT_EQ(receiver.setRecipe({"dq_m", "q_m"}, 7), 0);
  std::error_code ec;
  receiver.open(ec, true);
  ASSERT_TRUE(receiver.isOpen());
  Json::Value in(Json::objectValue);
  in["broadcast_in"] = receiver.port();
  EXPECT_EQ(handle('s', "eci.port", in)->asInt(), 0);
  EXPECT_EQ(controller.targetPort(), receiver.port());
  // A bare number instead of an object is refused with -1.
  EXPECT_EQ(handle('s', "eci.port", Json::Value(5))->asInt(), -1);

  // A non-numeric value is refused and leaves the publisher stopped.
  EXPECT_EQ(handle('c', "eci.pub.start", Json::Value("fast"))->asInt(), -1);
  EXPECT_FALSE(controller.running());
  EXPECT_EQ(handle('c', "eci.pub.start", Json::Value(0))->asInt(), 0);
  EXPECT_TRUE(controller.running());
  receiver.receiveFirst();
  EXPECT_EQ(receiver.receive(10s), 140u);
  // Packets go only to the receiver's port; the blocker on kPort sees none.
  EXPECT_EQ(blocker.receive(10ms), 0u);

  EXPECT_EQ(handle('c', "eci.pub.stop", Json::Value())->asInt(), 0);
  EXPECT_FALSE(controller.running());
  // Drains packets sent before the stop, so the empty receive below shows the stream has ended.
  while (receiver.receive(20ms) != 0) {
  }
  EXPECT_EQ(receiver.receive(30ms), 0u);

  // A form a key does not take, or an unknown key, gives no reply at all.
  EXPECT_FALSE(handle('c', "eci.port", Json::Value()));
  EXPECT_FALSE(handle('g', "eci.pub.start", Json::Value()));
  EXPECT_FALSE(handle('s', "sys.info", Json::Value()));
}

// A stream asked for at a quarter of a millisecond arrives whole and in order. It is as long as
// the receiver's socket holds, however late a busy machine runs the receiving thread; the rate
// the publisher keeps is bench_state_decode's figure (rate_4khz_hz), not this test's.
TEST_F(StreamTest, ASubMillisecondStreamArrivesWholeAndInOrder) {
  constexpr std::uint64_t kPackets = 100;
  subscribe({"q_m"}, 6);
  velmora::sim::StatePublisher controller{address};
  // The publisher stops itself after 100 packets, so the last ts must be 100.
  controller.stopAfter(kPackets);
  StateKeySettings settings;
  settings.broadcastPort = kPort;
  settings.intervalOverride = 250us;
  ASSERT_TRUE(handleStateKey(controller, settings, 's', "eci.fields.out", array({"q_m"}), address));
  // The key lays packets out for the default 7 axes; setFields relays them for the 6-axis recipe
  // the receiver subscribed with.
  controller.setFields(6, {"q_m"});
  ASSERT_EQ(handleStateKey(controller, settings, 'c', "eci.pub.start", Json::Value(1), address)->asInt(), 0);
  receiver.receiveFirst();
  EXPECT_EQ(field<std::uint64_t>("ts"), 1u);
  std::uint64_t last = 1;
  std::uint64_t gaps = 0;
  while (last < kPackets && receiver.receive(10s) != 0) {
    const auto ts = field<std::uint64_t>("ts");
    // Each skipped sequence number adds one: ts 5 after 3 adds 1.
    gaps += ts - last - 1;
    last = ts;
  }
  EXPECT_EQ(last, kPackets);
  EXPECT_EQ(gaps, 0u);
  // sentCount is read only once the publisher reports stopped, so the count is final.
  EXPECT_TRUE(eventually([&] { return !controller.running(); }));
  EXPECT_EQ(controller.sentCount(), kPackets);
  EXPECT_EQ(receiver.receive(10ms), 0u) << "nothing past the last";
}

TEST_F(StreamTest, RealtimePortAcceptsAndIgnores) {
  velmora::sim::RtPortListener listener;
  // start returns false on success and true on failure.
  ASSERT_FALSE(listener.start(address, 1337));
  EXPECT_EQ(listener.port(), 1337);
  EXPECT_TRUE(listener.start("not an address", 1337));
  // After the failed start the listener starts on that port again.
  ASSERT_FALSE(listener.start(address, 1337));
  {
    asio::io_context io;
    asio::ip::tcp::socket a(io), b(io);
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), 1337);
    a.connect(endpoint);
    b.connect(endpoint);
    asio::write(a, asio::buffer(std::string("{\"x\":1}\r")));
    // Both connections are accepted and all 8 bytes of the one message are counted.
    EXPECT_TRUE(eventually([&] { return listener.acceptedCount() == 2 && listener.bytesReceived() == 8; }));
    EXPECT_EQ(listener.openCount(), 2u);
    a.close();
    EXPECT_TRUE(eventually([&] { return listener.openCount() == 1; }));
  }
  listener.stop();
  // A second stop is allowed.
  listener.stop();
  EXPECT_EQ(listener.openCount(), 0u);
}
