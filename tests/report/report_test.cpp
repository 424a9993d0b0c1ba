/*
 * Exercises the report sender end to end: the form fields and multipart body, the HTTPS exchange,
 * the zip attachment, and the folder where unsent reports wait. The tests that talk to a server
 * start a local TLS server whose handler chooses each reply and which records the requests, so
 * they can compare what was sent with what the multipart, bundle and queue code produces.
 * Background sends belong to a report::Threads object: a test calls wait() before it looks at the
 * server or the folder, because ending the owner cuts a running send short. Helpers undo the
 * encoding (boundary, then zip part, then entries), so one received request can be checked layer
 * by layer.
 */
#include "report/report.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support/files.hpp"
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "process/edition.hpp"
#include "report/built_in.hpp"
#include "tls_server.hpp"
#include "update/update.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using report_test::Request;
using report_test::Response;
using report_test::TlsServer;

namespace {

// Has the same shape the build's own key must have, 48 lower-case hexadecimal digits, and is what
// the server is expected to see in X-Velamo-Key.
constexpr std::string_view KEY = "0123456789abcdef0123456789abcdef0123456789abcdef";

// The view carries its length, so zero bytes inside a std::string survive; a bare literal ends at
// its first zero byte.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// A folder of its own for each test, removed at its end.
class Folder : public test_support::TempFolder {
 public:
  Folder() : TempFolder("report-test") {}
  // Code under test is given path() as the data folder and puts its queue below it. The
  // constructor does not make this subfolder, so a test may find it missing.
  fs::path queue() const { return path() / "rapports"; }
};

using test_support::read_file;
using test_support::write_file;

// Gives an empty list for a missing folder as well as for an empty one, so "nothing was kept" can
// be checked either way.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; without the sort the comparisons would depend on the
  // file system.
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of a zip, in order, as the web service would unpack them.
std::vector<std::pair<std::string, std::string>> unzip(std::span<const std::uint8_t> zip) {
  std::vector<std::pair<std::string, std::string>> entries;
  // The 0 tells libzip not to free the buffer: it stays the caller's and must outlive the archive,
  // which is closed before this function returns.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, nullptr);
  // ZIP_CHECKCONS asks for stricter consistency checks, so a damaged archive fails here rather
  // than yielding odd entries.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
  if (!archive) {
    // libzip takes over the source only when the open succeeds; after a failure it is still ours
    // to free.
    zip_source_free(source);
    // ADD_FAILURE marks the test failed without returning, which a function with a result needs:
    // gtest's fatal macros only work in void functions.
    ADD_FAILURE() << "not a zip";
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const auto at = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_index(archive, at, 0, &st);
    // st.size is the uncompressed size, so the string has room for the whole entry.
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, at, 0);
    zip_fread(file, content.data(), st.size);
    zip_fclose(file);
    // Both strings are copied here, because st.name points into memory the archive owns until it
    // is closed.
    entries.emplace_back(st.name, content);
  }
  zip_close(archive);
  return entries;
}

// The zip carried in a body's "bundle" part, if any.
std::optional<std::vector<std::uint8_t>> zip_part(const std::string& body, const std::string& boundary) {
  // Must match the part's headers byte for byte, in this order; a change to them in
  // report::multipart makes the zip look absent here.
  const std::string head =
      "Content-Disposition: form-data; name=\"bundle\"; filename=\"bundle.zip\"\r\n"
      "Content-Type: application/zip\r\n\r\n";
  const auto start = body.find(head);
  if (start == std::string::npos) return std::nullopt;
  const auto from = start + head.size();
  // Searched from the end, since zip bytes may contain anything. The CRLF before the dashes
  // belongs to the delimiter, so it is not counted as part of the zip.
  const auto end = body.rfind("\r\n--" + boundary + "--\r\n");
  return bytes_of(std::string_view(body).substr(from, end - from));
}

// Yields an empty string when the header is missing or of another type; is_boundary refuses the
// empty string, so a test that checks the result fails rather than carrying on with a wrong value.
std::string boundary_of(const Request& request) {
  const auto* type = request.header("Content-Type");
  if (!type) return {};
  const std::string prefix = "multipart/form-data; boundary=";
  return type->starts_with(prefix) ? type->substr(prefix.size()) : std::string();
}

