// A scripted audio facility for tests: devices with the names, configuration ranges, default
// rates and failures a test gives them, and streams the test drives buffer by buffer (or that a
// thread of their own drives in real time). Used by the tests and benchmarks of measure::audio.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.hpp"

namespace platform::audio {

struct FakeDevice {
  std::string name{};
  bool input = false;
  bool output = false;
  std::vector<ConfigRange> input_ranges{};
  std::vector<ConfigRange> output_ranges{};
  std::optional<std::uint32_t> default_input_rate{};
  std::optional<std::uint32_t> default_output_rate{};
  std::optional<Error> ranges_error{};  // listing its ranges fails
  std::optional<Error> build_error{};   // building a stream on it fails
  std::vector<std::uint32_t> refused_rates{};  // building a stream at one of these rates fails,
                                               // although its ranges list the rate
  std::optional<Error> start_error{};   // starting a stream on it fails
  bool silent = false;                // its input streams never deliver a buffer
  // What its input streams record in timed mode, in full scale: channel c of frame n.
  std::function<float(std::uint64_t n, std::uint16_t c)> source{};
};

enum class Clocking {
  // The test delivers every buffer itself; an input stream hands over one buffer of silence as
  // it starts, so that whoever opens it sees the stream running.
  Manual,
  // Each started stream runs its own thread ("fake audio") that delivers one buffer per buffer
  // period of real time until the stream is released or paused.
  Timed,
};

// One stream the fake built. Samples are handed over as raw values in the stream's format units
// (I16 from −32768 to 32767, F32 as is), so a test sees conversions exactly.
class FakeStream {
 public:
  FakeStream(std::string device, Direction direction, StreamConfig config, InputCallback input,
             OutputCallback output, ErrorCallback error, const FakeDevice& script,
             Clocking clocking);
  ~FakeStream();
  FakeStream(const FakeStream&) = delete;
  FakeStream& operator=(const FakeStream&) = delete;

  const std::string& device() const { return device_; }
  Direction direction() const { return direction_; }
  const StreamConfig& config() const { return config_; }
  bool started() const { return started_.load(); }
  bool released() const { return released_.load(); }
  // Buffers delivered so far (both clockings).
  std::uint64_t buffers() const { return buffers_.load(); }

  // One input buffer, interleaved, `config().channels` values per frame. Ignored once released.
  void deliver(std::span<const double> raw);
  // One output buffer of `frames` frames, interleaved; empty once released.
  std::vector<double> pull(std::size_t frames);
  // A stream error, reported through the stream's error callback.
  void fail(const Error& error);
  // Timed clocking: a paused stream delivers nothing, as a stalled device would.
  void pause(bool paused) { paused_.store(paused); }
  // Timed clocking: every output sample produced so far, in full scale (first channel only).
  std::vector<float> played() const;

  // Called by the fake's streams.
  std::expected<void, Error> start();
  void release();

 private:
  std::size_t frames_per_buffer() const;
  void run_timed(std::stop_token stop);

  std::string device_;
  Direction direction_;
  StreamConfig config_;
  Clocking clocking_;
  std::optional<Error> start_error_;
  bool silent_;
  std::function<float(std::uint64_t, std::uint16_t)> source_;

  // Held while a callback runs, and by `release`, so that nothing runs after the release.
  std::mutex run_;
  InputCallback input_;
  OutputCallback output_;
  ErrorCallback error_;
  std::atomic<bool> started_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> paused_{false};
  std::atomic<std::uint64_t> buffers_{0};
  mutable std::mutex played_mutex_;
  std::vector<float> played_;
  std::jthread clock_;
};

class FakeHost final : public Host {
 public:
  explicit FakeHost(std::vector<FakeDevice> devices, Clocking clocking = Clocking::Manual);

  // The system's default devices, by name; absent: none.
  std::optional<std::string> default_input;
  std::optional<std::string> default_output;
  // Listing the devices fails with this.
  std::optional<Error> list_error;

  // The streams built so far, oldest first.
  std::vector<std::shared_ptr<FakeStream>> streams() const;
  // The newest stream of the direction; null when none was built.
  std::shared_ptr<FakeStream> last(Direction direction) const;

  std::expected<std::vector<Device>, Error> devices() override;
  std::optional<Device> default_device(Direction direction) override;
  std::expected<std::vector<ConfigRange>, Error> ranges(const Device& device,
                                                        Direction direction) override;
  std::optional<std::uint32_t> default_rate(const Device& device, Direction direction) override;
  std::expected<std::unique_ptr<Stream>, Error> build_input(const Device& device,
                                                            const StreamConfig& config,
                                                            InputCallback data,
                                                            ErrorCallback error) override;
  std::expected<std::unique_ptr<Stream>, Error> build_output(const Device& device,
                                                             const StreamConfig& config,
                                                             OutputCallback data,
                                                             ErrorCallback error) override;

 private:
  const FakeDevice* script_of(const Device& device) const;
  std::expected<std::unique_ptr<Stream>, Error> build(const Device& device, Direction direction,
                                                      const StreamConfig& config,
                                                      InputCallback input, OutputCallback output,
                                                      ErrorCallback error);

  std::vector<FakeDevice> devices_;
  Clocking clocking_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeStream>> streams_;
};

// A raw sample value of the format (as FakeStream takes and gives them) to full scale, and back
// (rounded and clamped to the format's range).
float from_raw(SampleFormat format, double raw);
double to_raw(SampleFormat format, float value);

}  // namespace platform::audio
