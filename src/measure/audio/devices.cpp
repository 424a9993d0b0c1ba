/*
 * Narrows the host's device list to one direction, then to one device and one configuration range.
 * A name goes through `find`, which tries ever looser comparisons and stops at the first that
 * settles on a single device; a configuration goes through `formats` and `best_at`, which `takes`
 * joins into a yes or no. Host failures become an `AudioError` in `device_error`. `caps` looks up
 * the output first, so an output failure is reported before the input is tried.
 */
#include "measure/audio/devices.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "products/product.hpp"

namespace measure::audio {
namespace {

bool supports(const Device& device, Direction direction) {
  return direction == Direction::Input ? device.input : device.output;
}

// A device that does both directions appears in both lists. An empty list counts as success, so
// callers have to cope with no devices.
std::expected<std::vector<Device>, AudioError> devices_of(Host& host, Direction direction) {
  auto all = host.devices();
  if (!all) return std::unexpected(device_error(all.error()));
  std::vector<Device> out;
  for (auto& device : *all)
    if (supports(device, direction)) out.push_back(std::move(device));
  return out;
}

// The one device whose name, once `key` of it is taken, satisfies `matches`; none or several:
// nothing, and `several` tells which.
template <class Key, class Match>
std::optional<Device> only_match(std::span<const Device> devices, Key key, Match matches,
                                 bool& several) {
  // Points into the caller's span; the device is copied only once the scan has shown it to be the
  // sole match.
  const Device* found = nullptr;
  several = false;
  for (const auto& device : devices) {
    if (!matches(key(device.name))) continue;
    if (found != nullptr) {
      several = true;
      return std::nullopt;
    }
    found = &device;
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Counts ranges of every format, even those `preference_rank` rejects, so the figure can exceed
// what `best_at` would open.
std::uint16_t most_channels(std::span<const ConfigRange> ranges) {
  std::uint16_t most = 0;
  for (const auto& r : ranges) most = std::max(most, r.channels);
  return most;
}

}  // namespace

std::string_view direction_word(Direction direction) {
  return direction == Direction::Input ? "input" : "output";
}

// A smaller rank is better. `best_at` compares the ranks and skips a range whose format has none.
std::optional<int> preference_rank(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return 0;
    case SampleFormat::I32: return 1;
    case SampleFormat::I24: return 2;
    case SampleFormat::I16: return 3;
    default: return std::nullopt;
  }
}

std::string_view printed_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return "F32";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I24: return "I24";
    case SampleFormat::I16: return "I16";
    default: return "?";
  }
}

AudioError device_error(const platform::audio::Error& error) {
  return AudioError::device(error.text);
}

// A failure in either direction returns the error alone; input names already gathered are dropped.
std::expected<DeviceNames, AudioError> devices(Host& host) {
  DeviceNames names;
  for (Direction direction : {Direction::Input, Direction::Output}) {
    auto list = devices_of(host, direction);
    if (!list) return std::unexpected(list.error());
    auto& out = direction == Direction::Input ? names.inputs : names.outputs;
    for (auto& device : *list) out.push_back(std::move(device.name));
  }
  return names;
}

// Copies character by character and looks ahead after each parenthesis: in "Mic (12- USB)" the
// digits end at the dash, the copy resumes at "U", and the result is "Mic (USB)".
std::string without_instance(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    if (name[i] != '(') continue;
    std::size_t j = i + 1;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
    // At least one digit is required, so "(- x" stays as it is. `i` lands on the space after the
    // dash and the loop's own increment steps over it.
    if (j > i + 1 && name.substr(j).starts_with("- ")) i = j + 1;
  }
  return out;
}