// Doubled braces are fmt's escape for single ones: "r-42" gives {"ok":true,"id":"r-42"}. The id
// goes in unescaped, so it must hold no quote or backslash.
Response accept_as(std::string id) { return {200, fmt::format(R"({{"ok":true,"id":"{}"}})", id)}; }

// Trusts the test server's own authority only, and keeps the time limit short so that a stuck
// exchange fails soon. Pass the data folder itself, not its queue subfolder.
report::Setup setup_for(const TlsServer& server, const fs::path& folder) {
  return {report::Client(server.authority(), server.ca_pem(), std::string(KEY)), folder,
          report::BUNDLE_LIMIT, 5s};
}

// Curl would send the local requests through a proxy named in the environment.
class Report : public ::testing::Test {
 protected:
  // Curl reads http_proxy in lower case only, hence no upper-case twin in the list. The variables
  // stay unset for the rest of the process.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }
};

// ---- the request ------------------------------------------------------------------------------

TEST(ReportForm, FieldsInOrderWithTheirValues) {
  const auto form = report::fields("line one\nline two", report::Kind::Measurement);
  // Fatal, because the loop below indexes six entries.
  ASSERT_EQ(form.size(), 6u);
  // The "os" row takes its expected value from the result itself, so on any platform it checks
  // only the name; the exact text is checked below where it is known.
  const std::vector<std::pair<std::string_view, std::string>> expected = {
      {"distribution", "quellor"},
      {"version", std::string(update::VERSION)},
      {"build", std::to_string(update::build())},
      {"os", form[3].value},
      {"summary", "line one\nline two"},
      {"kind", "measurement"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(form[i].name, expected[i].first);
    EXPECT_EQ(form[i].value, expected[i].second);
  }
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(form[3].value, "linux x86_64");
#endif
  EXPECT_EQ(report::kind_text(report::Kind::Problem), "problem");
  EXPECT_EQ(report::kind_text(report::Kind::Diagnostic), "diagnostic");
  // Pins the numeric value too, so reordering the enumerators shows up here.
  EXPECT_EQ(static_cast<int>(report::Kind::Diagnostic), 2);
}

TEST(ReportForm, BoundaryFromTimeAndProcess) {
  using std::chrono::system_clock;
  // 0x6553F100 seconds and 999,999,999 nanoseconds, which is 0x3b9ac9ff, must come out as
  // lower-case hexadecimal without padding, followed by the process number. The nanoseconds sit at
  // their maximum, just before they would carry into the seconds.
  const auto t = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(0x6553F100) + std::chrono::nanoseconds(999'999'999)));
  EXPECT_EQ(report::boundary_at(t, 0x1234), "velamo-report-6553f100-3b9ac9ff-1234");
  EXPECT_EQ(report::boundary_at(system_clock::time_point{}, 7), "velamo-report-0-0-7");
  // Before 1970: seconds and nanoseconds are both 0.
  EXPECT_EQ(report::boundary_at(system_clock::time_point{} - 1500ms, 7), "velamo-report-0-0-7");
  // The real clock and process make the value unpredictable, so only its form is checked, which
  // ties the generator to the checker.
  EXPECT_TRUE(report::is_boundary(report::make_boundary()));
}

// The accepted form is the fixed prefix and three dash-separated groups of lower-case hexadecimal.
// Sixteen digits pass and seventeen do not; "0" passes but "01" does not, so a number has one
// spelling. The refusal of line breaks matters because the boundary is written into the
// Content-Type header, and for queued reports it comes from a file name.
TEST(ReportForm, OnlyBoundariesOfOurOwnFormPass) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"velamo-report-0-0-0", true},
           {"velamo-report-6553f100-3b9ac9ff-1234", true},
           {"velamo-report-ffffffffffffffff-0-1", true},
           {"velamo-report-1ffffffffffffffff-0-1", false},
           {"velamo-report-6553F100-1-2", false},
           {"velamo-report-01-1-2", false},
           {"velamo-report-1-2", false},
           {"velamo-report-1-2-3-4", false},
           {"velamo-report--2-3", false},
           {"velamo-report-1-2-3\r\nX-Injected: 1", false},
           {"velamo-report-1-2-3 ", false},
           {"other-1-2-3", false},
           {"", false}}) {
    EXPECT_EQ(report::is_boundary(c.text), c.ok) << c.text;
  }
}

