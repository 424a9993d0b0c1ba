// The equaliser editor's state. For now: how it shows the bands, which the settings record keeps.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace notation {
struct Value;
}

namespace app::eq_editor {

// The bands on the response curve, or as a table of fields.
enum class EqMode : std::uint8_t { Curve = 0, Fields = 1 };

// The settings-text form: the bare names "Curve" and "Fields".
std::string to_notation(EqMode mode);
std::expected<EqMode, std::string> eq_mode_from_notation(const notation::Value& value);

}  // namespace app::eq_editor
