#include "update/update.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "release_fixture.hpp"

namespace {

using update::Manifest;
using update::SemVer;
using update_test::Website;

SemVer v(std::string_view text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemVer{});
}

TEST(Update, BuildNumberReading) {
  EXPECT_EQ(update::build(), 69u);
  EXPECT_EQ(update::VERSION, "0.8.7");
  struct Case {
    const char* text;
    std::uint64_t n;
  };
  for (auto [text, n] : {Case{"69", 69}, Case{" 69\n", 69}, Case{"+70", 70}, Case{"-1", 0},
                         Case{"", 0}, Case{"6 9", 0}, Case{"0x45", 0}, Case{"++1", 0},
                         Case{"99999999999999999999", 0}}) {
    EXPECT_EQ(update::build_number(text), n) << text;
  }
}

TEST(SemVer, OnlyTheStrictFormParses) {
  for (const char* good : {"0.8.7", "1.2.3-rc.1", "1.2.3-0.a-b", "1.2.3+build.007", "1.2.3-x+y",
                           "18446744073709551615.0.0"})
    EXPECT_TRUE(SemVer::parse(good)) << good;
  for (const char* bad : {"", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "01.2.3", "1.2.3-01", "1.2.3-",
                          "1.2.3+", "1.2.3-a..b", "1.2.3-a_b", "18446744073709551616.0.0", "1.2.x"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
  EXPECT_EQ(v("1.2.3-rc.1+b.2").text(), "1.2.3-rc.1+b.2");
}

TEST(SemVer, OrdersAsTheStandardThenByBuildMetadata) {
  // Each is lower than the next.
  const std::vector<const char*> ascending = {
      "0.8.6", "0.8.7-alpha", "0.8.7-alpha.1", "0.8.7-alpha.beta", "0.8.7-beta.2", "0.8.7-beta.11",
      "0.8.7-rc.1", "0.8.7", "0.8.7+1", "0.8.7+2", "0.8.7+10", "0.8.7+a", "0.9.0-beta.1", "0.9.0", "0.10.0", "1.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  EXPECT_EQ(v("1.0.0+01") <=> v("1.0.0+1"), std::strong_ordering::greater);
  EXPECT_EQ(v("1.0.0-rc.1") <=> v("1.0.0-rc.1"), std::strong_ordering::equal);
}

TEST(Manifest, RefusesWhatCannotBeAManifest) {
  struct Case {
    std::string text;
    std::string reason;  // a part of the refusal
  };
  const std::vector<Case> cases = {
      {"not json", "parse_error"},
      {"[]", "not an object"},
      {R"({"version":"0.9.0","version":"0.9.1","assets":[]})", "duplicate key \"version\""},
      {R"({"version":"0.9.0","assets":[{"name":"a","url":"u","url":"v"}]})", "duplicate key \"url\""},
      {R"({"version":"0.9.0","assets":[],"notes":{"en":"a","en":"b"}})", "duplicate key \"en\""},
      {R"({"assets":[]})", "missing \"version\""},
      {R"({"version":9,"assets":[]})", "\"version\" is not a text"},
      {R"({"version":"0.9.0"})", "missing \"assets\""},
      {R"({"version":"0.9.0","assets":{}})", "\"assets\" is not an array"},
      {R"({"version":"0.9.0","assets":[{"name":"a"}]})", "missing \"url\""},
      {R"({"version":"0.9.0","assets":[3]})", "not an object"},
      {R"({"version":"0.9.0","assets":[],"build":-1})", "\"build\" is not an unsigned"},
      {R"({"version":"0.9.0","assets":[],"build":70.0})", "\"build\" is not an unsigned"},
      {R"({"version":"0.9.0","assets":[],"build":null})", "\"build\" is not an unsigned"},
      {R"({"version":"0.9.0","assets":[],"build":18446744073709551616})", "\"build\" is not an unsigned"},
      {R"({"version":"0.9.0","assets":[{"name":"a","url":"u","size":"12"}]})", "\"size\" is not an unsigned"},
      {R"({"version":"0.9.0","assets":[{"name":"a","url":"u","sha256":1}]})", "\"sha256\" is not a text"},
  };
  for (const auto& c : cases) {
    const auto m = Manifest::read(c.text);
    ASSERT_FALSE(m) << c.text;
    EXPECT_NE(m.error().find(c.reason), std::string::npos) << c.text << " → " << m.error();
  }
  const auto m = Manifest::read(
      R"({"version":"0.9.0","other":{"x":1},"assets":[{"name":"a","url":"u","sha256":null,"size":null,"k":2}],
          "build":18446744073709551615})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->build, UINT64_MAX);
  EXPECT_EQ(m->assets, (std::vector<update::Asset>{{"a", "u", std::nullopt, std::nullopt}}));
}

TEST(Manifest, ANewerReleaseForThisComputerIsChosen) {
  const std::string target(update::target());
  EXPECT_EQ(target, "x86_64-unknown-linux-gnu");
  const auto manifest = [&](std::string version, std::string build, std::string assets) {
    auto m = Manifest::read(fmt::format(R"({{"version":"{}",{}"assets":[{}]}})", version, build, assets));
    EXPECT_TRUE(m) << m.error();
    return *m;
  };
  const std::string zip = fmt::format(R"({{"name":"q-{}.app.zip","url":"https://h/1"}})", target);
  const auto current = v("0.8.7");
  struct Case {
    std::string version;
    std::string build;
    bool newer;
  };
  for (const auto& c : std::vector<Case>{{"v0.9.0", "", true},
                                         {" vv0.9.0 ", "", true},
                                         {"V0.9.0", "", false},
                                         {"0.9", "", false},
                                         {"0.8.7", R"("build":70,)", true},
                                         {"0.8.7", R"("build":69,)", false},
                                         {"0.8.7", "", false},
                                         {"0.9.0-beta.1", "", true},
                                         {"0.8.7-rc.1", R"("build":99,)", false},
                                         {"0.8.6", R"("build":99,)", false}}) {
    const auto r = manifest(c.version, c.build, zip).newer_than(current, 69, target);
    EXPECT_EQ(r.has_value(), c.newer) << c.version << " " << c.build;
  }

  // The first file for this computer with the archive's suffix; its signature beside it.
  const auto m = manifest("0.9.0", R"("build":70,)",
                          fmt::format(R"({{"name":"q-{0}.app.zip.sig","url":"https://h/s"}},)"
                                      R"({{"name":"q-aarch64-apple-darwin.app.zip","url":"https://h/mac"}},)"
                                      R"({{"name":"q-{0}.app.zip","url":"https://h/first","size":5}},)"
                                      R"({{"name":"other-{0}.app.zip","url":"https://h/second"}})",
                                      target));
  const auto r = m.newer_than(current, 69, target);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, v("0.9.0"));
  EXPECT_EQ(r->build, 70u);
  EXPECT_EQ(r->asset.url, "https://h/first");
  ASSERT_TRUE(r->signature);
  EXPECT_EQ(r->signature->url, "https://h/s");
}

TEST(Manifest, NoTargetOrNoFileIsNoRelease) {
  const auto m = Manifest::read(R"({"version":"0.9.0","assets":[{"name":"a.app.zip.sig","url":"u"}]})");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->newer_than(v("0.8.7"), 69, ""));
  EXPECT_FALSE(m->newer_than(v("0.8.7"), 69, "x86_64-unknown-linux-gnu"));
  const auto exe = Manifest::read(R"({"version":"0.9.0","assets":[{"name":"q-x86_64-pc-windows.exe","url":"u"}]})");
  EXPECT_TRUE(exe->newer_than(v("0.8.7"), 69, "x86_64-pc-windows"));
}

