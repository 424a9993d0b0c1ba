#include "process/instance.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"
#include "test_support/pipes.hpp"
#include "test_support/waits.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class InstanceTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"instance"};
  const fs::path dir = folder / "data";
};

// A holder of the lock in another process, killed when the test is done with it.
class Holder {
 public:
  explicit Holder(const fs::path& folder, const std::optional<fs::path>& fallback = std::nullopt,
                  const std::string& app_id = "") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string program = INSTANCE_HOLDER, arg = folder.string(), second = fallback ? fallback->string() : "-";
    const bool more = fallback || !app_id.empty();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()),
                    more ? const_cast<char*>(second.c_str()) : nullptr,
                    app_id.empty() ? nullptr : const_cast<char*>(app_id.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[64] = {};
    std::size_t got = 0;
    while (got < sizeof buf - 1) {
      const auto n = ::read(fds[0], buf + got, 1);
      if (n <= 0 || buf[got] == '\n') break;
      got += static_cast<std::size_t>(n);
    }
    said_ = std::string(buf, got);
    ::close(fds[0]);
  }
  ~Holder() { kill(); }
  const std::string& said() const { return said_; }
  pid_t pid() const { return pid_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

TEST_F(InstanceTest, WithoutADataFolderTheCopyRunsUnguardedAndIsNeverRaised) {
  auto started = instance::start(std::nullopt);
  auto* guard = std::get_if<instance::Instance>(&started);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(guard->lock);
  EXPECT_FALSE(guard->raise);
  EXPECT_FALSE(guard->raised(instance::Instance::Instant{}));
}

TEST_F(InstanceTest, AFolderThatCannotBeMadeLeavesAWatchingGuardWithoutLock) {
  fs::create_directories(dir.parent_path());
  { std::ofstream(dir) << "a file where the folder should be"; }
  testing::internal::CaptureStderr();
  auto started = instance::start(dir / "sub");
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("instance: no lock in " + (dir / "sub").string() + ": ")) << err;
  EXPECT_TRUE(err.ends_with("\n"));
  auto* guard = std::get_if<instance::Instance>(&started);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(guard->lock);
  EXPECT_EQ(guard->raise, dir / "sub" / "instance.raise");
}

TEST_F(InstanceTest, AnOldRequestIsTheBaselineAndEachNewOneRaisesOnce) {
  fs::create_directories(dir);
  { std::ofstream(dir / "instance.raise") << "17 100"; }
  auto started = instance::start(dir);
  auto& guard = std::get<instance::Instance>(started);
  ASSERT_TRUE(guard.lock);
  EXPECT_EQ(guard.seen, "17 100");
  const instance::Instance::Instant t0{};
  EXPECT_FALSE(guard.raised(t0));
  // Two requests within one half second: one reaction, to the last.
  { std::ofstream(dir / "instance.raise") << "18 200"; }
  EXPECT_FALSE(guard.raised(t0 + 499ms));  // not read yet
  { std::ofstream(dir / "instance.raise") << "19 300"; }
  EXPECT_TRUE(guard.raised(t0 + 500ms));
  EXPECT_EQ(guard.seen, "19 300");
  EXPECT_FALSE(guard.raised(t0 + 1000ms));
  // An unreadable file is no request and keeps what was seen.
  fs::remove(dir / "instance.raise");
  EXPECT_FALSE(guard.raised(t0 + 1500ms));
  EXPECT_EQ(guard.seen, "19 300");
  EXPECT_TRUE(fs::exists(dir / "instance.lock"));
}

TEST_F(InstanceTest, AnotherProcessHoldingTheLockIsAskedToComeForwardAndItsEndFreesTheLock) {
  Holder holder(dir);
  ASSERT_EQ(holder.said(), "locked");
  auto second = instance::start(dir);
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(second));
  const auto request = test_support::read_file(dir / "instance.raise");
  EXPECT_TRUE(std::regex_match(request, std::regex(std::to_string(::getpid()) + " [0-9]{19,}")))
      << request;

  holder.kill();  // as a crash would
  auto third = instance::start(dir);
  auto* guard = std::get_if<instance::Instance>(&third);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->lock);
  EXPECT_EQ(guard->seen, request);
  EXPECT_FALSE(guard->raised(instance::Instance::Instant{}));

  // While this process holds it, another process cannot take it.
  Holder late(dir);
  EXPECT_EQ(late.said(), "not locked");
}

