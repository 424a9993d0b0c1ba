// Storage sessions: the verified writes and chunked reads of flash and EEPROM on which every
// persistent write of the library rests. Included by ampwire/client.hpp.
#pragma once

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/log.hpp"
#include "base/numbers.hpp"

namespace ampwire::client {

// Moves bytes to and from flash and EEPROM in small requests and checks what was stored.
// session_write opens a session, appends chunks and commits, but its success does not prove the
// data arrived, so flash_write and eeprom_write read each piece back through storage_read_chunks
// and compare. Flash is erased by sector before its pages are programmed, while EEPROM is
// rewritten in place. Retries happen at several levels: the session fill, the page or piece, the
// flash sector, and the parsing of a read reply.
template <transport::Transport T>
error::Result<void> Zev3<T>::session_write(storage::Memory memory, std::uint32_t address,
                                           std::span<const std::uint8_t> data) {
  using error::Error;
  using error::fail;
  const bool flash = memory == storage::Memory::Flash;
  const auto begin = packet::storage_begin(flash, address);
  if (!begin) return fail(begin.error());
  // The echo shows that the module opened the session at the intended place. For flash it carries
  // 0x02 and the top address byte, so 0x12345 expects 0x0201; for EEPROM it is the address itself.
  const std::uint16_t expected_echo =
      flash ? static_cast<std::uint16_t>(0x0200u | ((address >> 16) & 0xFFu)) : static_cast<std::uint16_t>(address);

  // Begin and appends form one unit, because a retry must start again from the first byte: after a
  // lost append reply it is unknown whether that chunk was taken.
  auto open_and_fill = [&]() -> error::Result<void> {
    auto reply = request(*begin);
    if (!reply) return fail(std::move(reply.error()));
    auto session = packet::SessionReply::parse(*reply);
    if (!session) return fail(std::move(session.error()));
    if (session->echo != expected_echo) {
      // Both values are printed low byte first, so an echo of 0x0201 appears as 01 then 02.
      const std::uint8_t got[] = {static_cast<std::uint8_t>(session->echo & 0xFF),
                                  static_cast<std::uint8_t>(session->echo >> 8)};
      const std::uint8_t want[] = {static_cast<std::uint8_t>(expected_echo & 0xFF),
                                   static_cast<std::uint8_t>(expected_echo >> 8)};
      return fail(Error::protocol(
          fmt::format("session begin echo {} (expected {})", base::debug_hex(got), base::debug_hex(want))));
    }
    for (std::size_t at = 0; at < data.size(); at += storage::CHUNK) {
      const auto piece = data.subspan(at, std::min<std::size_t>(storage::CHUNK, data.size() - at));
      auto append = packet::storage_append(piece);
      if (!append) return fail(std::move(append.error()));
      if (auto r = request(*append); !r) return fail(std::move(r.error()));
    }
    return {};
  };

  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    const error::Result<void> filled = open_and_fill();
    if (filled) break;
    // Only lost or malformed exchanges are worth a new session; other errors, and the third
    // failure, go back to the caller. The commit is outside this loop and is not repeated here.
    const bool restartable = filled.error().is<Error::Timeout>() || filled.error().is<Error::Protocol>();
    if (!restartable || attempt == kAttempts) return filled;
    log::logger()->warn("session at 0x{:05X}: {}; restarting it", address, filled.error().display());
  }

  const error::Result<packet::Report> commit = request(packet::Request::of({0x64, 0x02, 0x00}));
  if (!commit) {
    // The commit may have been carried out although its reply was lost, so this counts as success
    // for now. Any caller must therefore read the data back, as both write methods here do.
    if (commit.error().is<Error::Timeout>()) {
      log::logger()->warn("commit reply at 0x{:05X} lost; verifying by read-back", address);
      return {};
    }
    return fail(commit.error());
  }
  auto session = packet::SessionReply::parse(*commit);
  if (!session) return fail(session.error());
  if (session->status != 0) return fail(Error::BusFailure{session->status});
  return {};
}

