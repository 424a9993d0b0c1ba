// The request of a report: its form fields, its boundary and its multipart body. The web service
// reads the body as it is, so every byte here is part of the protocol.
#include "report/report.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "process/edition.hpp"
#include "update/update.hpp"

namespace report {
namespace {

// `boundary_at` writes this prefix and `is_boundary` demands it, so the two must change together.
// Bodies already queued under an old prefix would then be skipped by `send_queued`.
constexpr std::string_view BOUNDARY_PREFIX = "velamo-report-";

// The system and processor the program was built for, in the words the web service sorts by.
constexpr std::string_view OS_TEXT =
#if defined(__APPLE__)
    "macos"
#elif defined(__linux__)
    "linux"
#elif defined(_WIN32)
    "windows"
#else
    "unknown"
#endif
    " "
#if defined(__aarch64__)
    "aarch64"
#elif defined(__x86_64__)
    "x86_64"
#elif defined(__i386__)
    "x86"
#else
    "unknown"
#endif
    ;

void append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void line(std::vector<std::uint8_t>& out, std::string_view text) {
  append(out, text);
  append(out, "\r\n");
}

// Accepts only the spelling `{:x}` gives an unsigned number: "0" and "1f" pass; "", "0a" and "1F"
// do not. The length is left to `is_boundary`.
bool lower_hex_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string_view kind_text(Kind kind) {
  switch (kind) {
    case Kind::Problem:
      return "problem";
    case Kind::Measurement:
      return "measurement";
    case Kind::Diagnostic:
      return "diagnostic";
  }
  // Reached only by a value outside the three enumerators, which a cast can produce.
  return "problem";
}

std::vector<FormField> fields(std::string_view summary, Kind kind) {
  // The names are views of string literals, so they stay valid for as long as the program runs;
  // the values are copies.
  return {
      {"distribution", std::string(EDITION.id)},
      {"version", std::string(update::VERSION)},
      {"build", fmt::format("{}", update::build())},
      {"os", std::string(OS_TEXT)},
      {"summary", std::string(summary)},
      {"kind", std::string(kind_text(kind))},
  };
}

std::string boundary_at(std::chrono::system_clock::time_point now, std::uint64_t pid) {
  const auto since = now.time_since_epoch();
  std::uint64_t secs = 0;
  std::uint64_t nanos = 0;
  // The count is signed: a negative one cast to unsigned would wrap to a huge number. 1.5 s after
  // the epoch gives 1 and 500000000, printed as "1-1dcd6500-" and the process id.
  if (since.count() > 0) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    secs = static_cast<std::uint64_t>(whole.count());
    nanos = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count());
  }
  return fmt::format("{}{:x}-{:x}-{:x}", BOUNDARY_PREFIX, secs, nanos, pid);
}

// The same text becomes the stem of the queued file when a send fails. It is already written
// inside the body, so a later send must use it again and cannot make a new one.
std::string make_boundary() {
  return boundary_at(std::chrono::system_clock::now(), static_cast<std::uint64_t>(::getpid()));
}

bool is_boundary(std::string_view text) {
  if (!text.starts_with(BOUNDARY_PREFIX)) return false;
  text.remove_prefix(BOUNDARY_PREFIX.size());
  // Three numbers, with a dash after the first two and none after the third: "1-2" fails in the
  // second round, "1-2-3-4" in the third.
  for (int i = 0; i < 3; ++i) {
    const auto dash = text.find('-');
    if ((dash == std::string_view::npos) != (i == 2)) return false;
    if (!lower_hex_number(text.substr(0, dash))) return false;
    // Sixteen hex digits hold any 64-bit number; longer is not a name this program made.
    if (text.substr(0, dash).size() > 16) return false;
    text.remove_prefix(dash == std::string_view::npos ? text.size() : dash + 1);
  }
  return true;
}

std::vector<std::uint8_t> multipart(std::string_view boundary, std::span<const FormField> fields,
                                    std::optional<std::span<const std::uint8_t>> zip) {
  std::vector<std::uint8_t> out;
  const std::string dashes = fmt::format("--{}", boundary);
  for (const auto& field : fields) {
    line(out, dashes);
    line(out, fmt::format("Content-Disposition: form-data; name=\"{}\"", field.name));
    line(out, "");
    line(out, field.value);
  }
  if (zip) {
    line(out, dashes);
    line(out, "Content-Disposition: form-data; name=\"bundle\"; filename=\"bundle.zip\"");
    line(out, "Content-Type: application/zip");
    line(out, "");
    // The zip's bytes may contain CR LF themselves. The line end added after them belongs to the
    // next delimiter, not to the zip.
    out.insert(out.end(), zip->begin(), zip->end());
    append(out, "\r\n");
  }
  // No line end here: the closing delimiter is the boundary with "--" on both sides, on one line.
  append(out, dashes);
  line(out, "--");
  return out;
}

}  // namespace report
