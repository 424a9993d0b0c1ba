/*
 * Checks how audio devices are listed, found by name and matched to stream formats, with scripted
 * FakeDevices on a FakeHost in place of hardware. The helpers build a device with one format
 * range, and a test then changes the fields it needs. Devices are copied or moved into the host,
 * so those changes must come before the host is built; the host's own fields, such as its default
 * names, are set afterwards. Failures are compared as AudioError values, wording included.
 */
#include "measure/audio/devices.hpp"

#include <gtest/gtest.h>

#include "platform/audio_fake.hpp"

namespace measure::audio {
namespace {

using platform::audio::Error;
using platform::audio::ErrorKind;
using platform::audio::FakeDevice;
using platform::audio::FakeHost;

// The format comes before the rates here but after them in ConfigRange. The empty braces leave the
// buffer sizes unstated.
ConfigRange range(std::uint16_t channels, SampleFormat format = SampleFormat::F32,
                  std::uint32_t min_rate = 44100, std::uint32_t max_rate = 96000) {
  return ConfigRange{channels, min_rate, max_rate, format, {}};
}

FakeDevice mic(std::string name) {
  return FakeDevice{.name = std::move(name), .input = true, .input_ranges = {range(1)}};
}

FakeDevice speaker(std::string name) {
  return FakeDevice{.name = std::move(name), .output = true, .output_ranges = {range(2)}};
}

FakeHost inputs_named(std::vector<std::string> names) {
  std::vector<FakeDevice> devices;
  for (auto& name : names) devices.push_back(mic(std::move(name)));
  return FakeHost(std::move(devices));
}

TEST(MeasureAudioDevices, ListsRecordingAndPlayingDevicesInTheHostsOrder) {
  FakeDevice both = mic("Box");
  // Just the flag changes and the output ranges stay empty, so the box shows that listing goes by
  // the flag, not by the formats.
  both.output = true;
  FakeHost host({speaker("Speakers"), mic("Mic B"), both, mic("Mic A")});
  const auto names = devices(host);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->inputs, (std::vector<std::string>{"Mic B", "Box", "Mic A"}));
  EXPECT_EQ(names->outputs, (std::vector<std::string>{"Speakers", "Box"}));

