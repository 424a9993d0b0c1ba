// Sending reports on threads of their own, and the folder "rapports" that keeps the bodies the web
// service did not accept until the next start sends them again. The folder has no lock: a writer
// only adds its own uniquely named file (written under another name, then renamed) and removes the
// oldest entries; the reader removes only the files it has sent.
#include <algorithm>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/thread.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "process/https.hpp"
#include "process/logging.hpp"
#include "report/report.hpp"

namespace fs = std::filesystem;

namespace report {
namespace {

constexpr std::string_view QUEUED_EXTENSION = ".part";
constexpr std::string_view WRITING_EXTENSION = "tmp";
// A queued body is the bundle with a few form fields around it.
constexpr std::uint64_t QUEUED_LIMIT = 2 * BUNDLE_LIMIT;

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto bytes = base::read_file(file, QUEUED_LIMIT);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

void send_now(const Setup& setup, std::string_view summary, Kind kind, const Gather& gather,
              std::stop_token stop) {
  std::vector<Attachment> files = gather ? gather() : std::vector<Attachment>{};
  if (auto tail = log_tail(setup.data_folder)) files.push_back({std::string(logging::LOG_NAME), std::move(*tail)});
  if (auto tail = previous_log_tail(setup.data_folder))
    files.push_back({std::string(logging::PREVIOUS_LOG_NAME), std::move(*tail)});
  const std::string boundary = make_boundary();
  const auto form = fields(summary, kind);
  const auto zip = bundle(std::move(files), setup.bundle_limit);
  const auto body = multipart(boundary, form,
                              zip ? std::optional<std::span<const std::uint8_t>>(*zip) : std::nullopt);

  auto sent = stop.stop_requested()
                  ? std::expected<std::string, std::string>(
                        std::unexpected("stopped because the application is closing"))
                  : setup.client.post_within(boundary, body, setup.limit, stop);
  if (sent) {
    spdlog::info("report: sent ({})", base::escaped(*sent));
    return;
  }
  spdlog::warn("report: not sent, kept for the next start: {}", base::escaped(sent.error()));
  keep(setup.data_folder, boundary, body);
}

void send_queued(const Setup& setup, const fs::path& queue, std::stop_token stop) {
  std::error_code ec;
  fs::directory_iterator it(queue, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec || stop.stop_requested()) return;
    const fs::path path = it->path();
    // The stem becomes the request's boundary, inside a header: only names this program makes.
    if (path.extension() != QUEUED_EXTENSION || !is_boundary(path.stem().native())) continue;
    const auto body = read_file(path);
    if (!body) continue;
    const auto sent = setup.client.post_within(path.stem().native(), *body, setup.limit, stop);
    if (!sent) {
      spdlog::info("report: kept ones still not sent: {}", base::escaped(sent.error()));
      return;
    }
    spdlog::info("report: kept one sent ({})", base::escaped(*sent));
    fs::remove(path, ec);
  }
}

}  // namespace

// ---- threads ----------------------------------------------------------------------------------

Threads::~Threads() {
  std::list<Running> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(running_);
  }
  for (auto& r : all) r.thread.request_stop();
  // The jthreads join as the list goes.
}

std::expected<void, std::string> Threads::start(std::string name,
                                                std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  // Threads that have ended are joined here, so the list stays as long as the ones still running.
  running_.remove_if([](const Running& r) { return r.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    running_.push_back(
        {done, base::spawn(std::move(name), [done, body = std::move(body)](std::stop_token stop) {
           struct Mark {
             std::atomic<bool>& flag;
             ~Mark() { flag.store(true); }
           } mark{*done};
           body(stop);
         })});
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void Threads::wait() {
  std::list<Running> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(running_);
  }
  for (auto& r : all) r.thread.join();
}

Threads& process_threads() {
  // Destroyed when the process ends: report threads still sending are stopped and joined then,
  // before the TLS library set up here first is torn down under them.
  https::init();
  static Threads threads;
  return threads;
}

Setup Setup::standard() {
  return Setup{Client(), platform::paths::data_folder(EDITION.app_id), BUNDLE_LIMIT, SEND_LIMIT};
}

// ---- the queue --------------------------------------------------------------------------------

void keep(const std::optional<fs::path>& data_folder, std::string_view boundary,
          std::span<const std::uint8_t> body) {
  if (!data_folder) return;
  const fs::path queue = *data_folder / QUEUE_FOLDER;
  std::error_code ec;
  fs::create_directories(queue, ec);
  if (ec) return;

  std::vector<fs::path> entries;
  fs::directory_iterator it(queue, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
  }
  std::sort(entries.begin(), entries.end());
  // Boundaries start with the time in seconds, so the smallest names are the oldest reports.
  const std::size_t excess = entries.size() >= KEPT_AT_MOST ? entries.size() - KEPT_AT_MOST + 1 : 0;
  for (std::size_t i = 0; i < excess; ++i) fs::remove(entries[i], ec);

  const fs::path target = queue / (std::string(boundary) + std::string(QUEUED_EXTENSION));
  if (auto written = base::replace_file(target, body, WRITING_EXTENSION); !written)
    spdlog::warn("report: not kept: {}", written.error().message());
}

void keep(std::string_view boundary, std::span<const std::uint8_t> body) {
  keep(platform::paths::data_folder(EDITION.app_id), boundary, body);
}

// ---- sending ----------------------------------------------------------------------------------

std::expected<void, std::string> send_in_background(Setup setup, std::string summary, Kind kind, Gather gather,
                                                    Threads& threads) {
  auto started = threads.start(
      "report", [setup = std::move(setup), summary = std::move(summary), kind,
                 gather = std::move(gather)](std::stop_token stop) {
        send_now(setup, summary, kind, gather, stop);
      });
  if (!started) spdlog::warn("report: {}", started.error());
  return started;
}

std::expected<void, std::string> send_in_background(std::string summary, Kind kind, Gather gather) {
  return send_in_background(Setup::standard(), std::move(summary), kind, std::move(gather), process_threads());
}

void send_pending_in_background(Setup setup, Threads& threads) {
  if (!setup.data_folder) return;
  fs::path queue = *setup.data_folder / QUEUE_FOLDER;
  static_cast<void>(threads.start(
      "reports pending", [setup = std::move(setup), queue = std::move(queue)](std::stop_token stop) {
        send_queued(setup, queue, stop);
      }));
}

void send_pending_in_background() { send_pending_in_background(Setup::standard(), process_threads()); }

}  // namespace report
