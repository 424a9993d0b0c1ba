// What the client's tests start from: a virtual clock and the fake transport on it, a device
// that answers what the script does not, the written requests looked up by their leading bytes,
// and a test's end that fails on every problem the fake noticed and on a script not played out.
// Each fixture adds its own client and device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "fake_transport.hpp"

namespace ampwire::fake {

class FakeTransportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& p : fake.problems()) ADD_FAILURE() << p;
    EXPECT_TRUE(fake.script_done());
  }

  // `device`, which the fixture owns, answers every request the script does not.
  template <class Device>
  void answer_with(Device& device) {
    fake.set_responder([&device](const Request& r) { return device.answer(r); });
  }

  // How many written requests start with `prefix`.
  std::size_t count(std::initializer_list<std::uint8_t> prefix) const {
    std::size_t n = 0;
    for (const auto& w : fake.written()) n += std::equal(prefix.begin(), prefix.end(), w.request.bytes.begin());
    return n;
  }
  // The index of the first written request from `from` on that starts with `prefix`; the count
  // of writes when none does.
  std::size_t first(std::initializer_list<std::uint8_t> prefix, std::size_t from = 0) const {
    const auto& w = fake.written();
    for (std::size_t i = from; i < w.size(); ++i) {
      if (std::equal(prefix.begin(), prefix.end(), w[i].request.bytes.begin())) return i;
    }
    return w.size();
  }
  // Every written request's summary, in order.
  std::vector<std::string> summaries() const {
    std::vector<std::string> out;
    for (const auto& w : fake.written()) out.push_back(w.request.summary());
    return out;
  }

  base::VirtualClock clock;
  FakeTransport fake{clock};
};

}  // namespace ampwire::fake