TEST(ReportForm, BodyWithoutAttachmentIsSixFieldsAndTheClosingLine) {
  // Fixed values keep the expected text independent of the build. The summary mixes CRLF and a
  // bare LF to show that line ends pass through unchanged.
  const std::vector<report::FormField> form = {
      {"distribution", "quellor"}, {"version", "0.8.7"}, {"build", "69"},
      {"os", "linux x86_64"},      {"summary", "a\r\nb\nc"}, {"kind", "problem"}};
  const auto body = report::multipart("velamo-report-1-2-3", form, std::nullopt);
  EXPECT_EQ(text_of(body),
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"distribution\"\r\n\r\nquellor\r\n"
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n0.8.7\r\n"
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"build\"\r\n\r\n69\r\n"
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"os\"\r\n\r\nlinux x86_64\r\n"
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"summary\"\r\n\r\na\r\nb\nc\r\n"
            "--velamo-report-1-2-3\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nproblem\r\n"
            "--velamo-report-1-2-3--\r\n");
}

TEST(ReportForm, AttachmentIsTheBundlePartBeforeTheClosingLine) {
  const std::vector<report::FormField> form = {{"kind", "diagnostic"}};
  // The explicit length of 10 keeps the zero byte and the "end" after it; without it the string
  // would stop after six bytes. The CRLF inside checks that binary content is not taken for a line
  // end.
  const std::string zip("PK\x03\x04\r\n\0end", 10);
  const auto body = report::multipart("b", form, bytes_of(zip));
  EXPECT_EQ(text_of(body),
            "--b\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\ndiagnostic\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"bundle\"; filename=\"bundle.zip\"\r\n"
            "Content-Type: application/zip\r\n\r\n" +
                zip +
                "\r\n"
                "--b--\r\n");
}

// ---- the exchange -----------------------------------------------------------------------------

TEST_F(Report, PostCarriesTheHeadersAndBodyAndGivesTheId) {
  TlsServer server([](const Request&, std::size_t) { return accept_as("r-42"); });
  // White space around the key is not part of it.
  report::Client client(server.authority(), server.ca_pem(), fmt::format("  {}\n", KEY));
  const auto body = bytes_of("--velamo-report-1-2-3--\r\n");
  const auto sent = client.post_within("velamo-report-1-2-3", body, 5s);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(*sent, "r-42");

  const auto requests = server.requests();
  // Fatal before indexing, and it also shows that one call makes exactly one request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].line, "POST /api/velamo/report.php HTTP/1.1");
  // Compared as a whole list, so order counts and an extra header added by curl would fail the
  // test. The body here is 25 bytes, so Content-Length must read "25".
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", server.authority()},
      {"User-Agent", fmt::format("Orvane-Audio-Velamo/{}", update::VERSION)},
      {"Accept", "*/*"},
      {"X-Velamo-Key", std::string(KEY)},
      {"Content-Type", "multipart/form-data; boundary=velamo-report-1-2-3"},
      {"Content-Length", std::to_string(body.size())}};
  EXPECT_EQ(requests[0].headers, headers);
  EXPECT_EQ(requests[0].body, text_of(body));
}

