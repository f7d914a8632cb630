#include "foundation/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace vask::foundation {
namespace {

using namespace std::chrono_literals;

// Long enough that reaching it means the waiter was never woken.
constexpr auto kNeverWoken = 60s;

// --- WakeChannel --------------------------------------------------------------------------------

TEST(WakeChannel, ManyNotifiesBeforeAWaitMakeOneWake) {
  WakeChannel wake;
  for (int i = 0; i < 5; ++i) wake.notify();
  EXPECT_TRUE(wake.wait_for(kNeverWoken));
  EXPECT_FALSE(wake.wait_for(20ms));
}

TEST(WakeChannel, NotifyWakesAWaitingThread) {
  WakeChannel wake;
  std::thread waiter([&] { wake.wait(); });
  std::this_thread::sleep_for(10ms);
  wake.notify();
  waiter.join();
  EXPECT_FALSE(wake.wait_for(0ms));
}

TEST(WakeChannel, StopEndsAWaitWithoutAWake) {
  WakeChannel wake;
  std::stop_source stop;
  bool woken = true;
  std::thread waiter([&] { woken = wake.wait(stop.get_token()); });
  std::this_thread::sleep_for(10ms);
  stop.request_stop();
  waiter.join();
  EXPECT_FALSE(woken);
}

TEST(WakeChannel, PendingWakeIsTakenEvenWhenStopped) {
  WakeChannel wake;
  std::stop_source stop;
  stop.request_stop();
  wake.notify();
  EXPECT_TRUE(wake.wait(stop.get_token()));
}

// --- Channel ------------------------------------------------------------------------------------

TEST(Channel, DeliversEachSendersValuesInOrderAndEndsAfterCloseAndDrain) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 2000;
  Channel<std::pair<int, int>> channel;  // (sender, sequence number)

  std::vector<std::pair<int, int>> received;
  std::thread receiver([&] {
    while (auto value = channel.receive()) received.push_back(*value);
  });
  {
    std::vector<std::jthread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&channel, s] {
        for (int i = 0; i < kPerSender; ++i) ASSERT_TRUE(channel.send({s, i}));
      });
    }
  }
  channel.close();
  receiver.join();

  ASSERT_EQ(received.size(), std::size_t{kSenders} * kPerSender);
  std::vector<int> next(kSenders, 0);
  for (const auto& [sender, sequence] : received) {
    ASSERT_EQ(sequence, next[sender]) << "sender " << sender;
    ++next[sender];
  }
}

TEST(Channel, CloseRefusesSendsButLetsReceiversDrain) {
  Channel<int> channel;
  ASSERT_TRUE(channel.send(1));
  ASSERT_TRUE(channel.send(2));
  channel.close();

  EXPECT_FALSE(channel.send(3));
  EXPECT_TRUE(channel.is_closed());
  EXPECT_EQ(channel.receive(), 1);
  EXPECT_EQ(channel.try_receive(), 2);
  EXPECT_EQ(channel.receive(), std::nullopt);
  EXPECT_EQ(channel.receive_for(kNeverWoken), std::nullopt);
}

TEST(Channel, CloseWakesABlockedReceiver) {
  Channel<int> channel;
  std::optional<int> result = 0;
  std::thread receiver([&] { result = channel.receive(); });
  std::this_thread::sleep_for(10ms);
  channel.close();
  receiver.join();
  EXPECT_EQ(result, std::nullopt);
}

TEST(Channel, StopTokenCancelsAReceive) {
  Channel<int> channel;
  std::stop_source stop;
  std::optional<int> result = 0;
  std::thread receiver([&] { result = channel.receive(stop.get_token()); });
  std::this_thread::sleep_for(10ms);
  stop.request_stop();
  receiver.join();
  EXPECT_EQ(result, std::nullopt);
  EXPECT_FALSE(channel.is_closed());
}

TEST(Channel, ReceiveWithAStopTokenGetsAValueSentMeanwhile) {
  Channel<int> channel;
  std::stop_source stop;
  std::optional<int> result;
  std::thread receiver([&] { result = channel.receive(stop.get_token()); });
  std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(channel.send(9));
  receiver.join();
  EXPECT_EQ(result, 9);
}

TEST(Channel, EmptyChannelGivesNothingWithoutWaitingLong) {
  Channel<int> channel;
  EXPECT_EQ(channel.try_receive(), std::nullopt);
  EXPECT_EQ(channel.receive_for(10ms), std::nullopt);
  EXPECT_EQ(channel.size(), 0u);
}

TEST(Channel, CarriesMoveOnlyValues) {
  Channel<std::unique_ptr<int>> channel;
  ASSERT_TRUE(channel.send(std::make_unique<int>(5)));
  const auto value = channel.receive();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(**value, 5);
}

}  // namespace
}  // namespace vask::foundation
