// The content checks of an operation: between the gate and the run, what a write would put into
// the amplifier is checked against the unit's write guard (the reference the application
// installed for that unit and preset), the device-settings policy and the display module. Some
// checks read the unit first (its active preset, the sector it plays). A failure ends the
// operation before anything is written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "link/content_texts.hpp"
#include "link/gate.hpp"
#include "link/guard.hpp"
#include "link/link.hpp"
#include "link/ops.hpp"
#include "link/snapshot.hpp"

namespace amplink::worker {

// The installed write guards by (serial trimmed, preset).
using GuardMap = std::map<std::pair<std::string, std::uint8_t>, std::shared_ptr<const guard::GuardRef>>;

// The unit and preset a guard was built for.
inline std::pair<std::string, std::uint8_t> guard_key(const guard::GuardRef& guard) {
  return {guard.serial, guard.preset};
}

// Only the logos of the application's own models go to a display.
inline i18n::Message logo_unknown() { return content_texts::LOGO_UNKNOWN; }

namespace detail {

struct Checks {
  OpKind kind;
  std::string serial;
  const GuardMap& guards;

  const guard::GuardRef* guard_of(std::uint8_t preset) const {
    const auto it = guards.find({serial, preset});
    return it == guards.end() ? nullptr : it->second.get();
  }
  LinkError refused(const i18n::Message& reason) const { return LinkError::guard(kind, reason); }
  LinkError missing(std::uint8_t preset) const { return refused(guard::missing(serial, preset)); }
};

inline std::optional<LinkError> preset_error(std::uint8_t preset) {
  if (auto p = ampwire::packet::check_preset(preset); !p) return LinkError(p.error());
  return std::nullopt;
}

// A stored image judged by the guard, and the unit's FIRs when the guard asks for them.
template <class T>
std::optional<LinkError> check_played(ampwire::client::Zev3<T>& client, const Checks& checks,
                                      const guard::GuardRef& guard, std::uint8_t preset,
                                      const ampwire::status::StatusReport& status) {
  auto sector = client.read_preset_iir(preset);
  if (!sector) return LinkError(sector.error());
  const auto played = played_sector(std::move(*sector));
  auto verdict = guard.check_image(played.image);
  if (!verdict) return checks.refused(verdict.error());
  if (verdict->has_value()) {
    if (auto reason = guard.check_fir(status)) return checks.refused(*reason);
  }
  return std::nullopt;
}

template <class T>
std::optional<LinkError> check_eq(const Checks& checks, const guard::GuardRef* guard, const ampwire::eq::InputEq& eq) {
  if (!guard) return std::nullopt;  // an equaliser without a guard is written unchecked
  auto words = eq_words(eq);
  if (!words) return LinkError(words.error());
  if (auto reason = guard->check_eq(*words)) return checks.refused(*reason);
  return std::nullopt;
}

}  // namespace detail

// The checks of one operation on an open unit after the gate let it through; nothing when it may
// run. A bad preset number is reported before a missing guard, and a missing guard before any
// read of the unit, except for Reload (the active preset first) and SelectPreset (the status
// first: nothing to check when the preset already plays).
template <class T>
std::optional<LinkError> check_content(ampwire::client::Zev3<T>& client, const Op& op, const GuardMap& guards,
                                       bool input_eq_only) {
  const detail::Checks checks{op.kind(), client.identity() ? trimmed_serial(client.identity()->serial) : std::string(),
                              guards};
  return std::visit(
      [&](const auto& o) -> std::optional<LinkError> {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, Op::WriteInputEq>) {
          if (auto e = detail::preset_error(o.preset)) return e;
          return detail::check_eq<T>(checks, checks.guard_of(o.preset), o.eq);
        } else if constexpr (std::is_same_v<O, Op::Upload>) {
          if (auto e = detail::preset_error(o.preset)) return e;
          const auto* guard = checks.guard_of(o.preset);
          if (o.iir) {
            if (!guard) return checks.missing(o.preset);
            auto verdict = guard->check_iir(*o.iir, client.iir_delay_limits());
            if (!verdict) return LinkError(verdict.error());
            if (!*verdict) return checks.refused(verdict->error());
            if (verdict->value().has_value()) {
              auto status = client.status() ? ampwire::error::Result<ampwire::status::StatusReport>(*client.status())
                                            : client.read_status();
              if (!status) return LinkError(status.error());
              if (auto reason = guard->check_fir(*status)) return checks.refused(*reason);
            }
          }
          if (o.eq) return detail::check_eq<T>(checks, guard, *o.eq);
          return std::nullopt;
        } else if constexpr (std::is_same_v<O, Op::Reload>) {
          auto status = active_status(client, o.preset);
          if (!status) return LinkError(status.error());
          const auto* guard = checks.guard_of(o.preset);
          if (!guard) return checks.missing(o.preset);
          return detail::check_played(client, checks, *guard, o.preset, *status);
        } else if constexpr (std::is_same_v<O, Op::SelectPreset>) {
          if (auto e = detail::preset_error(o.preset)) return e;
          if (input_eq_only) return std::nullopt;
          auto status = client.read_status();
          if (!status) return LinkError(status.error());
          if (status->preset == o.preset) return std::nullopt;
          const auto* guard = checks.guard_of(o.preset);
          if (!guard) return checks.missing(o.preset);
          return detail::check_played(client, checks, *guard, o.preset, *status);
        } else if constexpr (std::is_same_v<O, Op::FirEnabled>) {
          if (auto e = detail::preset_error(o.preset)) return e;
          if (o.enabled) return std::nullopt;
          const auto* guard = checks.guard_of(o.preset);
          if (!guard) return checks.missing(o.preset);
          if (auto reason = guard->check_fir_switch(o.channel, false)) return checks.refused(*reason);
          if (auto status = active_status(client, o.preset); !status) return LinkError(status.error());
          return std::nullopt;
        } else if constexpr (std::is_same_v<O, Op::Settings>) {
          if (!input_eq_only || !o.update) return std::nullopt;
          if (auto reason = settings_refusal(*o.update)) return checks.refused(*reason);
          return std::nullopt;
        } else if constexpr (std::is_same_v<O, Op::InstallBase>) {
          if (auto e = detail::preset_error(o.preset)) return e;
          auto place = registry_slot(o.model, o.slot, o.preset, unit_dsp_model(client.identity()));
          if (!place) return checks.refused(place.error());
          return std::nullopt;
        } else if constexpr (std::is_same_v<O, Op::Logo>) {
          const auto& identity = client.identity();
          if (!identity || (identity->info.hardware_flags & 0x10) == 0) {
            return LinkError(ErrorKind::Unsupported, std::string(NO_DISPLAY));
          }
          if (!o.logo || !models::known_logo(*o.logo)) return checks.refused(logo_unknown());
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      op.value);
}

}  // namespace amplink::worker
