/*
 * Asks the update service for its manifest and decides whether that holds a release for this copy.
 * check() fetches the text with a size limit and time limits, Manifest::read turns it into assets,
 * notes and a build number, and newer_than compares it with the running version, build and target.
 * Field readers throw Refused, which Manifest::read turns into an error value. Technical reasons
 * go to the log in English, while the caller gets a translated message. The remaining functions
 * give this copy's own version, build and target, and the texts that show them.
 */
#include "update/update.hpp"

#include <charconv>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"
#include "update/update_texts.hpp"

namespace update {

using namespace update_texts;

namespace {

using Json = nlohmann::json;

constexpr std::string_view MANIFEST_PATH = "/updates/quellor-system-setup/latest.json";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result points into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Lets the nested field readers give up from any depth; Manifest::read catches it, so it does not
// reach that function's callers.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The manifest must not say one thing twice.
Json parse_without_duplicates(std::string_view text) {
  auto json = json_read::parse<Json>(text);
  if (!json) throw Refused(json.error());
  if (const auto twice = json_read::first_repeated(*json)) throw Refused(fmt::format("duplicate key \"{}\"", *twice));
  return std::move(*json);
}

std::string text_field(const Json& object, const char* key, std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end()) throw Refused(fmt::format("{}: missing \"{}\"", where, key));
  if (!it->is_string()) throw Refused(fmt::format("{}: \"{}\" is not a text", where, key));
  return it->get<std::string>();
}

// Negative numbers, fractions and numbers written as strings are refused, not treated as absent.
// The flag decides only about null: an asset's size may be null, the manifest's build may not.
std::optional<std::uint64_t> whole_field(const Json& object, const char* key, std::string_view where,
                                         bool null_is_absent) {
  const auto it = object.find(key);
  if (it == object.end() || (null_is_absent && it->is_null())) return std::nullopt;
  if (!it->is_number_unsigned())
    throw Refused(fmt::format("{}: \"{}\" is not an unsigned 64-bit integer", where, key));
  return it->get<std::uint64_t>();
}

Asset asset_of(const Json& json) {
  if (!json.is_object()) throw Refused("an asset is not an object");
  Asset asset;
  asset.name = text_field(json, "name", "asset");
  asset.url = text_field(json, "url", "asset");
  // The digest is optional, and null counts as absent. Only its type is checked here, not its
  // length or digits.
  if (const auto it = json.find("sha256"); it != json.end() && !it->is_null()) {
    if (!it->is_string()) throw Refused("asset: \"sha256\" is not a text");
    asset.sha256 = it->get<std::string>();
  }
  asset.size = whole_field(json, "size", "asset", true);
  return asset;
}

// A text counts only when it is a string that is not blank.
std::optional<std::string> present(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  // get_ref avoids a copy while trimming; the copy is made on return, so the result does not
  // depend on the JSON value.
  const auto text = trim(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Unusable notes give nothing instead of refusing the manifest, since a release can be offered
// without them.
std::optional<i18n::Message> notes_of(const Json& notes) {
  if (notes.is_string()) {
    if (auto text = present(&notes)) return i18n::Message::same(std::move(*text));
    return std::nullopt;
  }
  if (!notes.is_object()) return std::nullopt;
  const auto at = [&](const char* key) -> const Json* {
    const auto it = notes.find(key);
    return it == notes.end() ? nullptr : &*it;
  };
  std::optional<std::string> fr = present(at("fr")), en = present(at("en")), de = present(at("de")),
                             nb = present(at("nb"));
  // Missing languages take the first text present in the order English, French, German, Norwegian.
  // With only "fr" and "de" given, the English and Norwegian texts become the French one.
  const std::optional<std::string> first = en ? en : fr ? fr : de ? de : nb;
  if (!first) return std::nullopt;
  return i18n::Message(fr.value_or(*first), en.value_or(*first), de.value_or(*first), nb.value_or(*first));
}

constexpr std::string_view PROCESSOR =
#if defined(__x86_64__)
    "x86_64"
#elif defined(__aarch64__)
    "aarch64"
#else
#error "no release target for this processor"
#endif
    ;

}  // namespace

// Zero doubles as "no build number": it is the result for empty, malformed and overflowing text
// alike. " +42 " gives 42, while "42a" and "++42" give 0, because one sign is removed and the
// whole rest must be digits.
std::uint64_t build_number(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return n;
}

std::uint64_t build() { return build_number(VELAMO_BUILD_TEXT); }

SemVer current() {
  // Parsed once, on the first call; later calls copy the stored value.
  static const SemVer parsed = [] {
    auto v = SemVer::parse(VERSION);
    // The package version is a semantic version by construction; a build that breaks this
    // must not pretend to be 0.0.0.
    if (!v) std::terminate();
    return *v;
  }();
  return parsed;
}

std::string_view target() {
  // Static because the function returns a view, which would otherwise point to a destroyed string.
  static const std::string text = fmt::format("{}-unknown-linux-gnu", PROCESSOR);
  return text;
}

std::expected<Manifest, std::string> Manifest::read(std::string_view text) {
  try {
    const Json json = parse_without_duplicates(text);
    if (!json.is_object()) return std::unexpected(std::string("the manifest is not an object"));
    Manifest m;
    m.version = text_field(json, "version", "manifest");
    const auto assets = json.find("assets");
    if (assets == json.end()) return std::unexpected(std::string("manifest: missing \"assets\""));
    if (!assets->is_array()) return std::unexpected(std::string("manifest: \"assets\" is not an array"));
    for (const auto& a : *assets) m.assets.push_back(asset_of(a));
    if (const auto notes = json.find("notes"); notes != json.end()) m.notes = notes_of(*notes);
    // A manifest without a build number gets 0, which newer_than never finds higher than the
    // running build.
    m.build = whole_field(json, "build", "manifest", false).value_or(0);
    return m;
  } catch (const Refused& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const Json::exception& e) {
    // The JSON library's own exceptions are turned into the same kind of error, so a caller has
    // one failure path.
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<Release> Manifest::newer_than(const SemVer& current, std::uint64_t running_build,
                                            std::string_view target) const {
  std::string_view text = trim(version);
  while (text.starts_with('v')) text.remove_prefix(1);
  const auto parsed = SemVer::parse(text);
  // A version that cannot be read gives the same result as no newer release, not an error.
  if (!parsed) return std::nullopt;
  const auto order = *parsed <=> current;
  // The build number counts only between identical versions. With 1.4.0 build 7 running, 1.4.0
  // build 8 is offered, 1.4.0 build 7 is not, and 1.3.9 is refused whatever its build.
  if (order < 0 || (order == 0 && build <= running_build)) return std::nullopt;
  if (target.empty()) return std::nullopt;
  const std::string_view suffix =
      target.find("windows") != std::string_view::npos ? ".exe" : ".app.zip";
  // The first asset that fits wins, so the manifest's order matters when several do.
  for (const Asset& asset : assets) {
    if (asset.name.find(target) == std::string::npos || !asset.name.ends_with(suffix)) continue;
    Release release{*parsed, build, asset, notes, std::nullopt};
    // The signature is paired by its exact name: "a.zip" goes with "a.zip.sig". Without such an
    // asset the release is still returned, with its signature left empty, so the caller has to
    // handle that case.
    const std::string signature_name = asset.name + ".sig";
    for (const Asset& other : assets)
      if (other.name == signature_name) {
        release.signature = other;
        break;
      }
    return release;
  }
  return std::nullopt;
}

Service Service::standard() { return Service{std::string(EDITION.update_url), https::Roots::built_in()}; }

std::string Service::authority() const { return https::authority_of(manifest_url).value_or(""); }

bool Service::hosts(std::string_view url) const {
  const auto ours = https::authority_of(manifest_url);
  const auto theirs = https::authority_of(url);
  // Both addresses must have a readable authority; comparing the optionals directly would make two
  // unreadable ones count as the same host.
  return ours && theirs && *ours == *theirs;
}

https::Limits agent(std::chrono::seconds body) {
  // The caller chooses only the time for the body, which depends on what is fetched; connecting
  // and waiting for the head have fixed limits.
  return https::Limits{.connect = std::chrono::seconds(15), .head = std::chrono::seconds(30), .body = body};
}

CheckResult check(std::stop_token stop) { return check(Service::standard(), stop); }

CheckResult check(const Service& service, std::stop_token stop) {
  std::string body;
  bool too_long = false;
  const https::Sink sink{.body = https::keep_up_to(body, MANIFEST_LIMIT, too_long),
                         .stop = [&] { return stop.stop_requested(); }};
  const auto done = https::exchange({.url = service.manifest_url}, service.roots,
                                    agent(std::chrono::seconds(30)), sink);
  if (!done) {
    https::Error error = done.error();
    // Exceeding the limit makes the exchange fail, so its own error text is replaced by the real
    // reason before it is logged.
    if (too_long) error.text = fmt::format("the manifest is longer than {} bytes", MANIFEST_LIMIT);
    return std::unexpected(request_failed(error));
  }
  auto manifest = Manifest::read(body);
  if (!manifest) {
    // The reason may quote text from the manifest, such as a repeated key, so it is escaped before
    // it reaches the log.
    spdlog::info("update: manifest: {}", base::escaped(manifest.error()));
    return std::unexpected(invalid_answer());
  }
  return manifest->newer_than(current(), update::build(), target());
}

// Gives "1.4.0 build 27", with a capital "Build" in German, and just "1.4.0" when the build is 0.
std::string label(const SemVer& version, std::uint64_t build) {
  if (build == 0) return version.text();
  return fmt::format("{} {} {}", version.text(),
                     i18n::current() == static_cast<std::uint8_t>(i18n::Lang::De) ? "Build" : "build",
                     build);
}

std::string this_copy() { return label(current(), build()); }

std::string website() {
  const auto authority = https::authority_of(EDITION.update_url).value_or("");
  // Drops a port if there is one: "host:8443" becomes "host". Without a colon, find gives npos and
  // substr keeps the whole text.
  return authority.substr(0, authority.find(':'));
}

// Logs the technical text and chooses what the user sees: the status number for an HTTP error, the
// no-connection text for a lost or stopped request, and the invalid-answer text for the rest.
i18n::Message request_failed(const https::Error& error) {
  spdlog::info("update: {}", base::escaped(error.text));
  switch (error.kind) {
    case https::Error::Kind::Status:
      return i18n::format(WEBSITE_ERROR, error.status);
    case https::Error::Kind::Connection:
    case https::Error::Kind::Stopped:
      return NO_CONNECTION;
    case https::Error::Kind::Refused:
    case https::Error::Kind::Other:
      break;
  }
  return invalid_answer();
}

i18n::Message invalid_answer() { return INVALID_ANSWER; }

}  // namespace update