TEST_F(Report, OnlyAnObjectWithOkTrueAndAStringIdIsAccepted) {
  // Valid JSON exactly one byte too long, so size alone can refuse it. The opening is 29 bytes and
  // the closing quote and brace 2: with a limit of 65536, 65506 letters bring the total to 65537.
  const std::string long_ok = [] {
    std::string s = R"({"ok":true,"id":"big","pad":")";
    s.append(report::MAX_REPLY + 1 - s.size() - 2, 'x');
    return s + "\"}";
  }();
  // Same construction with one letter fewer, which lands on the limit itself and must still be
  // accepted.
  const std::string exactly_max = [] {
    std::string s = R"({"ok":true,"id":"max","pad":")";
    s.append(report::MAX_REPLY - s.size() - 2, 'x');
    return s + "\"}";
  }();
  // Guards the arithmetic above: a wrong size would make the two boundary cases test something
  // else.
  ASSERT_EQ(long_ok.size(), report::MAX_REPLY + 1);
  ASSERT_EQ(exactly_max.size(), report::MAX_REPLY);
  struct Case {
    Response reply;
    std::optional<std::string> id;  // accepted with this id
    std::string error;              // else the error text, or its start when it ends in "…"
  };
  // A reply that parses but does not qualify comes back verbatim as the error text. The 403 row
  // carries an otherwise acceptable body, to show that the status decides first.
  const std::vector<Case> cases = {
      {{200, R"({"ok":true,"id":"abc","other":[1]})"}, "abc", ""},
      {{200, exactly_max}, "max", ""},
      {{200, R"({"ok":true})"}, std::nullopt, R"({"ok":true})"},
      {{200, R"({"ok":true,"id":17})"}, std::nullopt, R"({"ok":true,"id":17})"},
      {{200, R"({"ok":false,"id":"x"})"}, std::nullopt, R"({"ok":false,"id":"x"})"},
      {{200, R"({"ok":"true","id":"x"})"}, std::nullopt, R"({"ok":"true","id":"x"})"},
      {{200, R"([{"ok":true,"id":"x"}])"}, std::nullopt, R"([{"ok":true,"id":"x"}])"},
      {{200, "busy"}, std::nullopt, "[json.exception.parse_error.101] …"},
      {{200, "\"\xff\""}, std::nullopt, "the reply is not valid UTF-8"},
      {{200, long_ok}, std::nullopt, "the reply is longer than 65536 bytes"},
      {{403, R"({"ok":true,"id":"x"})"}, std::nullopt, "The requested URL returned error: 403"},
      {{302, ""}, std::nullopt, "the web service answered with a redirect (HTTP 302), which is not followed"},
  };
  std::size_t n = 0;
  // Replies are matched to cases by request number, so each case must cause exactly one request; a
  // retry or a followed redirect would shift all later replies.
  TlsServer server([&](const Request&, std::size_t i) { return cases.at(i).reply; });
  report::Client client(server.authority(), server.ca_pem(), std::string(KEY));
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    const auto sent = client.post_within("velamo-report-1-2-3", bytes_of("x"), 5s);
    if (c.id) {
      ASSERT_TRUE(sent) << sent.error();
      EXPECT_EQ(*sent, *c.id);
    } else if (c.error.ends_with("…")) {
      ASSERT_FALSE(sent);
      // The ellipsis is three bytes in UTF-8, so removing 3 leaves the stable start of the
      // message; the rest is the JSON library's own wording.
      EXPECT_TRUE(sent.error().starts_with(c.error.substr(0, c.error.size() - 3))) << sent.error();
    } else {
      ASSERT_FALSE(sent);
      EXPECT_EQ(sent.error(), c.error);
    }
  }
}