  // Both calls below meet this error, and find passes it on instead of saying that no such device
  // exists.
  host.list_error = Error{ErrorKind::Other, "host gone"};
  EXPECT_EQ(devices(host).error(), AudioError::device("host gone"));
  EXPECT_EQ(find(host, Direction::Input, "Box").error(), AudioError::device("host gone"));
}

// A later tier counts only when the earlier ones match nothing. For "Line In (USB Audio)" no name
// is equal, but dropping "12- " from the first name makes it so, and the plain "Line In" does not
// compete. Two matches in the deciding tier are an error, not a pick of the first.
TEST(MeasureAudioDevices, FindTriesExactThenWithoutInstanceNumbersThenContainment) {
  struct Case {
    std::vector<std::string> names;
    std::string choice;
    std::string found;  // empty: the error below
    std::string error;
  };
  // Some choices differ from the name in letter case, and the umlaut row shows that folding
  // reaches beyond ASCII.
  const Case cases[] = {
      // An exact name wins over the names that contain it.
      {{"USB Mic", "Mic", "Mic 2"}, "Mic", "Mic", ""},
      {{"Mic (1- Box)", "Mic (2- Box)"}, "Mic (2- Box)", "Mic (2- Box)", ""},
      // Two identical devices match in tiers 2 and 3 alike.
      {{"Mic (1- Box)", "Mic (2- Box)"}, "Mic (Box)", "", "several input devices match \"Mic (Box)\""},
      {{"Line In (12- USB Audio)", "Line In"}, "Line In (USB Audio)", "Line In (12- USB Audio)", ""},
      {{"Mic (2- Box)", "Speakers In"}, "mic (box)", "Mic (2- Box)", ""},
      {{"Mic (2- Box)", "Speakers In"}, "box", "Mic (2- Box)", ""},
      {{"Mikrofon ÄÖ"}, "äö", "Mikrofon ÄÖ", ""},
      {{"Only"}, "", "Only", ""},
      {{"One", "Two"}, "", "", "several input devices match \"\""},
      {{"Mic (2- Box)"}, "Guitar", "", "no input device \"Guitar\""},
  };
  for (const auto& c : cases) {
    FakeHost host = inputs_named(c.names);
    const auto found = find(host, Direction::Input, c.choice);
    if (c.found.empty()) {
      EXPECT_EQ(found.error(), AudioError::device(c.error)) << c.choice;
    } else {
      ASSERT_TRUE(found) << c.choice << ": " << found.error().text;
      EXPECT_EQ(found->name, c.found) << c.choice;
    }
  }
}

// The choice "box" is part of both names once case is ignored, yet neither call is ambiguous, so
// devices of the other direction take no part in the matching. An exact name on the wrong side
// counts as not found.
TEST(MeasureAudioDevices, FindLooksOnlyAtDevicesOfTheDirection) {
  FakeHost host({mic("Box In"), speaker("Box Out")});
  EXPECT_EQ(find(host, Direction::Output, "box")->name, "Box Out");
  EXPECT_EQ(find(host, Direction::Input, "box")->name, "Box In");
  EXPECT_EQ(find(host, Direction::Output, "Box In").error(),
            AudioError::device("no output device \"Box In\""));
}

TEST(MeasureAudioDevices, WithoutAChoiceAMeasurementMicrophoneComesBeforeTheDefault) {
  FakeHost host({mic("Built-in"), mic("UMIK-2 Microphone"), speaker("Speakers")});
  host.default_input = "Built-in";
  host.default_output = "Speakers";
  EXPECT_EQ(find(host, Direction::Input, std::nullopt)->name, "UMIK-2 Microphone");
  EXPECT_EQ(find(host, Direction::Output, std::nullopt)->name, "Speakers");

  // Two names look like measurement microphones, so neither is preferred and the default decides.
  FakeHost two({mic("Built-in"), mic("Measurement 1"), mic("Measurement 2")});
  two.default_input = "Built-in";
  EXPECT_EQ(find(two, Direction::Input, std::nullopt)->name, "Built-in");

  // No default is set on this host, and its one ordinary microphone is not taken in its place.
  FakeHost none({mic("Built-in")});
  EXPECT_EQ(find(none, Direction::Input, std::nullopt).error(),
            AudioError::device("no default input device"));
  EXPECT_EQ(find(none, Direction::Output, std::nullopt).error(),
            AudioError::device("no default output device"));
}

// The dropped part is digits, a hyphen and a space right after an opening parenthesis, wherever
// that occurs: "A (7- B) (8- C)" loses both. If the space, the digits or the parenthesis is
// absent, the name stays whole.
TEST(MeasureAudioDevices, WithoutInstanceDropsOnlyNumbersAfterAParenthesis) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Line In (12- USB Audio)", "Line In (USB Audio)"},
      {"A (7- B) (8- C)", "A (B) (C)"},
      {"Out (3-USB)", "Out (3-USB)"},
      {"Out 2- USB", "Out 2- USB"},
      {"Out (- USB)", "Out (- USB)"},
      {"Out (3- ", "Out ("},
      {"(", "("},
  };
  for (const auto& [name, stripped] : cases) EXPECT_EQ(without_instance(name), stripped) << name;
}

TEST(MeasureAudioDevices, MeasurementMicIsTheOnlyNameThatLooksLikeOne) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(measurement_mic(Names{"Built-in", "UMIK-1 Gain: 18dB"}), "UMIK-1 Gain: 18dB");
  EXPECT_EQ(measurement_mic(Names{"miniDSP EARS"}), "miniDSP EARS");
  EXPECT_EQ(measurement_mic(Names{"Behringer ECM8000 via USB"}), "Behringer ECM8000 via USB");
  EXPECT_EQ(measurement_mic(Names{"Dayton iMM-6"}), "Dayton iMM-6");
  EXPECT_EQ(measurement_mic(Names{"Built-in", "Line In"}), std::nullopt);
  EXPECT_EQ(measurement_mic(Names{"UMIK-1", "Built-in", "EMM-6 Measurement"}), std::nullopt);
  EXPECT_EQ(measurement_mic(Names{}), std::nullopt);
}