std::optional<std::string> measurement_mic(std::span<const std::string> names) {
  // Kept in lower case because they are searched for in the lowered name.
  static constexpr std::array<std::string_view, 7> MARKS = {
      "umik", "minidsp", "dayton", "imm-6", "emm-6", "ecm8000", "measurement"};
  const std::string* found = nullptr;
  for (const auto& name : names) {
    const std::string lower = product::lower_case(name);
    const bool looks = std::ranges::any_of(
        MARKS, [&](std::string_view mark) { return lower.find(mark) != std::string::npos; });
    if (!looks) continue;
    // A second match gives up rather than picking by list order; `find` then falls back to the
    // default device.
    if (found != nullptr) return std::nullopt;
    found = &name;
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::expected<Device, AudioError> find(Host& host, Direction direction,
                                       std::optional<std::string_view> name) {
  auto list = devices_of(host, direction);
  if (!list) return std::unexpected(list.error());
  const std::string_view word = direction_word(direction);

  if (!name) {
    if (direction == Direction::Input) {
      std::vector<std::string> names;
      for (const auto& device : *list) names.push_back(device.name);
      // The name was taken from this same list, so the search finds it.
      if (auto mic = measurement_mic(names))
        return *std::ranges::find(*list, *mic, &Device::name);
    }
    if (auto device = host.default_device(direction)) return *device;
    return std::unexpected(AudioError::device(fmt::format("no default {} device", word)));
  }

  // The exact name has to come first: with "Mic (2- USB)" and "Mic (3- USB)" both present, the
  // later steps drop the numbers and could no longer tell them apart.
  if (auto exact = std::ranges::find(*list, *name, &Device::name); exact != list->end())
    return *exact;

  const std::string key = without_instance(*name);
  bool several = false;
  // Two matches here are not reported yet. Both also contain the key, so the substring step below
  // finds them again and sets `several`.
  if (auto device = only_match(
          *list, [](const std::string& n) { return without_instance(n); },
          [&](const std::string& n) { return n == key; }, several))
    return *device;

  const std::string lower_key = product::lower_case(key);
  if (auto device = only_match(
          *list, [](const std::string& n) { return product::lower_case(without_instance(n)); },
          [&](const std::string& n) { return n.find(lower_key) != std::string::npos; }, several))
    return *device;
  if (several)
    return std::unexpected(
        AudioError::device(fmt::format("several {} devices match \"{}\"", word, *name)));
  return std::unexpected(AudioError::device(fmt::format("no {} device \"{}\"", word, *name)));
}

std::expected<Formats, AudioError> formats(Host& host, const Device& device,
                                           Direction direction) {
  auto ranges = host.ranges(device, direction);
  if (!ranges) return std::unexpected(device_error(ranges.error()));
  return Formats{std::move(*ranges), host.default_rate(device, direction)};
}

std::optional<ConfigRange> best_at(std::span<const ConfigRange> ranges, Direction direction,
                                   std::uint32_t rate, std::uint16_t min_channels) {
  // The format outweighs the channel count: for an output, F32 with 8 channels gives (0, 6) and
  // beats I16 with 2 channels at (3, 0). The rank is dereferenced unchecked, so only ranges that
  // passed the loop's format test may reach this.
  const auto key = [&](const ConfigRange& r) {
    const int channels = r.channels;
    return std::pair{*preference_rank(r.format),
                     direction == Direction::Input ? channels : std::abs(channels - 2)};
  };
  const ConfigRange* best = nullptr;
  for (const auto& r : ranges) {
    if (!preference_rank(r.format) || r.channels < min_channels || r.min_rate > rate ||
        rate > r.max_rate)
      continue;
    // The strict comparison keeps the earlier of two equal ranges, such as outputs with 1 and 3
    // channels, both one away from 2.
    if (best == nullptr || key(r) < key(*best)) best = &r;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

bool takes(Host& host, const Device& device, Direction direction, std::uint16_t min_channels) {
  const auto f = formats(host, device, direction);
  // A failed query counts as no. The default rate is not tried here, so a device that `Side::open`
  // would run at its default rate can still give false.
  return f && best_at(f->ranges, direction, 96000, min_channels).has_value();
}

std::expected<Caps, AudioError> caps(Host& host, std::optional<std::string_view> output,
                                     std::optional<std::string_view> input) {
  auto out = find(host, Direction::Output, output);
  if (!out) return std::unexpected(out.error());
  auto in = find(host, Direction::Input, input);
  if (!in) return std::unexpected(in.error());
  // Compared by full name, instance number included.
  Caps caps{.same_device = out->name == in->name};
  auto out_ranges = host.ranges(*out, Direction::Output);
  if (!out_ranges) return std::unexpected(device_error(out_ranges.error()));
  caps.out_channels = most_channels(*out_ranges);
  auto in_ranges = host.ranges(*in, Direction::Input);
  if (!in_ranges) return std::unexpected(device_error(in_ranges.error()));
  caps.in_channels = most_channels(*in_ranges);
  return caps;
}

}  // namespace measure::audio