TEST_F(Report, NetworkFailuresGiveTheClientsErrorText) {
  TlsServer holding([](const Request&, std::size_t) { return Response{.status = 200, .body = {}, .hold = true}; });
  const auto body = bytes_of("x");

  // The server holds the request for ever, so only the limit can end the call.
  const auto late = report::Client(holding.authority(), holding.ca_pem(), std::string(KEY))
                        .post_within("velamo-report-1-2-3", body, 300ms);
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();

  // The refusals below come at once; the generous limit only keeps a busy machine's slow
  // handshake from turning them into time-outs.
  constexpr auto patient = 120s;
  // Nothing listens on this port, so the call fails before TLS begins and the authority passed
  // along plays no part.
  const auto closed = report::Client(fmt::format("127.0.0.1:{}", report_test::closed_port()),
                                     holding.ca_pem(), std::string(KEY))
                          .post_within("velamo-report-1-2-3", body, patient);
  ASSERT_FALSE(closed);
  // Leaves out the first letter so that both "Connect" and "connect" match.
  EXPECT_NE(closed.error().find("onnect"), std::string::npos) << closed.error();

  // Neither another authority nor the roots compiled into the program vouch for the test server.
  TlsServer server([](const Request&, std::size_t) { return accept_as("never"); });
  // Turned into a string so that the compiled-in roots can be passed to the client just like a
  // test authority's certificate.
  const auto built_in = https::Roots::built_in().bytes();
  const std::string compiled_in(built_in.begin(), built_in.end());
  for (const std::string& roots : {report_test::make_authority("Someone else").cert_pem, compiled_in}) {
    const auto untrusted =
        report::Client(server.authority(), roots, std::string(KEY)).post_within("velamo-report-1-2-3", body, patient);
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
  }
  // The certificate is refused during the handshake, so neither the key nor the report reached
  // this server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(ReportBuild, TheMakersServiceIsCompiledIn) {
  // The key is a setting of the build; whatever it is, it is the 48 hexadecimal digits agreed.
  EXPECT_EQ(report::built_in::KEY.size(), 48u);
  EXPECT_EQ(report::built_in::KEY.find_first_not_of("0123456789abcdef"), std::string_view::npos);
  EXPECT_FALSE(report::built_in::HOST.empty());
  EXPECT_NE(text_of(https::Roots::built_in().bytes()).find("-----BEGIN CERTIFICATE-----"), std::string::npos);
}

// ---- the attachment ---------------------------------------------------------------------------

std::vector<report::Attachment> files_of(
    std::initializer_list<std::pair<std::string_view, std::string_view>> list) {
  std::vector<report::Attachment> files;
  for (const auto& [name, content] : list) files.push_back({std::string(name), bytes_of(content)});
  return files;
}

// Content that Deflate cannot shrink, so that sizes are predictable.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string s(size, '\0');
  std::uint64_t x = seed;
  for (auto& c : s) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run and the
    // tests can compare contents exactly.
    x = x * 6364136223846793005u + 1442695040888963407u;
    // Takes the top byte, since the low bits of such a generator repeat quickly (the lowest one
    // merely alternates) and would give Deflate something to shrink.
    c = static_cast<char>(x >> 56);
  }
  return s;
}

TEST(ReportBundle, EntriesInOrderDeflatedAndDated1980) {
  // A long run of one letter, so that the size check further down can only pass if the entry was
  // really compressed.
  const std::string log(5000, 'a');
  const auto zip = report::bundle(files_of({{"session.json", "{}"}, {"velamo.log", log}, {"empty", ""}}));
  ASSERT_TRUE(zip);
  const auto entries = unzip(*zip);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"session.json", "{}"}, {"velamo.log", log}, {"empty", ""}};
  EXPECT_EQ(entries, expected);
  // First local header: method 8 (Deflate), time 00:00:00, date 1980-01-01.
  ASSERT_GT(zip->size(), 14u);
  // Zip numbers are little-endian: the low byte comes first, so the second one is shifted up by 8.
  EXPECT_EQ((*zip)[8] | ((*zip)[9] << 8), 8);
  EXPECT_EQ((*zip)[10] | ((*zip)[11] << 8), 0);
  // DOS dates pack years since 1980, month and day: 0 << 9 | 1 << 5 | 1 is 0x21. A fixed date is
  // also what lets equal files give equal bytes below.
  EXPECT_EQ((*zip)[12] | ((*zip)[13] << 8), 0x21);
  EXPECT_LT(zip->size(), log.size());
  // The same files give the same bytes.
  EXPECT_EQ(report::bundle(files_of({{"session.json", "{}"}, {"velamo.log", log}, {"empty", ""}})), zip);
}

TEST(ReportBundle, NothingToAttachOrNoArchive) {
  // An empty list gives no attachment at all, not an empty zip; a repeated name makes the whole
  // bundle fail rather than dropping one of the two.
  EXPECT_FALSE(report::bundle({}));
  EXPECT_FALSE(report::bundle(files_of({{"same", "1"}, {"same", "2"}})));
}

