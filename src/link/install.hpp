// Base installation and the display logo: the two operations that write more than settings. A
// base installation turns one place of a registered speaker model into a preset configuration
// and uploads it; a logo goes to the display module through the module's own bootloader, which
// is slow and unreliable enough that the upload is retried as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ampwire/client.hpp"
#include "link/link.hpp"
#include "products/models/models.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace amplink::worker {

// The place of a registered model that an installation writes, or why it may not: the model is
// not one of `registered` (compared by identity), the slot does not exist, the preset is not one
// of the place's base presets, or the unit's DSP family is not the place's (a unit of no family
// matches no place). An index equal to the slot count is refused like any later one.
std::expected<const speaker_system::Slot*, i18n::Message> registry_slot(
    const models::SpeakerModel* model, std::size_t slot, std::uint8_t preset,
    std::optional<speaker_system::DspModel> unit, models::Models registered = models::MODELS);

// The DSP family a unit's identity names; none without an identity.
std::optional<speaker_system::DspModel> unit_dsp_model(
    const std::optional<ampwire::client::Identity>& identity);

// The preset configuration a place's base gives for `preset`: its fixed project preset when it
// has one, resolved for the ways of its outputs; the default flat equaliser when `default_eq`.
// A unit without FIR takes a base without FIR filters only.
ampwire::error::Result<ampwire::iir::PresetConfig> install_config(const speaker_system::Slot& slot,
                                                                  std::uint8_t preset,
                                                                  bool default_eq,
                                                                  bool fir_capable);

// "no such slot" unless `slot` is a place of the model.
ampwire::error::Result<const speaker_system::Slot*> slot_of(const models::SpeakerModel* model,
                                                            std::size_t slot);

template <class T>
ampwire::error::Result<OpOutput> install_base(ampwire::client::Zev3<T>& client,
                                              const Op::InstallBase& op,
                                              const ampwire::client::ProgressFn& progress) {
  using ampwire::error::fail;
  auto slot = slot_of(op.model, op.slot);
  if (!slot) return fail(std::move(slot.error()));
  const auto& identity = client.identity();
  const bool fir_capable = !identity || identity->info.fir_capable;
  auto config = install_config(**slot, op.preset, op.default_eq, fir_capable);
  if (!config) return fail(std::move(config.error()));
  auto report =
      client.upload_preset(op.preset, *config, ampwire::iir::Activation::Reload, progress);
  if (!report) return fail(std::move(report.error()));
  return OpOutput(
      OpOutput::Installed{std::make_shared<const ampwire::iir::UploadReport>(std::move(*report))});
}

inline constexpr std::string_view LOGO_STAGE = "logo upload";
inline constexpr std::size_t LOGO_PASSES = 3;

// "no OLED display module linked at attach (…)": the unit's identity shows no display module.
inline constexpr std::string_view NO_DISPLAY =
    "no OLED display module linked at attach (6/01 byte 4 b4 = 0; SPEC D.2, FW-52: the display is "
    "detected at boot "
    "only, with the RC5 address 16)";

namespace detail {

// Errors after which the unit is gone or no longer itself: retrying only wastes the user's time.
inline bool ends_unit(const ampwire::error::Error& e) {
  using E = ampwire::error::Error;
  return e.is<E::NotResponding>() || e.is<E::Disconnected>() || e.is<E::Bootloader>();
}

// The display module's answer: byte 1 is 1 when it took the request.
inline bool taken(const ampwire::error::Result<ampwire::packet::Report>& reply) {
  return reply && reply->bytes[1] == 1;
}

}  // namespace detail

template <class T>
ampwire::error::Result<OpOutput> send_logo(ampwire::client::Zev3<T>& client,
                                           const ampwire::logo::LogoImage* logo,
                                           const ampwire::client::ProgressFn& progress) {
  using ampwire::error::Error;
  using ampwire::error::fail;
  // A partial picture would leave the display showing garbage until the next upload.
  if (!logo || logo->bytes().size() != ampwire::logo::LOGO_BYTES) {
    return fail(Error::invalid_argument("logo blob is not 12 288 bytes"));
  }
  // Every record is encoded before the display module is touched.
  std::vector<ampwire::packet::Request> lines;
  for (const auto& record : logo->upload_records()) {
    auto line = ampwire::packet::ui_hex_line(record);
    if (!line) return fail(std::move(line.error()));
    lines.push_back(std::move(*line));
  }

  const auto& identity = client.identity();
  if (!identity || (identity->info.hardware_flags & 0x10) == 0)
    return fail(Error::refused(NO_DISPLAY));
  auto status = client.read_status();
  if (!status) return fail(std::move(status.error()));
  if (client.model() == ampwire::model::Model::Zev3_213) {
    if (status->health.raw[0] & 0x08) {
      return fail(Error::refused(
          "DC error: the main firmware turns every display frame into a status frame (FW-49)"));
    }
    if (status->status_word & 0x80) {
      return fail(Error::refused(
          "signalLostPending is set: the main firmware drops display frames (FW-53)"));
    }
  }

  using Allowance = ampwire::client::Gate::Allowance;
  struct Raised {
    ampwire::client::Zev3<T>& client;
    ~Raised() { client.set_allowance(Allowance::DisplayModule, false); }
  } raised{client};
  client.set_allowance(Allowance::DisplayModule, true);

  bool entered = false;
  for (int attempt = 0; attempt < 2 && !entered; ++attempt) {
    auto reply = client.request(ampwire::packet::ui_enter_bootloader());
    if (!reply && detail::ends_unit(reply.error())) return fail(std::move(reply.error()));
    entered = detail::taken(reply);
  }
  if (!entered) {
    return fail(Error::protocol(
        "display module did not enter its bootloader (08 14); is the OLED module present?"));
  }

  const auto settle = client.timing().display_bootloader_pause;
  for (std::size_t pass = 0; pass < LOGO_PASSES; ++pass) {
    if (settle > decltype(settle)::zero()) client.clock().sleep_for(settle);
    bool complete = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto reply = client.request(lines[i]);
      if (!reply && detail::ends_unit(reply.error())) return fail(std::move(reply.error()));
      if (!detail::taken(reply)) {
        complete = false;
        break;
      }
      if (progress) progress(ampwire::client::Progress{LOGO_STAGE, i + 1, lines.size()});
    }
    if (complete) return OpOutput(OpOutput::Done{});
  }
  return fail(Error::protocol(fmt::format(
      "{} failed after {} passes; power-cycle the device, then retry", LOGO_STAGE, LOGO_PASSES)));
}

}  // namespace amplink::worker
