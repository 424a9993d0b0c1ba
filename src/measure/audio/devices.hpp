// The computer's audio devices as the measurement sees them: the lists of names, a user's choice
// of name turned into a device, what a device can do, and the stream configuration to open. It
// keeps no state: every call asks the facility afresh, from any thread. Called by the measurement
// workflow (lists, capability check), the measurement view (`measurement_mic`), the engine and
// the system rig.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/audio/error.hpp"
#include "platform/audio.hpp"

namespace measure::audio {

using platform::audio::ConfigRange;
using platform::audio::Device;
using platform::audio::Direction;
using platform::audio::Host;
using platform::audio::SampleFormat;

// "input" or "output", as the texts name a direction.
std::string_view direction_word(Direction direction);

// The four formats the engine opens, best first; nothing for the others.
std::optional<int> preference_rank(SampleFormat format);
// "F32", "I32", "I24", "I16"; "?" for a format the engine never opens.
std::string_view printed_name(SampleFormat format);

struct DeviceNames {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// The names of the devices that record and of those that play, each in the facility's order.
std::expected<DeviceNames, AudioError> devices(Host& host);

// The device for a user's choice: the exact name, else the one name equal to it once instance
// numbers are left out on both sides, else the one name containing it (ignoring letter case and
// instance numbers). No choice: a measurement microphone among the inputs, else the system's
// default device. Refuses with "no {} device "{}"", "several {} devices match "{}"" or
// "no default {} device".
std::expected<Device, AudioError> find(Host& host, Direction direction,
                                       std::optional<std::string_view> name);

// The name with "(12- " turned into "(" after every opening parenthesis: Windows numbers the
// instances of identical devices that way.
std::string without_instance(std::string_view name);

// The one name of the list that looks like a measurement microphone; absent when none or more
// than one does.
std::optional<std::string> measurement_mic(std::span<const std::string> names);

struct Formats {
  std::vector<ConfigRange> ranges;
  std::optional<std::uint32_t> default_rate;
};

// The device's configuration ranges of the direction and its default rate (absent when the
// facility has none, which is no error).
std::expected<Formats, AudioError> formats(Host& host, const Device& device, Direction direction);

// The best range at `rate` with at least `min_channels` channels: F32 before I32, I24 and I16,
// then the fewest channels for an input and the count nearest 2 for an output; the first of
// equals. Absent when none fits.
std::optional<ConfigRange> best_at(std::span<const ConfigRange> ranges, Direction direction,
                                   std::uint32_t rate, std::uint16_t min_channels);

// Whether the device can run at 96000 Hz with at least `min_channels` channels.
bool takes(Host& host, const Device& device, Direction direction, std::uint16_t min_channels);

struct Caps {
  std::uint16_t out_channels = 0;  // most channels of any output range; 0 without ranges
  std::uint16_t in_channels = 0;   // most channels of any input range; 0 without ranges
  bool same_device = false;
  bool operator==(const Caps&) const = default;
};

// What the chosen pair of devices can do (the names as for `find`).
std::expected<Caps, AudioError> caps(Host& host, std::optional<std::string_view> output,
                                     std::optional<std::string_view> input);

// The facility's failure as a Device error with its text.
AudioError device_error(const platform::audio::Error& error);

}  // namespace measure::audio
