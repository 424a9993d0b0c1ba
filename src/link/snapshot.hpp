// Reading a unit into a `DeviceSnapshot`, and the status read that insists on a given active
// preset. Both run on the worker thread and block it for their requests.
#pragma once

#include <span>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ampwire/client.hpp"
#include "link/link.hpp"

namespace amplink::worker {

namespace detail {

// The errors after which a unit cannot be read any further: they end the whole snapshot.
inline bool unit_unusable(const ampwire::error::Error& e) {
  using E = ampwire::error::Error;
  return e.is<E::NotResponding>() || e.is<E::Disconnected>() || e.is<E::Bootloader>();
}

// An optional field: its value, or none after a warning; an unusable unit stays an error.
template <class V>
ampwire::error::Result<std::optional<V>> optional(std::string_view what, ampwire::error::Result<V> read) {
  if (read) return std::optional<V>(std::move(*read));
  if (unit_unusable(read.error())) return ampwire::error::fail(std::move(read.error()));
  spdlog::warn("[zev3] cannot read the {}: {}", what, read.error().display());
  return std::optional<V>();
}

}  // namespace detail

// Identity (cached or fresh), status, then the three optional reads: hardware block, project
// name and IR settings. The protocol error of the identity or status read, or of an optional read
// that leaves the unit unusable.
template <class T>
ampwire::error::Result<DeviceSnapshot> read_snapshot(ampwire::client::Zev3<T>& client,
                                                     const DeviceDescriptor& descriptor,
                                                     std::span<const speaker_system::DspModel> models) {
  using ampwire::error::fail;
  using ampwire::packet::Request;
  DeviceSnapshot snap;
  snap.descriptor = descriptor;
  if (client.identity()) {
    snap.identity = *client.identity();
  } else {
    auto identity = client.identify();
    if (!identity) return fail(std::move(identity.error()));
    snap.identity = std::move(*identity);
  }
  auto status = client.read_status();
  if (!status) return fail(std::move(status.error()));
  snap.status = std::move(*status);

  auto hw = [&]() -> ampwire::error::Result<ampwire::limiter::HwConfig> {
    auto reply = client.request(Request::of({0x66, 0x00}));
    if (!reply) return fail(std::move(reply.error()));
    return ampwire::limiter::HwConfig::parse(client.model(), *reply);
  };
  auto got_hw = detail::optional("hardware block", hw());
  if (!got_hw) return fail(std::move(got_hw.error()));
  snap.hw = std::move(*got_hw);

  auto name = [&]() -> ampwire::error::Result<std::string> {
    auto reply = client.request(Request::of({0x03, 0x01}));
    if (!reply) return fail(std::move(reply.error()));
    return ampwire::packet::parse_project_name(*reply);
  };
  auto got_name = detail::optional("project name", name());
  if (!got_name) return fail(std::move(got_name.error()));
  snap.project_name = std::move(*got_name);

  auto ir = [&]() -> ampwire::error::Result<ampwire::settings::IrSettings> {
    auto address = client.request(Request::of({0x68, 0x00}));
    if (!address) return fail(std::move(address.error()));
    auto action = client.request(Request::of({0x69, 0x00}));
    if (!action) return fail(std::move(action.error()));
    return ampwire::settings::IrSettings{address->bytes[2], ampwire::packet::IrKeyAction::from_byte(action->bytes[2])};
  };
  auto got_ir = detail::optional("IR settings", ir());
  if (!got_ir) return fail(std::move(got_ir.error()));
  snap.ir = std::move(*got_ir);

  snap.declared.assign(models.begin(), models.end());
  return snap;
}

// The status, provided it shows `preset` as the active one; InvalidArgument "preset {} is not the
// active one (preset {} is): not reloaded" otherwise. Never logs.
template <class T>
ampwire::error::Result<ampwire::status::StatusReport> active_status(ampwire::client::Zev3<T>& client,
                                                                    std::uint8_t preset) {
  using ampwire::error::fail;
  if (auto p = ampwire::packet::check_preset(preset); !p) return fail(std::move(p.error()));
  auto status = client.read_status();
  if (!status) return fail(std::move(status.error()));
  if (status->preset == preset) return status;
  return fail(ampwire::error::Error::invalid_argument(
      fmt::format("preset {} is not the active one (preset {} is): not reloaded", preset, status->preset)));
}

}  // namespace amplink::worker
