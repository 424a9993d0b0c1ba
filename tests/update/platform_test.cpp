/*
 * Checks the updater's platform functions one by one, then where a copy is judged to be installed.
 * The tests go through the questions an install asks: what release texts say, whether this system
 * is new enough, whether a signature fits an archive, and whether an archive can be unpacked. The
 * last one starts real processes to see that the new version waits for the old one to end. No
 * state is shared between tests; those that need files write them to a temporary folder of their
 * own.
 */
#include "update/platform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <spawn.h>

#include <csignal>

#include <thread>

#include "release_fixture.hpp"
#include "update/location.hpp"

namespace {

namespace fs = std::filesystem;
using namespace update_test;
using update::platform::System;

TEST(UpdateReleaseText, ReadsKeysAsOsReleaseWritesThem) {
  const std::string text =
      "# a comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\nID=debian\n\nPRETTY=\"a \\\"q\\\" \\\\ b\"\n"
      "ID=ubuntu\n  SPACED = x \nNOEQUALS\n";
  EXPECT_EQ(update::platform::field(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(update::platform::field(text, "VERSION_ID"), "12");
  EXPECT_EQ(update::platform::field(text, "ID"), "ubuntu") << "the last line wins";
  EXPECT_EQ(update::platform::field(text, "PRETTY"), "a \"q\" \\ b");
  EXPECT_EQ(update::platform::field(text, "SPACED"), "x");
  EXPECT_EQ(update::platform::field(text, "NOEQUALS"), std::nullopt);
  // VERSION_ID starts with VERSION but is another key: keys are compared whole.
  EXPECT_EQ(update::platform::field(text, "VERSION"), std::nullopt);

  test_support::TempFolder folder("os-release");
  test_support::write_file(folder / "os-release", text);
  const auto system = update::platform::system(folder / "os-release");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->version, "12");
  EXPECT_EQ(system->id, "ubuntu");
  test_support::write_file(folder / "no-version", "ID=arch\n");
  EXPECT_FALSE(update::platform::system(folder / "no-version"));
  EXPECT_FALSE(update::platform::system(folder / "missing"));
}

TEST(UpdateSystemCheck, OnlyAReadableMinimumForThisDistributionRefuses) {
  // Outer spaces are dropped and each part is read as a number, so 04 becomes 4.
  EXPECT_EQ(update::platform::os_version(" 22.04 "), (std::vector<std::uint64_t>{22, 4}));
  EXPECT_EQ(update::platform::os_version("+3.1"), (std::vector<std::uint64_t>{3, 1}));
  for (const char* bad : {"", "12.", "a", "1..2", "-1", "12 beta"}) EXPECT_FALSE(update::platform::os_version(bad)) << bad;

  test_support::TempFolder folder("system-check");
  const System debian12{"debian", "", "Debian GNU/Linux", "12"};
  // The second field lists the ids of the distributions this one derives from, so a minimum for
  // debian applies to Mint too.
  const System mint{"linuxmint", "ubuntu debian", "Linux Mint", "11.3"};
  struct Case {
    std::string release;
    System system;
    bool passes;
  };
  // Versions are compared part by part with missing parts as zero: 12 meets 12.0 but not 12.0.1,
  // and 11.9 is below 12. A minimum for fedora does not concern Debian, and where either version
  // cannot be read as numbers (twelve, testing) the check passes.
  const std::vector<Case> cases = {
      {"VERSION=1\n", debian12, true},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=12.0\n", debian12, true},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=12.0.1\n", debian12, false},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=13\n", debian12, false},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=11.9\n", debian12, true},
      {"SYSTEM_ID=fedora\nMINIMUM_SYSTEM_VERSION=40\n", debian12, true},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=12\n", mint, false},
      {"MINIMUM_SYSTEM_VERSION=12\n", System{"debian", "", "Debian", "12.1"}, true},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=twelve\n", debian12, true},
      {"SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=12\n", System{"debian", "", "Debian", "testing"}, true},
  };
  for (const auto& c : cases) {
    test_support::write_file(folder / "velamo-release", c.release);
    const auto got = update::platform::check_system(folder.path(), c.system);
    EXPECT_EQ(got.has_value(), c.passes) << c.release << " on " << c.system.id << " " << c.system.version;
  }
  test_support::write_file(folder / "velamo-release", "SYSTEM_ID=debian\nMINIMUM_SYSTEM_VERSION=12.1\n");
  const auto old = update::platform::check_system(folder.path(), mint);
  ASSERT_FALSE(old);
  // The name comes from the running system and the number from the release text: Mint 11.3 is told
  // 12.1, though the minimum names debian.
  EXPECT_EQ(old.error().en, "This version needs Linux Mint 12.1 or later.");
  EXPECT_EQ(old.error().de, "Diese Version benötigt Linux Mint 12.1 oder neuer.");
}

