// Semantic versions (Semantic Versioning 2.0.0): what the self-update compares to decide whether
// a release is newer than this copy, and what the settings record keeps of the last version run.
// Callers: update (the manifest, the release label) and app::self_update (the updater's start).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // The dot-separated identifiers after "-" and after "+", as written; empty when absent.
  std::string pre;
  std::string build;

  // The strict form "1.2.3", "1.2.3-rc.1", "1.2.3+abc": no white space, no "v", no leading zero in
  // a number or a numeric pre-release identifier, no empty identifier, only ASCII letters, digits
  // and "-" in identifiers, numbers within 64 bits.
  static std::optional<SemVer> parse(std::string_view text);
  std::string text() const;

  // Precedence as the standard orders it (a pre-release below its release, identifiers compared
  // one by one, numbers below words, numbers as numbers), then the build metadata, compared the
  // same way, so that only identical versions are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

}  // namespace update
