/*
 * Stores a take and reads it back: samples as a mono 32-bit float WAV, a response as FRD text, and
 * the run's details as JSON. Writers build the whole content in memory and pass it to
 * `write_file`; their failures come back as `MeasureError::File` made by `file_error`. Reading a
 * WAV goes from `HeldWav::open` through `read` to `decode_wav`, and the hold keeps the file open
 * between reads. `read_and_pin` records what the samples were; later reads refuse a file that no
 * longer matches, and `move_to` needs that pin. Descriptor and path are replaced together under a
 * mutex.
 */
#include "measure/export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/atomic_file.hpp"
#include "base/bytes.hpp"
#include "base/numbers.hpp"
#include "measure/export_texts.hpp"
#include "measure/json.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"

namespace measure::exports {

namespace {

// Reads errno, so it has to be called right after the failed call, before anything else can
// overwrite it.
std::string system_text() { return std::error_code(errno, std::system_category()).message(); }

constexpr std::uint16_t PCM = 1;
constexpr std::uint16_t IEEE_FLOAT = 3;
// With this code the actual format stands in the first two bytes of the sub-format GUID.
constexpr std::uint16_t EXTENSIBLE = 0xFFFE;
// The sub-format GUID of the extensible layout without its first two bytes (the format code).
constexpr std::array<std::uint8_t, 14> GUID_TAIL = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void append_tag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// Tests the range before comparing, so an offset near the end gives false. `tag` must have four
// characters, because four are compared whatever its size; the space in "fmt " counts.
bool tag_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, tag.data(), 4) == 0;
}

}  // namespace

// For reasons that exist in one wording only, such as the system's own: `said` stays empty.
MeasureError file_error(const std::filesystem::path& path, std::string_view reason) {
  return MeasureError::File{fmt::format("{}: {}", path.string(), reason), std::nullopt};
}

// `text` takes the English reason, while `said` is built from the whole message and so can be
// shown in the language current at display time.
MeasureError file_error(const std::filesystem::path& path, const i18n::Message& reason) {
  return MeasureError::File{fmt::format("{}: {}", path.string(), reason.en),
                            i18n::format(export_texts::PATH_REASON, path.string(), reason)};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto bytes = base::read_file(path, limit);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::string(bytes->begin(), bytes->end());
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_TRUNC empties an existing file at once, before the first byte is written. The mode 0666 is
  // narrowed by the process's umask.
  base::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(system_text());
  if (!base::write_all(file.get(), bytes.data(), bytes.size())) return std::unexpected(system_text());
  // Closing is checked as well, since some file systems report a failed write only then.
  if (!file.close()) return std::unexpected(system_text());
  return {};
}

// ---- WAV --------------------------------------------------------------------------------------

