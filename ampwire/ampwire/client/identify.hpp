// Identification: settle, device information, the gate's firmware facts, status, configuration,
// identity strings and variant. Included by ampwire/client.hpp.
#pragma once

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/log.hpp"

namespace ampwire::client {

// Brings a newly opened module from unknown state to a filled Identity. Old reports are drained
// first, then device information is polled until the module reports a device type, and the gate
// gets its firmware facts from that reply before the remaining requests go out. The strings come
// through the chunked storage reads. Failure at any step ends the sequence, and identity_ is
// assigned only at the end, so it holds a complete result or keeps its earlier value.
template <transport::Transport T>
error::Result<std::string> Zev3<T>::read_eeprom_string(std::uint16_t address) {
  auto bytes = storage_read_chunks(storage::Memory::Eeprom, address, storage::IDENTITY_STRING_LEN, storage::EEPROM_SIZE);
  if (!bytes) return error::fail(std::move(bytes.error()));
  return codec::decode_ascii(*bytes);
}

template <transport::Transport T>
error::Result<Identity> Zev3<T>::identify() {
  using error::Error;
  using error::fail;
  auto log = log::logger();

  // Settle: a module that has just been opened may still send reports from before.
  const TimePoint settle_end = now() + timing_.identify_settle;
  if (auto d = drain(); !d) return fail(std::move(d.error()));
  while (now() < settle_end) {
    // Short sleeps keep the queue drained during the wait, and the last one is cut to what
    // remains: a settle time of 25 ms gives sleeps of about 10, 10 and 5 ms.
    clock_->sleep_for(std::min<Duration>(settle_end - now(), std::chrono::milliseconds(10)));
    if (auto d = drain(); !d) return fail(std::move(d.error()));
  }

  const auto info_request = packet::Request::of({0x06, 0x01});
  error::Result<packet::Report> reply = request(info_request);
  // The first request is not counted as a retry: with identify_retries at 3, up to four requests
  // are sent before a device type of 0 is accepted as final.
  for (unsigned extra = 0;; ++extra) {
    if (!reply) return fail(std::move(reply.error()));
    // A 99 in either byte means the bootloader is answering, so waiting longer is pointless and
    // the loop ends at once.
    if (reply->bytes[1] == 99 || reply->bytes[2] == 99) return fail(Error::Bootloader{});
    if (reply->bytes[1] != 0 || extra >= timing_.identify_retries) break;
    clock_->sleep_for(timing_.identify_retry_interval);
    reply = request(info_request);
  }
  if (reply->bytes[1] == 0) return fail(Error::protocol("device not ready (06 01 device type 0)"));

  auto info = packet::DeviceInfo::parse(model_ == model::Model::Zev3_224, *reply);
  if (!info) return fail(std::move(info.error()));
  if (auto ok = info->check_family(model_); !ok) return fail(std::move(ok.error()));

  const bool is213 = model_ == model::Model::Zev3_213;
  gate_.set_firmware(info->bundle);
  gate_.set_global_delay(is213 ? info->protocol_newer_than(5, 5) : info->protocol_newer_than(1, 1));
  // Only the 213 model can be first generation, so a low protocol number on another model does not
  // set this.
  gate_.set_first_generation(is213 && info->protocol.app < 5);

  const auto support = model::firmware_support(model_, info->bundle);
  // Tested before the read-only case so that these units get their own message; both branches only
  // log, and identification goes on.
  if (gate_.first_generation()) {
    log->info("first-generation FusionAmp, firmware {}: its state, input EQ and per-preset bytes only (ampwire::gen1)",
              info->bundle);
  } else if (support == model::FirmwareSupport::ReadOnly) {
    log->warn("firmware {} is older than {}: read-only", info->bundle, model::write_minimum(model_));
  }

  // The reply is not used here, but a module that cannot answer it fails identification.
  if (auto s = request(packet::Request::of({0x06, 0x02})); !s) return fail(std::move(s.error()));
  auto config = request(packet::Request::of({0x06, 0x03}));
  if (!config) return fail(std::move(config.error()));
  const std::uint8_t module_type = config->bytes[11];
  if (auto r = request(packet::Request::of({0x67, 0x00})); !r) return fail(std::move(r.error()));

  Identity identity;
  identity.model = model_;
  identity.info = std::move(*info);
  for (auto [address, field] : {std::pair{storage::SERIAL_ADDR, &identity.serial},
                                std::pair{storage::HYPEX_NAME_ADDR, &identity.hypex_name},
                                std::pair{storage::OEM_NAME_ADDR, &identity.oem_name}}) {
    auto text = read_eeprom_string(address);
    if (!text) return fail(std::move(text.error()));
    *field = std::move(*text);
  }
  identity.variant = model::ProductVariant::from_module_type(model_, module_type);
  identity_ = identity;
  return identity;
}

}  // namespace ampwire::client
