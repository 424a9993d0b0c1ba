/*
 * Runs the updater from the release announced by a test website to the folder on disk, and checks
 * that an update either replaces the program folder or leaves it unchanged. The fixture installs a
 * copy, publishes a signed 0.9.0 and passes its own service, key and verify hook in setup, which
 * tests alter to cause a given refusal. A test calls release() to read what the site announces,
 * then install() to act on it, so a new publication has to come before release(). The last tests
 * call swap and Folders directly, without a website.
 */
#include "update/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "release_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace update_test;

// A copy installed in "<temp>/apps/quellor" and a website that publishes 0.9.0 for it.
class UpdateInstall : public ::testing::Test {
 public:
  void SetUp() override {
    make_program_folder(folder);
    before = snapshot(folder);
    archive = zip_of(program_entries("quellor-0.9.0", "0.9.0"));
    site.publish("0.9.0", archive, key);
    setup.service = site.service();
    setup.identity = [this] { return key.identity(); };
    // Accepts whatever was unpacked; a test that wants a refusal at this step puts its own
    // function here.
    setup.verify = [](const fs::path&) { return std::expected<void, i18n::Message>(); };
  }

  // A failed check is recorded with EXPECT, since gtest's ASSERT macros need a function that
  // returns void; the empty Release returned then keeps the double dereference from touching a
  // missing value.
  update::Release release() {
    const auto found = update::check(site.service());
    EXPECT_TRUE(found && *found);
    return found && *found ? **found : update::Release{};
  }

  std::expected<void, i18n::Message> install(const update::Release& r) {
    return update::install_with(r, folder, progress, setup);
  }
  std::expected<void, i18n::Message> install() { return install(release()); }

  // Nothing of an attempt is left beside the folder or in the temporary folder.
  void expect_no_working_folders() {
    // Staging and previous folders are siblings of the program folder, so the installed folder has
    // to be the one entry here; this also catches an archive entry that climbed one level out of
    // staging.
    for (const auto& e : fs::directory_iterator(apps.path()))
      EXPECT_EQ(e.path().filename(), "quellor") << "left: " << e.path();
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(fmt::format("orvane-audio-velamo-update-{}-", ::getpid())))
          << "left: " << e.path();
  }

  test_support::TempFolder apps{"update-apps"};
  fs::path folder = apps / "quellor";
  std::map<std::string, std::string> before;
  std::string archive;
  SigningKey key;
  Website site;
  update::Setup setup;
  update::Progress progress;
};

