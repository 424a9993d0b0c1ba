// Input-equaliser writes: the 256-byte block of a preset into flash behind its CRC slot (into
// EEPROM on first-generation firmware), the reload that makes the active preset play it, and the
// preset's equaliser switch. The main road of every equaliser change of the user. Included by
// ampwire/client.hpp.
#pragma once

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/log.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"

namespace ampwire::client {

template <transport::Transport T>
error::Result<storage::FlashWriteReport> Zev3<T>::write_eq_block(std::uint8_t preset,
                                                                 std::span<const std::uint8_t, eq::BLOCK_LEN> block,
                                                                 const ProgressFn& progress) {
  using error::fail;
  const auto address = storage::input_eq_block(preset);
  if (!address) return fail(address.error());
  std::optional<std::uint16_t> slot;
  if (timing_.write_crc_slots) {
    auto a = storage::crc_slot_addr(preset, storage::CrcSlot::input_eq());
    if (!a) return fail(std::move(a.error()));
    slot = *a;
    // The amplifier must not trust the old CRC while flash holds a half-written block.
    const std::uint8_t invalid = storage::CRC_SLOT_INVALID;
    if (auto w = eeprom_write(static_cast<std::uint16_t>(*slot + 3), std::span(&invalid, 1)); !w) {
      return fail(std::move(w.error()));
    }
  }
  auto report = flash_write(*address, block, progress);
  if (!report) return fail(std::move(report.error()));
  if (slot) {
    const auto bytes = storage::crc_slot_bytes(codec::crc16(block.first(eq::WORDS_LEN)));
    if (auto w = eeprom_write(*slot, bytes); !w) return fail(std::move(w.error()));
  }
  return report;
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_eq_active_many(std::span<const std::uint8_t> presets, bool active) {
  return write_status([&](status::StatusEdit& edit) -> error::Result<void> {
    // Judged on the status this attempt has just read (it is the cached one now).
    if (auto ok = ensure_allowed(status::ProtectedItem::Equalizer); !ok) return ok;
    for (const std::uint8_t p : presets) {
      if (auto ok = edit.set_eq_active(p, active); !ok) return ok;
    }
    return {};
  });
}

template <transport::Transport T>
error::Result<std::pair<bool, status::StatusReport>> Zev3<T>::eq_reload_if_active(
    std::span<const std::uint8_t> presets) {
  using error::fail;
  auto current = read_status();
  if (!current) return fail(std::move(current.error()));
  if (!gate_.first_generation() && busy(*current)) {
    current = wait_for_load();
    if (!current) return fail(std::move(current.error()));
  }
  if (std::find(presets.begin(), presets.end(), current->preset) == presets.end()) {
    return std::pair{false, std::move(*current)};
  }
  auto reply = request(packet::Request::of({0x64, 0x03}));
  if (!reply) return fail(std::move(reply.error()));
  if (reply->bytes[1] != 0) log::logger()->warn("64 03 status is not 0 status={}", reply->bytes[1]);
  return std::pair{true, std::move(*current)};
}

template <transport::Transport T>
error::Result<eq::EqWriteReport> Zev3<T>::write_input_eq(eq::EqTarget target, const eq::InputEq& equaliser,
                                                         const ProgressFn& progress) {
  using error::fail;
  auto presets = target.presets();
  if (!presets) return fail(std::move(presets.error()));
  auto block = equaliser.to_block();
  if (!block) return fail(std::move(block.error()));
  if (auto ok = ensure_allowed(status::ProtectedItem::Equalizer); !ok) return fail(std::move(ok.error()));

  eq::EqWriteReport report;
  report.presets = *presets;
  if (equaliser.active == false) {
    // Off before writing, so that no preset plays a half-written equaliser.
    if (auto off = set_eq_active_many(*presets, false); !off) return fail(std::move(off.error()));
  }
  for (const std::uint8_t p : *presets) {
    if (gate_.first_generation()) {
      if (auto w = gen1_write_eq_block(p, *block); !w) return fail(std::move(w.error()));
      continue;
    }
    auto written = write_eq_block(p, *block, progress);
    if (!written) return fail(std::move(written.error()));
    report.flash.push_back(*written);
  }
  auto reloaded = eq_reload_if_active(*presets);
  if (!reloaded) return fail(std::move(reloaded.error()));
  report.reloaded = reloaded->first;
  report.status = std::move(reloaded->second);
  if (equaliser.active == true) {
    auto on = set_eq_active_many(*presets, true);
    if (!on) return fail(std::move(on.error()));
    report.status = std::move(*on);
  }
  return report;
}

template <transport::Transport T>
error::Result<void> Zev3<T>::gen1_eq_session(std::uint16_t at, std::span<const std::uint8_t> part) {
  using error::Error;
  using error::fail;
  auto begin = packet::storage_begin(false, at);
  if (!begin) return fail(std::move(begin.error()));
  auto opened = request(*begin);
  if (!opened) return fail(std::move(opened.error()));
  auto session = packet::SessionReply::parse(*opened);
  if (!session) return fail(std::move(session.error()));
  if (session->status != 0 || session->echo != at) {
    return fail(Error::protocol(
        fmt::format("gen-1: EEPROM session at 0x{:04X} not opened (status 0x{:02X})", at, session->status)));
  }
  for (std::size_t offset = 0; offset < part.size(); offset += storage::CHUNK) {
    const std::size_t n = std::min<std::size_t>(storage::CHUNK, part.size() - offset);
    auto append = packet::storage_append(part.subspan(offset, n));
    if (!append) return fail(std::move(append.error()));
    auto appended = request(*append);
    if (!appended) return fail(std::move(appended.error()));
    auto r = packet::SessionReply::parse(*appended);
    if (!r) return fail(std::move(r.error()));
    const bool filled = offset + n == GEN1_EQ_SESSION && r->status == 1;
    if (r->status != 0 && !filled) {
      return fail(Error::protocol(
          fmt::format("gen-1: append {} at 0x{:04X}: status 0x{:02X}", offset / storage::CHUNK + 1, at, r->status)));
    }
  }
  auto commit = request(packet::Request::of({0x64, 0x02, 0x00}));
  if (!commit) return fail(std::move(commit.error()));
  auto committed = packet::SessionReply::parse(*commit);
  if (!committed) return fail(std::move(committed.error()));
  if (committed->status != 0) return fail(Error::FlashWriteFailed{at});
  return {};
}

template <transport::Transport T>
error::Result<void> Zev3<T>::gen1_write_eq_block(std::uint8_t preset, std::span<const std::uint8_t> block) {
  using error::Error;
  using error::fail;
  const auto address = gen1::eq_block_addr(preset);
  if (!address) return fail(address.error());

  // A first-generation session holds one 128-byte EEPROM page: a whole block in one session
  // would wrap inside the page, so it goes in two. The block has no CRC slot, and the unit plays
  // whatever EEPROM holds: a failure between the halves would leave it half new and half old.
  // The old block is read first, and its first half written back when the second half fails.
  auto old = storage_read_chunks(storage::Memory::Eeprom, *address, block.size(), storage::EEPROM_SIZE);
  if (!old) return fail(std::move(old.error()));
  const std::size_t half = std::min(GEN1_EQ_SESSION, block.size());
  if (auto w = gen1_eq_session(*address, block.first(half)); !w) return w;
  if (half < block.size()) {
    const auto second = static_cast<std::uint16_t>(*address + half);
    if (auto w = gen1_eq_session(second, block.subspan(half)); !w) {
      const std::string serial = identity_ ? base::escaped(identity_->serial) : std::string();
      if (auto restored = gen1_eq_session(*address, std::span<const std::uint8_t>(*old).first(half))) {
        log::logger()->warn("[zev3] gen-1 {}: the old first half of preset {}'s equaliser was written back after: {}",
                            serial, preset, w.error().display());
      } else {
        log::logger()->warn("[zev3] gen-1 {}: preset {}'s equaliser is left half written ({}); writing back failed: {}",
                            serial, preset, w.error().display(), restored.error().display());
      }
      return w;
    }
  }

  auto back = storage_read_chunks(storage::Memory::Eeprom, *address, block.size(), storage::EEPROM_SIZE);
  if (!back) return fail(std::move(back.error()));
  for (std::size_t i = 0; i < block.size(); ++i) {
    if ((*back)[i] != block[i]) {
      return fail(Error::VerifyFailed{static_cast<std::uint32_t>(*address + i),
                                      fmt::format("0x{:02X} read back, 0x{:02X} written", (*back)[i], block[i])});
    }
  }
  return {};
}

}  // namespace ampwire::client