TEST(ReportBundle, RecordingsLeftOutAboveTheLimitWithANote) {
  // The noise keeps the .wav entries from shrinking, so leaving them out really makes the zip
  // smaller. The names probe the rule: only a lower-case ".wav" at the very end counts as a
  // recording.
  const auto files = files_of({{"a.wav", noise(4000, 1)},
                               {"notes.txt", "n"},
                               {"B.WAV", noise(300, 2)},
                               {"c.wav.txt", "keep"},
                               {"d.wav", noise(4000, 3)}});
  // With no effective limit this gives the full zip, whose size then serves as the exact threshold
  // for the calls below.
  const auto first = report::bundle(files, std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(first);
  // A zip exactly at the limit is sent as it is.
  EXPECT_EQ(report::bundle(files, first->size()), first);

  // One byte over: the recordings go, upper-case ".WAV" stays, and the note says why.
  const auto smaller = report::bundle(files, first->size() - 1);
  ASSERT_TRUE(smaller);
  // The size quoted is that of the first, full zip, not of the smaller one that carries the note.
  const std::string note = fmt::format("The recordings made the bundle {} bytes: left out.\n", first->size());
  // The remaining files keep their order and the note comes last.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"notes.txt", "n"},
      {"B.WAV", text_of(files[2].content)},
      {"c.wav.txt", "keep"},
      {"recordings-left-out.txt", note}};
  EXPECT_EQ(unzip(*smaller), expected);

  // The second zip is the attachment even when it is still over the limit.
  const auto still_large = report::bundle(files, 10);
  ASSERT_TRUE(still_large);
  EXPECT_GT(still_large->size(), 10u);
  EXPECT_EQ(unzip(*still_large), expected);
}

TEST(ReportBundle, LogTailsKeepTheLastBytes) {
  Folder folder;
  // One file below LOG_TAIL and one above it, so the whole-file case and the cut case are both
  // covered; changing LOG_TAIL beyond these sizes would break that.
  const std::string small = noise(3 * 1024 * 1024, 4);
  const std::string large = noise(20 * 1024 * 1024, 5);
  write_file(folder.path() / "small.log", small);
  write_file(folder.path() / "large.log", large);
  EXPECT_EQ(report::file_tail(folder.path() / "small.log", report::LOG_TAIL), bytes_of(small));
  const auto tail = report::file_tail(folder.path() / "large.log", report::LOG_TAIL);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->size(), report::LOG_TAIL);
  // EXPECT_TRUE on the comparison, because EXPECT_EQ would print megabytes of noise when it fails.
  EXPECT_TRUE(text_of(*tail) == std::string_view(large).substr(large.size() - report::LOG_TAIL));
  EXPECT_FALSE(report::file_tail(folder.path() / "missing.log", report::LOG_TAIL));
  // A pipe in the log's place has no writer: read, it would hold the report back for ever.
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.log").c_str(), 0600), 0);
  EXPECT_FALSE(report::file_tail(folder.path() / "pipe.log", report::LOG_TAIL));
  // A link or a second name in a log's place would send another file.
  std::filesystem::create_symlink(folder.path() / "small.log", folder.path() / "link.log");
  EXPECT_FALSE(report::file_tail(folder.path() / "link.log", report::LOG_TAIL));
  // From here on large.log has two names as well, so its tail has to be read before this line.
  std::filesystem::create_hard_link(folder.path() / "large.log", folder.path() / "second.log");
  EXPECT_FALSE(report::file_tail(folder.path() / "second.log", report::LOG_TAIL));
}

// ---- the queue --------------------------------------------------------------------------------

