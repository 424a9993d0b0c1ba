/*
 * Works out what the listening controls show from the state of the units: the volume and its hover
 * text, the sources on offer, the order of the placement rows and the label of the noise button.
 * The functions keep no state between calls, and lookups that find no unit or no product fall back
 * to another name or rank.
 */
#include "window/view/listen.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/view/labels.hpp"
#include "window/view/listen_texts.hpp"

namespace app::view {

using namespace listen_texts;

double shown_volume(const VolumeRequest& request, const amplink::DeviceSnapshot* reference) {
  // A requested volume wins over the one the unit reports; with neither, -80 dB stands in.
  if (request.at) return request.volume_db;
  if (reference) return reference->status.master_volume_db;
  return -80.0;
}

std::optional<std::string> volume_hover(const device::Devices& devices,
                                        std::span<const std::pair<std::string, double>> offsets) {
  // Offsets of 0.4 and -0.3 give no hover text, -0.5 does; an empty list gives none.
  if (std::none_of(offsets.begin(), offsets.end(), [](const auto& o) { return std::abs(o.second) >= 0.5; })) {
    return std::nullopt;
  }
  std::string out(i18n::pick(KEEPS_DIFFERENCE));
  for (const auto& s : devices.link_state().devices) {
    const auto it = devices.units().find(s.descriptor.path);
    std::string name = it != devices.units().end() && it->second.product ? it->second.product->name : s.product_name();
    if (const auto side = devices.side_of(s.descriptor.path)) name = fmt::format("{} · {}", name, side_word(*side));
    out += '\n';
    out += i18n::format_current(UNIT_VOLUME, name, text::number(0, false, s.status.master_volume_db));
  }
  return out;
}

const amplink::DeviceSnapshot& input_unit(std::span<const amplink::DeviceSnapshot> units) {
  // Takes the first unit with bit 4 clear, else the first of all, so the span must not be empty;
  // the result refers into it.
  const auto it = std::find_if(units.begin(), units.end(), [](const auto& s) { return (s.status.options.value & 4) == 0; });
  return it != units.end() ? *it : units.front();
}

std::vector<ampwire::status::Source> offered_sources(std::uint8_t type) {
  const bool sub = type % 2 == 1 && type >= 17 && type <= 25;
  // Type 19 is odd and has bit 2 set, so it is both sub and digital; 17 is sub only, 18 digital
  // only.
  const bool digital = type == 34 || (type >= 16 && type <= 26 && (type & 2) != 0);
  return text::sources(digital, sub);
}

PlacementRows placement_rows(const device::Devices& devices) {
  PlacementRows rows;
  rows.keys = devices.product_units();
  const auto rank = [&](const std::string& key) {
    const auto it = devices.units().find(key);
    if (it == devices.units().end() || !it->second.product) return 0;
    return it->second.product->role == product::Role::Sub ? 2 : 1;
  };
  std::stable_sort(rows.keys.begin(), rows.keys.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  // Rank 0, no unit or product found, sorts first and counts among the speakers.
  for (const auto& key : rows.keys) (rank(key) == 2 ? rows.subs : rows.speakers)++;
  return rows;
}

std::string_view identify_label(bool identifying, bool silent) {
  if (identifying && silent) return i18n::pick(SOUND_BACK);
  if (identifying) return i18n::pick(STOP_NOISE);
  if (silent) return i18n::pick(SILENCE_IT);
  return i18n::pick(PLAY_NOISE);
}

}  // namespace app::view
