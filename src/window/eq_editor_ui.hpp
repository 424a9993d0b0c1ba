// The equaliser editor on screen: the response curve with one draggable point per band, the
// band's context menu, and under the curve either the selected band's controls or a table of
// every band. Drawn each frame by the equaliser panel, which passes a change on to the
// application; the maths lives in eq_editor.hpp. UI thread.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "app/eq_editor.hpp"
#include "window/theme/theme.hpp"

namespace app::eq_editor {

// The band's colour by its place in its model, darkened in the light scheme.
theme::Color band_colour(BandIndex band, bool dark);
// Dark grey or white, whichever reads better on the colour.
theme::Color number_colour(theme::Color fill);

// Draws the editor over `bands` (edited in place) and tells whether a band changed this frame;
// the bands it hands back are already held within `limits`. `fields` shows the table instead of
// the selected band's controls; `emphasised` draws the total in the accent colour; `compare`
// adds a dashed total of other models. A disabled scope makes it a picture.
bool show(EqEditor& editor, std::span<eqmodel::EqModel> bands, const Groups* groups, bool fields,
          bool emphasised, std::optional<std::span<const eqmodel::EqModel>> compare,
          std::span<const eqlimits::Limits> limits);

// The curve alone, `height` pixels high.
bool curve(EqEditor& editor, std::span<eqmodel::EqModel> bands, const Groups* groups,
           bool emphasised, std::optional<std::span<const eqmodel::EqModel>> compare,
           std::span<const eqlimits::Limits> limits, float height);

// The content of a band's context menu; true when it changed the band.
bool band_menu(eqmodel::Band& band, BandIndex index, const Groups* groups);

// A band's point (also its badge in the table and the picker).
void paint_point(ImDrawList* dl, const theme::Tokens& tokens, BandIndex index, std::size_t shown,
                 bool on, bool highlighted, bool selected, ImVec2 position);

// ---- the band's controls ----------------------------------------------------------------------

theme::Response band_badge(BandIndex index, const Groups* groups, bool on, bool selected);
theme::Response band_switch(eqmodel::Band& band, std::size_t shown);
// Whether it changed the band, and the combo's response.
std::pair<bool, theme::Response> kind_combo(eqmodel::Band& band, BandIndex index);

enum class Field { Frequency, Q, Gain };
struct FieldResponse {
  bool changed = false;
  bool hovered = false;
  bool focused = false;  // the field has the keyboard
};
// One of a band's number fields; in the table, `column` writes it as the rest of its column.
// A frequency typed beyond the span is held to it and the editor remembers it, to say so.
FieldResponse band_field(EqEditor& editor, eqmodel::Band& band,
                         std::pair<double, double> span, BandIndex index, Field field,
                         const ColumnTexts* column = nullptr);

}  // namespace app::eq_editor
