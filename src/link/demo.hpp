// The demonstration mode's amplifiers: which products it shows (the ORVANE_AUDIO_DEMO_PRODUCTS
// and ORVANE_AUDIO_DEMO_GEN1 variables, or two monitors and two subwoofers), one emulated unit
// per product with a plausible identity, its presets programmed through the real protocol client,
// and the emulated device source that hands them to the link worker. Also the preset
// configuration that installs a base configuration into a unit.
//
// Everything here runs on the UI thread at start-up, before the worker exists.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/emulator/emulator.hpp"
#include "ampwire/error.hpp"
#include "ampwire/iir_upload.hpp"
#include "base/clock.hpp"
#include "design/model.hpp"
#include "link/backend.hpp"
#include "products/product.hpp"

namespace amplink::demo {

inline constexpr std::string_view PRODUCTS_VARIABLE = "ORVANE_AUDIO_DEMO_PRODUCTS";
inline constexpr std::string_view GEN1_VARIABLE = "ORVANE_AUDIO_DEMO_GEN1";

// The products of the demonstration, from the catalogue (loaded first when it is not yet).
std::vector<product::ProductRef> demo_products();
// The same from a variable's value (absent, or not UTF-8: the default selection) and a
// catalogue. Each comma-separated entry, trimmed and lower-cased, names the first product with
// that id; an entry naming none is skipped, order and repeats are kept, an empty value gives no
// product. The default: the first monitor twice, then the first subwoofer twice.
std::vector<product::ProductRef> select_products(std::optional<std::string_view> variable,
                                                 std::span<const product::ProductRef> catalogue);
// The ids a first-generation variable names, trimmed and lower-cased; none when absent.
std::vector<std::string> gen1_ids(std::optional<std::string_view> variable);

// The source for the link and the application's own holders of the same units, in order.
struct DemoUnits {
  backend::EmulatorBackend backend;
  std::vector<ampwire::emulator::SharedEmulator> units;
};

// One programmed unit per product (first-generation for the ids ORVANE_AUDIO_DEMO_GEN1 names).
// The units follow `clock`: the system clock in the application, a virtual one in tests.
DemoUnits products_backend(std::span<const product::ProductRef> products,
                           std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>());
// The same with the first-generation ids given.
DemoUnits build_units(std::span<const product::ProductRef> products, std::span<const std::string> gen1,
                      std::shared_ptr<base::Clock> clock);

// "DEMO-{ID}-{number}" and "Demo_{ID}", the product id in capitals.
std::string demo_serial(const product::Product& product, std::size_t number);
std::string demo_name(const product::Product& product);

// A unit built from the configuration with the serial as its identity's serial.
ampwire::emulator::Emulator fa253(ampwire::emulator::config::EmulatorConfig config, std::string_view serial,
                                  std::shared_ptr<base::Clock> clock);

// The three demonstration presets of a ZEV3 unit, with the project name, written through the
// protocol; preset 1 plays afterwards. The protocol library's error otherwise, the unit then
// keeping what it held.
ampwire::error::Result<void> program_name(ampwire::emulator::Emulator& unit, std::string_view name);
// A first-generation unit: its three equaliser blocks and its name straight into its EEPROM.
ampwire::error::Result<void> program_gen1(ampwire::emulator::Emulator& unit, std::string_view name);
// Uploads the configurations (entry i for preset i + 1, at most three) into a twin of the unit in
// virtual time (every preset but 1 stored only, then preset 1 selected) and copies the twin's memories back into the unit, which is then
// power-cycled and reconnected. Nothing of the unit changes when an upload fails.
ampwire::error::Result<void> program_each(ampwire::emulator::Emulator& unit,
                                          std::span<const ampwire::iir::PresetConfig> configs);

// The input equaliser of demonstration preset 1, 2 or 3: flat, or the ±2 dB high shelf at
// 2 kHz in band 9.
ampwire::eq::InputEq demo_eq(std::uint8_t preset);

// The configuration that uploads a base preset: its three channels and its FIR part as they
// are; no equaliser, no name, no preset number.
ampwire::iir::PresetConfig hfd_config(const model::BasePreset& base);

}  // namespace amplink::demo