// A data folder that refuses the lock file, as a read-only mount does (a file stands where the
// folder should be: a refusal even for a test run as root).
TEST_F(InstanceTest, WhenTheDataFolderRefusesTheLockTheRuntimeFolderHoldsItAndASecondCopyIsRefused) {
  fs::create_directories(dir.parent_path());
  { std::ofstream(dir) << "a file where the folder should be"; }
  const auto data = dir / "sub";
  const auto runtime = folder / "run" / "app";
  fs::create_directories(runtime.parent_path());

  Holder first(data, runtime);
  ASSERT_EQ(first.said(), "locked");
  EXPECT_TRUE(fs::exists(runtime / "instance.lock"));
  EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all, fs::perms::owner_all);

  testing::internal::CaptureStderr();
  auto second = instance::start(data, runtime);
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(second)) << err;
  const auto request = test_support::read_file(runtime / "instance.raise");
  EXPECT_TRUE(std::regex_match(request, std::regex(std::to_string(::getpid()) + " [0-9]{19,}"))) << request;

  // Once the first copy ends, the next takes the lock there and watches that raise file.
  first.kill();
  testing::internal::CaptureStderr();
  auto third = instance::start(data, runtime);
  testing::internal::GetCapturedStderr();
  auto* guard = std::get_if<instance::Instance>(&third);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->lock);
  EXPECT_EQ(guard->raise, runtime / "instance.raise");
  EXPECT_EQ(guard->seen, request);
}

TEST_F(InstanceTest, ARequestReplacesALinkAtTheRaiseFileInsteadOfWritingThroughIt) {
  fs::create_directories(dir);
  const auto victim = folder / "victim.txt";
  { std::ofstream(victim) << "precious"; }
  fs::create_symlink(victim, dir / ("instance.raise." + std::to_string(::getpid()) + ".nouveau"));
  fs::create_symlink(victim, dir / "instance.raise");
  Holder holder(dir);
  ASSERT_EQ(holder.said(), "locked");
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir)));
  EXPECT_EQ(test_support::read_file(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(dir / "instance.raise"));
}

// A pipe planted at the raise file would stall the window's logic on every poll.
TEST_F(InstanceTest, APipeAtTheRaiseFileIsNoRequestAndDoesNotBlock) {
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "instance.raise").c_str(), 0600), 0);
  auto started = instance::start(dir);
  auto& guard = std::get<instance::Instance>(started);
  EXPECT_FALSE(guard.seen);
  EXPECT_FALSE(guard.raised(instance::Instance::Instant{}));
}

// What stands at the lock file's name and is not a regular file is reported as a refusal of its
// folder: never waited on (a pipe), never followed (a link), never locked in its place.
TEST_F(InstanceTest, ALockFileThatIsNoRegularFileIsReportedNeverWaitedOnOrFollowed) {
  const auto victim = folder / "victim";
  { std::ofstream(victim) << "precious"; }
  const std::pair<const char*, std::function<void(const fs::path&)>> planted[] = {
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
  };
  for (const auto& [what, plant] : planted) {
    const auto data = folder / what;
    fs::create_directories(data);
    plant(data / "instance.lock");
    std::optional<instance::Started> started;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(test_support::ends_without_waiting_on(data / "instance.lock", [&] { started = instance::start(data); }))
        << what;
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("instance: no lock in " + data.string() + ": ")) << what << ": " << err;
    auto* guard = started ? std::get_if<instance::Instance>(&*started) : nullptr;
    ASSERT_TRUE(guard) << what;
    EXPECT_FALSE(guard->lock) << what;
    EXPECT_EQ(guard->raise, data / "instance.raise") << what;
  }
  EXPECT_EQ(test_support::read_file(victim), "precious");
}

