// What the audio devices and the real-time engine fail with: the facility's or our own English
// text about a device, or an input that delivers nothing. The measurement's own error type
// carries both cases (as its Device and NoInput cases); `measure::audio` keeps this small one so
// that the device layer stands without it.
#pragma once

#include <string>

namespace measure::audio {

struct AudioError {
  enum class Kind {
    Device,   // `text` says what went wrong with a device or the facility
    NoInput,  // the input stream delivered no buffer in time; `text` is empty
  };
  Kind kind = Kind::Device;
  std::string text;

  static AudioError device(std::string text) { return {Kind::Device, std::move(text)}; }
  static AudioError no_input() { return {Kind::NoInput, {}}; }
  bool operator==(const AudioError&) const = default;
};

}  // namespace measure::audio