template <transport::Transport T>
error::Result<storage::FlashWriteReport> Zev3<T>::flash_write(std::uint32_t base, std::span<const std::uint8_t> image,
                                                              const ProgressFn& progress) {
  using error::Error;
  using error::fail;
  storage::FlashWriteReport report;
  // An empty image succeeds with an empty report, before the alignment check and without any
  // erase.
  if (image.empty()) return report;
  // Erasing works on whole sectors, so a base inside a sector would also wipe the bytes in front
  // of the image.
  if (base % storage::FLASH_SECTOR != 0) {
    return fail(Error::invalid_argument(fmt::format("flash image base 0x{:05X} is not sector-aligned", base)));
  }
  std::vector<std::uint8_t> padded(image.begin(), image.end());
  // Rounds up to whole pages: an image one byte longer than a page becomes two pages. The filler
  // is 0xFF because that is what erased flash reads, so it needs no programming.
  padded.resize((padded.size() + storage::FLASH_PAGE - 1) / storage::FLASH_PAGE * storage::FLASH_PAGE, 0xFF);
  // Summed in 64 bits so that a large size cannot wrap past the range check. The end is exclusive,
  // so an image may finish exactly at HOST_AREA_END.
  const std::uint64_t end = std::uint64_t{base} + padded.size();
  if (base < storage::HOST_AREA_START || end > storage::HOST_AREA_END) {
    return fail(Error::refused(
        fmt::format("flash image 0x{:05X}..0x{:05X} outside the host area 0x10000..0x28000", base, end)));
  }

  // A configured 0 still gives one attempt. The same limit applies separately to page tries and
  // sector passes: with 3, a sector is erased at most three times, and each pass may try a page
  // three times.
  const unsigned attempts = std::max<unsigned>(1, timing_.flash_write_attempts);
  const std::size_t total_pages = padded.size() / storage::FLASH_PAGE;
  std::vector<bool> counted(total_pages, false);  // a page advances the progress once
  std::size_t done = 0;
  auto page_done = [&](std::size_t index) {
    counted[index] = true;
    ++done;
    if (progress) progress(Progress{"flash write", done, total_pages});
  };

  // The last sector is erased whole even when the image ends partway through it.
  for (std::size_t sector = 0; sector < padded.size(); sector += storage::FLASH_SECTOR) {
    const std::size_t sector_end = std::min<std::size_t>(sector + storage::FLASH_SECTOR, padded.size());
    const auto sector_addr = static_cast<std::uint32_t>(base + sector);
    for (unsigned sector_attempt = 1;; ++sector_attempt) {
      auto erase = packet::erase_sector(sector_addr);
      if (!erase) return fail(std::move(erase.error()));
      auto erased = request(*erase);
      if (!erased) return fail(std::move(erased.error()));
      auto session = packet::SessionReply::parse(*erased);
      if (!session) return fail(std::move(session.error()));
      clock_->sleep_for(timing_.erase_pause);
      // A refused erase ends the write at once; the sector retry below is only for pages that fail
      // verification.
      if (session->status != 0) {
        return fail(Error::protocol(fmt::format("sector erase at 0x{:05X}: status {}", sector_addr, session->status)));
      }
      // Counts repeated erases too, so it can exceed the number of sectors in the image.
      ++report.sector_erases;

      std::optional<std::uint32_t> failed_page;
      for (std::size_t page = sector; page < sector_end && !failed_page; page += storage::FLASH_PAGE) {
        const std::size_t index = page / storage::FLASH_PAGE;
        const auto bytes = std::span<const std::uint8_t>(padded).subspan(page, storage::FLASH_PAGE);
        const auto page_addr = static_cast<std::uint32_t>(base + page);
        // The erase has already left such a page at 0xFF, so it is not programmed. On a repeated
        // sector pass the counted check keeps it from being reported twice.
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; })) {
          if (!counted[index]) {
            ++report.pages_skipped;
            page_done(index);
          }
          continue;
        }
        for (unsigned tries = 1;; ++tries) {
          // An error from the session itself ends the whole write; the tries here cover only data
          // that reads back different.
          if (auto w = session_write(storage::Memory::Flash, page_addr, bytes); !w) return fail(std::move(w.error()));
          clock_->sleep_for(timing_.page_pause);
          auto back = storage_read_chunks(storage::Memory::Flash, page_addr, storage::FLASH_PAGE, storage::FLASH_SIZE);
          if (!back) return fail(std::move(back.error()));
          if (std::equal(bytes.begin(), bytes.end(), back->begin(), back->end())) {
            if (!counted[index]) {
              ++report.pages_written;
              page_done(index);
            }
            break;
          }
          // Programming only clears bits: a bit the image wants at 1 that reads 0 needs an erase.
          bool needs_erase = false;
          // Wanted 0xF0 but read 0x70 leaves 0x80, a bit that only an erase can restore. Wanted
          // 0x70 but read 0xF0 leaves 0, so programming the page again can still clear the extra
          // bit.
          for (std::size_t i = 0; i < bytes.size(); ++i) needs_erase |= (bytes[i] & ~(*back)[i]) != 0;
          log::logger()->warn("flash verify failed at 0x{:05X} tries={} needs_erase={}", page_addr, tries, needs_erase);
          if (!needs_erase && tries < attempts) {
            ++report.page_rewrites;
            continue;
          }
          // Ends the page loop so that the sector is erased and all its pages are written again,
          // including those that had already verified.
          failed_page = page_addr;
          break;
        }
      }
      if (!failed_page) break;
      if (sector_attempt >= attempts) return fail(Error::FlashWriteFailed{*failed_page});
    }
  }
  return report;
}