// A read-only data folder and no runtime folder: the lock is a name of the data folder and the
// application, which a second copy finds held and which goes with the first.
TEST_F(InstanceTest, WithoutAFolderForTheLockANameOfTheDataFolderHoldsIt) {
  fs::create_directories(dir.parent_path());
  { std::ofstream(dir) << "a file where the folder should be"; }
  const auto data = dir / "sub";
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  testing::internal::CaptureStderr();
  auto first = instance::start(data, std::nullopt, id);
  auto* guard = std::get_if<instance::Instance>(&first);
  ASSERT_TRUE(guard);
  EXPECT_FALSE(guard->lock);
  EXPECT_TRUE(guard->name);
  // The start's lines are kept for the log, which is not open yet.
  ASSERT_EQ(guard->notes.size(), 2u);
  EXPECT_TRUE(guard->notes[0].starts_with("instance: no lock in " + data.string() + ": ")) << guard->notes[0];
  EXPECT_EQ(guard->notes[1], "instance: the lock is taken by name instead");
  // Later copies knock to learn who holds the name; the running copy lets their knocks go as it
  // polls, so that many of them never fill its queue and let one start beside it.
  const instance::Instance::Instant t0{};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(data, std::nullopt, id))) << i;
    guard->raised(t0 + i * instance::Instance::POLL_EVERY);
  }
  guard->name.reset();  // as the first copy's end does
  auto next = instance::start(data, std::nullopt, id);
  const auto err = testing::internal::GetCapturedStderr();
  auto* after = std::get_if<instance::Instance>(&next);
  ASSERT_TRUE(after) << err;
  EXPECT_TRUE(after->name) << err;
  EXPECT_NE(err.find("instance: the lock is taken by name instead\n"), std::string::npos) << err;
}

// A second copy started at once on a fresh data folder may find the first copy's name held before
// that copy's folder stands (here: taken away again): it makes the folder, its request is written,
// and the first copy, which read its raise file before it took the name, answers it.
TEST_F(InstanceTest, ACopyStartedAtOnceOnAFreshDataFolderIsAskedAndAnswered) {
  const std::string id = "VelamoInstanceTest-fresh-" + std::to_string(::getpid());
  testing::internal::CaptureStderr();
  auto first = instance::start(dir, std::nullopt, id);
  auto* guard = std::get_if<instance::Instance>(&first);
  ASSERT_TRUE(guard);
  ASSERT_TRUE(guard->name);
  fs::remove_all(dir);

  auto second = instance::start(dir, std::nullopt, id);
  auto* asked = std::get_if<instance::AnotherCopy>(&second);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->asked, std::vector<fs::path>{dir / instance::RAISE_NAME});
  EXPECT_TRUE(guard->raised(instance::Instance::Instant{}));
  guard->answer();
  const auto answered = instance::answer_to(*asked, dir, std::nullopt, id);
  const auto err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered);
  const auto* done = std::get_if<instance::AnotherCopy>(&*answered);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->answered);
  EXPECT_EQ(err, "");
}

// Copies that reached different places for their lock file still see each other: the first
// finds a pipe at the data folder's lock file and locks in its runtime folder, the second has no
// runtime folder, and both hold the name of their one data folder.
TEST_F(InstanceTest, CopiesOfOneDataFolderFindEachOtherWhateverPlaceTheirLockFileReached) {
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "instance.lock").c_str(), 0600), 0);
  const auto runtime = folder / "run" / "app";
  fs::create_directories(runtime.parent_path());
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());

  Holder first(dir, runtime, id);
  ASSERT_EQ(first.said(), "locked");
  EXPECT_TRUE(fs::exists(runtime / "instance.lock"));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir, std::nullopt, id)));
  testing::internal::GetCapturedStderr();
  // Asked in the data folder, which a copy holding its lock file elsewhere watches too.
  const auto request = test_support::read_file(dir / "instance.raise");
  EXPECT_TRUE(std::regex_match(request, std::regex(std::to_string(::getpid()) + " [0-9]{19,}"))) << request;
  first.kill();
  testing::internal::CaptureStderr();
  auto again = instance::start(dir, runtime, id);
  testing::internal::GetCapturedStderr();
  auto* watcher = std::get_if<instance::Instance>(&again);
  ASSERT_TRUE(watcher);
  EXPECT_EQ(watcher->raise, runtime / "instance.raise");
  EXPECT_EQ(watcher->raise_also, dir / "instance.raise");
  const instance::Instance::Instant t0{};
  EXPECT_FALSE(watcher->raised(t0));
  ASSERT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir, std::nullopt, id)));
  EXPECT_TRUE(watcher->raised(t0 + instance::Instance::POLL_EVERY));

  // Another data folder is another lock.
  const auto other = folder / "other";
  testing::internal::CaptureStderr();
  auto elsewhere = instance::start(other, std::nullopt, id);
  testing::internal::GetCapturedStderr();
  auto* guard = std::get_if<instance::Instance>(&elsewhere);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->lock && guard->name);
}

