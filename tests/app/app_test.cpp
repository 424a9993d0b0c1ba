#include "app/app.hpp"

#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app_rig.hpp"
#include "base/thread.hpp"
#include "test_support/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The defaults as App holds them: the updater has noted the running version.
app::Settings started() {
  app::Settings s;
  s.last_version = "0.8.7";
  return s;
}

using app_test::FakeViewport;

// The application over services that reach nothing outside the test.
std::unique_ptr<app::App> make(app::Storage* storage, const app::Args& args) {
  return app::App::create(storage, args, app_test::quiet_services());
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
  }
  void TearDown() override {
    ::unsetenv("LANG");
    i18n::CURRENT = 0;
  }
  std::ostringstream log;
};

TEST_F(AppTest, TheStoredRecordIsReadAndSavedBackWithItsValues) {
  auto storage = app::Storage::in_memory();
  storage.set("app", "(theme:Dark,lang:Nb,zoom:1.5,expert:true)");
  auto a = make(&storage, {});
  EXPECT_EQ(a->settings().lang, i18n::Lang::Nb);
  EXPECT_EQ(a->settings().theme, app::Theme::Dark);
  EXPECT_EQ(i18n::CURRENT, 3);
  auto out = app::Storage::in_memory();
  a->save(out);
  app::Settings want;
  want.lang = i18n::Lang::Nb;
  want.theme = app::Theme::Dark;
  want.expert = true;
  // The updater remembers the version that ran.
  want.last_version = "0.8.7";
  EXPECT_EQ(out.get("app"), want.to_text());
}

// A text that is no record starts from the defaults, and so does a record with one field that
// cannot be read: the language goes with the rest. The log says why.
TEST_F(AppTest, ARefusedRecordStartsFromTheDefaultsAndSaysWhyInTheLog) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  auto logger = std::make_shared<spdlog::logger>("velamo", sink);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  for (const char* stored : {"(lang:Nb", "(lang:Nb) x"}) {
    auto storage = app::Storage::in_memory();
    storage.set("app", stored);
    auto a = make(&storage, {});
    EXPECT_EQ(a->settings(), started()) << stored;
    EXPECT_EQ(a->settings().lang, i18n::Lang::De) << stored;
  }
  auto storage = app::Storage::in_memory();
  storage.set("app", "(lang:Nb,theme:Blue,expert:true)");
  auto a = make(&storage, {});
  EXPECT_EQ(a->settings(), started());
  spdlog::set_default_logger(previous);
  EXPECT_NE(log.str().find("the stored settings are refused (syntax error"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("the stored settings are refused (theme: unknown variant `Blue`"), std::string::npos)
      << log.str();
  EXPECT_EQ(make(nullptr, {})->settings(), started());
}

// The window starts from the defaults after a settings file it could not read: its start notice
// says so, in the language it starts in, before what the systems store could not read.
TEST_F(AppTest, AnUnreadableSettingsFileIsSaidInTheStartNotice) {
  const test_support::TempFolder home;
  test_support::write_file(home / "stockage.json", R"({"app":"(lang:Nb,base_fi)");
  auto storage = app::Storage::open(home / "stockage.json");
  ASSERT_TRUE(storage.damaged());
  EXPECT_EQ(make(&storage, {})->startup_note(), storage.damaged());

  // A record the systems store cannot read as well: both, the settings first.
  test_support::write_file(home / "systemes" / "0123456789ab" / "systeme.json", "{");
  auto services = app_test::quiet_services();
  services.data_dir = home.path();
  const auto a = app::App::create(&storage, {}, services);
  ASSERT_TRUE(a->startup_note());
  EXPECT_TRUE(a->startup_note()->de.starts_with(storage.damaged()->de + "\n")) << a->startup_note()->de;
  EXPECT_NE(a->startup_note()->de.find("Nicht alles, was auf diesem Computer gespeichert ist"), std::string::npos)
      << a->startup_note()->de;
}

// A storage file with one text under `key`.
std::string storage_text(std::string_view key, std::string_view text) {
  return nlohmann::json{{std::string(key), std::string(text)}}.dump();
}

// The files in `dir` set aside as damaged.
std::vector<std::filesystem::path> set_aside_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("stockage-endommage-")) out.push_back(e.path());
  return out;
}