std::expected<void, MeasureError> write_wav(const std::filesystem::path& path, std::span<const float> samples,
                                            std::uint32_t rate, std::optional<Digest>* written) {
  // `decode_wav` refuses a rate of 0, so such a file could not be read back.
  if (rate == 0) return std::unexpected(file_error(path, "sample rate 0"));
  // 4 for "WAVE", 8 + 40 for the fmt chunk and 8 for the data chunk's head make 60.
  constexpr std::uint64_t HEADER_AFTER_SIZE = 60;  // "WAVE", the fmt chunk and the data chunk's head
  const std::uint64_t data = static_cast<std::uint64_t>(samples.size()) * 4;
  // RIFF sizes are 32-bit. The limit is 1,073,741,808 samples, about 6.2 hours at 48 kHz; the sum
  // is taken in 64 bits so that it cannot wrap before the test.
  if (data + HEADER_AFTER_SIZE > UINT32_MAX) return std::unexpected(file_error(path, "too many samples for a WAV file"));

  std::vector<std::uint8_t> out;
  // 68 is the 60 above plus "RIFF" and its size field, which that size does not count.
  out.reserve(static_cast<std::size_t>(data) + 68);
  append_tag(out, "RIFF");
  base::le::append<std::uint32_t>(out, static_cast<std::uint32_t>(HEADER_AFTER_SIZE + data));
  append_tag(out, "WAVE");
  append_tag(out, "fmt ");
  // 16 bytes of basic format, 2 for the extension size and 22 of extension: valid bits (2),
  // channel mask (4) and GUID (16).
  base::le::append<std::uint32_t>(out, 40);
  base::le::append<std::uint16_t>(out, EXTENSIBLE);
  base::le::append<std::uint16_t>(out, 1);  // channels
  base::le::append<std::uint32_t>(out, rate);
  base::le::append<std::uint32_t>(out, rate * 4);  // bytes per second
  base::le::append<std::uint16_t>(out, 4);         // block align
  base::le::append<std::uint16_t>(out, 32);        // bits per sample
  base::le::append<std::uint16_t>(out, 22);        // extension size
  base::le::append<std::uint16_t>(out, 32);        // valid bits
  base::le::append<std::uint32_t>(out, 1);         // channel mask: front left
  base::le::append<std::uint16_t>(out, IEEE_FLOAT);
  out.insert(out.end(), GUID_TAIL.begin(), GUID_TAIL.end());
  append_tag(out, "data");
  base::le::append<std::uint32_t>(out, static_cast<std::uint32_t>(data));
  // Going through the bit pattern keeps each float exact, and the little-endian append gives the
  // same bytes on any host.
  for (const float x : samples) base::le::append<std::uint32_t>(out, std::bit_cast<std::uint32_t>(x));

  if (auto w = write_file(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size())); !w) {
    return std::unexpected(file_error(path, w.error()));
  }
  // Set only after a successful write. If hashing fails it becomes empty, and the write still
  // counts as done.
  if (written) *written = sha256(out);
  return {};
}