// A copy that is closing is not asked to come forward: a later copy waits for its end, then takes
// the lock; one that waits too long is told so.
TEST_F(InstanceTest, ACopyFoundClosingIsWaitedForAndItsEndLetsTheNextOneStart) {
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  std::optional<instance::Started> first = instance::start(dir, std::nullopt, id);
  auto& running = std::get<instance::Instance>(*first);
  ASSERT_TRUE(running.lock && running.name);
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir, std::nullopt, id)));
  const auto asked = test_support::read_file(dir / "instance.raise");

  running.mark_closing();
  EXPECT_TRUE(fs::exists(dir / "instance.closing"));
  EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start(dir, std::nullopt, id)));
  EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start_after_close(dir, std::nullopt, id, 200ms)));
  EXPECT_EQ(test_support::read_file(dir / "instance.raise"), asked);  // nothing asked of a closing copy

  std::thread ends([&] {
    std::this_thread::sleep_for(300ms);
    first.reset();  // the closing copy's process ends
  });
  auto next = instance::start_after_close(dir, std::nullopt, id, 10s);
  // Looked at between the end of the copy's closing mark and that of its locks (a moment a loaded
  // machine stretches), it passes for a running copy and is asked: the program's wait for the
  // answer then takes the lock the copy let go, as it does here.
  if (auto* later = std::get_if<instance::AnotherCopy>(&next))
    next = instance::await_answer(std::move(*later), dir, std::nullopt, id, 10s);
  ends.join();
  auto* guard = std::get_if<instance::Instance>(&next);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->lock && guard->name);
  EXPECT_FALSE(guard->closing);
  // The mark was the ended copy's: the copy now running is asked to come forward again.
  EXPECT_FALSE(fs::exists(dir / "instance.closing"));
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir, std::nullopt, id)));
}

