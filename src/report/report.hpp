// Problem, measurement and diagnostic reports sent to the maker's web service: the request (form
// fields, boundary, multipart body, the POST and the reply it accepts), the zip of logs and files
// attached to it, and the folder "rapports" of reports that could not be sent, which the next start
// sends again. Callers: the measurement screen and the diagnostic window start reports with
// `send_in_background`; start-up calls `send_pending_in_background` once, after the log is open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process/https.hpp"

namespace report {

// ---- the request ------------------------------------------------------------------------------

// The kind of a report, with its text in the form ("problem", "measurement", "diagnostic").
enum class Kind : std::uint8_t { Problem = 0, Measurement = 1, Diagnostic = 2 };
std::string_view kind_text(Kind kind);

struct FormField {
  std::string_view name;
  std::string value;
};

// The six fields, in order: distribution, version, build, os, summary (unchanged), kind.
// "os" names the system and processor this program was built for ("linux x86_64" here).
std::vector<FormField> fields(std::string_view summary, Kind kind);

// "velamo-report-" and the seconds since the Unix epoch, the nanoseconds within that second and the
// process id, in lower-case hexadecimal, separated by "-". A time before the epoch gives 0 and 0.
std::string boundary_at(std::chrono::system_clock::time_point now, std::uint64_t pid);
// The boundary of a report built now by this process.
std::string make_boundary();
// Whether a text has the form `boundary_at` gives. A queued file's name goes into a request header
// only when it passes this.
bool is_boundary(std::string_view text);

// The body of the request: each field as a part, then the zip as the part "bundle" when there is
// one, then the closing line; every line ends with CR LF and nothing is escaped.
std::vector<std::uint8_t> multipart(std::string_view boundary, std::span<const FormField> fields,
                                    std::optional<std::span<const std::uint8_t>> zip);

// The reply of the web service is read up to this size; a longer one is refused.
inline constexpr std::size_t MAX_REPLY = 65536;
// The connection is given at most this long, and never more than the whole call's limit.
inline constexpr std::chrono::milliseconds CONNECT_LIMIT{15000};

// The way to the report endpoint: one HTTPS POST per call, each with its own connection, so any
// thread may use one at any time. The default is the maker's web service with the host, key and
// root certificates compiled into the program; nothing a user sets points it elsewhere.
class Client {
 public:
  Client();
  // Tests only: another "host:port", the PEM root certificates that vouch for it, and a key.
  Client(std::string authority, std::string roots_pem, std::string key);

  // Sends one report body and gives the id the web service returned, or an English error text
  // (the HTTP layer's, the JSON reader's, or the whole reply when it is not an accepted one).
  // Blocks until the exchange ends, `limit` passes or `stop` is requested, so it is only called on
  // a background thread. Redirects are refused rather than followed with the key.
  std::expected<std::string, std::string> post_within(std::string_view boundary,
                                                      std::span<const std::uint8_t> body,
                                                      std::chrono::milliseconds limit,
                                                      std::stop_token stop = {}) const;

 private:
  std::string authority_;
  https::Roots roots_;
  std::string key_;
};

// `Client().post_within(...)`: a report to the maker's web service.
std::expected<std::string, std::string> post_within(std::string_view boundary,
                                                    std::span<const std::uint8_t> body,
                                                    std::chrono::milliseconds limit);

// ---- the attachment ---------------------------------------------------------------------------

struct Attachment {
  std::string name;  // the name inside the zip
  std::vector<std::uint8_t> content;
};

// Every send, new or queued, is given this long.
inline constexpr std::chrono::milliseconds SEND_LIMIT{600'000};
// A first zip larger than this is made again without the recordings.
inline constexpr std::uint64_t BUNDLE_LIMIT = 33'554'432;
inline constexpr std::uint64_t LOG_TAIL = 8'388'608;
inline constexpr std::uint64_t PREVIOUS_LOG_TAIL = 4'194'304;
// Queued reports kept, the new one included.
inline constexpr std::size_t KEPT_AT_MOST = 10;
inline constexpr std::string_view QUEUE_FOLDER = "rapports";
inline constexpr std::string_view LEFT_OUT_NAME = "recordings-left-out.txt";

// A zip (Deflate level 6, entries dated 1980-01-01 00:00:00) of the files in order. When it is
// larger than `limit`, the files named "….wav" are left out, a note saying so is added and the
// zip is made again, whatever its new size. Nothing when there are no files or the zip cannot be
// made (two files with one name, for one).
std::optional<std::vector<std::uint8_t>> bundle(std::vector<Attachment> files,
                                                std::uint64_t limit = BUNDLE_LIMIT);

// The last bytes of a regular file, cut wherever the size falls; nothing when it cannot be read
// or is not a regular file of its own (a pipe in its place would never end; a link or a second
// name would send another file).
std::optional<std::vector<std::uint8_t>> file_tail(const std::filesystem::path& file,
                                                   std::uint64_t size);
// The last 8 MiB of "velamo.log" and the last 4 MiB of "velamo-precedent.log" in the data folder;
// nothing without a data folder.
std::optional<std::vector<std::uint8_t>> log_tail(const std::optional<std::filesystem::path>& data_folder);
std::optional<std::vector<std::uint8_t>> previous_log_tail(const std::optional<std::filesystem::path>& data_folder);

// ---- sending and the queue --------------------------------------------------------------------

// Owns report threads. They answer nobody; destroying the owner asks those still running to stop
// (an unfinished send is then cut short and its report kept for the next start) and joins them.
class Threads {
 public:
  Threads() = default;
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
  ~Threads();

  // Starts `body` on a thread named `name`; the system's error text when it cannot start.
  std::expected<void, std::string> start(std::string name,
                                         std::function<void(std::stop_token)> body);
  // Waits until every thread started so far has ended.
  void wait();

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex mutex_;
  std::list<Running> running_;
};

// The owner of the process's report threads, joined when the process ends.
Threads& process_threads();

// Where reports go and what they may carry. The default is the maker's web service and the data
// folder of this edition; tests give their own server, folder and smaller limits.
struct Setup {
  Client client;
  std::optional<std::filesystem::path> data_folder;
  std::uint64_t bundle_limit = BUNDLE_LIMIT;
  std::chrono::milliseconds limit = SEND_LIMIT;

  static Setup standard();
};

// Runs on the report thread; it must own, not borrow, what it reads: the thread may outlive its
// caller.
using Gather = std::function<std::vector<Attachment>()>;

// Stores a body that was not accepted in "rapports" under "<boundary>.part", first removing the
// oldest entries so that at most ten remain. It is written beside its final name and renamed, so
// a reader never sees half of it. Nothing without a data folder or when "rapports" cannot be made.
void keep(const std::optional<std::filesystem::path>& data_folder, std::string_view boundary,
          std::span<const std::uint8_t> body);
void keep(std::string_view boundary, std::span<const std::uint8_t> body);

// Gathers the files, adds the log tails, zips, sends, and keeps the body when it is not accepted;
// on a thread "report" of its own. Returns at once; the outcome reaches only the log. The system's
// error text when the thread cannot start: then nothing is sent or kept, and the caller says so.
std::expected<void, std::string> send_in_background(std::string summary, Kind kind, Gather gather);
std::expected<void, std::string> send_in_background(Setup setup, std::string summary, Kind kind, Gather gather,
                                                    Threads& threads);

// Sends the queued reports again, on the thread "reports pending", deleting each one accepted and
// stopping at the first refusal. Starts nothing without a data folder.
void send_pending_in_background();
void send_pending_in_background(Setup setup, Threads& threads);

}  // namespace report
