// The self-update's question to the maker's web service: this copy's version and build, the
// manifest of the newest release and the choice of the file for this computer, the texts that name
// a release, and the messages of a failed exchange. `check` runs on the updater's "update check"
// thread (app/update.hpp); the installation (update/install.hpp) shares the client settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "process/https.hpp"
#include "process/version.hpp"
#include "text/i18n.hpp"
#include "update/semver.hpp"

namespace update {

// The build text compiled into the program, read as a decimal number (white space trimmed, an
// optional leading "+"); 0 when it is not such a number.
std::uint64_t build();
// The same reading of any text, for tests and for the packaging check.
std::uint64_t build_number(std::string_view text);

// The running version, parsed.
SemVer current();

// The name of the computer this copy is built for, which release files carry in their names:
// the processor followed by "-unknown-linux-gnu" ("x86_64-unknown-linux-gnu").
std::string_view target();

// One downloadable file of a release.
struct Asset {
  std::string name;
  std::string url;
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> size;
  friend bool operator==(const Asset&, const Asset&) = default;
};

// A release newer than this copy, with the file for this computer.
struct Release {
  SemVer version;
  std::uint64_t build = 0;
  Asset asset;
  std::optional<i18n::Message> notes;
  // The detached signature of the file: the asset named like it with ".sig" added, when the
  // manifest has one.
  std::optional<Asset> signature;
  friend bool operator==(const Release&, const Release&) = default;
};

// The web service's description of its newest release.
struct Manifest {
  std::string version;
  // Already reduced to four texts (see `read`); none when there are no notes.
  std::optional<i18n::Message> notes;
  std::vector<Asset> assets;
  std::uint64_t build = 0;

  // Reads the JSON object. Refused, with the reason: anything but JSON, a key given twice in any
  // object, a missing or mistyped "version" or "assets", an asset without a text "name" or "url",
  // a "build" or "size" that is not an unsigned 64-bit integer. Other keys are ignored. "notes"
  // is a text for all four languages, or an object of "fr", "en", "de", "nb" texts where a blank
  // or missing one takes the first present of English, French, German, Norwegian; anything else
  // is no notes.
  static std::expected<Manifest, std::string> read(std::string_view text);

  // The release when it is newer than `current` (or the same version with a larger build) and
  // has a file for `target`; none otherwise. A "version" that is not a semantic version after
  // trimming white space and leading lower-case "v" is none too.
  std::optional<Release> newer_than(const SemVer& current, std::uint64_t running_build,
                                    std::string_view target) const;
};

// Where the manifest is asked for and which roots vouch for the server. Release files must be
// on the same host ("https://" and the manifest's authority).
struct Service {
  std::string manifest_url;
  https::Roots roots;

  // The maker's web service with the compiled-in roots.
  static Service standard();
  // "host[:port]" of the manifest URL.
  std::string authority() const;
  // Whether a file's URL may be downloaded: https on the manifest's host.
  bool hosts(std::string_view url) const;
};

// The client settings of the self-update: 15 s to connect, 30 s for the response head, `body`
// for the body (30 s for the manifest, 900 s for an archive).
https::Limits agent(std::chrono::seconds body);

// The manifest is read up to this size; a longer one is an invalid answer.
inline constexpr std::size_t MANIFEST_LIMIT = 1'048'576;

// The whole question, blocking: a newer release for this computer, none, or why there is no
// answer. `stop` cuts the exchange short (the answer is then "No connection.").
using CheckResult = std::expected<std::optional<Release>, i18n::Message>;
CheckResult check(std::stop_token stop = {});
CheckResult check(const Service& service, std::stop_token stop = {});

// "0.9.0", or "0.9.0 build 70" ("Build" in German) when the build number is not 0.
std::string label(const SemVer& version, std::uint64_t build);
// The label of this copy.
std::string this_copy();

// The host named in the messages that send the user to the maker's website.
std::string website();

// The message of a failed exchange ("Website error (404).", "No connection.", or an invalid
// answer); logs the client's text at info.
i18n::Message request_failed(const https::Error& error);
// "Invalid answer from the website."
i18n::Message invalid_answer();

}  // namespace update