// A later copy ends only on an answer given by a window that stays. Each moment a close can come
// at, in the order the running copy takes them: the copy that asked either hears that the window
// came forward, or is told to wait for the end and then opens its own.
TEST_F(InstanceTest, ALaterCopyEndsOnAnAnswerOrOpensOnceTheRunningOneHasEnded) {
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  const instance::Instance::Instant t0{};
  enum class Then { Answered, Closing, Ended };
  const struct {
    const char* what;
    std::function<void(std::optional<instance::Started>& running)> meanwhile;
    Then then;
  } cases[] = {
      {"the window comes forward",
       [&](auto& running) {
         auto& guard = std::get<instance::Instance>(*running);
         ASSERT_TRUE(guard.raised(t0 + 500ms));
         guard.answer();
       },
       Then::Answered},
      {"a close after the answer",
       [&](auto& running) {
         auto& guard = std::get<instance::Instance>(*running);
         ASSERT_TRUE(guard.raised(t0 + 500ms));
         guard.answer();
         guard.mark_closing();
       },
       Then::Answered},
      {"a close before the request is read",
       [&](auto& running) {
         auto& guard = std::get<instance::Instance>(*running);
         guard.mark_closing();
         ASSERT_TRUE(guard.raised(t0 + 500ms));
         guard.answer();  // a closing copy answers nothing
       },
       Then::Closing},
      {"an end before the request is read", [&](auto& running) { running.reset(); }, Then::Ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder here{"instance"};
    const auto data = here / "data";
    std::optional<instance::Started> running = instance::start(data, std::nullopt, id);
    ASSERT_FALSE(std::get<instance::Instance>(*running).raised(t0));
    auto second = instance::start(data, std::nullopt, id);
    const auto& asked = std::get<instance::AnotherCopy>(second);
    ASSERT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(asked.asked[0], data / "instance.raise");
    EXPECT_FALSE(asked.answered);
    EXPECT_FALSE(instance::answer_to(asked, data, std::nullopt, id));  // nothing yet, and nothing asked again
    EXPECT_EQ(test_support::read_file(data / "instance.raise"), asked.request);

    c.meanwhile(running);
    const auto answer = instance::answer_to(asked, data, std::nullopt, id);
    ASSERT_TRUE(answer);
    switch (c.then) {
      case Then::Answered:
        ASSERT_TRUE(std::holds_alternative<instance::AnotherCopy>(*answer));
        EXPECT_TRUE(std::get<instance::AnotherCopy>(*answer).answered);
        break;
      case Then::Closing:
        EXPECT_TRUE(std::holds_alternative<instance::Closing>(*answer));
        running.reset();
        EXPECT_TRUE(std::get<instance::Instance>(instance::start_after_close(data, std::nullopt, id, 0ms)).lock);
        break;
      case Then::Ended:
        EXPECT_TRUE(std::get<instance::Instance>(*answer).lock);
        break;
    }
  }
}

// Two later copies within one poll: the running copy reads only the last request, and the first
// copy, whose request was replaced, leaves the answer to the second. One that hears nothing ends
// at its bound, unanswered; one whose request no file took cannot be answered but still watches.
TEST_F(InstanceTest, AReplacedRequestIsLeftToTheLaterCopyAndSilenceEndsAtTheBound) {
  auto running = instance::start(dir);
  auto& guard = std::get<instance::Instance>(running);
  auto first = std::get<instance::AnotherCopy>(instance::start(dir));
  auto second = std::get<instance::AnotherCopy>(instance::start(dir));
  EXPECT_NE(first.request, second.request);
  auto first_answer = instance::answer_to(first, dir, std::nullopt, std::nullopt);
  ASSERT_TRUE(first_answer);
  EXPECT_TRUE(std::get<instance::AnotherCopy>(*first_answer).answered);
  EXPECT_FALSE(instance::answer_to(second, dir, std::nullopt, std::nullopt));

  const auto silent = instance::await_answer(second, dir, std::nullopt, std::nullopt, 0ms);
  EXPECT_FALSE(std::get<instance::AnotherCopy>(silent).answered);
  auto unasked = second;
  unasked.asked.clear();
  EXPECT_FALSE(std::get<instance::AnotherCopy>(instance::await_answer(unasked, dir, std::nullopt, std::nullopt, 0ms))
                   .answered);

  ASSERT_TRUE(guard.raised(instance::Instance::Instant{} + 500ms));
  guard.answer();
  EXPECT_EQ(test_support::read_file(dir / "instance.answer"), second.request);
  EXPECT_TRUE(std::get<instance::AnotherCopy>(instance::await_answer(second, dir, std::nullopt, std::nullopt, 10s))
                  .answered);
}

// What became of a later copy's request, as its process tells it by its exit status.
enum Became { Answered = 0, NotAsked = 1, Unanswered = 2, NoCopyFound = 3 };

// A later copy in a process of its own, as the program starts one: it asks once the test closes
// the write end of `go`, and waits for its answer.
pid_t later_copy(const fs::path& data, const std::string& id, const int (&go)[2]) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(go[1]);
  char c = 0;
  while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
  }
  auto started = instance::start(data, std::nullopt, id);
  const auto* asked = std::get_if<instance::AnotherCopy>(&started);
  if (!asked) ::_exit(NoCopyFound);
  if (asked->asked.empty()) ::_exit(NotAsked);
  const auto outcome = instance::await_answer(*asked, data, std::nullopt, id, 10s);
  const auto* done = std::get_if<instance::AnotherCopy>(&outcome);
  ::_exit(done && done->answered ? Answered : Unanswered);
}

