/*
 * Builds the emulated amplifiers of the demonstration mode. A product list, taken from an
 * environment variable or the default choice, goes through build_units, which configures one
 * emulator per product, programs its presets and name, and hands it to the backend. ZEV3 units are
 * programmed by real uploads into a fast twin whose memories are copied back; first-generation
 * units have their EEPROM written directly. In both cases the memories must be complete before the
 * closing power cycle. All units built in one call share one clock.
 */
#include "link/demo.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ampwire/client.hpp"
#include "ampwire/storage.hpp"
#include "base/escaped.hpp"
#include "base/utf8.hpp"

namespace amplink::demo {

namespace emu = ampwire::emulator;
using ampwire::error::Result;
using ampwire::error::fail;
using product::ProductRef;

namespace {

// The result is a view into `text`, so it lives only as long as the caller's characters. Blank
// text returns early because substr would throw on npos.
std::string_view trim(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// Entries of a comma-separated list, trimmed and lower-cased; an empty text is one empty entry.
std::vector<std::string> entries(std::string_view text) {
  // For "a, B," the loop yields "a", "b" and "": the last entry is pushed before the missing comma
  // ends it, so a trailing comma adds an empty entry.
  std::vector<std::string> out;
  for (;;) {
    const auto comma = text.find(',');
    out.push_back(product::lower_case(trim(text.substr(0, comma))));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

// The name is copied to get the terminating zero getenv needs. The result points into the
// environment itself, so callers must use it before the variable is changed. A variable set to
// nothing gives an empty view, not an absent one.
std::optional<std::string_view> variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string upper_id(const product::Product& product) {
  std::string id = product.id;
  // The unsigned char cast matters: toupper is undefined for negative values, which bytes above
  // 127 would be where char is signed.
  std::ranges::transform(id, id.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return id;
}

// A real-time ZEV3-213 as the demonstration plays it: the product's module and channel layout.
emu::config::EmulatorConfig zev3_config(const product::Product& product) {
  auto config = emu::config::EmulatorConfig::realtime_for(ampwire::model::Model::Zev3_213);
  config.module_code = product.module_type;
  const bool three_outputs =
      product.amp == speaker_system::DspModel::Fa253 || product.amp == speaker_system::DspModel::Fa123;
  config.analog_board = three_outputs ? 1 : 0;  // the third-channel flag of the factory EEPROM
  return config;
}

// Starts from the first-generation defaults and takes over the timings, module and board of the
// realtime configuration, so both generations in a demonstration run at the same pace. Everything
// not copied here stays first-generation.
emu::config::EmulatorConfig gen1_config(const emu::config::EmulatorConfig& realtime) {
  auto config = emu::config::EmulatorConfig::gen1();
  config.reply_latency = realtime.reply_latency;
  config.apply_delay = realtime.apply_delay;
  config.load_time = realtime.load_time;
  config.fresh_load_time = realtime.fresh_load_time;
  config.save_delay = realtime.save_delay;
  config.eeprom_write_time = realtime.eeprom_write_time;
  config.page_program_time = realtime.page_program_time;
  config.sector_erase_time = realtime.sector_erase_time;
  config.reboot_delay = realtime.reboot_delay;
  config.realtime = realtime.realtime;
  config.module_code = realtime.module_code;
  config.analog_board = realtime.analog_board;
  return config;
}

// The same unit with the short timings of an emulator that moves only with its traffic.
emu::config::EmulatorConfig twin_config(emu::config::EmulatorConfig config) {
  using namespace std::chrono_literals;
  // The save delay is not shortened here, which is why program_each flushes pending saves before
  // it copies the memories.
  config.realtime = 0;
  config.apply_delay = 0ms;
  config.load_time = 5ms;
  config.fresh_load_time = 10ms;
  config.eeprom_write_time = 0ms;
  config.page_program_time = 0ms;
  config.sector_erase_time = 0ms;
  config.reboot_delay = 5ms;
  return config;
}

// Needed after the memories are replaced from outside, so that the unit starts again from the new
// contents.
void power_cycle(emu::Emulator& unit) {
  unit.power_cycle();
  unit.reconnect();
}

// Three channels left at their default values, so the demonstration presets differ only by their
// equaliser.
ampwire::iir::IirPreset pass_through_preset() {
  ampwire::iir::IirPreset preset;
  preset.channels.assign(3, ampwire::iir::IirChannel{});
  return preset;
}

}  // namespace

std::vector<ProductRef> select_products(std::optional<std::string_view> value, std::span<const ProductRef> catalogue) {
  std::vector<ProductRef> chosen;
  // An empty but present value enters this branch and selects nothing, as its single empty entry
  // matches no id; only an absent or non-UTF-8 value reaches the default below.
  if (value && base::is_utf8(*value)) {
    for (const auto& id : entries(*value)) {
      const auto found = std::ranges::find_if(catalogue, [&](const ProductRef& p) { return p->id == id; });
      if (found != catalogue.end()) chosen.push_back(*found);
    }
    return chosen;
  }
  for (auto role : {product::Role::Monitor, product::Role::Sub}) {
    const auto found = std::ranges::find_if(catalogue, [&](const ProductRef& p) { return p->role == role; });
    // A role the catalogue lacks is left out, so the default can hold two products or none instead
    // of four.
    if (found == catalogue.end()) continue;
    chosen.push_back(*found);
    chosen.push_back(*found);
  }
  return chosen;
}

std::vector<ProductRef> demo_products() {
  return select_products(variable(PRODUCTS_VARIABLE), product::PRODUCTS.list());
}

std::vector<std::string> gen1_ids(std::optional<std::string_view> value) {
  if (!value) return {};
  return entries(*value);
}

// The number keeps serials distinct when a product is shown twice: id "ab1" at positions 1 and 2
// gives DEMO-AB1-1 and DEMO-AB1-2.
std::string demo_serial(const product::Product& product, std::size_t number) {
  return fmt::format("DEMO-{}-{}", upper_id(product), number);
}

std::string demo_name(const product::Product& product) { return fmt::format("Demo_{}", upper_id(product)); }

// The configuration alone decides which model is built; build_units passes first-generation ones
// through here too.
emu::Emulator fa253(emu::config::EmulatorConfig config, std::string_view serial, std::shared_ptr<base::Clock> clock) {
  config.identity.serial = std::string(serial);
  return emu::Emulator::with_config(std::move(config), std::move(clock));
}

ampwire::eq::InputEq demo_eq(std::uint8_t preset) {
  ampwire::eq::InputEq eq;
  if (preset == 2 || preset == 3) {
    const double gain_db = preset == 2 ? 2.0 : -2.0;
    // Sections count from zero, so index 8 is band 9. Preset 2 gets +2 dB and preset 3 gets -2 dB;
    // other numbers keep the default equaliser.
    eq.sections[8] = ampwire::eq::EqBand{ampwire::eq::EqBandType::ShelfHi, 2000.0, 0.707, gain_db, true};
  }
  return eq;
}

// All work happens on the twin, and the unit is written only after the last upload has succeeded,
// so each early return leaves it as it was.
Result<void> program_each(emu::Emulator& unit, std::span<const ampwire::iir::PresetConfig> configs) {
  if (configs.size() > 3) return fail(ampwire::error::Error::out_of_range("preset", static_cast<double>(configs.size())));
  // The twin runs in virtual time on its own clock, so three whole uploads cost no waiting even
  // though the unit itself keeps the amplifier's real timings.
  auto clock = std::make_shared<base::VirtualClock>();
  auto twin = emu::Emulator::with_config(twin_config(unit.config), clock);
  // The twin starts from the unit's present memories, so whatever the uploads do not touch
  // survives the copy back. The power cycle makes it run from them before the client identifies
  // it.
  twin.eeprom.data = unit.eeprom.data;
  twin.flash.data = unit.flash.data;
  power_cycle(twin);
  emu::SharedEmulator shared(std::move(twin));

  ampwire::client::Zev3<emu::SharedEmulator> client(shared, unit.platform(), ampwire::client::Timing{}, *clock);
  if (auto identity = client.identify(); !identity) return fail(std::move(identity.error()));
  const auto upload = [&](std::size_t i, ampwire::iir::Activation activation) -> Result<void> {
    const auto preset = static_cast<std::uint8_t>(i + 1);
    if (auto report = client.upload_preset(preset, configs[i], activation); !report) return fail(std::move(report.error()));
    return {};
  };
  // Preset 1 comes last because its upload also selects it: three configurations are uploaded as
  // presets 2, 3, 1. Keep leaves the playing preset alone meanwhile.
  for (std::size_t i = 1; i < configs.size(); ++i) {
    if (auto done = upload(i, ampwire::iir::Activation::Keep); !done) return done;
  }
  // With no configurations nothing is uploaded, yet the memories are still copied back and the
  // unit power-cycled.
  if (!configs.empty()) {
    if (auto done = upload(0, ampwire::iir::Activation::Select); !done) return done;
  }

  // Settling and flushing must come before the copy; a save still waiting for its delay would
  // otherwise be missing from the unit.
  auto programmed = shared.lock();
  programmed->settle();
  programmed->flush_saves();
  unit.eeprom.data = programmed->eeprom.data;
  unit.flash.data = programmed->flash.data;
  power_cycle(unit);
  return {};
}

// The three configurations carry the same project name and differ only in demo_eq.
Result<void> program_name(emu::Emulator& unit, std::string_view name) {
  std::vector<ampwire::iir::PresetConfig> configs;
  for (std::uint8_t preset = 1; preset <= 3; ++preset) {
    ampwire::iir::PresetConfig config;
    config.iir = pass_through_preset();
    config.eq = demo_eq(preset);
    config.project_name = std::string(name);
    configs.push_back(std::move(config));
  }
  return program_each(unit, configs);
}

// Goes around the protocol client, so no twin or virtual time is needed; the power cycle at the
// end makes the unit load what was written.
Result<void> program_gen1(emu::Emulator& unit, std::string_view name) {
  for (std::uint8_t preset = 1; preset <= 3; ++preset) {
    const auto block = demo_eq(preset).to_block();
    if (!block) return fail(block.error());
    const auto address = ampwire::gen1::eq_block_addr(preset);
    if (!address) return fail(address.error());
    unit.eeprom.write(*address, *block);
  }
  // The name field is always 32 bytes: "Demo_AB1" fills 8 and leaves 24 zeros, while a longer name
  // is cut at 32 bytes with no terminator.
  std::array<std::uint8_t, 32> field{};
  std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
  unit.eeprom.write(0x30, field);
  power_cycle(unit);
  return {};
}

DemoUnits build_units(std::span<const ProductRef> products, std::span<const std::string> gen1,
                      std::shared_ptr<base::Clock> clock) {
  DemoUnits demo;
  for (std::size_t k = 0; k < products.size(); ++k) {
    const auto& product = *products[k];
    // Numbers run over the whole list, not per product: a, a, b, b become DEMO-A-1, DEMO-A-2,
    // DEMO-B-3, DEMO-B-4.
    const auto serial = demo_serial(product, k + 1);
    const auto name = demo_name(product);
    const bool first_generation = std::ranges::find(gen1, product.id) != gen1.end();
    const auto realtime = zev3_config(product);
    auto unit = fa253(first_generation ? gen1_config(realtime) : realtime, serial, clock);
    const auto programmed = first_generation ? program_gen1(unit, name) : program_name(unit, name);
    // A programming failure is only logged. The unit is still added, so demo.units keeps one entry
    // per product, in the same order.
    if (!programmed)
      spdlog::warn("demo: unit {} not named: {}", base::escaped(serial), base::escaped(programmed.error().display()));
    demo.units.push_back(demo.backend.add(std::move(unit)));
  }
  return demo;
}

DemoUnits products_backend(std::span<const ProductRef> products, std::shared_ptr<base::Clock> clock) {
  const auto ids = gen1_ids(variable(GEN1_VARIABLE));
  return build_units(products, ids, std::move(clock));
}

// The FIR part stays unset when the base has it off, so the configuration then carries none.
ampwire::iir::PresetConfig hfd_config(const model::BasePreset& base) {
  ampwire::iir::PresetConfig config;
  ampwire::iir::IirPreset preset;
  for (const auto& channel : base.channels) {
    preset.channels.push_back({channel.sections, channel.gain_db, channel.delay_samples, channel.invert});
  }
  config.iir = std::move(preset);
  if (!base.fir.is_off()) config.fir = base.fir;
  return config;
}

}  // namespace amplink::demo
