// The audio facility over PortAudio: the default host API's devices, configuration ranges probed
// with Pa_IsFormatSupported, and callback streams whose xrun flags and unexpected ends become
// error callbacks.
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/audio.hpp"

namespace platform::audio {
namespace {

// PortAudio stays initialised while the host or any stream holds this: PortAudio counts nested
// initialisations, so a stream released after the host (at process exit, in any order of static
// destruction) still closes on a live library. PortAudio's calls are not meant to run on several
// threads at once; every call outside the callbacks takes `mutex`.
struct Library {
  Library() : status(Pa_Initialize()) {}
  ~Library() {
    if (status == paNoError) Pa_Terminate();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  PaError status;
  std::mutex mutex;
};

Error error_of(PaError code) {
  std::string text = Pa_GetErrorText(code);
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host != nullptr && host->errorText != nullptr && *host->errorText != '\0')
      text = fmt::format("{}: {}", text, host->errorText);
  }
  return Error{ErrorKind::Other, std::move(text)};
}

std::optional<PaSampleFormat> pa_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32: return paFloat32;
    case SampleFormat::I32: return paInt32;
    case SampleFormat::I16: return paInt16;
    // PortAudio's 24-bit samples are packed in three bytes, not the 32-bit container the layer
    // speaks; PortAudio converts to any format it offers, so F32 always serves instead.
    default: return std::nullopt;
  }
}

// The rates probed on every device, besides its default rate.
constexpr std::array<std::uint32_t, 6> RATES = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr std::array<SampleFormat, 3> FORMATS = {SampleFormat::F32, SampleFormat::I32,
                                                 SampleFormat::I16};

// What every xrun reports: built once, so the audio thread hands it on without allocating.
const Error& xrun_error() {
  static const Error error{ErrorKind::Xrun, "buffer underrun or overrun"};
  return error;
}

class PortAudioStream final : public Stream {
 public:
  PortAudioStream(std::shared_ptr<Library> library, Direction direction, InputCallback input,
                  OutputCallback output, ErrorCallback error)
      : library_(std::move(library)),
        direction_(direction),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)) {}

  ~PortAudioStream() override {
    if (stream_ == nullptr) return;
    std::lock_guard lock(library_->mutex);
    stopping_.store(true);
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
  }

  std::expected<void, Error> open(const PaStreamParameters& parameters, double rate,
                                  unsigned long frames) {
    const bool input = direction_ == Direction::Input;
    // Samples pass unchanged: the engine bounds its output itself and measures what it records.
    const PaError code = Pa_OpenStream(&stream_, input ? &parameters : nullptr,
                                       input ? nullptr : &parameters, rate, frames,
                                       paClipOff | paDitherOff, &PortAudioStream::callback, this);
    if (code != paNoError) {
      stream_ = nullptr;
      return std::unexpected(error_of(code));
    }
    Pa_SetStreamFinishedCallback(stream_, &PortAudioStream::finished);
    return {};
  }

  std::expected<void, Error> start() override {
    std::lock_guard lock(library_->mutex);
    const PaError code = Pa_StartStream(stream_);
    if (code != paNoError) return std::unexpected(error_of(code));
    return {};
  }

 private:
  static int callback(const void* in, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* user) {
    auto& self = *static_cast<PortAudioStream*>(user);
    if (self.direction_ == Direction::Input) {
      if ((flags & (paInputOverflow | paInputUnderflow)) != 0) self.error_(xrun_error());
      self.input_(in, frames);
    } else {
      if ((flags & (paOutputUnderflow | paOutputOverflow)) != 0) self.error_(xrun_error());
      self.output_(out, frames);
    }
    return paContinue;
  }

  // A stream ends on its own only when the device failed or went away.
  static void finished(void* user) {
    auto& self = *static_cast<PortAudioStream*>(user);
    if (!self.stopping_.load()) self.error_(Error{ErrorKind::Other, "the audio stream stopped"});
  }

  std::shared_ptr<Library> library_;
  Direction direction_;
  InputCallback input_;
  OutputCallback output_;
  ErrorCallback error_;
  PaStream* stream_ = nullptr;
  std::atomic<bool> stopping_{false};
};

class PortAudioHost final : public Host {
 public:
  PortAudioHost() : library_(std::make_shared<Library>()) {}

  std::expected<std::vector<Device>, Error> devices() override {
    std::lock_guard lock(library_->mutex);
    if (library_->status != paNoError) return std::unexpected(error_of(library_->status));
    const PaHostApiIndex api = Pa_GetDefaultHostApi();
    if (api < 0) return std::unexpected(error_of(api));
    const PaHostApiInfo* info = Pa_GetHostApiInfo(api);
    std::vector<Device> out;
    for (int i = 0; info != nullptr && i < info->deviceCount; ++i) {
      const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
      if (index < 0) return std::unexpected(error_of(index));
      if (auto device = device_at(index)) out.push_back(std::move(*device));
    }
    return out;
  }

  std::optional<Device> default_device(Direction direction) override {
    std::lock_guard lock(library_->mutex);
    if (library_->status != paNoError) return std::nullopt;
    const PaHostApiIndex api = Pa_GetDefaultHostApi();
    const PaHostApiInfo* info = api < 0 ? nullptr : Pa_GetHostApiInfo(api);
    if (info == nullptr) return std::nullopt;
    const PaDeviceIndex index =
        direction == Direction::Input ? info->defaultInputDevice : info->defaultOutputDevice;
    if (index == paNoDevice) return std::nullopt;
    return device_at(index);
  }

