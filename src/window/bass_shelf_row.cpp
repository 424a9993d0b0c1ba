#include "window/bass_shelf_row.hpp"

#include <spdlog/spdlog.h>

#include "base/numbers.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::view {

std::optional<ShelfShown> shelf_shown(const device::Wanted& wanted) {
  const auto& system = wanted.system();
  if (!system) return std::nullopt;
  const product::BassShelf* shelf = nullptr;
  for (const auto& slot : system->slots) {
    if (slot.product && slot.product->bass_shelf) {
      shelf = &*slot.product->bass_shelf;
      break;
    }
  }
  const auto gain = wanted.bass_shelf_db();
  if (!shelf || !gain) return std::nullopt;
  return ShelfShown{*shelf, wanted.bass_shelf_hz().value_or(shelf->hz), *gain};
}

ShelfValues settle_shelf(const product::BassShelf& shelf, double gain_copy, double hz_copy) {
  // The shelf's own band is what the amplifiers will hold: its snapping is the row's.
  const auto band = shelf.band_at_hz(gain_copy, hz_copy);
  return {band.gain_db, band.freq_hz};
}

bool apply_shelf(const ShelfShown& shown, ShelfValues settled, ShelfActions& actions) {
  // Compared on the shelf's own grid: a product corner with more decimals than the band keeps
  // must not read as a change on every pass.
  if (settled == settle_shelf(shown.shelf, shown.gain_db, shown.hz)) return false;
  spdlog::info("bass shelf: {} dB at {} Hz", base::plain(settled.gain_db), base::plain(settled.hz));
  actions.shelf_changed(settled.gain_db, settled.hz);
  return true;
}

}  // namespace app::view
