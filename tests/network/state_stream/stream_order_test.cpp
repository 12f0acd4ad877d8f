// The states the receiver hands out never go back in time, whatever order the network delivers
// the datagrams in; a controller that counts anew (restarted) begins a new sequence.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "network/state_stream/stream_fixture.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> littleEndian(std::uint64_t value) {
  std::vector<std::uint8_t> bytes(8);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

struct OrderCase {
  const char* name;
  std::vector<std::uint64_t> sent;   // the "ts" of each datagram, in the order they arrive
  std::vector<std::uint64_t> taken;  // the "ts" of the states handed out, in order
  std::uint64_t older;
  std::uint64_t repeated;
};

std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint64_t> values;
  for (std::uint64_t v = from; v <= to; ++v) values.push_back(v);
  return values;
}

std::vector<std::uint64_t> join(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const OrderCase kOrderCases[] = {
    {"in_order", {5, 6, 7, 9}, {5, 6, 7, 9}, 0, 0},
    {"late_and_twice", {10, 11, 11, 9, 12, 10, 13, 13}, {10, 11, 12, 13}, 2, 2},
    {"a_restart_counts_from_one", {1000, 1001, 999, 1, 2, 3}, {1000, 1001, 1, 2, 3}, 1, 0},
    {"down_to_half_is_a_restart", {1000, 501, 500, 501}, {1000, 500, 501}, 1, 0},
    // A controller that had run only briefly: sixteen in a row below the last one begin anew.
    {"a_young_restart", join({100, 101}, range(60, 77)), join({100, 101}, {75, 76, 77}), 15, 0},
    // One late datagram among newer ones never starts a run.
    {"late_ones_between_newer_ones", join(range(200, 210), {205, 211, 206, 212}), join(range(200, 210), {211, 212}), 2,
     0},
};

class StreamOrder : public StreamTest, public ::testing::WithParamInterface<OrderCase> {};

}  // namespace

TEST_P(StreamOrder, NeverGoesBackInTime) {
  const OrderCase& c = GetParam();
  subscribe({"psi_m"}, 7);
  for (const std::uint64_t ts : c.sent) {
    ASSERT_TRUE(publisher.setBytes("ts", littleEndian(ts)));
    ASSERT_TRUE(publisher.sendNow());
  }
  std::vector<std::uint64_t> taken;
  while (receiver.receive(taken.empty() ? 2s : 200ms) != 0) taken.push_back(field<std::uint64_t>("ts"));
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(receiver.olderDatagrams(), c.older);
  EXPECT_EQ(receiver.repeatedDatagrams(), c.repeated);
}

INSTANTIATE_TEST_SUITE_P(Sequences, StreamOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, AStartBeginsANewSequence) {
  subscribe({"psi_m"}, 7);
  ASSERT_TRUE(publisher.setBytes("ts", littleEndian(900)));
  ASSERT_TRUE(publisher.sendNow());
  receiver.receiveFirst();
  // A stream started again may count from anywhere: its first datagram is taken.
  subscribe({"psi_m"}, 7);
  ASSERT_TRUE(publisher.setBytes("ts", littleEndian(700)));
  ASSERT_TRUE(publisher.sendNow());
  receiver.receiveFirst();
  EXPECT_EQ(field<std::uint64_t>("ts"), 700u);
}

TEST_F(StreamTest, ADisorderedNetworkHandsOutEveryStateOnceInOrderAndSaysWhatItDropped) {
  LogCapture captured;
  subscribe({"q_m"}, 7);
  // Stamps counted by the publisher: a reader that keeps up takes every one once.
  publisher.setDisorder(10, 5, 5ms, 7);
  publisher.start(1ms);
  std::uint64_t last = 0;
  int backwards = 0;
  int states = 0;
  for (int i = 0; i < 1500; ++i) {
    if (receiver.receive(1s) == 0) continue;
    const auto ts = field<std::uint64_t>("ts");
    if (ts <= last) ++backwards;
    last = ts;
    ++states;
  }
  publisher.stop();
  EXPECT_GT(states, 1300);
  EXPECT_EQ(backwards, 0);
  EXPECT_GT(publisher.lateCount(), 0u);
  EXPECT_GT(publisher.twiceCount(), 0u);
  // Each late one is dropped unless nothing newer came before it; each repeat is dropped.
  EXPECT_GT(receiver.olderDatagrams(), 0u);
  EXPECT_GT(receiver.repeatedDatagrams(), 0u);
  const std::string text = captured.text();
  EXPECT_NE(text.find("older than the last one taken dropped"), std::string::npos) << text;
  EXPECT_NE(text.find("repeated datagram(s) dropped"), std::string::npos) << text;
}