TEST_F(UpdateInstall, ANewerReleaseIsDownloadedCheckedAndPutInPlace) {
  const auto r = release();
  EXPECT_EQ(r.version.text(), "0.9.0");
  const auto done = install(r);
  ASSERT_TRUE(done) << done.error().en;

  const auto now = snapshot(folder);
  EXPECT_EQ(now.at("share/notes.txt"), "new notes");
  EXPECT_EQ(now.at("bin/orvane-audio-velamo"), "#!/bin/sh\necho new\n");
  EXPECT_TRUE(fs::status(update::platform::executable_in(folder)).permissions() != fs::perms::none);
  EXPECT_EQ(fs::status(update::platform::executable_in(folder)).permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // Both counters end at the size of the zip file, not of its unpacked contents.
  EXPECT_EQ(progress.done, archive.size());
  EXPECT_EQ(progress.total, archive.size());
  EXPECT_EQ(progress.stage, update::Progress::PLACING);
  expect_no_working_folders();

  // Request 0 is the release check made by release(); request 1 is the first one sent by
  // install().
  const auto archive_request = site.requests().at(1);
  EXPECT_EQ(archive_request.line, "GET /files/a.zip HTTP/1.1");
  EXPECT_EQ(*archive_request.header("Accept"), "application/octet-stream");

  // What the exit step will start once this process has ended.
  const auto command = update::platform::relaunch_command(folder, {"--demo", "/x/base.xml"});
  EXPECT_EQ(command.program, folder / "bin" / "orvane-audio-velamo");
  EXPECT_EQ(command.args, (std::vector<std::string>{(folder / "bin/orvane-audio-velamo").string(), "--demo",
                                                     "/x/base.xml"}));
  EXPECT_TRUE(update::platform::is_program_folder(folder));
}

// Each refusal leaves the installed folder exactly as it was, and nothing of the attempt behind.
TEST_F(UpdateInstall, EveryRefusalLeavesTheInstalledFolderAsItWas) {
  struct Case {
    std::string name;
    // Runs after release() and before install(), and may change the site, the setup or the release
    // itself. It reaches the fixture through UpdateInstall&, which works only while those members
    // are public.
    std::function<void(UpdateInstall&, update::Release&)> prepare;
    std::string error;  // English, or its start when it ends in "…"
  };
  const std::vector<Case> cases = {
      {"wrong SHA-256",
       [](UpdateInstall&, update::Release& r) { r.asset.sha256 = std::string(64, 'a'); },
       "Invalid archive: SHA-256 …"},
      {"bad signature",
       [](UpdateInstall& t, update::Release&) { t.site.put("/files/a.zip.sig", SigningKey().sign(t.archive)); },
       "Update refused: invalid signature."},
      {"signature of 63 bytes",
       [](UpdateInstall& t, update::Release&) { t.site.put("/files/a.zip.sig", t.key.sign(t.archive).substr(1)); },
       "Update refused: invalid signature."},
      {"no signature announced", [](UpdateInstall&, update::Release& r) { r.signature.reset(); },
       "Update refused: invalid signature."},
      {"entry ../x",
       [](UpdateInstall& t, update::Release& r) {
         // The release is fetched again after publishing so that size, digest and signature fit
         // the bad archive; with the old release the install would stop at the size or digest and
         // not reach the entry names.
         auto entries = program_entries("quellor-0.9.0", "0.9.0");
         entries.push_back({"../x", "outside"});
         t.site.publish("0.9.0", t.archive = zip_of(entries), t.key);
         r = t.release();
       },
       "Invalid archive: “../x” leads out of the folder"},
      {"absolute entry",
       [](UpdateInstall& t, update::Release& r) {
         auto entries = program_entries("quellor-0.9.0", "0.9.0");
         entries.insert(entries.begin() + 2, {"/tmp/velamo-absolute", "outside"});
         t.site.publish("0.9.0", t.archive = zip_of(entries), t.key);
         r = t.release();
       },
       "Invalid archive: “/tmp/velamo-absolute” is an absolute path"},
      {"link entry",
       [](UpdateInstall& t, update::Release& r) {
         auto entries = program_entries("quellor-0.9.0", "0.9.0");
         entries.push_back({"quellor-0.9.0/share/link", "/etc", S_IFLNK | 0777});
         t.site.publish("0.9.0", t.archive = zip_of(entries), t.key);
         r = t.release();
       },
       "Invalid archive: “quellor-0.9.0/share/link” is a link"},
      {"oversized download",
       [](UpdateInstall& t, update::Release&) { t.setup.limits.body = t.archive.size() - 1; },
       "Download failed: the file is larger than …"},
      {"one byte short",
       [](UpdateInstall& t, update::Release& r) {
         // put changes the served bytes but not what the release announces. The length is judged
         // before the digest, which would not match either: for 1000 announced bytes the error
         // reads 999 bytes, 1000 announced.
         t.site.put("/files/a.zip", t.archive.substr(0, t.archive.size() - 1));
         r.asset.size = t.archive.size();
       },
       "Invalid archive: …"},
      {"contents above the cap",
       [](UpdateInstall& t, update::Release&) { t.setup.limits.unpacked = 20; },
       "Invalid archive: 72 bytes"},
      {"no size announced", [](UpdateInstall&, update::Release& r) { r.asset.size.reset(); },
       "Update refused: the website does not announce the file's size and SHA-256."},
      {"digest of 63 digits", [](UpdateInstall&, update::Release& r) { r.asset.sha256->pop_back(); },
       "Update refused: the website does not announce the file's size and SHA-256."},
      {"file on another host",
       [](UpdateInstall&, update::Release& r) { r.asset.url = "https://elsewhere.example/a.zip"; },
       "Invalid answer from the website."},
      {"plain http", [](UpdateInstall&, update::Release& r) { r.asset.url.replace(0, 5, "http"); },
       "Invalid answer from the website."},
      {"archive missing", [](UpdateInstall& t, update::Release&) { t.site.put("/files/a.zip", report_test::Response{404, ""}); },
       "Website error (404)."},
      {"another version inside",
       [](UpdateInstall& t, update::Release& r) {
         // Announced as 0.9.0 and correctly signed, so the version written inside the archive is
         // what gets it refused.
         t.site.publish("0.9.0", t.archive = zip_of(program_entries("quellor", "0.9.1")), t.key);
         r = t.release();
       },
       "Invalid archive: not v0.9.0."},
      {"two program folders",
       [](UpdateInstall& t, update::Release& r) {
         // Either folder would do alone; with two there is no single program folder to pick.
         auto entries = program_entries("a", "0.9.0");
         for (auto& e : program_entries("b", "0.9.0")) entries.push_back(e);
         t.site.publish("0.9.0", t.archive = zip_of(entries), t.key);
         r = t.release();
       },
       "Invalid archive: no app"},
      {"program folder one level deeper",
       [](UpdateInstall& t, update::Release& r) {
         // The program folder has to be at the top level of the archive; the search does not
         // descend into deeper/.
         auto entries = program_entries("deeper/quellor", "0.9.0");
         t.site.publish("0.9.0", t.archive = zip_of(entries), t.key);
         r = t.release();
       },
       "Invalid archive: no app"},
      {"not a zip",
       [](UpdateInstall& t, update::Release& r) {
         // Size, digest and signature all fit these 13 bytes, so the refusal comes from reading
         // them as a zip.
         t.site.publish("0.9.0", t.archive = "PK not really", t.key);
         r = t.release();
       },
       "Invalid archive: …"},
      {"system too old",
       [](UpdateInstall& t, update::Release& r) {
         t.site.publish("0.9.0",
                        t.archive = zip_of(program_entries("q", "0.9.0", "SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=13\n")),
                        t.key);
         r = t.release();
         // Replaces the accepting hook: the unpacked folder asks for Debian 13 and the system
         // given here has 12.
         t.setup.verify = [](const fs::path& f) {
           return update::platform::check_system(f, {"debian", "", "Debian GNU/Linux", "12"});
         };
       },
       "This version needs Debian GNU/Linux 13 or later."},
      {"stopped", [](UpdateInstall& t, update::Release&) { t.progress.cancel = true; },
       "Install stopped: this copy is as it was."},
      {"this copy without a key",
       [](UpdateInstall& t, update::Release&) { t.setup.identity = [] { return update::platform::identity_of(""); }; },
       "This copy is not signed: download the new version from updates.orvane-audio.example."},
      {"failed swap",
       [](UpdateInstall& t, update::Release&) {
         // The old copy cannot be moved aside: where it would go is taken.
         t.setup.verify = [&t](const fs::path& fresh) {
           // The staging folder's name ends in the suffix that the previous folder will share:
           // .quellor.update-123-0 gives -123-0, so the file goes into .quellor.previous-123-0. A
           // folder that is not empty cannot be the target of a rename, so moving the old copy
           // there fails.
           const std::string staging = fresh.parent_path().filename().string();
           const std::string suffix = staging.substr(std::string(".quellor.update").size());
           test_support::write_file(update::beside(t.folder, "previous", suffix) / "taken", "x");
           return std::expected<void, i18n::Message>();
         };
       },
       "Cannot replace the app: Directory not empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases overwrite files on the site and the archive member, so each round publishes
    // the good release again.
    site.publish("0.9.0", archive = zip_of(program_entries("quellor-0.9.0", "0.9.0")), key);
    // A new Setup also brings the limits back to their defaults, which some cases lower.
    setup = update::Setup{.service = site.service(), .identity = [this] { return key.identity(); },
                          .verify = [](const fs::path&) { return std::expected<void, i18n::Message>(); }};
    progress.cancel = false;
    auto r = release();
    c.prepare(*this, r);
    const auto done = install(r);
    ASSERT_FALSE(done);
    std::string want = c.error;
    if (c.name == "one byte short")
      want = fmt::format("Invalid archive: {} bytes, {} announced", archive.size() - 1, archive.size());
    // The ellipsis takes three bytes in UTF-8, hence the 3 cut off to leave the prefix.
    if (want.ends_with("…"))
      EXPECT_TRUE(done.error().en.starts_with(want.substr(0, want.size() - 3))) << done.error().en;
    else
      EXPECT_EQ(done.error().en, want);
    EXPECT_EQ(snapshot(folder), before);
    // The temporary folder is shared with other programs: only the entry's own content counts.
    const fs::path escaped = apps.path().parent_path() / "x";
    EXPECT_FALSE(fs::is_regular_file(escaped) && test_support::read_file(escaped) == "outside");
    // The taken place of the failed swap is the test's own; the attempt's folders are gone.
    for (const auto& e : fs::directory_iterator(apps.path()))
      if (e.path().filename().string().starts_with(".quellor.previous")) fs::remove_all(e.path());
    expect_no_working_folders();
  }
}

TEST_F(UpdateInstall, ErrorsAreGivenInEveryLanguage) {
  auto r = release();
  r.asset.size.reset();
  const auto done = install(r);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().fr, "Mise à jour refusée\u00a0: le site web n'annonce pas la taille et le SHA-256 du fichier.");
  EXPECT_FALSE(done.error().de.empty());
  EXPECT_FALSE(done.error().nb.empty());
  EXPECT_EQ(site.asked("/files/a.zip"), 0u) << "refused before any download";
}

TEST_F(UpdateInstall, LeftoversOfEarlierAttemptsGoWithoutFollowingLinks) {
  test_support::TempFolder outside("update-outside");
  test_support::write_file(outside / "keep.txt", "mine");
  test_support::write_file(apps / ".quellor.update-1-0/quellor/bin/x", "old attempt");
  test_support::write_file(apps / ".quellor.previous-1-0/y", "old copy");
  // A link named like a staging folder: the cleanup has to remove the link itself, and keep.txt
  // shows whether it went through to the target.
  fs::create_directory_symlink(outside.path(), apps / ".quellor.update-2-0");
  test_support::write_file(apps / ".other.update-1-0/z", "not ours");

  ASSERT_TRUE(install());
  EXPECT_EQ(test_support::read_file(outside / "keep.txt"), "mine");
  // symlink_status looks at the link itself; plain exists would follow it and also report false
  // for a link whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(apps / ".quellor.update-2-0")));
  EXPECT_FALSE(fs::exists(apps / ".quellor.update-1-0"));
  EXPECT_FALSE(fs::exists(apps / ".quellor.previous-1-0"));
  EXPECT_TRUE(fs::exists(apps / ".other.update-1-0/z"));
}

// Also puts spaces before the digest and a newline after it: case and surrounding white space must
// not matter when it is compared.
TEST_F(UpdateInstall, UpperCaseDigestsAreAccepted) {
  auto r = release();
  for (char& c : *r.asset.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  *r.asset.sha256 = "  " + *r.asset.sha256 + "\n";
  ASSERT_TRUE(install(r));
}

TEST(UpdateSwap, AFailedMovePutsTheOldCopyBack) {
  test_support::TempFolder apps("update-swap");
  make_program_folder(apps / "quellor");
  const auto before = snapshot(apps / "quellor");
  // The new folder does not exist, so the swap cannot complete; the old copy has to be back under
  // its name and the previous name free again.
  const auto done = update::swap(apps / "quellor", apps / "missing", apps / ".quellor.previous-x");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().en, "Cannot replace the app: No such file or directory");
  EXPECT_EQ(snapshot(apps / "quellor"), before);
  EXPECT_FALSE(fs::exists(apps / ".quellor.previous-x"));
}

TEST(UpdateSwap, NoneStartsOnceSwapsAreFrozen) {
  // freeze_swaps changes state for the whole process, so the swap runs in a child process and the
  // other tests can still swap. The threadsafe style runs the test program anew for that child
  // instead of going on from a plain fork. Exit code 0 means that the swap was refused with the
  // expected text and the folder still holds 0.8.7.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test_support::TempFolder apps("update-frozen");
        make_program_folder(apps / "quellor");
        make_program_folder(apps / "fresh", "0.9.0");
        update::freeze_swaps();
        const auto done = update::swap(apps / "quellor", apps / "fresh", apps / ".quellor.previous-x");
        const bool refused = !done && done.error().en == "Cannot replace the app: the app is closing" &&
                             test_support::read_file(apps / "quellor/velamo-release") == "VERSION=0.8.7\n";
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(UpdateFolders, AreBesideTheProgramFolderWithAFreshSuffixPerAttempt) {
  const auto a = update::Folders::of("/opt/quellor");
  const auto b = update::Folders::of("/opt/quellor");
  const std::string pid = std::to_string(::getpid());
  // For process 123 the staging name starts with /opt/.quellor.update-123-; what follows differs
  // per call, so two attempts in one process do not share a folder.
  EXPECT_TRUE(a.staging.string().starts_with("/opt/.quellor.update-" + pid + "-")) << a.staging;
  EXPECT_TRUE(a.previous.string().starts_with("/opt/.quellor.previous-" + pid + "-")) << a.previous;
  EXPECT_EQ(a.work.parent_path(), fs::temp_directory_path());
  EXPECT_TRUE(a.work.filename().string().starts_with("orvane-audio-velamo-update-" + pid + "-"));
  EXPECT_NE(a.staging, b.staging);
}

}  // namespace