  std::expected<std::vector<ConfigRange>, Error> ranges(const Device& device,
                                                        Direction direction) override {
    std::lock_guard lock(library_->mutex);
    auto info = info_of(device);
    if (!info) return std::unexpected(info.error());
    const bool input = direction == Direction::Input;
    const int channels = std::min(
        input ? (*info)->maxInputChannels : (*info)->maxOutputChannels, int{MAX_LISTED_CHANNELS});
    if (channels <= 0) return std::vector<ConfigRange>{};

    // PortAudio has no list of configurations, only a yes or no for one: formats and rates are
    // probed one at a time, and every channel count up to the device's maximum is taken as
    // usable, since PortAudio opens the device with the channels it needs and hands over those
    // asked for.
    const auto supported = [&](SampleFormat format, double rate) {
      const PaStreamParameters p = parameters(device.id, direction, 1, *pa_format(format), **info);
      return Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p, rate) ==
             paFormatIsSupported;
    };
    std::vector<std::uint32_t> rates;
    const auto default_rate = rate_of(**info);
    for (std::uint32_t rate : RATES)
      if (supported(SampleFormat::F32, rate)) rates.push_back(rate);
    if (default_rate && std::ranges::find(rates, *default_rate) == rates.end() &&
        supported(SampleFormat::F32, *default_rate))
      rates.push_back(*default_rate);
    const double probe_rate = default_rate ? *default_rate : 48000.0;

    std::vector<ConfigRange> out;
    for (SampleFormat format : FORMATS) {
      if (format != SampleFormat::F32 && !supported(format, probe_rate)) continue;
      for (int c = 1; c <= channels; ++c)
        for (std::uint32_t rate : rates)
          out.push_back(ConfigRange{static_cast<std::uint16_t>(c), rate, rate, format, {}});
    }
    return out;
  }

  std::optional<std::uint32_t> default_rate(const Device& device, Direction) override {
    std::lock_guard lock(library_->mutex);
    auto info = info_of(device);
    if (!info) return std::nullopt;
    return rate_of(**info);
  }

  std::expected<std::unique_ptr<Stream>, Error> build_input(const Device& device,
                                                            const StreamConfig& config,
                                                            InputCallback data,
                                                            ErrorCallback error) override {
    return build(device, Direction::Input, config, std::move(data), {}, std::move(error));
  }

  std::expected<std::unique_ptr<Stream>, Error> build_output(const Device& device,
                                                             const StreamConfig& config,
                                                             OutputCallback data,
                                                             ErrorCallback error) override {
    return build(device, Direction::Output, config, {}, std::move(data), std::move(error));
  }

 private:
  static std::optional<std::uint32_t> rate_of(const PaDeviceInfo& info) {
    if (!(info.defaultSampleRate >= 1.0 && info.defaultSampleRate < 4.0e9)) return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(info.defaultSampleRate));
  }

  static PaStreamParameters parameters(std::uint32_t id, Direction direction, int channels,
                                       PaSampleFormat format, const PaDeviceInfo& info) {
    // A measurement wants no gaps rather than a short delay: the device's safe latency.
    const double latency = direction == Direction::Input ? info.defaultHighInputLatency
                                                         : info.defaultHighOutputLatency;
    return PaStreamParameters{static_cast<PaDeviceIndex>(id), channels, format, latency, nullptr};
  }

  std::optional<Device> device_at(PaDeviceIndex index) const {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr || info->name == nullptr) return std::nullopt;
    return Device{info->name, static_cast<std::uint32_t>(index), info->maxInputChannels > 0,
                  info->maxOutputChannels > 0};
  }

  std::expected<const PaDeviceInfo*, Error> info_of(const Device& device) const {
    if (library_->status != paNoError) return std::unexpected(error_of(library_->status));
    const PaDeviceInfo* info = Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device.id));
    if (info == nullptr || info->name == nullptr || device.name != info->name)
      return std::unexpected(Error{ErrorKind::Other, "the device is no longer available"});
    return info;
  }

  std::expected<std::unique_ptr<Stream>, Error> build(const Device& device, Direction direction,
                                                      const StreamConfig& config,
                                                      InputCallback input, OutputCallback output,
                                                      ErrorCallback error) {
    const auto format = pa_format(config.format);
    if (!format)
      return std::unexpected(Error{ErrorKind::Other, "sample format not available here"});
    auto stream = std::make_unique<PortAudioStream>(library_, direction, std::move(input),
                                                    std::move(output), std::move(error));
    std::lock_guard lock(library_->mutex);
    auto info = info_of(device);
    if (!info) return std::unexpected(info.error());
    const PaStreamParameters p = parameters(device.id, direction, config.channels, *format, **info);
    if (auto opened = stream->open(p, config.rate, config.buffer_frames.value_or(0)); !opened)
      return std::unexpected(opened.error());
    return stream;
  }

  std::shared_ptr<Library> library_;
};

}  // namespace

Host& default_host() {
  static PortAudioHost host;
  return host;
}

}  // namespace platform::audio