// A settings file that is good JSON but whose settings cannot be read (not a text, a record cut
// short, a field of the wrong kind, a key stated twice, toolkit memory that is no text) is kept
// aside as it was and said at start, before the save could replace it. A record refused in one
// field is refused whole; what else the file held is kept. What an earlier version left out, or a
// later one added under its own key, is no damage; nothing the reader marks reaches the file.
TEST_F(AppTest, SettingsThatCannotBeReadAreKeptAsideAndSaid) {
  const std::string full = R"j((lang:Nb,theme:Dark,measure:(export_dir:Some("/home/u/exports"))))j";
  constexpr const char* ALL = "could not be read: the settings";
  constexpr const char* PART = "Part of the settings file";
  const struct {
    const char* what;
    std::string file;
    bool aside;  // the file set aside
    bool kept;   // the record read; else the defaults, whatever the record held
    const char* said;
  } cases[] = {
      {"not texts", R"j({"app": 5, "imgui": ["x"]})j", true, false, ALL},
      {"record cut short", storage_text("app", full.substr(0, full.size() - 1)), true, false, ALL},
      {"a field of the wrong kind", storage_text("app", "(lang:Nb,theme:Dark,expert:5)"), true, false, ALL},
      {"an unknown scheme", storage_text("app", "(lang:Nb,theme:Blue)"), true, false, ALL},
      {"an unknown editor mode", storage_text("app", "(lang:Nb,theme:Dark,eq_mode:Blue)"), true, false, ALL},
      {"a field twice in the measurement record", storage_text("app", "(lang:Nb,theme:Dark,measure:(dry:true,dry:false))"),
       true, false, ALL},
      {"the record twice", R"j({"app": "(lang:Nb,theme:Light)", "app": "(lang:Nb,theme:Dark)", "imgui": ""})j", true,
       false, ALL},
      {"toolkit memory not a text", R"j({"app": "(lang:Nb,theme:Dark)", "imgui": 7})j", true, true, PART},
      {"toolkit memory twice", R"j({"app": "(lang:Nb,theme:Dark)", "imgui": "", "imgui": "[Window][A]"})j", true, true,
       PART},
      {"a key twice in a later version's value",
       R"j({"app": "(lang:Nb,theme:Dark)", "plus_tard": {"n": 1, "n": 2}})j", true, true, PART},
      {"an older record", storage_text("app", "(lang:Nb,theme:Dark)"), false, true, nullptr},
      {"a later version's key and field", R"j({"app": "(lang:Nb,theme:Dark,zoom:1.5)", "later": {"n": [1, 2]}})j",
       false, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder home{"app-damaged"};
    const auto file = home / "stockage.json";
    test_support::write_file(file, c.file);
    auto storage = app::Storage::open(file);
    auto a = make(&storage, {});

    EXPECT_EQ(a->settings().lang == i18n::Lang::Nb && a->settings().theme == app::Theme::Dark, c.kept);
    if (!c.kept) {
      EXPECT_EQ(a->settings(), started());
    }
    const auto aside = set_aside_in(home.path());
    if (!c.aside) {
      EXPECT_TRUE(aside.empty());
      EXPECT_FALSE(storage.damaged());
      EXPECT_FALSE(a->startup_note());
    } else {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(test_support::read_file(aside[0]), c.file);
      ASSERT_TRUE(a->startup_note());
      EXPECT_EQ(a->startup_note(), storage.damaged());
      EXPECT_NE(a->startup_note()->en.find(c.said), std::string::npos) << a->startup_note()->en;
      EXPECT_NE(a->startup_note()->en.find(aside[0].string()), std::string::npos) << a->startup_note()->en;
    }

    // The save writes a file read whole next time, with what was kept; the copy stays as it was.
    a->save(storage);
    ASSERT_TRUE(storage.flush());
    const auto written = test_support::read_file(file);
    EXPECT_EQ(written.find("duplicate keys"), std::string::npos) << written;
    auto again = app::Storage::open(file);
    EXPECT_FALSE(again.damaged()) << written;
    EXPECT_EQ(make(&again, {})->settings().theme == app::Theme::Dark, c.kept);
    EXPECT_EQ(again.holds_other("later"), c.file.find("\"later\"") != std::string::npos);
    EXPECT_FALSE(again.holds_other("plus_tard"));
    if (c.aside) {
      EXPECT_EQ(set_aside_in(home.path()), aside);
      EXPECT_EQ(test_support::read_file(aside[0]), c.file);
    }
  }
}

TEST_F(AppTest, SettingsSurviveARestart) {
  test_support::TempFolder folder{"app-settings"};
  const auto file = folder / "stockage.json";
  {
    auto storage = app::Storage::open(file);
    auto a = make(&storage, {});
    app::AppRig{*a}.settings().measure.export_dir = "/tmp/exports";
    app::AppRig{*a}.settings().eq_mode = app::eq_editor::EqMode::Fields;
    a->save(storage);
    ASSERT_TRUE(storage.flush());
  }
  auto storage = app::Storage::open(file);
  auto again = make(&storage, {});
  EXPECT_EQ(again->settings().measure.export_dir, std::filesystem::path("/tmp/exports"));
  EXPECT_EQ(again->settings().eq_mode, app::eq_editor::EqMode::Fields);
}

TEST_F(AppTest, ARunWithoutAdminKeepsTheAdministratorsBaseFile) {
  auto storage = app::Storage::in_memory();
  storage.set("app", "(base_file:Some(\"/projects/tessaval.hfd\"))");
  auto a = make(&storage, {});
  EXPECT_FALSE(a->admin());
  a->save(storage);
  EXPECT_EQ(app::Settings::from_text(*storage.get("app"))->base_file,
            std::filesystem::path("/projects/tessaval.hfd"));
}

TEST_F(AppTest, ARefusedBaseFileLeavesANoteAndAnIdlePassAsksForNoOther) {
  app::Args args;
  args.base_file = "p.hfd";
  auto a = make(nullptr, args);
  ASSERT_TRUE(a->base_note());
  EXPECT_NE(a->base_note()->en.find("\"p.hfd\""), std::string::npos);
  FakeViewport vp;
  a->logic(vp);
  // Nothing works without the user here: the window waits for input.
  EXPECT_EQ(vp.asked, std::nullopt);
  // In administrator mode the file is taken, and only its reading can fail.
  args.admin = true;
  const auto admin = make(nullptr, args);
  ASSERT_TRUE(admin->base_note());
  EXPECT_NE(admin->base_note(), a->base_note());
}

TEST_F(AppTest, ARequestOfASecondCopyBringsTheWindowForwardOnceAndIsAnswered) {
  test_support::TempFolder folder{"app-raise"};
  const auto dir = folder.path();
  auto started = instance::start(dir);
  ASSERT_TRUE(std::holds_alternative<instance::Instance>(started));
  auto a = make(nullptr, {});
  a->with_instance(std::get<instance::Instance>(std::move(started)));
  FakeViewport vp;
  a->logic(vp);
  EXPECT_EQ(vp.forward, 0);
  app::AppRig{*a}.instance()->polled.reset();  // no need to wait the half second here
  auto second = instance::start(dir);
  const auto& asked = std::get<instance::AnotherCopy>(second);
  EXPECT_FALSE(instance::answer_to(asked, dir, std::nullopt, std::nullopt));  // not read yet
  a->logic(vp);
  EXPECT_EQ(vp.forward, 1);
  const auto answer = instance::answer_to(asked, dir, std::nullopt, std::nullopt);
  ASSERT_TRUE(answer && std::holds_alternative<instance::AnotherCopy>(*answer));
  EXPECT_TRUE(std::get<instance::AnotherCopy>(*answer).answered);
  app::AppRig{*a}.instance()->polled.reset();
  a->logic(vp);
  EXPECT_EQ(vp.forward, 1);
}

// A copy started as this one's close begins (a SIGTERM not yet taken, the window's own close) is
// not answered by a window about to go: the close is marked in the pass that takes it, before
// the request is read, and the copy that asked opens its own window once this one has ended.
// Whether the close waits for the amplifiers or not.
TEST_F(AppTest, ARequestThatComesWithACloseIsLeftToTheAskingCopy) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "a close that waits" : "a close at once");
    test_support::TempFolder folder{"app-raise"};
    const auto dir = folder.path();
    const std::string id = "VelamoAppTest-" + std::to_string(::getpid());
    auto started = instance::start(dir, std::nullopt, id);
    auto a = make(nullptr, {});
    a->with_instance(std::get<instance::Instance>(std::move(started)));
    FakeViewport vp;
    a->logic(vp);
    if (waits) app::AppRig{*a}.devices().send_sub_at(a->now() + std::chrono::seconds(1));
    app::AppRig{*a}.instance()->polled.reset();
    auto second = instance::start(dir, std::nullopt, id);
    const auto& asked = std::get<instance::AnotherCopy>(second);

    vp.next.close_requested = true;
    a->logic(vp);
    EXPECT_EQ(vp.forward, 0);
    const auto answer = instance::answer_to(asked, dir, std::nullopt, id);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(std::holds_alternative<instance::Closing>(*answer));

    a.reset();  // the closing copy ends
    const auto after = instance::answer_to(asked, dir, std::nullopt, id);
    ASSERT_TRUE(after);
    EXPECT_TRUE(std::holds_alternative<instance::Instance>(*after));
  }
}