// Splits the data at EEPROM page boundaries and verifies each piece before the next is sent. On an
// error the earlier pieces stay written; empty data within range succeeds without a request.
template <transport::Transport T>
error::Result<void> Zev3<T>::eeprom_write(std::uint16_t address, std::span<const std::uint8_t> data) {
  using error::Error;
  using error::fail;
  const std::uint32_t end = std::uint32_t{address} + static_cast<std::uint32_t>(data.size());
  // The size is tested by itself as well because the 32-bit sum could wrap for a huge span. Ending
  // exactly at EEPROM_SIZE is allowed.
  if (data.size() > storage::EEPROM_SIZE || end > storage::EEPROM_SIZE) {
    return fail(Error::out_of_range("EEPROM write end", static_cast<double>(std::uint64_t{address} + data.size())));
  }
  const unsigned attempts = std::max<unsigned>(1, timing_.eeprom_write_attempts);
  std::uint32_t at = address;
  std::size_t offset = 0;
  while (offset < data.size()) {
    // Keeps a piece inside one page, since EEPROM page writes commonly wrap around at the
    // boundary. With a 32-byte page, for example, address 30 leaves room for 2 bytes and the next
    // piece starts on a fresh page.
    const std::size_t room = storage::EEPROM_PAGE - at % storage::EEPROM_PAGE;
    const auto piece = data.subspan(offset, std::min(room, data.size() - offset));
    for (unsigned attempt = 1;; ++attempt) {
      if (auto w = session_write(storage::Memory::Eeprom, at, piece); !w) return w;
      auto back = storage_read_chunks(storage::Memory::Eeprom, at, piece.size(), storage::EEPROM_SIZE);
      if (!back) return fail(std::move(back.error()));
      if (std::equal(piece.begin(), piece.end(), back->begin(), back->end())) break;
      log::logger()->warn("EEPROM verify failed at 0x{:04X} attempt={}", at, attempt);
      if (attempt >= attempts) {
        return fail(Error::VerifyFailed{
            at, fmt::format("read back {}, wrote {}", base::debug_hex(*back), base::debug_hex(piece))});
      }
    }
    at += static_cast<std::uint32_t>(piece.size());
    offset += piece.size();
  }
  return {};
}

// Reads a range chunk by chunk and returns it whole or not at all. The limit is the size of the
// memory being read, and a range reaching past it is refused before any request.
template <transport::Transport T>
error::Result<std::vector<std::uint8_t>> Zev3<T>::storage_read_chunks(storage::Memory memory, std::uint32_t address,
                                                                      std::size_t length, std::uint32_t limit) {
  using error::Error;
  using error::fail;
  const std::uint64_t end = std::uint64_t{address} + length;
  if (end > limit) return fail(Error::out_of_range("storage read end", static_cast<double>(end)));
  std::vector<std::uint8_t> out;
  out.reserve(length);
  const bool flash = memory == storage::Memory::Flash;
  for (std::size_t offset = 0; offset < length; offset += storage::CHUNK) {
    const std::size_t n = std::min<std::size_t>(storage::CHUNK, length - offset);
    const auto at = static_cast<std::uint32_t>(address + offset);
    auto req = packet::storage_read(flash, at, n);
    if (!req) return fail(std::move(req.error()));
    // Only a reply that does not parse is asked for again, up to three times in all; a failed
    // request returns at once. Bytes are appended after parsing succeeds, so a retry cannot
    // duplicate any.
    for (int tries = 1;; ++tries) {
      auto reply = request(*req);
      if (!reply) return fail(std::move(reply.error()));
      auto data = packet::parse_storage_read(*reply, n);
      if (data) {
        out.insert(out.end(), data->begin(), data->end());
        break;
      }
      if (tries == 3) return fail(std::move(data.error()));
      log::logger()->warn("storage read at 0x{:05X}: {}; retrying", at, data.error().display());
    }
  }
  return out;
}

}  // namespace ampwire::client
