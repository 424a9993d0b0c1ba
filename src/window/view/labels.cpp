#include "window/view/labels.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "link/link.hpp"
#include "text/i18n_format.hpp"
#include "window/view/labels_texts.hpp"

namespace app::view {
namespace {

using namespace labels_texts;

bool slave(const amplink::DeviceSnapshot& s) { return (s.status.options.value & 4) != 0; }

}  // namespace

CountBadge count_badge(const device::Devices& devices, const std::optional<i18n::Message>& reading) {
  const auto& units = devices.link_state().devices;
  const std::size_t n = units.size();
  CountBadge out;
  if (reading) {
    // The units are listed one by one as they answer: a count now would change a moment later.
    out.tone = devices.demo() ? theme::Tone::Warning : theme::Tone::Neutral;
    out.text = devices.demo() ? i18n::format_current(DEMO_READING, reading->text()) : std::string(reading->text());
  } else if (devices.demo()) {
    out.tone = theme::Tone::Warning;
    out.text = n == 1 ? std::string(i18n::pick(DEMO_ONE_AMPLIFIER)) : i18n::format_current(DEMO_SPEAKERS, n);
  } else if (n == 0) {
    out.text = std::string(i18n::pick(NONE_CONNECTED));
  } else {
    out.tone = theme::Tone::Success;
    out.text = n == 1 ? std::string(i18n::pick(ONE_SPEAKER_CONNECTED)) : i18n::format_current(SPEAKERS_CONNECTED, n);
  }
  if (n == 0) {
    if (!reading) out.hover = std::string(i18n::pick(PLUG_IN_USB));
    return out;
  }
  for (const auto& s : units) {
    if (!out.hover.empty()) out.hover += '\n';
    out.hover += fmt::format("{} · {} ({})", s.product_name(), amplink::trimmed_serial(s.identity.serial),
                             slave(s) ? "slave" : "master");
    if (const auto* u = devices.unit_of(s.descriptor.path); u && u->named) out.hover += fmt::format(" · {}", u->named->label());
  }
  return out;
}

std::optional<std::string> speaker_label(const device::Devices& devices) {
  std::vector<std::string> labels;
  for (const auto& s : devices.link_state().devices) {
    const auto* u = devices.unit_of(s.descriptor.path);
    if (u && u->named && u->recognised) labels.push_back(u->named->label());
  }
  if (labels.empty()) return std::nullopt;
  if (std::all_of(labels.begin(), labels.end(), [&](const auto& l) { return l == labels.front(); })) {
    return labels.front();
  }
  if (devices.model()) return fmt::format("{} {} v{}", devices.model()->name, devices.model()->variant, devices.model()->version);
  return std::nullopt;
}

std::string_view side_word(speaker_system::Side side) {
  switch (side) {
    case speaker_system::Side::Left: return i18n::pick(SIDE_LEFT);
    case speaker_system::Side::Right: return i18n::pick(SIDE_RIGHT);
    case speaker_system::Side::Both: break;
  }
  return i18n::pick(SIDE_BOTH);
}

std::string unit_label(const device::Devices& devices, const amplink::DeviceSnapshot& unit) {
  const auto* u = devices.unit_of(unit.descriptor.path);
  if (!u || !u->product) return amplink::trimmed_serial(unit.identity.serial);
  if (const auto side = devices.side_of(unit.descriptor.path)) {
    return fmt::format("{} ({})", u->product->name, side_word(*side));
  }
  return u->product->name;
}

namespace {

Status amplifier_status(const device::Devices& devices, const device::Wanted& wanted, const device::Devices::Base& base,
                        const CloseHolds& close, bool pointer_held, bool restore_asked) {
  // A held close says what it waits for, as its notice does, whatever else stands: with no unit
  // left it may still wait for the measurements to be saved.
  if (const auto hold = close.first()) {
    switch (*hold) {
      case CloseHold::PuttingBack: return Status::Restoring;
      case CloseHold::Updating: return Status::Updating;
      case CloseHold::Sending: return Status::Sending;
      case CloseHold::Keeping: break;
    }
    return Status::Closing;
  }
  if (devices.link_state().devices.empty()) return Status::Waiting;
  if (devices.upgrades().runs()) return Status::Updating;
  if (devices.putting_back()) return Status::Restoring;
  const bool busy = devices.sessions().state() == device::Session::Idle && devices.debounced().waiting();
  // Reads queue as jobs too: only a write is "sending", and it is said first.
  if ((busy && !pointer_held) || devices.queue().sending()) return Status::Sending;
  // The line says what the amplifiers do now: a preset read again is reading too, while the top
  // bar's count and the steps stand on what the start has read.
  if (devices.reading()) return Status::Reading;
  if (devices.problem()) return Status::Error;
  if (devices.sessions().state() == device::Session::SoundCut) return Status::SoundCut;
  if (devices.sessions().state() == device::Session::Measuring) return Status::Measuring;
  if (busy) return Status::Adjusting;
  if (devices.sessions().notice()) return Status::Information;
  if (devices.settings_differ(wanted, base)) return Status::Differ;
  // Until the user answers whether the remembered equaliser goes back, nothing is up to date.
  if (restore_asked) return Status::Asked;
  return Status::UpToDate;
}

}  // namespace

Status status_of(const device::Devices& devices, const device::Wanted& wanted, const device::Devices::Base& base,
                 const CloseHolds& close, bool pointer_held, bool restore_asked, bool record_not_kept) {
  const Status status = amplifier_status(devices, wanted, base, close, pointer_held, restore_asked);
  // What the amplifiers are doing comes first, and passes; once they are quiet, the line would
  // otherwise say that all is well while the next start would not find the system as it is.
  const bool quiet = status == Status::Waiting || status == Status::Information || status == Status::Differ ||
                     status == Status::Asked || status == Status::UpToDate;
  return quiet && record_not_kept ? Status::NotKept : status;
}

std::string base_label(const BaseInfo& base) {
  if (!base.file) {
    return std::string(i18n::pick(BUILT_IN_CONFIGURATION));
  }
  const std::string name = base.file->filename().string();
  return i18n::format_current(CONFIGURATION, name);
}

}  // namespace app::view