std::expected<Wav, i18n::Message> decode_wav(std::span<const std::uint8_t> bytes) {
  using namespace export_texts;
  const auto refused = [](const i18n::Texts& why, auto... values) { return std::unexpected(i18n::format(why, values...)); };
  // The RIFF size at offset 4 is not consulted; the bounds below come from the bytes actually
  // present.
  if (!tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) return refused(NO_HEADER);

  struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
  };
  std::optional<Format> format;
  // Walks the chunks after the 12-byte RIFF head. The condition guarantees a complete 8-byte chunk
  // head, so the size can be read and `body` never passes the end.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = *base::le::read<std::uint32_t>(bytes, at + 4);
    const std::size_t body = at + 8;
    if (tag_at(bytes, at, "fmt ")) {
      // Written as a subtraction, which cannot go below zero because `body` is at most the byte
      // count.
      if (size < 16 || bytes.size() - body < size) return refused(SHORT_FMT);
      Format f;
      f.code = *base::le::read<std::uint16_t>(bytes, body);
      f.channels = *base::le::read<std::uint16_t>(bytes, body + 2);
      f.rate = *base::le::read<std::uint32_t>(bytes, body + 4);
      f.block_align = *base::le::read<std::uint16_t>(bytes, body + 12);
      f.bits = *base::le::read<std::uint16_t>(bytes, body + 14);
      if (f.code == EXTENSIBLE) {
        if (size < 40) return refused(SHORT_EXTENSIBLE);
        // Offset 24 is 16 + 2 + 2 + 4: basic format, extension size, valid bits, channel mask.
        // From here on the sub-format's code is judged like a plain one.
        f.code = *base::le::read<std::uint16_t>(bytes, body + 24);
        if (std::memcmp(bytes.data() + body + 26, GUID_TAIL.data(), GUID_TAIL.size()) != 0)
          return refused(UNKNOWN_SUB_FORMAT);
      }
      if (f.code != PCM && f.code != IEEE_FLOAT) return refused(UNSUPPORTED_CODE, f.code);
      if (f.channels == 0) return refused(NO_CHANNEL);
      if (f.rate == 0) return refused(RATE_ZERO);
      const bool integer = f.code == PCM && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
      const bool real = f.code == IEEE_FLOAT && f.bits == 32;
      if (!integer && !real) return refused(UNSUPPORTED_BITS, f.bits);
      // For example, 2 channels of 24 bits need 6. This also keeps the division by the block size
      // below away from zero and each sample inside its frame.
      if (f.block_align != f.channels * (f.bits / 8)) return refused(BLOCK_ALIGN);
      format = f;
    } else if (tag_at(bytes, at, "data")) {
      if (!format) return refused(DATA_BEFORE_FMT);
      if (bytes.size() - body < size) return refused(SHORT_DATA);
      const std::size_t width = format->bits / 8;
      // Rounds down, so an incomplete last frame is dropped: 10 bytes with a block of 4 give 2
      // frames.
      const std::size_t frames = size / format->block_align;
      Wav wav;
      wav.rate = format->rate;
      wav.samples.reserve(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        // Points to the start of the frame, so only the first channel of a multi-channel file is
        // kept.
        const std::uint8_t* p = bytes.data() + body + i * format->block_align;
        if (format->code == IEEE_FLOAT) {
          wav.samples.push_back(std::bit_cast<float>(base::le::load<std::uint32_t>(std::span<const std::uint8_t, 4>(p, 4))));
          continue;
        }
        std::int32_t v = 0;
        switch (width) {
          case 1: v = static_cast<std::int32_t>(p[0]) - 128; break;  // 8-bit WAV samples are unsigned
          case 2: v = base::le::load<std::int16_t>(std::span<const std::uint8_t, 2>(p, 2)); break;
          // The three bytes go into the upper 24 bits, and the arithmetic shift back extends the
          // sign: FF FF FF becomes 0xFFFFFF00, which is −256, then −1.
          case 3: v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                                 static_cast<std::uint32_t>(p[2]) << 24) >> 8;
                  break;
          default: v = base::le::load<std::int32_t>(std::span<const std::uint8_t, 4>(p, 4)); break;
        }
        // Divides by 2^(bits − 1), so a 16-bit −32768 becomes −1.0 and 32767 about 0.99997. The
        // double holds a 32-bit integer exactly, leaving one rounding, to float.
        wav.samples.push_back(static_cast<float>(std::ldexp(static_cast<double>(v), -static_cast<int>(format->bits - 1))));
      }
      return wav;
    }
    // Chunks are padded to an even length.
    const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1u);
    // A chunk that claims more than is left ends the search. `next` is 64-bit, so a huge size
    // cannot wrap back into the file.
    if (next > bytes.size()) break;
    at = static_cast<std::size_t>(next);
  }
  return refused(format ? NO_DATA : NO_FMT);
}

std::expected<Wav, MeasureError> read_wav(const std::filesystem::path& path) {
  auto held = HeldWav::open(path);
  if (!held) return std::unexpected(held.error());
  return held->read();
}

// The open descriptor stays with the same file even if the path is later renamed or replaced. A
// new hold has no pin, so its reads compare nothing yet.
std::expected<HeldWav, MeasureError> HeldWav::open(const std::filesystem::path& path) {
  auto fd = base::open_for_reading(path);
  if (!fd) return std::unexpected(file_error(path, fd.error().message()));
  HeldWav held;
  held.held_ = std::make_shared<Held>();
  held.held_->fd = std::make_shared<const base::Fd>(std::move(*fd));
  held.held_->path = path;
  return held;
}

// Returns a copy made under the lock, as `move_to` may replace the path at the same time.
std::filesystem::path HeldWav::path() const {
  const std::scoped_lock lock(held_->mutex);
  return held_->path;
}