TEST(ReportQueue, KeepsAtMostTenRemovingTheOldestNames) {
  struct Case {
    int before;  // files already in the folder, the oldest of them not a report
    std::size_t removed;
  };
  // With one report added and ten allowed, the number removed is before + 1 - 10, never below 0: 9
  // gives 0, 10 gives 1 and 12 gives 3.
  for (const auto& c : {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{12, 3}}) {
    SCOPED_TRACE(c.before);
    Folder folder;
    std::vector<std::string> old;
    // The numbers run from 0x11 to at most 0x1b, two digits each, so sorting by name matches age.
    // The .txt file sorts first because '-' comes before any digit: it counts towards the ten and
    // is the first to go.
    for (int i = 0; i < c.before; ++i)
      old.push_back(i == 0 ? "velamo-report-1-0-1.txt" : fmt::format("velamo-report-{:x}-0-1.part", 0x10 + i));
    for (const auto& name : old) write_file(folder.queue() / name, "old");

    report::keep(folder.path(), "velamo-report-6553f100-5-9", bytes_of("body\r\n"));

    // Skips the oldest names, as many as must go, and expects the rest untouched. The new name,
    // starting with 6, sorts after all of them.
    std::vector<std::string> expected(old.begin() + static_cast<long>(c.removed), old.end());
    expected.push_back("velamo-report-6553f100-5-9.part");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder.queue()), expected);
    EXPECT_EQ(read_file(folder.queue() / "velamo-report-6553f100-5-9.part"), "body\r\n");
  }
  // Without a data folder nothing is kept, and nothing fails.
  report::keep(std::nullopt, "velamo-report-1-2-3", bytes_of("x"));
}

TEST_F(Report, ASentReportCarriesTheFieldsTheFilesAndTheLogs) {
  TlsServer server([](const Request&, std::size_t) { return accept_as("ok-1"); });
  struct Case {
    bool logs;
    bool files;
  };
  for (const auto& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.logs);
    Folder folder;
    if (c.logs) {
      write_file(folder.path() / "velamo.log", "now\n");
      write_file(folder.path() / "velamo-precedent.log", "before\n");
    }
    // One server serves both rounds, so requests are counted from here rather than from zero.
    const auto before = server.requests().size();
    {
      report::Threads threads;
      report::send_in_background(
          setup_for(server, folder.path()), "It hums.", report::Kind::Problem,
          [&] { return c.files ? files_of({{"session.json", "{}"}}) : std::vector<report::Attachment>{}; },
          threads);
      // Must come before the block ends: destroying the owner would cut the send short and the
      // report would be kept instead of delivered.
      threads.wait();
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const Request& got = requests.back();
    const std::string boundary = boundary_of(got);
    EXPECT_TRUE(report::is_boundary(boundary)) << boundary;
    const auto zip = zip_part(got.body, boundary);
    const auto form = report::fields("It hums.", report::Kind::Problem);
    // Rebuilds the body from the boundary and zip that were received. This proves the framing and
    // fields byte for byte; what the zip holds is checked separately below.
    EXPECT_EQ(got.body, text_of(report::multipart(
                            boundary, form,
                            zip ? std::optional<std::span<const std::uint8_t>>(*zip) : std::nullopt)));
    if (c.logs) {
      ASSERT_TRUE(zip);
      // The caller's files come first, then the current log, then the previous one.
      const std::vector<std::pair<std::string, std::string>> expected = {
          {"session.json", "{}"}, {"velamo.log", "now\n"}, {"velamo-precedent.log", "before\n"}};
      EXPECT_EQ(unzip(*zip), expected);
    } else {
      EXPECT_FALSE(zip);  // the six fields only
    }
    EXPECT_TRUE(names_in(folder.queue()).empty());
  }
}

