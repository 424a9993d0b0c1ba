// What the listening and placement cards decide without drawing: the volume shown, the hover of
// the volume label, the unit the input row follows and the inputs it offers, the rows of the
// placement card and the identification button's text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/device.hpp"
#include "app/volume_request.hpp"

namespace app::view {

// The most one press on the volume slider's track raises or lowers every amplifier: a click
// beside the thumb is a small step, never a leap to where the pointer happens to be.
inline constexpr double VOLUME_PAGE_DB = 3.0;

// The volume request while it lives, else the reference unit's master volume, else −80 dB.
double shown_volume(const VolumeRequest& request, const amplink::DeviceSnapshot* reference);
// The Volume label's hover text, when some unit keeps a difference of 0.5 dB or more.
std::optional<std::string> volume_hover(const device::Devices& devices,
                                        std::span<const std::pair<std::string, double>> offsets);
// The first unit whose options leave bit 2 clear, else the first unit; `units` is not empty.
const amplink::DeviceSnapshot& input_unit(std::span<const amplink::DeviceSnapshot> units);
// The inputs offered for a device type: the analogue ones, the SUB input and the digital ones
// where the type has them.
std::vector<ampwire::status::Source> offered_sources(std::uint8_t device_type);

// The placement card's rows: unit keys with products, units without a product first, then
// speakers, then subwoofers; and the two counts.
struct PlacementRows {
  std::vector<std::string> keys;
  std::size_t speakers = 0;
  std::size_t subs = 0;
};
PlacementRows placement_rows(const device::Devices& devices);
// "Play noise", "Stop the noise", "Silence it" or "Sound back".
std::string_view identify_label(bool identifying, bool silent);

}  // namespace app::view