TEST(Manifest, NotesFallBackLanguageByLanguage) {
  struct Case {
    std::string notes;
    std::optional<i18n::Message> want;
  };
  const std::vector<Case> cases = {
      {"null", std::nullopt},
      {"3", std::nullopt},
      {"[\"a\"]", std::nullopt},
      {"\"  \"", std::nullopt},
      {"\" Fixes \"", i18n::Message::same("Fixes")},
      {R"({"de":" "})", std::nullopt},
      {R"({"nb":"N"})", i18n::Message("N", "N", "N", "N")},
      {R"({"fr":"A","de":"B"})", i18n::Message("A", "A", "B", "A")},
      {R"({"fr":"A","en":"E","de":3,"nb":""})", i18n::Message("A", "E", "E", "E")},
  };
  for (const auto& c : cases) {
    const auto m = Manifest::read(R"({"version":"0.9.0","assets":[],"notes":)" + c.notes + "}");
    ASSERT_TRUE(m) << c.notes;
    EXPECT_EQ(m->notes, c.want) << c.notes;
  }
}

TEST(Update, LabelsNameTheBuildInTheCurrentLanguage) {
  EXPECT_EQ(update::label(v("0.9.0"), 0), "0.9.0");
  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(update::label(v("0.9.0"), 70), "0.9.0 build 70");
  EXPECT_EQ(update::this_copy(), "0.8.7 build 69");
  i18n::set_current(i18n::Lang::De);
  EXPECT_EQ(update::this_copy(), "0.8.7 Build 69");
  i18n::set_current(i18n::Lang::Fr);
}