// The window's close held for a record a full disk refused may last as long as the user leaves
// it: that window answers later copies and comes forward, whether the record held the close from
// the request or came to hold it once the amplifiers were put back; the close is marked once it
// goes. A signal's close, which goes within its time, is marked at once.
TEST_F(AppTest, AWindowHeldForARecordAloneStillComesForward) {
  struct Case {
    const char* name;
    bool unsaved_at_request;
    bool signal;
  };
  for (const auto& c : {Case{"the record and a write at the request", true, false},
                        Case{"the record failing once the close went", false, false},
                        Case{"a signal's close", true, true}}) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder{"app-held"};
    const auto dir = folder / "lock";
    const std::string id = "VelamoAppTest-" + std::to_string(::getpid());
    auto clock = std::make_shared<base::VirtualClock>();
    auto services = app_test::quiet_services(clock);
    services.data_dir = folder / "data";
    auto a = app::App::create(nullptr, {}, std::move(services));
    a->with_instance(std::get<instance::Instance>(instance::start(dir, std::nullopt, id)));
    FakeViewport vp;
    a->logic(vp);
    app::AppRig rig{*a};
    app::systems::Record salon;
    salon.id = "0123456789ab";
    salon.name = "Salon";
    rig.systems().add(salon);
    const auto file = folder / "data" / "systemes" / "0123456789ab" / "systeme.json";
    // A folder where the record goes: its save fails as a full disk's would.
    const auto refuse = [&] {
      std::filesystem::remove(file);
      std::filesystem::create_directories(file / "full");
      ASSERT_TRUE(rig.systems().save("0123456789ab"));
      ASSERT_TRUE(rig.systems().not_kept());
    };
    if (c.unsaved_at_request) refuse();
    // The amplifiers are being put back as the close is asked.
    app::device::DevicesRig{rig.devices()}.sessions().enter(app::device::Session::SoundCut);

    if (c.signal) {
      rig.restart_asked() = true;
    } else {
      vp.next.close_requested = true;
    }
    a->logic(vp);
    vp.next.close_requested = false;
    ASSERT_TRUE(a->close_requested_at());
    EXPECT_EQ(rig.instance()->closing, c.signal || !c.unsaved_at_request);
    if (!c.unsaved_at_request) refuse();
    app::device::DevicesRig{rig.devices()}.sessions().enter(app::device::Session::Idle);
    clock->advance(std::chrono::seconds(1));
    a->logic(vp);
    EXPECT_FALSE(a->close_holds().work());
    EXPECT_TRUE(a->record_holds_close());
    EXPECT_EQ(rig.instance()->closing, c.signal);

    auto second = instance::start(dir, std::nullopt, id);
    if (c.signal) {
      EXPECT_TRUE(std::holds_alternative<instance::Closing>(second));
      continue;
    }
    const auto& asked = std::get<instance::AnotherCopy>(second);
    rig.instance()->polled.reset();
    a->logic(vp);
    EXPECT_EQ(vp.forward, 1);
    const auto answer = instance::answer_to(asked, dir, std::nullopt, id);
    ASSERT_TRUE(answer && std::holds_alternative<instance::AnotherCopy>(*answer));
    EXPECT_TRUE(std::get<instance::AnotherCopy>(*answer).answered);

    // Closed once more: it goes without the record, marked.
    vp.next.close_requested = true;
    a->logic(vp);
    EXPECT_EQ(vp.closed, 1);
    EXPECT_TRUE(std::holds_alternative<instance::Closing>(instance::start(dir, std::nullopt, id)));
  }
}

