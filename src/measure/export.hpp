// A measurement's files: mono WAV recordings and impulse responses, FRD text of frequency
// responses, and the session.json record of one take and its analysis. Recorded positions and the
// command-line test write them; the measurement workflow writes and reads the WAV files of kept
// measurements and reports. Every problem is a MeasureError::File naming the path.
// (The namespace is `exports`: `export` is a C++ keyword.)
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.hpp"
#include "measure/analysis.hpp"
#include "measure/error.hpp"
#include "measure/program.hpp"
#include "measure/runner.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace measure::exports {

// File "{path}: {reason}".
MeasureError file_error(const std::filesystem::path& path, std::string_view reason);
// The same with a reason said in each language.
MeasureError file_error(const std::filesystem::path& path, const i18n::Message& reason);

using Digest = std::array<std::uint8_t, 32>;

// Writes mono 32-bit float samples, unchanged and unclipped, as a WAVE_FORMAT_EXTENSIBLE file
// (68-byte header). Refuses a rate of 0 and a recording too long for the format. `written`
// receives the SHA-256 of the bytes handed to the file: what it holds unless another hand has
// been at it since.
std::expected<void, MeasureError> write_wav(const std::filesystem::path& path, std::span<const float> samples,
                                            std::uint32_t rate, std::optional<Digest>* written = nullptr);

struct Wav {
  std::vector<float> samples;  // the first channel
  std::uint32_t rate = 0;

  friend bool operator==(const Wav&, const Wav&) = default;
};

// The first channel of a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits, scaled so that full
// scale is ±1; 8-bit samples are unsigned around 128) or 32-bit float samples (as stored).
// Refuses, with the reader's text in each language, anything else: another container or sample
// format, a missing or short chunk, no channel, a rate of 0, or a sample past the end of the bytes.
std::expected<Wav, i18n::Message> decode_wav(std::span<const std::uint8_t> bytes);
// The file read whole and decoded; File "{path}: {reason}" on refusal.
std::expected<Wav, MeasureError> read_wav(const std::filesystem::path& path);

// The SHA-256 of the bytes; none when the digest cannot be made.
std::optional<Digest> sha256(std::span<const std::uint8_t> bytes);

// What identifies the samples of a WAV file: their number, their rate and the SHA-256 of their
// 32-bit float bytes. Two reads that give the same are the same recording.
struct SampleIdentity {
  std::uint64_t count = 0;
  std::uint32_t rate = 0;
  Digest sha256{};
  // None when the digest cannot be made.
  static std::optional<SampleIdentity> of(const Wav& wav);
  friend bool operator==(const SampleIdentity&, const SampleIdentity&) = default;
};

// A WAV file held open and read again when asked: its samples stay readable whatever later becomes
// of its name (a kept folder replaced, set aside or removed), so that memory need not hold them
// meanwhile. Another program may still write into the file itself: once pinned, a read gives only
// the samples first read, and refuses anything else as changed. Copies share the open file;
// threads may read it at once.
class HeldWav {
 public:
  // Refused as `read_wav` refuses a file it cannot open.
  static std::expected<HeldWav, MeasureError> open(const std::filesystem::path& path);
  // Where it was opened or last moved to; its name may have gone since.
  std::filesystem::path path() const;
  // Its bytes now (0 when the system cannot say).
  std::uint64_t size() const;
  // Decoded as `read_wav` decodes; errors name the path it was opened at. Once pinned, samples
  // other than the pinned ones, or bytes that no longer decode (a file cut short where it
  // stands), are refused: "changed on disk since it was read".
  std::expected<Wav, MeasureError> read() const;
  // `read`, then what it gave is pinned: every later read must give the same samples. A stop
  // asked is seen during the read of a long file (`Stopped`), nothing pinned.
  std::expected<Wav, MeasureError> read_and_pin(const std::stop_token& stop = {});
  // The SHA-256 of the whole file as `read_and_pin` read it.
  const std::optional<Digest>& pinned_bytes() const { return pinned_bytes_; }
  // A pinned file's samples now held by another file (a save wrote them there): every copy lets
  // go of the old file, whose room a replaced folder would otherwise keep, and reads the new
  // one. Refused, holding on to the old, when the new one holds other samples.
  std::expected<void, MeasureError> move_to(const std::filesystem::path& path) const;

 private:
  HeldWav() = default;
  // Shared by the copies, so that a move reaches them all.
  struct Held {
    mutable std::mutex mutex;
    std::shared_ptr<const base::Fd> fd;
    std::filesystem::path path;
  };
  std::shared_ptr<Held> held_;
  std::optional<SampleIdentity> pinned_;
  std::optional<Digest> pinned_bytes_;
  std::expected<Wav, MeasureError> read(std::optional<Digest>* bytes_digest, const std::stop_token& stop = {}) const;
};

// FRD text: a header line naming the program, then "{Hz:.4} {dB:.4} {degrees:.3}" per frequency,
// as many lines as the shorter list has values; the level is floored at −200 dB. The text is
// built whole before it is written.
std::expected<void, MeasureError> write_frd(const std::filesystem::path& path, std::span<const double> freqs,
                                            std::span<const response::C64> values);

// The content of session.json, keys in this order.
struct SessionRecord {
  std::uint32_t detector = 1;
  std::string output;  // description of the output device
  std::string input;   // description of the input device
  std::uint32_t out_rate = 0;
  std::uint32_t in_rate = 0;
  program::Program program;
  std::vector<std::uint64_t> starts;
  runner::RigStats stats;
  std::optional<double> drift_ppm;    // absent without an analysis
  std::optional<double> latency_ms;   // likewise
  std::optional<double> residual_us;  // likewise
  std::vector<analysis::Detection> detections;
  std::vector<Warning> warnings;
  std::uint64_t ir_t0 = 0;  // round(0.1 × the program's rate): time zero in the response files
  std::optional<std::string> error;  // the failed analysis's text, in the current language

  // The record of a take with its analysis, or the error the analysis failed with, or neither
  // (`outcome` null).
  static SessionRecord of(std::string output, std::string input, const program::Program& program,
                          const runner::Take& take, const std::expected<analysis::Analysis, MeasureError>* outcome);

  // The JSON text indented by two spaces.
  std::expected<std::string, std::string> to_text() const;
  // Writes the text to `path`; File "{path}: {reason}" when it cannot be made or written.
  std::expected<void, MeasureError> save(const std::filesystem::path& path) const;
};

// The largest WAV file read back: hours of a 192 kHz recording, far beyond any measurement.
inline constexpr std::uint64_t WAV_LIMIT = std::uint64_t{1} << 30;

// Reads a whole regular file of at most `limit` bytes; the system's or the reader's text on failure.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uint64_t limit);
// Creates or truncates the file and writes the bytes; the system's text on failure.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace measure::exports