TEST(UpdateSignature, OnlyTheMakersKeyVouchesForAnArchive) {
  SigningKey key;
  test_support::TempFolder folder("signature");
  const std::string data = zip_of(program_entries("q", "0.9.0"));
  test_support::write_file(folder / "a.zip", data);
  const auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };

  const std::string good = key.sign(data);
  EXPECT_TRUE(update::platform::check_signature(folder / "a.zip", bytes(good), key.identity()));
  std::string flipped = good;
  flipped[10] ^= 1;
  // One flipped bit, 63 bytes, 65 bytes, no bytes, and a signature by another key: all give the
  // same message, which does not say what was wrong.
  for (const std::string& bad : {flipped, good.substr(0, 63), good + "x", std::string(), SigningKey().sign(data)}) {
    const auto got = update::platform::check_signature(folder / "a.zip", bytes(bad), key.identity());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().en, "Update refused: invalid signature.");
  }
  test_support::write_file(folder / "a.zip", data + "x");
  EXPECT_FALSE(update::platform::check_signature(folder / "a.zip", bytes(good), key.identity()));
  const auto missing = update::platform::check_signature(folder / "none.zip", bytes(good), key.identity());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().en, "Cannot verify: No such file or directory");

  // A copy built without a usable key cannot install: it sends the user to the website.
  std::string upper = key.public_hex();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The key has to be lower-case hex of the exact length: none, one byte less, upper case and one
  // byte more are refused.
  for (const std::string& hex : {std::string(), key.public_hex().substr(2), upper, key.public_hex() + "00"}) {
    const auto identity = update::platform::identity_of(hex);
    ASSERT_FALSE(identity) << hex;
    EXPECT_EQ(identity.error().en, "This copy is not signed: download the new version from updates.orvane-audio.example.");
    EXPECT_EQ(identity.error().de,
              "Diese Kopie ist nicht signiert: Laden Sie die neue Version von updates.orvane-audio.example herunter.");
  }
  EXPECT_FALSE(update::platform::ours()) << "this build sets no key";
}

