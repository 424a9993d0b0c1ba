/*
 * Lists and opens amplifiers for the two device sources, and turns the USB inventory into text
 * lines. The HID source passes each call to the protocol library and joins its two listings into
 * one. The emulator source keeps its units behind a mutex shared by all copies; enumerate() gives
 * out paths made from list positions, and open() finds a unit by building the same paths again.
 */
#include "link/backend.hpp"

#include <fmt/format.h>

namespace amplink::backend {

namespace hid = ampwire::transport::hid;
using ampwire::error::Error;
using ampwire::error::fail;

Result<std::vector<DeviceDescriptor>> hid_listing(Result<std::vector<DeviceDescriptor>> zev3,
                                                  Result<std::vector<hid::Gen1Descriptor>> gen1) {
  if (!zev3) return fail(std::move(zev3.error()));
  if (!gen1) return fail(std::move(gen1.error()));
  auto list = std::move(*zev3);
  list.reserve(list.size() + gen1->size());
  for (const auto& unit : *gen1) list.push_back(unit.to_descriptor());
  return list;
}

Result<std::vector<DeviceDescriptor>> HidBackend::enumerate() {
  auto zev3 = hid::enumerate();
  // Returning here spares the first-generation enumeration when the first one has already failed.
  if (!zev3) return fail(std::move(zev3.error()));
  return hid_listing(std::move(zev3), hid::enumerate_gen1());
}

Result<HidBackend::Transport> HidBackend::open(const DeviceDescriptor& descriptor) {
  return hid::open(descriptor);
}

std::string emulator_path(std::size_t number) { return fmt::format("emulator:{}", number); }

EmulatorBackend::EmulatorBackend() : units_(std::make_shared<Units>()) {}

ampwire::emulator::SharedEmulator EmulatorBackend::add(ampwire::emulator::Emulator emulator) {
  ampwire::emulator::SharedEmulator shared(std::move(emulator));
  std::lock_guard lock(units_->mutex);
  // The list keeps one handle and the caller gets another to the same unit.
  units_->list.push_back(shared);
  return shared;
}

Result<std::vector<DeviceDescriptor>> EmulatorBackend::enumerate() {
  std::vector<DeviceDescriptor> listed;
  std::lock_guard lock(units_->mutex);
  for (std::size_t i = 0; i < units_->list.size(); ++i) {
    // One unit locked at a time, and only briefly: the worker's clients use them meanwhile.
    const auto unit = units_->list[i].lock();
    if (!unit->attached) continue;
    auto descriptor = unit->descriptor();
    // The number counts detached units too, so a path stays with its unit: with the second of
    // three detached, the list holds emulator:1 and emulator:3.
    descriptor.path = emulator_path(i + 1);
    listed.push_back(std::move(descriptor));
  }
  return listed;
}

Result<EmulatorBackend::Transport> EmulatorBackend::open(const DeviceDescriptor& descriptor) {
  std::lock_guard lock(units_->mutex);
  for (std::size_t i = 0; i < units_->list.size(); ++i) {
    if (emulator_path(i + 1) != descriptor.path) continue;
    // The unit's lock is a temporary that ends with this condition, so the unit is free again when
    // its handle is returned. A detached unit ends the search as NotFound, since no other position
    // has the same path.
    if (!units_->list[i].lock()->attached) break;
    return units_->list[i];
  }
  return fail(Error::NotFound{descriptor.path});
}

std::vector<std::string> inventory_lines(
    const ampwire::error::Result<std::vector<ampwire::transport::hid::UsbSeen>>& listing) {
  // A failed listing gives one line, while a successful one without devices gives none, so the two
  // stay distinguishable.
  if (!listing) return {fmt::format("(the USB devices could not be listed: {})", listing.error().display())};
  std::vector<std::string> lines;
  lines.reserve(listing->size());
  for (const auto& seen : *listing) lines.push_back(seen.display());
  return lines;
}

std::vector<std::string> usb_inventory() {
  return inventory_lines(ampwire::transport::hid::usb_inventory());
}

}  // namespace amplink::backend
