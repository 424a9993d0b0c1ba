/*
 * Checks a channel whose senders can be copied and whose receiver is told apart from an empty,
 * late or closed one by `RecvError`. Ends are dropped by moving them into a short-lived local,
 * which is how the tests close a channel at a chosen point.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Unwraps a received value; on an error the test is marked failed and `std::get` then throws.
template <class T>
T value(std::variant<T, base::RecvError> r) {
  EXPECT_TRUE(std::holds_alternative<T>(r));
  return std::get<T>(std::move(r));
}
template <class T>
base::RecvError error(const std::variant<T, base::RecvError>& r) {
  EXPECT_TRUE(std::holds_alternative<base::RecvError>(r));
  return std::get<base::RecvError>(r);
}

TEST(Channel, KeepsOrderAndClosesWhenTheLastSenderGoes) {
  auto [tx, rx] = base::channel<int>();
  auto tx2 = tx;
  EXPECT_EQ(error(rx.try_recv()), base::RecvError::Empty);
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx2.send(2));
  { auto drop = std::move(tx); }
  { auto drop = std::move(tx2); }
  // Both senders are gone, yet what they sent is still delivered before `Closed` is reported.
  EXPECT_EQ(value(rx.try_recv()), 1);
  EXPECT_EQ(value(rx.recv_for(10ms)), 2);
  EXPECT_EQ(error(rx.try_recv()), base::RecvError::Closed);
  EXPECT_EQ(error(rx.recv_for(1s)), base::RecvError::Closed);
}

TEST(Channel, WaitsThenTimesOut) {
  auto [tx, rx] = base::channel<int>();
  EXPECT_EQ(error(rx.recv_for(5ms)), base::RecvError::Timeout);
  // The thread holds its own copy of the sender, as `tx` itself stays open in the test.
  std::jthread late([tx = tx] {
    std::this_thread::sleep_for(5ms);
    tx.send(7);
  });
  EXPECT_EQ(value(rx.recv_for(5s)), 7);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = base::channel<std::string>();
  { auto drop = std::move(rx); }
  EXPECT_FALSE(tx.send("lost"));
}

TEST(Channel, ManySendersOnOtherThreads) {
  auto [tx, rx] = base::channel<int>();
  {
    // Leaving this scope joins the senders, so all 1000 values are sent before the first receive:
    // sending must not wait for the receiver.
    std::vector<std::jthread> senders;
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([tx = tx, t] {
        for (int i = 0; i < 250; ++i) tx.send(t * 1000 + i);
      });
  }
  { auto drop = std::move(tx); }
  int count = 0;
  std::vector<int> last(4, -1);
  while (true) {
    auto r = rx.recv_for(1s);
    if (!std::holds_alternative<int>(r)) {
      EXPECT_EQ(std::get<base::RecvError>(r), base::RecvError::Closed);
      break;
    }
    int v = std::get<int>(r);
    // A value carries its sender and position: 2017 is number 17 from sender 2. Starting at -1
    // lets position 0 pass.
    EXPECT_GT(v % 1000, last[v / 1000]);  // each sender's order is kept
    last[v / 1000] = v % 1000;
    ++count;
  }
  EXPECT_EQ(count, 1000);
}

}  // namespace
