// The audio device list and the capability check, answered by threads of their own: lists,
// failures, a check that follows the chosen devices, and the demonstration's fixed interface.
#include <gtest/gtest.h>

#include <thread>

#include "app/measure/audio_list.hpp"
#include "platform/audio_fake.hpp"

namespace {

using namespace app::measurement;
using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::FakeDevice;
using platform::audio::FakeHost;

ConfigRange range(std::uint16_t channels) {
  ConfigRange r;
  r.channels = channels;
  r.min_rate = 44100;
  r.max_rate = 96000;
  return r;
}

FakeHost studio() {
  return FakeHost({
      FakeDevice{.name = "Interface", .input = true, .output = true, .input_ranges = {range(4)},
                 .output_ranges = {range(6)}},
      FakeDevice{.name = "Mic", .input = true, .input_ranges = {range(1)}},
  });
}

template <class Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(AudioList, ListsTheDevicesOrSaysWhyNot) {
  auto host = studio();
  AudioList list(&host);
  ASSERT_TRUE(eventually([&] {
    list.poll();
    return std::holds_alternative<AudioList::Done>(list.state());
  }));
  const auto& done = std::get<AudioList::Done>(list.state());
  ASSERT_TRUE(done);
  EXPECT_EQ(done->first, (std::vector<std::string>{"Interface"}));
  EXPECT_EQ(done->second, (std::vector<std::string>{"Interface", "Mic"}));

  host.list_error = platform::audio::Error{platform::audio::ErrorKind::Other, "no audio system"};
  list.refresh();
  ASSERT_TRUE(eventually([&] {
    list.poll();
    return std::holds_alternative<AudioList::Done>(list.state());
  }));
  EXPECT_FALSE(std::get<AudioList::Done>(list.state()));
}

TEST(CapsCheck, TheDemonstrationAnswersAtOnce) {
  CapsCheck check(nullptr);  // no host is asked
  MeasureSettings s;
  s.output = "Anything";
  check.poll(s, true);
  EXPECT_FALSE(check.pending());
  EXPECT_EQ(std::get<measure::audio::Caps>(check.of(s)), (measure::audio::Caps{8, 2, true}));
}

TEST(CapsCheck, FollowsTheChosenDevicesAndKeepsOnlyTheCurrentAnswer) {
  auto host = studio();
  CapsCheck check(&host);
  MeasureSettings s;
  s.output = "Interface";
  check.poll(s, false);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(check.of(s)));  // still checking
  s.input = "Interface";
  check.poll(s, false);  // another input while the first check runs: a second check
  ASSERT_TRUE(eventually([&] {
    check.poll(s, false);
    return !check.pending();
  }));
  EXPECT_EQ(std::get<measure::audio::Caps>(check.of(s)), (measure::audio::Caps{6, 4, true}));

  // Back to an input without answer: unknown until its own check answers.
  s.input = "Mic";
  check.poll(s, false);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(check.of(s)));
  ASSERT_TRUE(eventually([&] {
    check.poll(s, false);
    return !check.pending();
  }));
  EXPECT_EQ(std::get<measure::audio::Caps>(check.of(s)), (measure::audio::Caps{6, 1, false}));

  // A device that cannot be found gives its error, which the refusal then shows.
  s.input = "Gone";
  ASSERT_TRUE(eventually([&] {
    check.poll(s, false);
    return !check.pending() && !std::holds_alternative<std::monostate>(check.of(s));
  }));
  const auto verdict = check.of(s);
  const auto* error = std::get_if<std::string>(&verdict);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Gone"), std::string::npos) << *error;
  s.sync = Sync::Loopback;
  EXPECT_EQ(s.sync_refusal(check.of(s), std::vector<Side>{Side::Left})->en,
            "The audio devices could not be checked: " + *error);
}

}  // namespace
