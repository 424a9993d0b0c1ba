// The logo upload: the display module is put into its bootloader and given the logo's records
// one 08 15 request each. Included by ampwire/client.hpp.
#pragma once

#include "ampwire/client.hpp"
#include "ampwire/logo.hpp"

namespace ampwire::client {

template <transport::Transport T>
error::Result<void> Zev3<T>::upload_logo(const logo::LogoImage& image, const ProgressFn& progress) {
  using error::Error;
  // A partial picture would leave the display showing garbage until the next upload.
  if (image.bytes().size() != logo::LOGO_BYTES) return error::fail(Error::invalid_argument("logo blob is not 12 288 bytes"));

  // Every record is checked before the display module is touched.
  const auto records = image.upload_records();
  std::vector<packet::Request> lines;
  lines.reserve(records.size());
  for (const auto& r : records) {
    auto line = packet::ui_hex_line(r);
    if (!line) return error::fail(std::move(line.error()));
    lines.push_back(*line);
  }

  // The display-module allowance is up only for this upload, and put back on every way out.
  struct Allowance {
    Gate& gate;
    bool before;
    ~Allowance() { gate.set_allowance(Gate::Allowance::DisplayModule, before); }
  } allowance{gate_, gate_.allowed(Gate::Allowance::DisplayModule)};
  gate_.set_allowance(Gate::Allowance::DisplayModule, true);

  // Byte 1 of a display reply is 1 when the module took the request; anything else means the
  // picture did not arrive, which must not pass for a finished upload.
  auto entered = request(packet::ui_enter_bootloader());
  if (!entered) return error::fail(std::move(entered.error()));
  if (entered->bytes[1] != 1) {
    return error::fail(Error::protocol("display module did not enter its bootloader (08 14); is the OLED module present?"));
  }
  if (timing_.display_bootloader_pause > Duration::zero()) clock_->sleep_for(timing_.display_bootloader_pause);

  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto reply = request(lines[i]);
    if (!reply) return error::fail(std::move(reply.error()));
    if (reply->bytes[1] != 1) {
      return error::fail(Error::protocol(fmt::format("display module refused logo record {} of {}", i + 1, lines.size())));
    }
    if (progress) progress(Progress{"logo upload", i + 1, lines.size()});
  }
  return {};
}

}  // namespace ampwire::client
