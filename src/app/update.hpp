// The self-update. For now: the release notes kept in the settings record until they have been
// shown once after an update.
#pragma once

#include <expected>
#include <string>

#include "i18n.hpp"

namespace notation {
struct Value;
}

namespace app::update {

// Release notes of the version just installed.
struct Notes {
  std::string version;
  i18n::Message text;
  friend bool operator==(const Notes&, const Notes&) = default;
};

// The settings-text form: "(version:\"…\",text:(fr:…,en:…,de:…,nb:…))". Both fields are needed;
// the record name "Notes" may stand in front.
std::string to_notation(const Notes& notes);
std::expected<Notes, std::string> notes_from_notation(const notation::Value& value);

}  // namespace app::update
