/*
 * Plays the part of an audio facility from a script, so that stream code can be tested without a
 * sound device. The host answers queries from its list of scripted devices and builds streams,
 * keeping a shared reference to each one while the caller gets a handle that releases it. Samples
 * travel as raw format values, which are packed into bytes before an input callback and unpacked
 * after an output callback. Either the test moves the buffers or, once started, a thread per
 * stream does so in real time. One mutex covers both the callbacks and the release, so a released
 * stream calls nobody.
 */
#include "platform/audio_fake.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/thread.hpp"

namespace platform::audio {
namespace {

// Frames per buffer when the stream asks for the device's default.
constexpr std::size_t DEFAULT_FRAMES = 256;

// The negated result is also the divisor and factor of from_raw and to_raw: 32768 for I16, 1 for
// the float default.
double lowest(SampleFormat format) {
  switch (format) {
    case SampleFormat::I32: return -2147483648.0;
    case SampleFormat::I24: return I24_MIN;
    case SampleFormat::I16: return -32768.0;
    default: return -1.0;
  }
}

// One step short of the scale for the integer formats, because two's complement has no positive
// counterpart of its lowest value.
double highest(SampleFormat format) {
  switch (format) {
    case SampleFormat::I32: return 2147483647.0;
    case SampleFormat::I24: return I24_MAX;
    case SampleFormat::I16: return 32767.0;
    default: return 1.0;
  }
}

void write_raw(SampleFormat format, double raw, std::byte* at) {
  switch (format) {
    case SampleFormat::I32:
    case SampleFormat::I24: {
      // Clamping comes before the cast, since converting a double outside the integer's range is
      // undefined. The cast drops any fraction: 1.9 is stored as 1, and for I16 40000 becomes
      // 32767.
      const auto v = static_cast<std::int32_t>(std::clamp(raw, lowest(format), highest(format)));
      std::memcpy(at, &v, sizeof v);
      return;
    }
    case SampleFormat::I16: {
      const auto v = static_cast<std::int16_t>(std::clamp(raw, lowest(format), highest(format)));
      std::memcpy(at, &v, sizeof v);
      return;
    }
    default: {
      // Floats are not clamped, so a test can hand over values beyond full scale.
      const auto v = static_cast<float>(raw);
      std::memcpy(at, &v, sizeof v);
      return;
    }
  }
}

// Inverse of write_raw for values that fit the format. It copies with memcpy because the bytes are
// not objects of the sample type, and applies no scaling.
double read_raw(SampleFormat format, const std::byte* at) {
  switch (format) {
    case SampleFormat::I32:
    case SampleFormat::I24: {
      std::int32_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    case SampleFormat::I16: {
      std::int16_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    default: {
      float v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
  }
}

// The handle the engine holds: releasing it releases the fake's stream, which stays readable.
class Handle final : public Stream {
 public:
  explicit Handle(std::shared_ptr<FakeStream> stream) : stream_(std::move(stream)) {}
  // Only the callbacks and the clock end here. The host's list still shares the stream, so a test
  // can read its counters and played samples afterwards.
  ~Handle() override { stream_->release(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  std::expected<void, Error> start() override { return stream_->start(); }

 private:
  std::shared_ptr<FakeStream> stream_;
};

}  // namespace

// For I16, 16384 gives 0.5 and -32768 gives exactly -1, while 32767 stays just below 1.
float from_raw(SampleFormat format, double raw) {
  return static_cast<float>(format == SampleFormat::F32 ? raw : raw / -lowest(format));
}

// For I16, 0.5 becomes 16384, and 1.0 scales to 32768 and is clamped to 32767. F32 passes through
// without rounding or clamping.
double to_raw(SampleFormat format, float value) {
  if (format == SampleFormat::F32) return value;
  return std::clamp(std::round(value * -lowest(format)), lowest(format), highest(format));
}

// ---- streams --------------------------------------------------------------------------------

FakeStream::FakeStream(std::string device, Direction direction, StreamConfig config,
                       InputCallback input, OutputCallback output, ErrorCallback error,
                       const FakeDevice& script, Clocking clocking)
    : device_(std::move(device)),
      direction_(direction),
      config_(config),
      clocking_(clocking),
      start_error_(script.start_error),
      silent_(script.silent),
      source_(script.source),
      input_(std::move(input)),
      output_(std::move(output)),
      error_(std::move(error)) {}

// The clock thread uses this object, so it has to be joined before the members go. After an
// earlier release through the handle this second call changes nothing.
FakeStream::~FakeStream() { release(); }

std::size_t FakeStream::frames_per_buffer() const {
  return config_.buffer_frames.value_or(DEFAULT_FRAMES);
}

std::expected<void, Error> FakeStream::start() {
  // A scripted failure leaves the stream unstarted: no flag, no thread, no first buffer.
  if (start_error_) return std::unexpected(*start_error_);
  started_.store(true);
  if (clocking_ == Clocking::Timed) {
    clock_ = base::spawn("fake audio", [this](std::stop_token stop) { run_timed(stop); });
  } else if (direction_ == Direction::Input && !silent_) {
    // Runs the input callback on the caller's thread, before start() returns.
    deliver(std::vector<double>(frames_per_buffer() * config_.channels, 0.0));
  }
  return {};
}

void FakeStream::release() {
  // The join must come before run_ is taken: the clock thread locks run_ for each buffer, so
  // joining while holding it could wait forever.
  if (clock_.joinable()) {
    clock_.request_stop();
    clock_.join();
  }
  // Waits for a callback in progress on another thread; clearing the callbacks under the same lock
  // makes later deliver, pull and fail calls do nothing.
  std::lock_guard lock(run_);
  released_.store(true);
  input_ = nullptr;
  output_ = nullptr;
  error_ = nullptr;
}

// Packs the values before locking, so run_ is held only for the callback and the count. The
// callback must not release its own stream, because run_ is not recursive.
void FakeStream::deliver(std::span<const double> raw) {
  const std::size_t width = sample_bytes(config_.format);
  std::vector<std::byte> bytes(raw.size() * width);
  for (std::size_t i = 0; i < raw.size(); ++i) write_raw(config_.format, raw[i], &bytes[i * width]);
  std::lock_guard lock(run_);
  if (!input_) return;
  // The callback counts frames, not values: 512 values on 2 channels are 256 frames. The max
  // avoids dividing by zero when the configuration has no channels.
  input_(bytes.data(), raw.size() / std::max<std::size_t>(config_.channels, 1));
  buffers_.fetch_add(1);
}

// The buffer starts zeroed, so samples the callback leaves untouched read as silence. An input
// stream has no output callback and gives an empty result.
std::vector<double> FakeStream::pull(std::size_t frames) {
  const std::size_t width = sample_bytes(config_.format);
  std::vector<std::byte> bytes(frames * config_.channels * width);
  {
    std::lock_guard lock(run_);
    if (!output_) return {};
    output_(bytes.data(), frames);
    buffers_.fetch_add(1);
  }
  std::vector<double> out(frames * config_.channels);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = read_raw(config_.format, &bytes[i * width]);
  return out;
}

// Reports the error under run_, as a data callback would run, and changes nothing else: the stream
// stays started and the buffer count is unaffected.
void FakeStream::fail(const Error& error) {
  std::lock_guard lock(run_);
  if (error_) error_(error);
}

// Returns a copy under its own mutex, so a test can look while the clock thread goes on appending.
std::vector<float> FakeStream::played() const {
  std::lock_guard lock(played_mutex_);
  return played_;
}

void FakeStream::run_timed(std::stop_token stop) {
  const std::size_t frames = frames_per_buffer();
  // A buffer lasts frames / rate seconds: 256 frames at 48000 Hz take about 5.33 ms.
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(frames) / config_.rate));
  auto next = std::chrono::steady_clock::now();
  std::uint64_t frame = 0;
  std::vector<double> buffer(frames * config_.channels);
  while (!stop.stop_requested()) {
    // Each deadline builds on the previous one, not on the current time, so delays do not add up.
    // After a late wake-up the following sleeps return at once until the schedule is met again.
    next += period;
    std::this_thread::sleep_until(next);
    // Deadlines keep moving during a pause but the frame position does not, so the source resumes
    // at the frame where it stopped and no missed buffers are made up.
    if (paused_.load()) continue;
    if (direction_ == Direction::Input) {
      if (silent_) continue;
      // Without a source the stream records silence. Source values are full scale and go through
      // to_raw, because deliver expects raw units.
      for (std::size_t n = 0; n < frames; ++n)
        for (std::uint16_t c = 0; c < config_.channels; ++c)
          buffer[n * config_.channels + c] =
              source_ ? to_raw(config_.format, source_(frame + n, c)) : 0.0;
      deliver(buffer);
    } else {
      const auto out = pull(frames);
      // pull has already let go of run_ here, so the two mutexes are not held together. Only index
      // n * channels is kept, the first channel of each frame, and an empty pull adds nothing.
      std::lock_guard lock(played_mutex_);
      for (std::size_t n = 0; n < frames && n * config_.channels < out.size(); ++n)
        played_.push_back(from_raw(config_.format, out[n * config_.channels]));
    }
    frame += frames;
  }
}

// ---- host -----------------------------------------------------------------------------------

FakeHost::FakeHost(std::vector<FakeDevice> devices, Clocking clocking)
    : devices_(std::move(devices)), clocking_(clocking) {}

// Hands out a copy of the list, whose shared pointers keep the streams alive for the caller, even
// past the host.
std::vector<std::shared_ptr<FakeStream>> FakeHost::streams() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

std::shared_ptr<FakeStream> FakeHost::last(Direction direction) const {
  std::lock_guard lock(mutex_);
  for (auto it = streams_.rbegin(); it != streams_.rend(); ++it)
    if ((*it)->direction() == direction) return *it;
  return nullptr;
}

// A device's id is its index in the script list, which script_of later uses to find it again.
std::expected<std::vector<Device>, Error> FakeHost::devices() {
  if (list_error) return std::unexpected(*list_error);
  std::vector<Device> out;
  for (std::uint32_t i = 0; i < devices_.size(); ++i)
    out.push_back(Device{devices_[i].name, i, devices_[i].input, devices_[i].output});
  return out;
}

// Looks the name up in the script; with duplicate names the first entry wins. A name that matches
// no device gives the same result as no default at all.
std::optional<Device> FakeHost::default_device(Direction direction) {
  const auto& name = direction == Direction::Input ? default_input : default_output;
  if (!name) return std::nullopt;
  for (std::uint32_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].name == *name)
      return Device{devices_[i].name, i, devices_[i].input, devices_[i].output};
  return std::nullopt;
}

// Both the index and the name must match, so a stale or foreign Device is refused instead of being
// answered from another entry. The pointer goes into devices_, which is filled at construction and
// not altered afterwards.
const FakeDevice* FakeHost::script_of(const Device& device) const {
  if (device.id >= devices_.size() || devices_[device.id].name != device.name) return nullptr;
  return &devices_[device.id];
}

std::expected<std::vector<ConfigRange>, Error> FakeHost::ranges(const Device& device,
                                                                Direction direction) {
  const FakeDevice* script = script_of(device);
  if (script == nullptr) return std::unexpected(Error{ErrorKind::Other, "no such device"});
  if (script->ranges_error) return std::unexpected(*script->ranges_error);
  return direction == Direction::Input ? script->input_ranges : script->output_ranges;
}

std::optional<std::uint32_t> FakeHost::default_rate(const Device& device, Direction direction) {
  const FakeDevice* script = script_of(device);
  if (script == nullptr) return std::nullopt;
  return direction == Direction::Input ? script->default_input_rate : script->default_output_rate;
}

std::expected<std::unique_ptr<Stream>, Error> FakeHost::build_input(const Device& device,
                                                                    const StreamConfig& config,
                                                                    InputCallback data,
                                                                    ErrorCallback error) {
  // The empty output callback is what makes pull do nothing on an input stream; build_output
  // mirrors this for deliver.
  return build(device, Direction::Input, config, std::move(data), {}, std::move(error));
}

std::expected<std::unique_ptr<Stream>, Error> FakeHost::build_output(const Device& device,
                                                                     const StreamConfig& config,
                                                                     OutputCallback data,
                                                                     ErrorCallback error) {
  return build(device, Direction::Output, config, {}, std::move(data), std::move(error));
}

// Failures are checked in a fixed order: unknown device, scripted build error, refused rate,
// format that cannot be opened. The listed ranges are not consulted, so a configuration outside
// them is still built. A failed build leaves no entry in the stream list.
std::expected<std::unique_ptr<Stream>, Error> FakeHost::build(const Device& device,
                                                              Direction direction,
                                                              const StreamConfig& config,
                                                              InputCallback input,
                                                              OutputCallback output,
                                                              ErrorCallback error) {
  const FakeDevice* script = script_of(device);
  if (script == nullptr) return std::unexpected(Error{ErrorKind::Other, "no such device"});
  if (script->build_error) return std::unexpected(*script->build_error);
  if (std::ranges::find(script->refused_rates, config.rate) != script->refused_rates.end())
    return std::unexpected(Error{ErrorKind::Other, "sample rate not available"});
  if (sample_bytes(config.format) == 0)
    return std::unexpected(Error{ErrorKind::Other, "sample format not available"});
  // The stream copies what it needs from the script, including the start error that only shows up
  // when start() is called.
  auto stream = std::make_shared<FakeStream>(device.name, direction, config, std::move(input),
                                             std::move(output), std::move(error), *script,
                                             clocking_);
  {
    // Listed before the handle is returned, so last() finds the stream as soon as the caller has
    // it, started or not.
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
  }
  return std::make_unique<Handle>(std::move(stream));
}

}  // namespace platform::audio