// Two later copies started together: each request is written whole under a name of its own and
// renamed into place, neither copy takes the other's away, and both end on an answer (the one
// whose request the other replaced leaves the answer to it). Round after round, since the copies'
// writes meet only now and then.
TEST_F(InstanceTest, TwoLaterCopiesStartedTogetherAreBothAskedAndAnswered) {
  const std::string id = "VelamoInstanceTest-together-" + std::to_string(::getpid());
  for (int round = 1; round <= 8; ++round) {
    SCOPED_TRACE(round);
    const test_support::TempFolder here{"instance"};
    const auto data = here / "data";
    auto running = instance::start(data, std::nullopt, id);
    auto& guard = std::get<instance::Instance>(running);
    ASSERT_FALSE(guard.raised(std::chrono::steady_clock::now()));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t copies[] = {later_copy(data, id, go), later_copy(data, id, go)};
    ::close(go[0]);
    ::close(go[1]);  // both ask at once

    // The running copy's passes, until both copies have ended.
    int status[2] = {-1, -1};
    bool ended[2] = {false, false};
    const auto until = std::chrono::steady_clock::now() + test_support::HANG_BOUND;
    while (!(ended[0] && ended[1]) && std::chrono::steady_clock::now() < until) {
      if (guard.raised(std::chrono::steady_clock::now())) {
        const std::regex whole(std::to_string(copies[0]) + " [0-9]+|" + std::to_string(copies[1]) + " [0-9]+");
        EXPECT_TRUE(guard.seen && std::regex_match(*guard.seen, whole)) << guard.seen.value_or("(none)");
        guard.answer();
      }
      for (int i = 0; i < 2; ++i)
        if (!ended[i] && ::waitpid(copies[i], &status[i], WNOHANG) == copies[i]) ended[i] = true;
      std::this_thread::sleep_for(20ms);
    }
    for (int i = 0; i < 2; ++i) {
      if (!ended[i]) {
        ::kill(copies[i], SIGKILL);
        ::waitpid(copies[i], nullptr, 0);
      }
      ASSERT_TRUE(ended[i]) << "copy " << i << " hangs";
      ASSERT_TRUE(WIFEXITED(status[i])) << i;
      EXPECT_EQ(WEXITSTATUS(status[i]), Answered) << "copy " << i;
    }
    for (const auto& entry : fs::directory_iterator(data))
      EXPECT_FALSE(entry.path().filename().native().ends_with(".nouveau")) << entry.path();
  }
}

// A full disk refuses the closing mark and every request, and the lock still works. A copy started
// at any moment of the running copy's close still waits for that copy's end and opens its own
// window; one that finds it running, and cannot ask it, ends unanswered at its bound, never on a
// window about to go.
TEST_F(InstanceTest, OnAFullDiskALaterCopyStillWaitsForAClosingCopyAndOpensOnceItHasEnded) {
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  enum class Then { Unanswered, Closing, Ended };
  const struct {
    const char* what;
    bool closing_before;  // the running copy closes before the later one starts
    std::function<void(std::optional<instance::Started>& running)> meanwhile;
    Then then;
  } cases[] = {
      {"the running copy stays", false, [](auto&) {}, Then::Unanswered},
      {"a close before the start", true, [](auto&) {}, Then::Closing},
      {"a close after the request failed", false,
       [](auto& running) { std::get<instance::Instance>(*running).mark_closing(); }, Then::Closing},
      {"an end after the request failed", false, [](auto& running) { running.reset(); }, Then::Ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder here{"instance"};
    const auto data = here / "data";
    std::optional<instance::Started> running = instance::start(data, std::nullopt, id);
    ASSERT_TRUE(std::get<instance::Instance>(*running).lock);
    std::optional<instance::Started> later;
    {
      // (The later copy's line on its refused request goes nowhere: no file may grow.)
      const test_support::FileSizeLimit full(0);
      if (c.closing_before) std::get<instance::Instance>(*running).mark_closing();
      later = instance::start(data, std::nullopt, id);
      if (!c.closing_before) {
        const auto* asked = std::get_if<instance::AnotherCopy>(&*later);
        ASSERT_TRUE(asked);
        EXPECT_TRUE(asked->asked.empty());
        c.meanwhile(running);
        later = instance::await_answer(*asked, data, std::nullopt, id, c.then == Then::Unanswered ? 300ms : 10s);
      }
    }
    EXPECT_FALSE(fs::exists(data / "instance.closing"));  // the disk refused the mark
    EXPECT_FALSE(fs::exists(data / "instance.closing.nouveau"));
    EXPECT_FALSE(fs::exists(data / ("instance.raise." + std::to_string(::getpid()) + ".nouveau")));
    switch (c.then) {
      case Then::Unanswered:
        EXPECT_FALSE(std::get<instance::AnotherCopy>(*later).answered);
        break;
      case Then::Closing:
        ASSERT_TRUE(std::holds_alternative<instance::Closing>(*later));
        EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start_after_close(data, std::nullopt, id, 0ms)));
        running.reset();
        EXPECT_TRUE(std::get<instance::Instance>(instance::start_after_close(data, std::nullopt, id, 0ms)).lock);
        break;
      case Then::Ended:
        EXPECT_TRUE(std::get<instance::Instance>(*later).lock);
        break;
    }
  }
}