TEST_F(Report, AFailedReportIsKeptAndSentAtTheNextStart) {
  Folder folder;
  // Atomic because the server's handler may read it on another thread while the test changes it.
  std::atomic<bool> accept = false;
  TlsServer server([&](const Request&, std::size_t) {
    return accept ? accept_as("later") : Response{500, "down"};
  });
  {
    report::Threads threads;
    report::send_in_background(setup_for(server, folder.path()), "Noise", report::Kind::Measurement,
                               [] { return files_of({{"m.wav", "RIFF"}}); }, threads);
    threads.wait();
  }
  ASSERT_EQ(server.requests().size(), 1u);
  // A copy, kept to compare with the second attempt.
  const Request refused = server.requests()[0];
  const std::string boundary = boundary_of(refused);
  // The file is named after the boundary. The body already contains that boundary as its
  // delimiter, so a later start needs the name to send a matching Content-Type.
  ASSERT_EQ(names_in(folder.queue()), std::vector<std::string>{boundary + ".part"});
  EXPECT_EQ(read_file(folder.queue() / (boundary + ".part")), refused.body);

  accept = true;
  {
    // A fresh owner stands for the next start of the program: nothing but the folder links it to
    // the first attempt.
    report::Threads threads;
    report::send_pending_in_background(setup_for(server, folder.path()), threads);
    threads.wait();
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The stored bytes are sent again as they are; nothing is rebuilt, so the bundle still shows the
  // state at the time of the report.
  EXPECT_EQ(requests[1].body, refused.body);
  EXPECT_EQ(boundary_of(requests[1]), boundary);
  EXPECT_TRUE(names_in(folder.queue()).empty());
}

TEST_F(Report, PendingReportsStopAtTheFirstRefusal) {
  Folder folder;
  const std::vector<std::string> queued = {"velamo-report-10-0-1", "velamo-report-11-0-1",
                                           "velamo-report-12-0-1"};
  for (const auto& stem : queued) write_file(folder.queue() / (stem + ".part"), "body of " + stem);
  // Never sent: another extension, a name this program does not make (here one that would add a
  // header), and a folder.
  const std::vector<std::string> others = {"velamo-report-13-0-1.tmp", "velamo-report-14-0-1\r\nX-Injected: 1.part",
                                           "notes.part"};
  for (const auto& name : others) write_file(folder.queue() / name, "other");
  // Its name alone would pass, so only a check of the file type can leave it out.
  fs::create_directories(folder.queue() / "velamo-report-15-0-1.part");

  // Accepts the first request and refuses the rest. Three reports are queued, so a third request
  // would show that sending went on after a refusal.
  TlsServer server([](const Request&, std::size_t i) {
    return i == 0 ? accept_as("first") : Response{200, R"({"ok":false})"};
  });
  {
    report::Threads threads;
    report::send_pending_in_background(setup_for(server, folder.path()), threads);
    threads.wait();
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The accepted one is gone; the refused one and every later one wait for the next start.
  const std::string first = boundary_of(requests[0]);
  const std::string second = boundary_of(requests[1]);
  // Reads the names from the requests instead of assuming an order; the body then proves that each
  // file went out under its own boundary.
  EXPECT_EQ(requests[0].body, "body of " + first);
  EXPECT_EQ(requests[1].body, "body of " + second);
  EXPECT_FALSE(fs::exists(folder.queue() / (first + ".part")));
  EXPECT_TRUE(fs::exists(folder.queue() / (second + ".part")));
  // Three reports less the one accepted, plus three other files and one folder: 3 - 1 + 3 + 1 = 6.
  EXPECT_EQ(names_in(folder.queue()).size(), queued.size() - 1 + others.size() + 1);

  // Without a data folder nothing starts.
  report::Threads threads;
  report::send_pending_in_background({report::Client(server.authority(), server.ca_pem(), std::string(KEY)),
                                      std::nullopt},
                                     threads);
  threads.wait();
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(Report, AReportStillSendingAtTheEndIsKept) {
  Folder folder;
  TlsServer server([](const Request&, std::size_t) { return Response{.status = 200, .body = {}, .hold = true}; });
  const auto start = std::chrono::steady_clock::now();
  {
    report::Threads threads;
    auto setup = setup_for(server, folder.path());
    // Raised because the short limit from setup_for could end the send by itself, and the test
    // would then pass without the owner's end having cut anything short.
    setup.limit = report::SEND_LIMIT;
    // No file callback is given and the folder holds no logs. The loop after this call waits until
    // the server has the request, so the owner ends in the middle of the exchange and not before
    // it.
    report::send_in_background(std::move(setup), "Late", report::Kind::Diagnostic, {}, threads);
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
  }  // the owner ends: the send is cut short and its thread joined
  // Far below the send's own limit, and far above what a busy machine needs to end it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  const auto kept = names_in(folder.queue());
  ASSERT_EQ(kept.size(), 1u);
  // What is kept must be the complete body as the server saw it, ready to be sent at a later
  // start.
  EXPECT_EQ(read_file(folder.queue() / kept[0]), server.requests()[0].body);
}

}  // namespace