TEST(UpdateUnpack, RefusesUnsafeEntriesBeforeWritingAnything) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> mode;
    std::optional<std::string> refusal;
  };
  // A part has to be exactly two dots to count as climbing, so a..b/..c passes, while a/.. is
  // refused although it ends at the target folder itself. An entry without a mode is judged by its
  // name alone.
  const std::vector<Case> cases = {
      {"a/b.txt", S_IFREG | 0644, std::nullopt},
      {"a/./b", std::nullopt, std::nullopt},
      {"a..b/..c", S_IFREG | 0644, std::nullopt},
      {"../x", S_IFREG | 0644, "“../x” leads out of the folder"},
      {"a/../../x", std::nullopt, "“a/../../x” leads out of the folder"},
      {"a/..", S_IFDIR | 0755, "“a/..” leads out of the folder"},
      {"/etc/x", S_IFREG | 0644, "“/etc/x” is an absolute path"},
      {"a/link", S_IFLNK | 0777, "“a/link” is a link"},
      {"a/fifo", S_IFIFO | 0644, "“a/fifo” is a special file"},
      {"", std::nullopt, "an entry without a name"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::platform::unsafe_entry(c.name, c.mode), c.refusal) << c.name;

  test_support::TempFolder folder("unpack");
  // The bad entry comes last, so code that checked while writing would already have written the
  // good ones; the empty folder afterwards shows that the whole list is checked first.
  for (const auto& last : std::vector<Entry>{{"z/link", "/etc", S_IFLNK | 0777}, {"../escaped", "x"}}) {
    SCOPED_TRACE(last.name);
    auto entries = program_entries("q", "0.9.0");
    entries.push_back(last);
    test_support::write_file(folder / "a.zip", zip_of(entries));
    fs::remove_all(folder / "out");
    fs::create_directory(folder / "out");
    const auto got = update::platform::unpack(folder / "a.zip", folder / "out", 1 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(fs::is_empty(folder / "out")) << "nothing written before the refusal";
    EXPECT_FALSE(fs::exists(folder / "escaped"));
  }
}

TEST(UpdateUnpack, KeepsPermissionBitsButNoSetIdBits) {
  test_support::TempFolder folder("unpack-modes");
  test_support::write_file(folder / "a.zip", zip_of({{"q/run", "x", S_IFREG | 04755},
                                                     {"q/plain", "y", S_IFREG | 0640},
                                                     {"q/sub/dos", "z", std::nullopt}}));
  fs::create_directory(folder / "out");
  ASSERT_TRUE(update::platform::unpack(folder / "a.zip", folder / "out", 1 << 20));
  struct stat st {};
  ::stat((folder / "out/q/run").c_str(), &st);
  // Masking with 07777 rather than 0777 keeps the set-id bits in the comparison: 04755 has to
  // arrive as 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ::stat((folder / "out/q/plain").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test_support::read_file(folder / "out/q/sub/dos"), "z");
  // The three files hold one byte each, 3 in all, against a cap of 2.
  EXPECT_FALSE(update::platform::unpack(folder / "a.zip", folder / "out", 2)) << "above the cap";
}

TEST(UpdateLocation, OnlyAProgramFolderIsUpdatedInApp) {
  using Kind = update::Location::Kind;
  // Lambdas without captures convert to the plain function pointer in Case; they replace the look
  // at the disk, so the paths need not exist.
  const auto yes = [](const fs::path&) { return true; };
  const auto no = [](const fs::path&) { return false; };
  struct Case {
    const char* exe;
    bool (*is_program)(const fs::path&);
    update::Location want;
  };
  // A bundle needs the right program name, a bin folder directly above it and a yes from the
  // function. Paths under /media, /run/media and /mnt count as mounted and give no folder, but
  // /run/q is an ordinary place.
  const std::vector<Case> cases = {
      {"/opt/quellor/bin/orvane-audio-velamo", yes, {Kind::Bundle, "/opt/quellor"}},
      {"/home/u/apps/q/bin/orvane-audio-velamo", yes, {Kind::Bundle, "/home/u/apps/q"}},
      {"/opt/quellor/bin/orvane-audio-velamo", no, {}},
      {"/usr/bin/orvane-audio-velamo", no, {}},
      {"/opt/quellor/orvane-audio-velamo", yes, {}},
      {"/opt/quellor/bin/other", yes, {}},
      {"/media/u/stick/q/bin/orvane-audio-velamo", yes, {Kind::Mounted, {}}},
      {"/run/media/u/stick/q/bin/orvane-audio-velamo", yes, {Kind::Mounted, {}}},
      {"/mnt/q/bin/orvane-audio-velamo", yes, {Kind::Mounted, {}}},
      {"/run/q/bin/orvane-audio-velamo", yes, {Kind::Bundle, "/run/q"}},
  };
  for (const auto& c : cases) EXPECT_EQ(update::Location::of(c.exe, c.is_program), c.want) << c.exe;

  test_support::TempFolder folder("location");
  make_program_folder(folder / "q");
  EXPECT_EQ(update::Location::of(folder / "q/bin/orvane-audio-velamo"), (update::Location{Kind::Bundle, folder / "q"}));
  fs::remove(folder / "q/velamo-release");
  EXPECT_EQ(update::Location::of(folder / "q/bin/orvane-audio-velamo").kind, Kind::Unbundled);
  EXPECT_EQ(update::Location::this_copy().kind, Kind::Unbundled) << "a test program is in a build tree";
}

// The new version starts only once the waited process is gone, with the same arguments and no
// shell in between.
TEST(UpdateRelaunch, StartsTheProgramWithItsArgumentsOnceTheProcessHasEnded) {
  test_support::TempFolder folder("relaunch");
  const fs::path out = folder / "args.txt";
  // The program is a script that prints each argument in brackets on its own line, so a split or
  // expanded argument would show.
  test_support::write_file(update::platform::executable_in(folder.path()),
                           fmt::format("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '{}'\n", out.string()));
  fs::permissions(update::platform::executable_in(folder.path()), fs::perms::owner_all);

  pid_t sleeper = 0;
  // The waited process ends only when the test ends it, so that a slow machine can never let it
  // end before the check below.
  const char* sleep_args[] = {"sleep", "600", nullptr};
  ASSERT_EQ(::posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, const_cast<char**>(sleep_args), environ), 0);

  const auto command =
      update::platform::relaunch_command(folder.path(), {"--demo", "a b; $(touch /tmp/velamo-no)", "*"});
  const auto waiter = update::platform::start_after(sleeper, command);
  ASSERT_TRUE(waiter) << waiter.error();

  // Gives a waiter that does not wait time to start the program. On a slow machine the pause can
  // miss such an error but cannot raise a false one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(out)) << "started before the process ended";
  // The sleeper is reaped after the kill, because an ended child stays in the process table until
  // its parent waits for it. The second wait overwrites status, so the exit code tested below is
  // the waiter's.
  int status = 0;
  ::kill(sleeper, SIGTERM);
  ::waitpid(sleeper, &status, 0);
  ::waitpid(*waiter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test_support::read_file(out), "[--demo]\n[a b; $(touch /tmp/velamo-no)]\n[*]\n");
  EXPECT_FALSE(fs::exists("/tmp/velamo-no"));
}

}  // namespace