// The format is weighed first: F32 with eight channels beats I32 with two. Within a format an
// output wants the count nearest to 2 and an input the fewest, but not below min_channels. One and
// three channels are equally far from 2, so the earlier range wins. The upper rate limit is
// inclusive: 48000 fits a range that ends at 48000.
TEST(MeasureAudioDevices, BestAtPrefersFloatThenTheFittingChannelCount) {
  struct Case {
    std::string what;
    std::vector<ConfigRange> ranges;
    Direction direction;
    std::uint32_t rate;
    std::uint16_t min_channels;
    std::optional<std::size_t> chosen;  // index into ranges
  };
  const Case cases[] = {
      {"output near 2", {range(2), range(8)}, Direction::Output, 48000, 2, 0},
      {"output of 3 or more", {range(2), range(8)}, Direction::Output, 48000, 3, 1},
      {"output ties go to the first", {range(1), range(3)}, Direction::Output, 48000, 1, 0},
      {"input fewest", {range(2), range(1)}, Direction::Input, 48000, 1, 1},
      {"F32 before I16", {range(2, SampleFormat::I16), range(2)}, Direction::Output, 48000, 2, 1},
      {"F32 even with more channels",
       {range(2, SampleFormat::I32), range(8)}, Direction::Output, 48000, 2, 1},
      {"I24 before I16",
       {range(1, SampleFormat::I16), range(1, SampleFormat::I24)}, Direction::Input, 48000, 1, 1},
      {"unusable formats",
       {range(2, SampleFormat::U16), range(2, SampleFormat::F64), range(2, SampleFormat::Dsd),
        range(2, SampleFormat::I8)},
       Direction::Output, 48000, 1, std::nullopt},
      {"rate outside", {range(2, SampleFormat::F32, 44100, 48000)}, Direction::Output, 96000, 1,
       std::nullopt},
      {"rate at the upper end", {range(2, SampleFormat::F32, 44100, 48000)}, Direction::Output,
       48000, 1, 0},
      {"too few channels", {range(2)}, Direction::Input, 48000, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto best = best_at(c.ranges, c.direction, c.rate, c.min_channels);
    if (!c.chosen) {
      EXPECT_EQ(best, std::nullopt) << c.what;
    } else {
      EXPECT_EQ(best, c.ranges[*c.chosen]) << c.what;
    }
  }
}

TEST(MeasureAudioDevices, FormatsAndTakes) {
  FakeDevice fast = mic("Fast");
  fast.input_ranges = {range(1, SampleFormat::I16, 8000, 192000)};
  fast.default_input_rate = 48000;
  FakeDevice slow = mic("Slow");
  // Both ranges have room for one channel, but takes turns Slow down below: its float range ends
  // at 48000 Hz, its wide range is U32, and it has no default rate.
  slow.input_ranges = {range(2, SampleFormat::F32, 44100, 48000),
                       range(2, SampleFormat::U32, 8000, 192000)};
  FakeDevice broken = mic("Broken");
  broken.ranges_error = Error{ErrorKind::Other, "device unplugged"};
  FakeHost host({fast, slow, broken});
  const auto device = [&](std::string_view name) { return *find(host, Direction::Input, name); };

  const auto f = formats(host, device("Fast"), Direction::Input);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ranges, fast.input_ranges);
  EXPECT_EQ(f->default_rate, 48000u);
  EXPECT_EQ(formats(host, device("Slow"), Direction::Input)->default_rate, std::nullopt);
  EXPECT_EQ(formats(host, device("Broken"), Direction::Input).error(),
            AudioError::device("device unplugged"));

  EXPECT_TRUE(takes(host, device("Fast"), Direction::Input, 1));
  EXPECT_FALSE(takes(host, device("Fast"), Direction::Input, 2));
  EXPECT_FALSE(takes(host, device("Slow"), Direction::Input, 1));
  EXPECT_FALSE(takes(host, device("Broken"), Direction::Input, 1));
}

// The first name is the output and the second the input, and Caps gives their channel counts in
// that order. The largest count wins whatever its place or format: input ranges of 2, 4 and 1
// channels give 4, though the 4 is in I16.
TEST(MeasureAudioDevices, CapsGivesTheMostChannelsOfEachSide) {
  FakeDevice box{.name = "Box",
                 .input = true,
                 .output = true,
                 .input_ranges = {range(2), range(4, SampleFormat::I16), range(1)},
                 .output_ranges = {range(8), range(2)}};
  // A device without ranges yields 0 channels rather than an error, unlike one whose ranges cannot
  // be read.
  FakeDevice no_ranges{.name = "Bare", .input = true, .output = true};
  FakeDevice broken = speaker("Broken");
  broken.ranges_error = Error{ErrorKind::Other, "busy"};
  FakeHost host({box, no_ranges, broken});

  EXPECT_EQ(caps(host, "Box", "Box"), (Caps{8, 4, true}));
  EXPECT_EQ(caps(host, "Bare", "Box"), (Caps{0, 4, false}));
  EXPECT_EQ(caps(host, "Box", "Bare"), (Caps{8, 0, false}));
  EXPECT_EQ(caps(host, "Nothing", "Box").error(), AudioError::device("no output device \"Nothing\""));
  EXPECT_EQ(caps(host, "Box", std::nullopt).error(), AudioError::device("no default input device"));
  EXPECT_EQ(caps(host, "Broken", "Box").error(), AudioError::device("busy"));
}

}  // namespace
}  // namespace measure::audio
