#include "app/update.hpp"

#include "notation.hpp"

namespace app::update {

std::string to_notation(const Notes& notes) {
  return notation::RecordWriter()
      .field("version", notation::quoted(notes.version))
      .field("text", i18n::to_notation(notes.text))
      .finish();
}

std::expected<Notes, std::string> notes_from_notation(const notation::Value& value) {
  auto record = notation::RecordReader::open(value, "Notes");
  if (!record) return std::unexpected(record.error());
  Notes notes;
  auto version = record->require("version");
  if (!version) return std::unexpected(version.error());
  auto v = notation::as_string(**version);
  if (!v) return std::unexpected(v.error());
  notes.version = std::move(*v);
  auto text = record->require("text");
  if (!text) return std::unexpected(text.error());
  auto t = i18n::message_from_notation(**text);
  if (!t) return std::unexpected(t.error());
  notes.text = std::move(*t);
  return notes;
}

}  // namespace app::update
