// The audio input and output facility the measurement engine plays and records through: the
// default host, its devices and their configuration ranges, and streams whose data callbacks run
// on the facility's own audio thread. `default_host` is PortAudio; `platform::audio::FakeHost`
// (audio_fake.hpp) scripts the same operations for tests. The application picks the host;
// measure::audio alone calls its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

// The channels of a device listed at most; a channel number beyond them names none.
inline constexpr std::uint16_t MAX_LISTED_CHANNELS = 64;

enum class Direction { Input, Output };

// The facility's sample formats. Only F32, I32, I24 and I16 are ever opened; the others exist so
// that a device offering nothing else can be described (and refused).
enum class SampleFormat { F32, I32, I24, I16, I8, I64, U8, U16, U32, U64, F64, Dsd };

// I24 is a 24-bit value, sign-extended, in a 32-bit container (the low 24 bits carry it).
inline constexpr std::int32_t I24_MIN = -(1 << 23);
inline constexpr std::int32_t I24_MAX = (1 << 23) - 1;

struct BufferRange {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  bool operator==(const BufferRange&) const = default;
};

// One supported configuration of a device in one direction.
struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  SampleFormat format = SampleFormat::F32;
  std::optional<BufferRange> buffer;  // absent: the facility does not say
  bool operator==(const ConfigRange&) const = default;
};

enum class ErrorKind {
  Xrun,  // "buffer underrun or overrun": the only kind callers tell apart
  Other,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string text;
};

// A device as the host reports it. Callers tell devices apart by `name` only; `id` means
// something to the host that made it and nothing elsewhere.
struct Device {
  std::string name;
  std::uint32_t id = 0;
  bool input = false;   // supports recording
  bool output = false;  // supports playback
};

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::optional<std::uint32_t> buffer_frames;  // absent: the device's default
  SampleFormat format = SampleFormat::F32;
};

// Data callbacks receive one interleaved buffer of `frames` frames in the stream's format and
// must consume (input) or fill (output) it before they return. They run on the facility's audio
// thread: they must not lock, allocate or log.
using InputCallback = std::function<void(const void* data, std::size_t frames)>;
using OutputCallback = std::function<void(void* data, std::size_t frames)>;
// Stream errors, on any of the facility's threads (an xrun may come from the audio thread).
using ErrorCallback = std::function<void(const Error&)>;

// A built stream. Destroying it releases it, which stops it first: once the destructor has
// returned, neither callback runs again.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual std::expected<void, Error> start() = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Every device of the host, in the host's order.
  virtual std::expected<std::vector<Device>, Error> devices() = 0;
  // The system's default device of the direction; absent when there is none.
  virtual std::optional<Device> default_device(Direction direction) = 0;
  // The device's supported configurations of the direction, in the host's order.
  virtual std::expected<std::vector<ConfigRange>, Error> ranges(const Device& device,
                                                                Direction direction) = 0;
  // The sample rate of the device's default configuration of the direction, when it has one.
  virtual std::optional<std::uint32_t> default_rate(const Device& device, Direction direction) = 0;
  virtual std::expected<std::unique_ptr<Stream>, Error> build_input(const Device& device,
                                                                    const StreamConfig& config,
                                                                    InputCallback data,
                                                                    ErrorCallback error) = 0;
  virtual std::expected<std::unique_ptr<Stream>, Error> build_output(const Device& device,
                                                                     const StreamConfig& config,
                                                                     OutputCallback data,
                                                                     ErrorCallback error) = 0;
};

// The computer's audio devices (PortAudio's default host API). It lives until the process ends;
// streams keep the library open as long as they exist, whatever the order of destruction.
Host& default_host();

// Bytes per sample of a format that can be opened (F32, I32, I24 and I16); 0 for the others.
constexpr std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
    case SampleFormat::I32:
    case SampleFormat::I24: return 4;
    case SampleFormat::I16: return 2;
    default: return 0;
  }
}

}  // namespace platform::audio