// A copy cut short leaves its closing mark, or a file it was writing beside the mark, the answer or
// a request; the next copy to hold the lock removes them and says so. A request that a living copy
// is still writing is left to it, and so is every name of another shape. A copy that ends normally
// leaves no mark, wherever its guard was moved to.
TEST_F(InstanceTest, WhatACopyCutShortLeftIsClearedAtTheNextStartAndANormalEndLeavesNoMark) {
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  fs::create_directories(dir);
  pid_t gone = 0;
  if (const pid_t child = ::fork(); child == 0) {
    ::_exit(0);
  } else {
    ::waitpid(child, nullptr, 0);
    gone = child;
  }
  // A later copy still writing its request, about to rename it.
  Holder writing(folder / "elsewhere");
  ASSERT_EQ(writing.said(), "locked");
  const auto request = [](pid_t writer) { return "instance.raise." + std::to_string(writer) + ".nouveau"; };
  const struct {
    std::string name;
    bool cleared;
  } planted[] = {
      {"instance.closing", true},
      {"instance.closing.nouveau", true},
      {"instance.answer.nouveau", true},
      {"instance.raise.nouveau", true},  // where every copy once wrote its request
      {request(gone), true},
      {request(::getpid()), true},  // an earlier process's, which had this copy's id
      {request(writing.pid()), false},
      // Not the program's: left as they are.
      {request(gone) + ".kept", false},
      {"instance.raise." + std::to_string(gone) + "x.nouveau", false},
      {"instance.raise..nouveau", false},
      {"instance.raise.-5.nouveau", false},
      {"instance.raise.123456789012.nouveau", false},
      {"notes.raise." + std::to_string(gone) + ".nouveau", false},
  };
  for (const auto& p : planted) std::ofstream(dir / p.name) << gone;
  {
    testing::internal::CaptureStderr();
    auto started = instance::start(dir, std::nullopt, id);
    testing::internal::GetCapturedStderr();
    const auto& guard = std::get<instance::Instance>(started);
    std::vector<std::string> said;
    for (const auto& p : planted) {
      EXPECT_EQ(fs::exists(dir / p.name), !p.cleared) << p.name;
      if (p.cleared && p.name.ends_with(".nouveau"))
        said.push_back("instance: " + (dir / p.name).string() + " left by a write cut short removed");
    }
    auto notes = guard.notes;
    EXPECT_EQ(notes.front(), said.front());
    std::sort(notes.begin(), notes.end());
    std::sort(said.begin(), said.end());
    EXPECT_EQ(notes, said);
    for (const auto& p : planted) fs::remove(dir / p.name);
  }
  // One that cannot be removed is said, and left.
  fs::create_directories(dir / "instance.answer.nouveau" / "kept");
  {
    testing::internal::CaptureStderr();
    auto started = instance::start(dir, std::nullopt, id);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("instance: " + (dir / "instance.answer.nouveau").string() +
                       " left by a write cut short could not be removed: "),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::exists(dir / "instance.answer.nouveau" / "kept"));
  }
  fs::remove_all(dir / "instance.answer.nouveau");

  std::optional<instance::Started> started = instance::start(dir, std::nullopt, id);
  auto& first = std::get<instance::Instance>(*started);
  first.mark_closing();
  ASSERT_TRUE(fs::exists(dir / "instance.closing"));
  std::optional<instance::Instance> moved;
  moved.emplace(std::move(first));
  started.reset();  // what was moved from says nothing of the mark
  EXPECT_TRUE(fs::exists(dir / "instance.closing"));
  EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start(dir, std::nullopt, id)));
  moved.reset();  // the normal end
  EXPECT_FALSE(fs::exists(dir / "instance.closing"));
  EXPECT_TRUE(std::get<instance::Instance>(instance::start(dir, std::nullopt, id)).lock);
}

