/*
 * Checks how a list of arguments and two environment variables become settings, a request for help
 * or an unknown option. Each test hands its input to `parse`, which puts a map in place of the
 * process environment, and `args_of` unwraps the settings. From these come the arguments for a
 * relaunch and the refusal of a base file. The usage text is held to what the program reads, then
 * to its exact wording.
 */
#include "process/args.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "app/measure/demo_room.hpp"
#include "link/demo.hpp"

namespace {

using Env = std::map<std::string, std::string>;

// A name missing from `env` gives nullopt, one set to "" gives an empty string: the parser takes
// the first as off and the second as on.
app::Args::Outcome parse(std::vector<std::string> args, Env env = {}) {
  return app::Args::parse(args, [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

// A wrong outcome is recorded as a failure and replaced by default settings, so that `std::get`
// does not throw and the test goes on.
app::Args args_of(const app::Args::Outcome& o) {
  EXPECT_TRUE(std::holds_alternative<app::Args>(o));
  return std::holds_alternative<app::Args>(o) ? std::get<app::Args>(o) : app::Args{};
}

// The first argument that settles the outcome wins: `--help -x` is help, `-x --help` is an unknown
// option.
TEST(Args, HelpAndUnknownOptions) {
  EXPECT_TRUE(std::holds_alternative<app::Args::Help>(parse({"--log", "-h"})));
  EXPECT_TRUE(std::holds_alternative<app::Args::Help>(parse({"--help", "-x"})));
  auto unknown = parse({"-x", "--help"});
  ASSERT_TRUE(std::holds_alternative<app::Args::Unknown>(unknown));
  EXPECT_EQ(std::get<app::Args::Unknown>(unknown).option, "-x");
  EXPECT_EQ(std::get<app::Args::Unknown>(parse({"--demo", "--mesure"})).option, "--mesure");
}

TEST(Args, SwitchesAndTheBaseFile) {
  // `--concepteur` turns on the same mode as `--admin`, and of two files the last one is kept.
  auto a = args_of(parse({"--demo", "--log", "--concepteur", "a", "b"}));
  EXPECT_TRUE(a.demo);
  EXPECT_TRUE(a.log);
  EXPECT_TRUE(a.admin);
  EXPECT_EQ(a.base_file, "b");
  // An empty argument is still a base file, unlike no argument at all, and `argv` passes it on as
  // it is instead of making it a path.
  auto empty = args_of(parse({""}));
  EXPECT_EQ(empty.base_file, "");
  EXPECT_EQ(empty.argv(), (std::vector<std::string>{""}));
  auto none = args_of(parse({}));
  EXPECT_FALSE(none.demo || none.admin || none.log || none.base_file);
}

TEST(Args, EnvironmentSwitchesAreOnUnlessExactlyZero) {
  struct Case {
    const char* value;
    bool on;
  };
  for (auto [value, on] : {Case{"0", false}, Case{"00", true}, Case{"", true}, Case{"false", true},
                           Case{"1", true}}) {
    auto a = args_of(parse({}, {{"ORVANE_AUDIO_DEMO", value}, {"ORVANE_AUDIO_ADMIN", value}}));
    EXPECT_EQ(a.demo, on) << '"' << value << '"';
    EXPECT_EQ(a.admin, on) << '"' << value << '"';
  }
}

TEST(Args, RelaunchArgumentsMakeTheBaseFileAbsoluteAndDropLog) {
  // `--concepteur` comes back as `--admin`. The relative name is resolved against the current
  // directory, so it still names the same file from another one.
  auto a = args_of(parse({"--log", "--concepteur", "projet.hfd"}));
  const auto expected = (std::filesystem::current_path() / "projet.hfd").string();
  EXPECT_EQ(a.argv(), (std::vector<std::string>{"--admin", expected}));
  // A mode turned on by the environment is written out as its option.
  auto d = args_of(parse({}, {{"ORVANE_AUDIO_DEMO", "1"}}));
  EXPECT_EQ(d.argv(), (std::vector<std::string>{"--demo"}));
}

TEST(Args, ABaseFileOutsideAdministratorModeIsRefusedInFourLanguages) {
  auto plain = args_of(parse({"p.hfd"}));
  auto refused = plain.checked_base_file();
  ASSERT_FALSE(refused);
  const auto& m = refused.error();
  // The French text needs its no-break spaces inside the quotation marks and before the colon;
  // ordinary spaces would not match.
  EXPECT_EQ(m.fr,
            "Fichier de configuration «\u00A0p.hfd\u00A0» ignoré\u00A0: seul le mode administrateur "
            "importe une configuration de base.");
  EXPECT_EQ(m.en,
            "Configuration file \"p.hfd\" ignored: only the administrator mode imports a base "
            "configuration.");
  EXPECT_EQ(m.de,
            "Konfigurationsdatei „p.hfd“ ignoriert: Nur der Administratormodus importiert eine "
            "Grundkonfiguration.");
  EXPECT_EQ(m.nb,
            "Konfigurasjonsfilen «p.hfd» ble ignorert: bare administratormodus kan importere en "
            "grunnkonfigurasjon.");
  // The accepted name stays as typed, not made absolute as in `argv`. No file at all is a success
  // holding nullopt, not an error.
  EXPECT_EQ(args_of(parse({"--admin", "p.hfd"})).checked_base_file().value(), "p.hfd");
  EXPECT_EQ(args_of(parse({})).checked_base_file().value(), std::nullopt);
}

// The usage text names only what the program reads: its switches and the variables the
// demonstration and the modes look up.
TEST(Args, UsageNamesOnlyWhatExists) {
  const std::string usage(app::USAGE);
  const std::set<std::string> read = {"ORVANE_AUDIO_DEMO", "ORVANE_AUDIO_ADMIN",
                                      std::string(amplink::demo::PRODUCTS_VARIABLE),
                                      std::string(amplink::demo::GEN1_VARIABLE),
                                      app::measurement::SUBS_SUMMED_VARIABLE};
  std::set<std::string> named;
  // The match is greedy, so ORVANE_AUDIO_DEMO_GEN1 is taken whole and not as ORVANE_AUDIO_DEMO,
  // and it stops before the "=1".
  const std::regex variable("ORVANE_AUDIO_[A-Z0-9_]+");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), variable); it != std::sregex_iterator(); ++it)
    named.insert(it->str());
  // Equal sets fail both ways: on a variable named but not in `read`, and on one in `read` but not
  // named.
  EXPECT_EQ(named, read);
  for (const char* option : {"--demo", "--log", "--admin"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_TRUE(std::holds_alternative<app::Args>(parse({option}))) << option;
  }
  EXPECT_EQ(usage.find("Tessaval"), std::string::npos);
}

TEST(Args, UsageTextIsExact) {
  EXPECT_EQ(app::USAGE,
            "orvane-audio-velamo [--demo] [--log] [--admin] [base-configuration file]\n"
            "\n"
            "  --demo        simulated amplifiers instead of the USB ones (also ORVANE_AUDIO_DEMO=1)\n"
            "  --log         debug logging on the terminal\n"
            "  --admin       administrator mode (also ORVANE_AUDIO_ADMIN=1)\n"
            "  file          a Hypex Filter Design project, the base configuration (administrator mode)\n"
            "\n"
            "The demonstration shows two speakers and two subwoofers, unless:\n"
            "  ORVANE_AUDIO_DEMO_PRODUCTS     names its units, as product ids separated by commas\n"
            "  ORVANE_AUDIO_DEMO_GEN1         names the product ids whose units are first-generation ones\n"
            "  ORVANE_AUDIO_DEMO_SUBS_SUMMED  is set: the subwoofers play both channels summed");
}

}  // namespace
