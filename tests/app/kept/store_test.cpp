// The workflow's keeper at the program's exit: a closed program is never kept alive by a read
// stuck past the close deadline, and never cuts a save short.
#include "app/kept/kept.hpp"

#include <gtest/gtest.h>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

#include "base/thread.hpp"
#include "recordings.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Side;
using test_support::TempFolder;

constexpr const char* KEY = "systeme-0123456789ab";

// Holds the thread "kept" on each line it logs, as a long parse or a slow disk would.
class Holding final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit Holding(std::chrono::milliseconds hold) : hold_(hold) {}

 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    if (base::current_thread_name() == "kept") std::this_thread::sleep_for(hold_);
  }
  void flush_() override {}

 private:
  std::chrono::milliseconds hold_;
};

// Logs to the standard error stream, holding the thread "kept" on each of its lines.
class HeldLog {
 public:
  explicit HeldLog(std::chrono::milliseconds hold) : previous_(spdlog::default_logger()) {
    spdlog::sinks_init_list sinks{std::make_shared<spdlog::sinks::stderr_sink_mt>(), std::make_shared<Holding>(hold)};
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("velamo", sinks));
  }
  ~HeldLog() { spdlog::set_default_logger(previous_); }
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

// A read that does not end (its refusal of the damaged file held in the log), a save asked
// behind it, and the close deadline 200 ms away.
void close_during_a_stuck_read(const std::filesystem::path& data) {
  HeldLog held(60s);
  app::kept::Store store(data);
  auto answer = store.load_in_background(KEY);
  store.save_in_background(kept_test::results_of({{Side::Left, "A"}}, 1), KEY, true);
  store.end_by(std::chrono::steady_clock::now() + 200ms);
}

TEST(KeptStoreExitDeathTest, AReadStuckPastTheCloseDeadlineEndsTheProcessAndSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempFolder data;
  test_support::write_file(data / "mesures" / KEY / "brute" / "mesure.json", "not a record");
  EXPECT_EXIT(close_during_a_stuck_read(data.path()), testing::ExitedWithCode(1),
              "the thread \"kept\" is still reading past the close deadline .2 of its jobs not done.; "
              "the program ends without it");
}

TEST(KeptStoreExit, ASaveRunningPastTheDeadlineIsWaitedFor) {
  const TempFolder data;
  {
    HeldLog held(300ms);
    app::kept::Store store(data.path());
    store.save_in_background(kept_test::results_of({{Side::Left, "A"}}, 1), KEY, true);
    store.end_by(std::chrono::steady_clock::now());
  }
  const auto kept = app::kept::load(data / "mesures" / KEY / "finale");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(*kept);
}

}  // namespace