// Only the mark that the copy holding the lock wrote makes a later copy wait. Whatever else
// stands at its name is removed (a folder with something in it is left and noted) and the
// running copy is asked to come forward at once, never waited on for 40 s.
TEST_F(InstanceTest, AClosingMarkThatIsNotTheRunningCopysOwnIsRemovedAndNeverWaitedOn) {
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  const auto own = std::to_string(::getpid());
  pid_t gone = 0;
  if (const pid_t child = ::fork(); child == 0) {
    ::_exit(0);
  } else {
    ::waitpid(child, nullptr, 0);
    gone = child;
  }
  const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
  struct Planted {
    const char* what;
    std::function<void(const fs::path&)> plant;
    bool stays = false;  // a folder with something in it
  };
  const Planted planted[] = {
      {"empty folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"folder with a file", [&](const fs::path& p) { fs::create_directory(p); write(p / "x", "keep"); }, true},
      {"link to a true mark", [&](const fs::path& p) { write(p.parent_path() / "mark", own); fs::create_symlink(p.parent_path() / "mark", p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"other content", [&](const fs::path& p) { write(p, "closing"); }},
      {"the id and more", [&](const fs::path& p) { write(p, own + "\n"); }},
      {"empty file", [&](const fs::path& p) { write(p, ""); }},
      {"the id of a process that is gone", [&](const fs::path& p) { write(p, std::to_string(gone)); }},
      {"the id of another living process", [&](const fs::path& p) { write(p, "1"); }},
      {"a huge number", [&](const fs::path& p) { write(p, "99999999999999999999"); }},
  };
  for (const auto& [what, plant, stays] : planted) {
    const auto data = folder / "planted" / what;
    fs::create_directories(data);
    std::optional<instance::Started> running = instance::start(data, std::nullopt, id);
    ASSERT_TRUE(std::get<instance::Instance>(*running).name) << what;
    const auto mark = data / "instance.closing";
    plant(mark);
    std::optional<instance::Started> second;
    testing::internal::CaptureStderr();
    const bool quick = test_support::ends_without_waiting_on(mark, [&] {
      second = instance::start_after_close(data, std::nullopt, id, 10s);
    });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quick) << what;
    ASSERT_TRUE(second) << what;
    EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(*second)) << what << ": " << err;
    EXPECT_EQ(fs::exists(fs::symlink_status(mark)), stays) << what;
    EXPECT_EQ(err.find("is no closing copy's mark") != std::string::npos, stays) << what << ": " << err;
    if (stays) {
      EXPECT_EQ(test_support::read_file(mark / "x"), "keep");
    } else {
      // The true mark is still honoured, in place of what was there.
      std::get<instance::Instance>(*running).mark_closing();
      EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start(data, std::nullopt, id))) << what;
    }
  }
  EXPECT_EQ(test_support::read_file(folder / "planted" / "link to a true mark" / "mark"), own);
}

// A mark is the program's own only when it is a file of this user: another user's file holding
// the running copy's id is removed too (only a test run as root can give a file away).
TEST_F(InstanceTest, AClosingMarkOfAnotherUserIsNotWaitedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  std::optional<instance::Started> running = instance::start(dir, std::nullopt, id);
  ASSERT_TRUE(std::holds_alternative<instance::Instance>(*running));
  { std::ofstream(dir / "instance.closing") << ::getpid(); }
  ASSERT_EQ(::chown((dir / "instance.closing").c_str(), 65534, 65534), 0);
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(dir, std::nullopt, id)));
  EXPECT_FALSE(fs::exists(dir / "instance.closing"));
}

// A copy that names the data folder through a link finds the copy that names it directly, even
// where no lock file can be shared (a pipe at the lock file and no runtime folder).
TEST_F(InstanceTest, ADataFolderReachedThroughALinkIsTheSameLock) {
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "instance.lock").c_str(), 0600), 0);
  fs::create_directory_symlink(dir, folder / "link");
  const std::string id = "VelamoInstanceTest-" + std::to_string(::getpid());
  testing::internal::CaptureStderr();
  auto first = instance::start(dir, std::nullopt, id);
  ASSERT_TRUE(std::get<instance::Instance>(first).name);
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(instance::start(folder / "link", std::nullopt, id)));
  EXPECT_TRUE(std::holds_alternative<instance::AnotherCopy>(
      instance::start(folder / "link" / ".." / "link" / ".", std::nullopt, id)));
  // A copy in another process too, whichever name it was given.
  Holder other(folder / "link", std::nullopt, id);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(other.said(), "not locked");
}

}  // namespace