// Tells, from the thread "kept" as it logs, whether the single-instance lock of `lock_file` is
// released within a second: it is while another copy could start.
class LockWatch final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LockWatch(std::filesystem::path lock_file) : lock_file_(std::move(lock_file)) {}
  std::atomic<bool> released{false};
  std::atomic<int> watched{0};

 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    if (base::current_thread_name() != "kept") return;
    ++watched;
    for (int i = 0; i < 100 && !released; ++i) {
      const int fd = ::open(lock_file_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) released = true;
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void flush_() override {}

 private:
  std::filesystem::path lock_file_;
};

// No other copy may start while this one still writes its files: the lock outlives the last
// kept save, which the end of the application waits for.
TEST_F(AppTest, TheInstanceLockIsHeldUntilTheLastKeptSaveHasEnded) {
  test_support::TempFolder folder{"app-lock"};
  auto started = instance::start(folder / "lock");
  ASSERT_TRUE(std::holds_alternative<instance::Instance>(started));
  auto services = app_test::quiet_services();
  services.data_dir = folder / "data";
  auto a = app::App::create(nullptr, {}, std::move(services));
  a->with_instance(std::get<instance::Instance>(std::move(started)));

  auto watch = std::make_shared<LockWatch>(folder / "lock" / "instance.lock");
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("velamo", watch));
  app::AppRig{*a}.kept_store().save_in_background({}, "systeme-0123456789ab", false);
  a.reset();
  spdlog::set_default_logger(previous);
  EXPECT_GE(watch->watched, 1);
  EXPECT_FALSE(watch->released);
}

TEST(AppShellSettings, SaveIntervalAndClearColour) {
  EXPECT_EQ(app::App::auto_save_interval(), std::chrono::seconds(30));
  auto c = app::App::clear_color();
  EXPECT_FLOAT_EQ(c[0], 8.0f / 255);
  EXPECT_FLOAT_EQ(c[3], 180.0f / 255);
}

}  // namespace