// Copying the shared pointer under the lock keeps the descriptor open for fstat even if `move_to`
// swaps it meanwhile. A failed fstat gives 0, the same as an empty file.
std::uint64_t HeldWav::size() const {
  std::shared_ptr<const base::Fd> fd;
  {
    const std::scoped_lock lock(held_->mutex);
    fd = held_->fd;
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

std::expected<Wav, MeasureError> HeldWav::read() const { return read(nullptr); }

// Takes descriptor and path in one locked step so that they belong together, then does the slow
// reading without the lock.
std::expected<Wav, MeasureError> HeldWav::read(std::optional<Digest>* bytes_digest, const std::stop_token& stop) const {
  std::shared_ptr<const base::Fd> fd;
  std::filesystem::path path;
  {
    const std::scoped_lock lock(held_->mutex);
    fd = held_->fd;
    path = held_->path;
  }
  auto bytes = base::read_whole(*fd, WAV_LIMIT, stop);
  // Tested before the general failure, so an interrupted read is reported as stopped and not as a
  // file problem. A read that finished is kept even if a stop came in.
  if (!bytes && stop.stop_requested()) return std::unexpected(MeasureError::Stopped{});
  if (!bytes) return std::unexpected(file_error(path, bytes.error().message()));
  // Covers the raw bytes with the header, unlike `SampleIdentity`, and is set even when decoding
  // then fails.
  if (bytes_digest) *bytes_digest = sha256(*bytes);
  auto wav = decode_wav(*bytes);
  // Bytes that decoded once and no longer do were changed where they stand (cut short, say): that
  // is the reason, not the decoder's account of the damage.
  if (!wav && pinned_) return std::unexpected(file_error(path, i18n::format(export_texts::CHANGED_SINCE_READ)));
  if (!wav) return std::unexpected(file_error(path, wav.error()));
  // The same file may have been written into since: what was read first is what it stands for.
  if (pinned_ && SampleIdentity::of(*wav) != pinned_) {
    return std::unexpected(file_error(path, i18n::format(export_texts::CHANGED_SINCE_READ)));
  }
  return std::move(*wav);
}

// Switches to another file only if its samples match the pin. The new file is opened, given the
// pin and read in full first, so a failure leaves the old descriptor and path in place.
std::expected<void, MeasureError> HeldWav::move_to(const std::filesystem::path& path) const {
  auto next = open(path);
  if (!next) return std::unexpected(next.error());
  next->pinned_ = pinned_;
  if (auto same = next->read(); !same) return std::unexpected(same.error());
  // Without a pin the read above had nothing to compare with, so the move is refused.
  if (!pinned_) return std::unexpected(file_error(path, "not pinned"));
  // Reads that began earlier hold their own pointer to the old descriptor and finish on it.
  const std::scoped_lock lock(held_->mutex);
  held_->fd = next->held_->fd;
  held_->path = path;
  return {};
}

// A first call reads without comparison and then sets the pin; a repeated call is itself checked
// against the earlier pin. The pins are not written under the mutex, so pin before sharing the
// hold between threads.
std::expected<Wav, MeasureError> HeldWav::read_and_pin(const std::stop_token& stop) {
  auto wav = read(&pinned_bytes_, stop);
  if (!wav) return wav;
  pinned_ = SampleIdentity::of(*wav);
  if (!pinned_ || !pinned_bytes_) return std::unexpected(file_error(path(), "no digest of its samples"));
  return wav;
}

std::optional<Digest> sha256(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

// Identifies a take by sample count, rate and a digest of the decoded floats, so differences in
// the header or other chunks do not matter. The digest sees bit patterns: 0.0 and −0.0 differ.
std::optional<SampleIdentity> SampleIdentity::of(const Wav& wav) {
  SampleIdentity identity{wav.samples.size(), wav.rate, {}};
  // The smart pointer frees the context on each early return.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The bytes as a file of ours holds them (little-endian 32-bit floats), a block at a time.
  constexpr std::size_t BLOCK = 1 << 16;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min(wav.samples.size(), BLOCK) * 4);
  // 100,000 samples go through as 65,536 and 34,464, so the buffer stays at 256 KiB at most. With
  // no samples the loop is skipped and the digest is that of empty input.
  for (std::size_t at = 0; at < wav.samples.size(); at += BLOCK) {
    bytes.clear();
    const auto end = std::min(wav.samples.size(), at + BLOCK);
    for (std::size_t i = at; i < end; ++i) base::le::append<std::uint32_t>(bytes, std::bit_cast<std::uint32_t>(wav.samples[i]));
    if (EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return std::nullopt;
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), identity.sha256.data(), &length) != 1 || length != identity.sha256.size()) {
    return std::nullopt;
  }
  return identity;
}

// ---- FRD --------------------------------------------------------------------------------------

std::expected<void, MeasureError> write_frd(const std::filesystem::path& path, std::span<const double> freqs,
                                            std::span<const response::C64> values) {
  std::string text = fmt::format("* {}: frequency (Hz), level (dB), phase (deg)\n", EDITION.title);
  // Stops at the shorter of the two spans; surplus entries are left out.
  for (std::size_t i = 0; i < std::min(freqs.size(), values.size()); ++i) {
    const auto& h = values[i];
    // A magnitude of 0 has a logarithm of minus infinity, which the floor turns into −200 dB. A
    // magnitude of 0.5 gives −6.0206.
    const double level = base::max(20.0 * std::log10(std::hypot(h.re, h.im)), -200.0);
    // The phase is wrapped to −180 to 180 degrees, not unrolled along the frequencies.
    const double phase = std::atan2(h.im, h.re) * 180.0 / std::numbers::pi;
    text += fmt::format("{} {} {}\n", base::fixed(freqs[i], 4), base::fixed(level, 4), base::fixed(phase, 3));
  }
  auto written = write_file(path, text);
  if (!written) return std::unexpected(file_error(path, written.error()));
  return {};
}

// ---- session.json -----------------------------------------------------------------------------

SessionRecord SessionRecord::of(std::string output, std::string input, const program::Program& program,
                                const runner::Take& take,
                                const std::expected<analysis::Analysis, MeasureError>* outcome) {
  SessionRecord record;
  record.output = std::move(output);
  record.input = std::move(input);
  record.out_rate = take.out_rate;
  record.in_rate = take.in_rate;
  record.program = program;
  record.starts = take.starts;
  record.stats = take.stats;
  // A tenth of a second in samples at the program's rate, e.g. 4800 at 48 kHz.
  record.ir_t0 = base::round_saturate<std::uint64_t>(0.1 * program.rate);
  // A null outcome means no analysis to record: neither results nor an error are filled in.
  if (outcome != nullptr && outcome->has_value()) {
    const auto& a = **outcome;
    record.drift_ppm = a.drift_ppm;
    // Latency is counted in samples: 480 at 48 kHz give 10 ms.
    record.latency_ms = a.latency / static_cast<double>(a.rate) * 1000.0;
    record.residual_us = a.residual_us;
    record.detections = a.detections;
    record.warnings = a.warnings;
  } else if (outcome != nullptr) {
    // Stored as finished text in the language current now, so it does not follow a later change of
    // language.
    record.error = outcome->error().text();
  }
  return record;
}

std::expected<std::string, std::string> SessionRecord::to_text() const {
  json::Json detections_json = json::Json::array();
  for (const auto& d : detections) detections_json.push_back(analysis::to_json(d));
  json::Json warnings_json = json::Json::array();
  for (const auto& w : warnings) warnings_json.push_back(measure::to_json(w));
  json::Json j = json::Json::object();
  j["detector"] = detector;
  j["output"] = output;
  j["input"] = input;
  j["out_rate"] = out_rate;
  j["in_rate"] = in_rate;
  j["program"] = program::to_json(program);
  j["starts"] = starts;
  j["stats"] = runner::to_json(stats);
  j["drift_ppm"] = json::number(drift_ppm);
  j["latency_ms"] = json::number(latency_ms);
  j["residual_us"] = json::number(residual_us);
  j["detections"] = std::move(detections_json);
  j["warnings"] = std::move(warnings_json);
  j["ir_t0"] = ir_t0;
  // The key is written in either case, with null when there was no error.
  j["error"] = error ? json::Json(*error) : json::Json(nullptr);
  return json::dump(j, true);
}

std::expected<void, MeasureError> SessionRecord::save(const std::filesystem::path& path) const {
  // Built before the file is opened, so a record that cannot be turned into text leaves an
  // existing file untouched.
  auto text = to_text();
  if (!text) return std::unexpected(file_error(path, text.error()));
  auto written = write_file(path, *text);
  if (!written) return std::unexpected(file_error(path, written.error()));
  return {};
}

}  // namespace measure::exports