// The whole question against a local website, one answer per case.
TEST(UpdateCheck, AsksTheWebsiteAndExplainsEveryFailure) {
  Website site;
  const std::string target(update::target());
  const std::string good = fmt::format(
      R"({{"version":"0.9.0","build":70,"notes":{{"en":"New"}},"assets":[{{"name":"q-{}.app.zip","url":"{}"}}]}})",
      target, site.url("/a.zip"));

  site.put(std::string(update_test::MANIFEST_PATH), good);
  const auto found = update::check(site.service());
  ASSERT_TRUE(found) << found.error().en;
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, v("0.9.0"));
  EXPECT_EQ((*found)->notes, i18n::Message::same("New"));
  const auto request = site.requests().back();
  EXPECT_EQ(request.line, fmt::format("GET {} HTTP/1.1", update_test::MANIFEST_PATH));
  EXPECT_EQ(*request.header("User-Agent"), "Orvane-Audio-Velamo/0.8.7");

  struct Case {
    report_test::Response response;
    std::optional<std::string> error;  // English; else a release or none
    bool release = false;
  };
  const std::vector<Case> cases = {
      {{200, R"({"version":"0.8.7","assets":[]})"}, std::nullopt},
      {{404, "gone"}, "Website error (404)."},
      {{503, ""}, "Website error (503)."},
      {{302, ""}, "Invalid answer from the website."},
      {{200, "{\"version\":"}, "Invalid answer from the website."},
      {{200, R"({"version":"0.9.0","version":"0.9.0","assets":[]})"}, "Invalid answer from the website."},
      {{200, std::string(update::MANIFEST_LIMIT + 1, ' ')}, "Invalid answer from the website."},
      // Exactly the limit is still read whole.
      {{200, good + std::string(update::MANIFEST_LIMIT - good.size(), ' ')}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    site.put(std::string(update_test::MANIFEST_PATH), c.response);
    const auto got = update::check(site.service());
    if (c.error) {
      ASSERT_FALSE(got) << c.response.status;
      EXPECT_EQ(got.error().en, *c.error) << c.response.status;
    } else {
      ASSERT_TRUE(got) << got.error().en;
      EXPECT_EQ(got->has_value(), c.release);
    }
  }

  const auto nobody = update::check(update::Service{
      fmt::format("https://127.0.0.1:{}{}", report_test::closed_port(), update_test::MANIFEST_PATH),
      https::Roots::pem(report_test::make_authority("x").cert_pem)});
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().en, "No connection.");
  EXPECT_EQ(nobody.error().fr, "Pas de connexion.");

  // A server that no compiled-in root vouches for is no answer at all.
  const auto untrusted = update::check(
      update::Service{site.url(update_test::MANIFEST_PATH), https::Roots::pem(report_test::make_authority("y").cert_pem)});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().en, "Invalid answer from the website.");
}

TEST(UpdateCheck, AStopCutsAWaitShort) {
  Website site;
  site.put(std::string(update_test::MANIFEST_PATH), report_test::Response{200, "", true});
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const auto got = update::check(site.service(), stop.get_token());
  // The website holds its answer for ever: returning at all is the stop's doing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().en, "No connection.");
}

TEST(UpdateService, FilesMustBeOnTheUpdateWebsiteOverHttps) {
  const update::Service service{"https://Updates.Example:8443/updates/quellor-system-setup/latest.json",
                                https::Roots::pem("")};
  EXPECT_TRUE(service.hosts("https://updates.example:8443/files/a.zip"));
  for (const char* url : {"http://updates.example:8443/a.zip", "https://updates.example/a.zip",
                          "https://updates.example:8443@evil.example/a.zip", "https://evil.example/a.zip",
                          "https://updates.example:8443/a b.zip", "file:///etc/passwd", "https://"})
    EXPECT_FALSE(service.hosts(url)) << url;
}

}  // namespace
