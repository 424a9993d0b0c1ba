/*
 * Turns the link's snapshots and the manager's units into a summary text and one or two attached
 * files. The two-argument `report` fetches the USB inventory and hands it to the other overload,
 * which walks the snapshots twice: once for a summary line per unit, once for the full dumps. A
 * snapshot's descriptor path is the key that joins it to the manager's unit, side and slot, and a
 * snapshot without such an entry is still reported. The dumps append to one shared string, so the
 * order of calls is the order of the text.
 */
#include "window/dialogs/diagnostic.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/numbers.hpp"
#include "link/backend.hpp"
#include "link/gate.hpp"
#include "link/link.hpp"

namespace app::diagnostic {

namespace {

using ampwire::model::Model;
using Kind = ampwire::model::ProductVariant::Kind;
using base::debug;

// Char iterators cannot convert to bytes, so the braces pick the range constructor and copy the
// text as it is, without a terminating zero.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The channel count the unit declares, within its platform's; the platform's without one.
unsigned dsp_channels(const ampwire::client::Identity& identity) {
  const unsigned most = identity.model == Model::Zev3_224 ? 4 : 3;
  const unsigned declared = identity.info.channels;
  // A Zev3_224 declaring 6 gives 4, any other model declaring 6 gives 3, and one declaring 2 keeps
  // 2.
  return declared == 0 ? most : std::min(declared, most);
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a side is added. A value outside the enum still ends as "Both".
std::string side_name(speaker_system::Side side) {
  switch (side) {
    case speaker_system::Side::Left:
      return "Left";
    case speaker_system::Side::Right:
      return "Right";
    case speaker_system::Side::Both:
      break;
  }
  return "Both";
}

std::optional<std::string> place_name(const device::Devices& devices, std::string_view key) {
  const auto slot = devices.slot_of(key);
  // The index is checked before use because `operator[]` does not check it: with two slots, index
  // 2 yields no name.
  if (!slot || *slot >= devices.system()->slots.size()) return std::nullopt;
  return devices.system()->slots[*slot].id;
}

std::string unit_line(const device::Devices& devices, const amplink::DeviceSnapshot& snapshot) {
  const auto& identity = snapshot.identity;
  const std::string& key = snapshot.descriptor.path;
  const auto it = devices.units().find(key);
  // The manager may not know a unit the link reports. The pointer is then null, and the line still
  // comes out, without a product and with "read false".
  const device::Unit* unit = it == devices.units().end() ? nullptr : &it->second;
  std::optional<std::string> product;
  if (unit && unit->product) product = unit->product->id;
  std::optional<std::string> side;
  if (const auto s = devices.side_of(key)) side = side_name(*s);
  // A refusal depends on both the unit's identity and the models declared for it. Its English text
  // is used whatever the application's language, as the whole report is in English.
  const auto refusal = amplink::write_refusal_for(identity, snapshot.declared);
  const std::string written = refusal ? "not written: " + refusal->en : std::string("written");
  return fmt::format("  {} {} ({}) firmware {}.{}, DSP channels {}, outputs for the app {}, project {}, product {}, "
                     "side {}, place {}, read {}, {}",
                     amplink::trimmed_serial(identity.serial), snapshot.product_name(), ampwire::model::debug(identity.model),
                     identity.info.bundle.major, identity.info.bundle.minor, dsp_channels(identity),
                     debug(outputs_for_app(identity.variant)), debug(snapshot.project_name), debug(product), debug(side),
                     debug(place_name(devices, key)), unit && unit->read, written);
}

// A multi-line dump, "name: value" per line, nested values indented by two spaces.
class Dump {
 public:
  // Keeps a reference to the caller's string, which must outlive this dump and all those nested in
  // it.
  explicit Dump(std::string& out, int depth = 0) : out_(out), depth_(depth) {}
  void field(std::string_view name, std::string_view value) {
    // Pads an empty string to twice the depth: a field of "info", at depth 2, starts after four
    // spaces, and one at depth 0 after none.
    out_ += fmt::format("{:{}}{}: {}\n", "", depth_ * 2, name, value);
  }
  // Writes the heading at this depth and returns a dump one level deeper on the same string.
  // Finish the nested fields before writing to the parent again: text is only appended, so a late
  // field would land under the wrong heading.
  Dump nested(std::string_view name) {
    out_ += fmt::format("{:{}}{}:\n", "", depth_ * 2, name);
    return Dump(out_, depth_ + 1);
  }

 private:
  std::string& out_;
  int depth_;
};

std::string list_of(std::span<const std::uint8_t> values) {
  // Widened so that `debug` receives plain integers; `uint8_t` is usually a character type.
  std::vector<unsigned> wide(values.begin(), values.end());
  return debug(wide);
}

// Each section has its own scope, so its nested dump cannot be used by mistake once the next
// section has begun.
void dump_snapshot(Dump d, const amplink::DeviceSnapshot& s) {
  {
    auto desc = d.nested("descriptor");
    desc.field("path", debug(s.descriptor.path));
    desc.field("model", ampwire::model::debug(s.descriptor.model));
    desc.field("serial", debug(s.descriptor.serial));
    desc.field("product", debug(s.descriptor.product));
    desc.field("manufacturer", debug(s.descriptor.manufacturer));
    desc.field("mode", ampwire::transport::debug(s.descriptor.mode));
  }
  {
    auto id = d.nested("identity");
    id.field("model", ampwire::model::debug(s.identity.model));
    id.field("serial", debug(s.identity.serial));
    id.field("hypex_name", debug(s.identity.hypex_name));
    id.field("oem_name", debug(s.identity.oem_name));
    id.field("variant", s.identity.variant.debug());
    auto info = id.nested("info");
    const auto& i = s.identity.info;
    info.field("device_type", i.device_type.debug());
    info.field("protocol", i.protocol.debug());
    info.field("bundle", fmt::format("{}.{}", i.bundle.major, i.bundle.minor));
    info.field("hardware_flags", std::to_string(i.hardware_flags));
    info.field("channels", std::to_string(i.channels));
    info.field("biquads", list_of(i.biquads));
    info.field("max_channel_delay_ms", list_of(i.max_channel_delay_ms));
    info.field("max_global_delay_ms", std::to_string(i.max_global_delay_ms));
    info.field("presets", std::to_string(i.presets));
    info.field("third_channel", debug(i.third_channel));
    info.field("fir_capable", debug(i.fir_capable));
    info.field("fan", debug(i.fan));
  }
  {
    auto st = d.nested("status");
    const auto& r = s.status;
    st.field("model", ampwire::model::debug(r.model));
    st.field("forced_input", r.forced_input.debug());
    st.field("actual_input", r.actual_input.debug());
    st.field("preset", std::to_string(r.preset));
    st.field("master_volume_db", base::plain(r.master_volume_db));
    st.field("actual_volume_db", base::plain(r.actual_volume_db));
    st.field("power_mode", r.power_mode.debug());
    st.field("power_off_minutes", std::to_string(r.power_off_minutes));
    // Reads exactly three offsets, so the status must hold at least that many.
    st.field("volume_offsets_db", fmt::format("[{}, {}, {}]", base::plain(r.volume_offsets_db[0]),
                                              base::plain(r.volume_offsets_db[1]), base::plain(r.volume_offsets_db[2])));
    // The Some/None form keeps an absent startup volume distinct from one set to 0 dB.
    st.field("startup_volume_db", r.startup_volume_db ? "Some(" + base::plain(*r.startup_volume_db) + ")" : "None");
    st.field("sample_rate_hz", std::to_string(r.sample_rate_hz));
    st.field("signal_detected", debug(r.signal_detected));
    st.field("signal_lost", debug(r.signal_lost));
    st.field("password_set", debug(r.password_set));
    st.field("unlocked", debug(r.unlocked));
    st.field("standby_led", std::string(ampwire::status::debug(r.standby_led)));
    st.field("fan", std::to_string(r.fan));
    st.field("status_word", std::to_string(r.status_word));
  }
  // Only the presence of `hw` and `ir` is written; their contents stay out of the file.
  d.field("hw", s.hw ? "Some(…)" : "None");
  d.field("project_name", debug(s.project_name));
  d.field("ir", s.ir ? "Some(…)" : "None");
  std::string declared;
  for (const auto model : s.declared) {
    // The separator goes before every model but the first: two give "[a, b]", none gives "[]".
    if (!declared.empty()) declared += ", ";
    declared += speaker_system::name(model);
  }
  d.field("declared", "[" + declared + "]");
}

// The manager's view of a unit, written after the link's snapshot of it. Optional values print as
// Some or None; `named` and `journal` show only whether they are there.
void dump_unit(Dump d, const device::Unit& u) {
  d.field("preset", u.preset ? "Some(" + std::to_string(*u.preset) + ")" : "None");
  d.field("holds", u.holds ? "Some(" + u.holds->debug() + ")" : "None");
  d.field("holds_eq", u.holds_eq ? "Some(" + u.holds_eq->debug() + ")" : "None");
  std::string notes;
  for (const auto& note : u.eq_notes) notes += (notes.empty() ? "" : ", ") + debug(note.en);
  d.field("eq_notes", "[" + notes + "]");
  d.field("read", debug(u.read));
  d.field("recognised", debug(u.recognised));
  d.field("named", u.named ? "Some(…)" : "None");
  d.field("product", u.product ? "Some(" + debug(u.product->id) + ")" : "None");
  d.field("problem", u.problem ? "Some(" + debug(u.problem->en) + ")" : "None");
  d.field("warning", u.warning ? "Some(" + debug(u.warning->message().en) + ")" : "None");
  d.field("mutes_set", debug(u.mutes_set));
  // Doubled braces print as single ones, so the value reads "Some(Restore { locked: …, writing: …
  // })".
  d.field("restore", u.restore ? fmt::format("Some(Restore {{ locked: {}, writing: {} }})", u.restore->locked,
                                             u.restore->writing)
                               : "None");
  d.field("interrupted", debug(u.interrupted));
  d.field("journal", u.journal ? "Some(…)" : "None");
}

// Each slot is a nested block headed by its id. Outputs and equaliser groups appear as counts
// only, so their settings must be looked up in the record's file, when there is one.
void dump_system(Dump d, const speaker_system::System& system) {
  d.field("name", debug(system.name));
  auto slots = d.nested("slots");
  for (const auto& slot : system.slots) {
    auto s = slots.nested(debug(slot.id));
    s.field("model", speaker_system::name(slot.model));
    s.field("preset", std::to_string(slot.preset));
    s.field("name", debug(slot.name));
    s.field("master", debug(slot.master));
    s.field("eq_group", debug(slot.eq_group));
    s.field("product", slot.product ? "Some(" + debug(slot.product->id) + ")" : "None");
    s.field("outputs", std::to_string(slot.outputs.size()));
    s.field("side", side_name(slot.side()));
  }
  d.field("eq_groups", std::to_string(system.eq_groups.size()));
  d.field("no_boost_below_hz",
          system.no_boost_below_hz ? "Some(" + base::plain(*system.no_boost_below_hz) + ")" : "None");
}

}  // namespace

std::optional<unsigned> outputs_for_app(const ampwire::model::ProductVariant& variant) {
  switch (variant.kind()) {
    case Kind::Fa123:
    case Kind::Fa253:
      return 3;
    case Kind::Fa251:
    case Kind::Fa501:
      return 1;
    case Kind::Fa502:
    case Kind::Fa503:
      return 2;
    // Any kind without a case reports no count instead of a guessed one. Because of this default,
    // the compiler will not point here when a kind is added.
    default:
      return std::nullopt;
  }
}

Diagnostic report(const device::Devices& devices, const systems::Record* record) {
  const auto inventory = amplink::backend::usb_inventory();
  // The inventory is lent for the call only: the lines are copied into the text, so the result
  // does not depend on it.
  return report(devices, record, inventory);
}

// `devices.system()` must hold a system, even when a record is given, since the dump at the end
// dereferences it. A null `record` is allowed: it changes the "System" line and leaves out the
// record's file.
Diagnostic report(const device::Devices& devices, const systems::Record* record,
                  std::span<const std::string> usb_inventory) {
  const auto& units = devices.link_state().devices;
  std::string text = fmt::format("Diagnostic report: {} amplifier(s) read, nothing written.\n", units.size());
  if (record) {
    text += fmt::format("System: {} ({}), {}\n", record->name, record->id, record->made_of());
  } else {
    text += fmt::format("System: {} (not kept)\n", debug(devices.system()->name));
  }
  text += "\nUnits:\n";
  for (const auto& snapshot : units) text += unit_line(devices, snapshot) + "\n";
  text += "\nUSB devices seen (Hypex 345E, first generation 04D8):\n";
  // An explicit "none" tells an empty inventory from a missing section.
  if (usb_inventory.empty()) text += "  none\n";
  for (const auto& line : usb_inventory) text += "  " + line + "\n";

  std::string details;
  for (const auto& snapshot : units) {
    details += fmt::format("==== {} ({})\n\n", amplink::trimmed_serial(snapshot.identity.serial), snapshot.descriptor.path);
    // This temporary dump starts at depth 0 and writes straight into `details`, between the
    // heading above and the protection line below.
    dump_snapshot(Dump(details), snapshot);
    const auto& st = snapshot.status;
    // The width of 6 includes the "0x", so a mask of 5 prints as "0x0005".
    details += fmt::format("\nProtection: mask {:#06x}, password set {}, unlocked {}\n\n", st.protection_mask.value,
                           st.password_set, st.unlocked);
    // A unit the manager does not know keeps its snapshot and protection lines and just lacks this
    // block.
    if (const auto it = devices.units().find(snapshot.descriptor.path); it != devices.units().end()) {
      dump_unit(Dump(details), it->second);
      details += "\n";
    }
  }
  details += "==== The system\n\n";
  dump_system(Dump(details), *devices.system());

  // `text` is moved from here on, so anything added to the summary must come before this line.
  Diagnostic out{std::move(text), {}};
  // Always the first file, and a copy of `details`, so the result owns its bytes.
  out.files.push_back({"diagnostic.txt", bytes_of(details)});
  if (record) {
    // A record that cannot be written as JSON leaves the details alone.
    if (auto json = systems::to_json_text(*record)) out.files.push_back({"systeme.json", bytes_of(*json)});
  }
  return out;
}

}  // namespace app::diagnostic
