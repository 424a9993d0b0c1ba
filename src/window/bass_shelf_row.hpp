// The bass shelf row of the EQ tools card: the listener raises or lowers the bass of the whole
// system with the low shelf that the products reserve in every equaliser, without measuring
// again. What the row shows and how a typed value settles are worked out here;
// `bass_shelf_row` (window library) draws it with the value stepper.
#pragma once

#include <optional>

#include "app/device/wanted.hpp"
#include "products/product.hpp"

namespace app::view {

// What the application does once the shelf changed: every place's shelf takes it, so do the
// automatic equaliser's proposals, and the equalisers go to the amplifiers.
class ShelfActions {
 public:
  virtual ~ShelfActions() = default;
  virtual void shelf_changed(double gain_db, double hz) = 0;
};

struct ShelfShown {
  product::BassShelf shelf;  // of the first place whose product has one
  double hz = 0;             // the wanted corner, else the shelf's own
  double gain_db = 0;
};
// None when no product has a shelf or no shelf gain is wanted: no row then.
std::optional<ShelfShown> shelf_shown(const device::Wanted& wanted);

struct ShelfValues {
  double gain_db = 0;
  double hz = 0;
  friend bool operator==(const ShelfValues&, const ShelfValues&) = default;
};
// The row's copies once the row is drawn: the gain on the shelf's steps within its range (0 when
// not a number), the corner in whole hertz within its range (the shelf's own when it has none,
// or when the copy is not a number).
ShelfValues settle_shelf(const product::BassShelf& shelf, double gain_copy, double hz_copy);
// Hands the settled values to `actions` when they differ from what was shown; true then.
bool apply_shelf(const ShelfShown& shown, ShelfValues settled, ShelfActions& actions);

// Draws the row and applies a change.
void bass_shelf_row(const device::Wanted& wanted, ShelfActions& actions);

}  // namespace app::view
