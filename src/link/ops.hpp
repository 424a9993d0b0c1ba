// The one place where an amplifier operation is carried out: `execute` runs an operation that the
// gate and the content checks let through on the unit's protocol client and gives its output or
// the protocol library's error. It keeps no state of its own; nothing already written is undone
// by a later failure, except the first half of a first-generation equaliser block (the protocol
// client's equaliser write puts it back).
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/storage.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "link/gate.hpp"
#include "link/install.hpp"
#include "link/link.hpp"
#include "link/snapshot.hpp"

namespace amplink::worker {

using ampwire::error::Error;
using ampwire::error::fail;
template <class V>
using Result = ampwire::error::Result<V>;
using ampwire::status::ProtectedItem;
using ampwire::status::StatusReport;

// The unit's serial as a log line shows it: escaped, since the unit chooses it.
template <class T>
std::string serial_of(const ampwire::client::Zev3<T>& client) {
  // A client that has not identified its unit yet has no serial, and the log line then shows an
  // empty string in its place.
  return client.identity() ? base::escaped(client.identity()->serial) : std::string();
}

// ---- pure checks (ops.cpp) --------------------------------------------------------------------

// InvalidArgument "{} cannot be selected on the {}" when the platform has no such input.
Result<void> check_selectable(ampwire::model::Model model, const ampwire::status::Source& source);
// InvalidArgument "a volume offset of {} dB: at most {} dB either way" unless finite and |db| ≤ 12.
Result<void> check_volume_offset(double db);
// InvalidArgument "a password is 1 to 16 printable ASCII characters" otherwise.
Result<void> check_password(std::string_view password);
// InvalidArgument for an Upload with nothing to write or with the selecting activation.
Result<void> check_upload(const Op::Upload& upload);
// The 45 coefficient words the block of `eq` stores (nine biquads of five 8.24 words), for the
// guard's equaliser check.
Result<std::vector<std::int32_t>> eq_words(const ampwire::eq::InputEq& eq);
// Flags as a list: "[true, false, false]".
std::string flags_text(const std::vector<bool>& flags);
// "[zev3] …" prefix for lines about one unit: "gen-1 " for a first-generation unit.
inline std::string_view gen1_prefix(bool first_generation) { return first_generation ? "gen-1 " : ""; }

// ---- operations -------------------------------------------------------------------------------

// The three channel mutes, with the optional re-assertion under the global mute so that no
// output sounds while they are rewritten.
template <class T>
Result<StatusReport> set_mutes(ampwire::client::Zev3<T>& client, std::array<bool, 3> channels, bool reassert,
                               std::optional<bool> global) {
  using ampwire::client::ChannelMute;
  using ampwire::client::GlobalMute;
  const auto as_global = [](std::optional<bool> g) {
    // An absent request leaves the global mute alone, true becomes Muted and false becomes
    // Unmuted.
    return !g ? GlobalMute::Unchanged : *g ? GlobalMute::Muted : GlobalMute::Unmuted;
  };
  std::vector<ChannelMute> wanted;
  // The subset of `wanted` that is to be silent. Channels {true, false, true} give muted entries
  // for channels 1 and 3, while `wanted` holds 1, 2 and 3 with their values.
  std::vector<ChannelMute> muted;
  for (std::uint8_t c = 0; c < 3; ++c) {
    wanted.push_back({static_cast<std::uint8_t>(c + 1), channels[c]});
    if (channels[c]) muted.push_back(wanted.back());
  }
  // With no channel to mute there is nothing to re-assert, so one write carries both the channel
  // flags and the requested global mute, even when `reassert` is set.
  if (!reassert || muted.empty()) return client.set_mutes(as_global(global), wanted);

  auto before = client.read_status();
  if (!before) return fail(std::move(before.error()));
  // Read before the first write, because the next step overwrites the unit's global mute and the
  // old value is needed at the end when the caller asked for none.
  const bool previous_global = before->mute.global;
  // The global mute goes on together with the channels that are to end up muted, and the others
  // are not touched yet. From here until the last step the outputs are meant to stay silent.
  if (auto on = client.set_mutes(GlobalMute::Muted, muted); !on) return fail(std::move(on.error()));

  bool clear_first = false;
  // A first-generation unit skips both the wait and the clearing step, so its wanted mutes are
  // written straight after the global mute.
  if (!client.first_generation()) {
    // The deadline and the pauses both come from the client's own clock, so the two agree whatever
    // clock the client was given.
    auto& clock = client.clock();
    const auto began = clock.now();
    constexpr auto limit = std::chrono::seconds(2);
    for (;;) {
      auto s = client.read_status();
      if (!s) return fail(std::move(s.error()));
      // The loop ends well only when the unit's own status shows this bit. The earlier write's
      // success is not taken as proof that the global mute is in effect, and clearing the channels
      // before that could let them sound.
      if (s->status_word & 0x400) {
        clear_first = true;
        break;
      }
      // The limit is tested after a read, so at least one status is examined. Running out of time
      // is no error: the wanted mutes are still written, but without the clearing step.
      if (clock.now() - began >= limit) {
        spdlog::warn(
            "[zev3] global mute not applied within {} (amplifier off?): the channel mutes are written without being "
            "cleared first",
            base::debug(std::chrono::nanoseconds(limit)));
        break;
      }
      clock.sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (clear_first) {
    // All three channels are unmuted under the global mute, so that the write after it changes the
    // muted ones from off to on again instead of repeating a value the unit already holds.
    const std::array<ChannelMute, 3> clear{{{1, false}, {2, false}, {3, false}}};
    if (auto c = client.set_mutes(GlobalMute::Unchanged, clear); !c) return fail(std::move(c.error()));
  }
  auto written = client.set_mutes(GlobalMute::Unchanged, wanted);
  if (!written) return fail(std::move(written.error()));
  // An explicit request wins over the state found at the start. With no request and a unit that
  // was not globally muted, `leave` is false while the last write reports true, so one more write
  // lifts the mute. If both agree, the status already at hand is returned.
  const bool leave = global.value_or(previous_global);
  if (written->mute.global != leave) return client.set_global_mute(leave);
  return written;
}

template <class T>
Result<OpOutput> execute(ampwire::client::Zev3<T>& client, const DeviceDescriptor& descriptor,
                         std::span<const speaker_system::DspModel> models, const Op& op,
                         const ampwire::client::ProgressFn& progress);

namespace detail {

inline OpOutput status_output(StatusReport s) {
  return OpOutput(std::make_shared<const StatusReport>(std::move(s)));
}
// Adapts client calls that end in a status to the common output type and passes their error on
// unchanged.
inline Result<OpOutput> to_status(Result<StatusReport> s) {
  if (!s) return fail(std::move(s.error()));
  return status_output(std::move(*s));
}

// The visitor for the operation variant, with one overload per kind of operation. `std::visit`
// does not compile if an alternative has no matching overload, so a new operation needs one here.
// It holds only references and a span, so it must not outlive the call to `execute` that builds
// it.
template <class T>
struct Executor {
  ampwire::client::Zev3<T>& client;
  const DeviceDescriptor& descriptor;
  std::span<const speaker_system::DspModel> models;
  const ampwire::client::ProgressFn& progress;

  Result<OpOutput> operator()(const Op::Refresh&) {
    auto snap = read_snapshot(client, descriptor, models);
    if (!snap) return fail(std::move(snap.error()));
    return OpOutput(std::make_shared<const DeviceSnapshot>(std::move(*snap)));
  }
  Result<OpOutput> operator()(const Op::ReadStatus&) { return to_status(client.read_status()); }
  // A reply that parses is still not enough: its status byte must be 0x80, otherwise the numbers
  // are withheld and a protocol error names the byte received.
  Result<OpOutput> operator()(const Op::ReadService&) {
    auto reply = client.request(ampwire::packet::statistics_read());
    if (!reply) return fail(std::move(reply.error()));
    auto service = ampwire::packet::ServiceReply::parse(*reply);
    if (!service) return fail(std::move(service.error()));
    if (service->status != 0x80) {
      return fail(Error::protocol(fmt::format("statistics status 0x{:02X} (expected 0x80)", service->status)));
    }
    return OpOutput(*service);
  }
  Result<OpOutput> operator()(const Op::Unlock& o) {
    // The format is checked first, so a malformed password is never sent to the unit.
    if (auto ok = check_password(o.password); !ok) return fail(std::move(ok.error()));
    auto accepted = client.unlock(o.password);
    if (!accepted) return fail(std::move(accepted.error()));
    // The status is read again after the unlock so that the output carries the unit's state from
    // after it, next to the unlock's own result.
    auto status = client.read_status();
    if (!status) return fail(std::move(status.error()));
    return OpOutput(OpOutput::Unlocked{*accepted, std::make_shared<const StatusReport>(std::move(*status))});
  }
  Result<OpOutput> operator()(const Op::Volume& o) {
    // The permission check comes before the write, so a refused item leaves the volume as it was.
    // The mute operations below follow the same order.
    if (auto ok = client.ensure_allowed(ProtectedItem::VolumeMute); !ok) return fail(std::move(ok.error()));
    auto s = client.set_volume_db_keep_mute(o.db);
    if (!s) return fail(std::move(s.error()));
    // Logs the requested value beside what the unit reports afterwards, so a difference between
    // the two can be seen in the log.
    spdlog::info("[zev3] {}{} volume {:.1f} dB written: volume {:.1f} dB (actual {:.1f}), global mute {}, channel "
                 "mutes {}",
                 gen1_prefix(client.first_generation()), serial_of(client), o.db, s->master_volume_db,
                 s->actual_volume_db, s->mute.global, flags_text(s->mute.channels));
    return status_output(std::move(*s));
  }
  Result<OpOutput> operator()(const Op::GlobalMute& o) {
    if (auto ok = client.ensure_allowed(ProtectedItem::VolumeMute); !ok) return fail(std::move(ok.error()));
    return to_status(client.set_global_mute(o.muted));
  }
  Result<OpOutput> operator()(const Op::ChannelMute& o) {
    if (auto ok = client.ensure_allowed(ProtectedItem::VolumeMute); !ok) return fail(std::move(ok.error()));
    // Checked before the cast below, which keeps only the low eight bits: channel 257 would
    // otherwise turn into channel 1 and mute the wrong output.
    if (o.channel > 0xFF) return fail(Error::out_of_range("channel", static_cast<double>(o.channel)));
    return to_status(client.set_channel_mute(static_cast<std::uint8_t>(o.channel), o.muted));
  }
  Result<OpOutput> operator()(const Op::Mutes& o) {
    if (auto ok = client.ensure_allowed(ProtectedItem::VolumeMute); !ok) return fail(std::move(ok.error()));
    auto s = set_mutes(client, o.channels, o.reassert, o.global);
    if (!s) return fail(std::move(s.error()));
    const std::vector<bool> requested(o.channels.begin(), o.channels.end());
    spdlog::info("[zev3] {}{} mutes {} written (reassert {}, global {}): reports {}, global {}, volume {:.1f} dB "
                 "(actual {:.1f}), input {} (actual {}), signal {}, output levels {}",
                 gen1_prefix(client.first_generation()), serial_of(client), flags_text(requested), o.reassert,
                 base::debug(o.global), flags_text(s->mute.channels), s->mute.global, s->master_volume_db,
                 s->actual_volume_db, s->forced_input.debug(), s->actual_input.debug(), s->signal_detected,
                 base::debug(s->levels.outputs));
    return status_output(std::move(*s));
  }
  Result<OpOutput> operator()(const Op::Input& o) {
    // Whether the input exists on this platform is settled first, so an impossible input is
    // reported as such even when the input selection is also protected.
    if (auto ok = check_selectable(client.model(), o.source); !ok) return fail(std::move(ok.error()));
    if (auto ok = client.ensure_allowed(ProtectedItem::InputSource); !ok) return fail(std::move(ok.error()));
    // The preset is optional here, and only a given one is checked. An absent one is handed to the
    // client as absent.
    if (o.preset) {
      if (auto p = ampwire::packet::check_preset(*o.preset); !p) return fail(std::move(p.error()));
    }
    return to_status(client.set_input(o.preset, o.source));
  }
  Result<OpOutput> operator()(const Op::ReadInputEq& o) {
    namespace storage = ampwire::storage;
    const bool gen1 = client.first_generation();
    Result<std::uint32_t> address = storage::input_eq_block(o.preset);
    if (gen1) {
      auto a = ampwire::gen1::eq_block_addr(o.preset);
      // On a first-generation unit this replaces the address computed above, including any error
      // in it, so only the first-generation rule decides whether the preset is acceptable.
      address = a ? Result<std::uint32_t>(*a) : fail(std::move(a.error()));
    }
    if (!address) return fail(std::move(address.error()));
    // The memory kind has to match the address chosen above, and it also selects the limit passed
    // to the read: EEPROM for first-generation units, flash for the others.
    const auto memory = gen1 ? storage::Memory::Eeprom : storage::Memory::Flash;
    auto bytes = client.storage_read_chunks(memory, *address, ampwire::eq::BLOCK_LEN, storage::limit(memory));
    if (!bytes) return fail(std::move(bytes.error()));
    auto block = ampwire::eq::EqBlock::parse(*bytes);
    if (!block) return fail(std::move(block.error()));
    return OpOutput(OpOutput::InputEq{o.preset, std::make_shared<const ampwire::eq::EqBlock>(std::move(*block))});
  }
  Result<OpOutput> operator()(const Op::WriteInputEq& o) {
    auto report = client.write_input_eq(ampwire::eq::EqTarget::preset(o.preset), o.eq, progress);
    if (!report) return fail(std::move(report.error()));
    return OpOutput(std::make_shared<const ampwire::eq::EqWriteReport>(std::move(*report)));
  }
  Result<OpOutput> operator()(const Op::EqActive& o) {
    if (auto p = ampwire::packet::check_preset(o.preset); !p) return fail(std::move(p.error()));
    // The client call takes a list of presets, so the single one is wrapped in an array of one.
    const std::array presets{o.preset};
    return to_status(client.set_eq_active_many(presets, o.on));
  }
  Result<OpOutput> operator()(const Op::VolumeOffset& o) {
    // The offset and the preset are judged before the permission, so a bad argument is reported as
    // such and nothing reaches the unit.
    if (auto ok = check_volume_offset(o.db); !ok) return fail(std::move(ok.error()));
    if (auto p = ampwire::packet::check_preset(o.preset); !p) return fail(std::move(p.error()));
    if (auto ok = client.ensure_allowed(ProtectedItem::DeviceSettings); !ok) return fail(std::move(ok.error()));
    return to_status(client.write_status(
        [&](ampwire::status::StatusEdit& edit) { return edit.set_volume_offset_db(o.preset, o.db); }));
  }
  Result<OpOutput> operator()(const Op::Settings& o) {
    if (!o.update) return fail(Error::invalid_argument("no settings to write"));
    const auto items = o.update->items();
    return to_status(client.write_status([&](ampwire::status::StatusEdit& edit) -> Result<void> {
      // The items are checked one after another before `apply` runs. If the update touches three
      // items and the second is not allowed, the callback returns that error and the edit has
      // received none of the changes.
      for (const auto item : items) {
        if (auto ok = client.ensure_allowed(item); !ok) return ok;
      }
      return o.update->apply(edit);
    }));
  }
  Result<OpOutput> operator()(const Op::ReadPresetIir& o) {
    auto sector = client.read_preset_iir(o.preset);
    if (!sector) return fail(std::move(sector.error()));
    return OpOutput(OpOutput::PresetIir{
        o.preset, std::make_shared<const ampwire::iir::PresetSector>(played_sector(std::move(*sector)))});
  }
  Result<OpOutput> operator()(const Op::Upload& o) {
    if (auto ok = check_upload(o); !ok) return fail(std::move(ok.error()));
    // The equaliser is passed on as given, while absent filters leave the configuration's default
    // in place.
    ampwire::iir::PresetConfig config;
    config.eq = o.eq;
    if (o.iir) config.iir = *o.iir;
    auto report = client.upload_preset(o.preset, config, o.activation, progress);
    if (!report) return fail(std::move(report.error()));
    return OpOutput(OpOutput::Uploaded{std::make_shared<const ampwire::iir::UploadReport>(std::move(*report))});
  }
  Result<OpOutput> operator()(const Op::Reload& o) {
    // The reload call takes no preset and acts on whichever one is active. This check stops a
    // request for preset 2 from reloading preset 1 when 1 is the active one.
    if (auto s = active_status(client, o.preset); !s) return fail(std::move(s.error()));
    return to_status(client.reload_active_preset());
  }
  Result<OpOutput> operator()(const Op::SelectPreset& o) { return to_status(client.select_preset(o.preset)); }
  Result<OpOutput> operator()(const Op::ProjectName& o) {
    if (o.name.empty()) return fail(Error::invalid_argument("an empty project name"));
    // The packet is built only to learn whether the name can be encoded, and is then dropped. A
    // bad name is thus refused before the permission check and before the write.
    if (auto w = ampwire::packet::project_name_write(o.name); !w) return fail(std::move(w.error()));
    if (auto ok = client.ensure_allowed(ProtectedItem::DeviceSettings); !ok) return fail(std::move(ok.error()));
    if (auto w = client.set_project_name(o.name); !w) return fail(std::move(w.error()));
    // The write's success is not relied on: the name is read back and must equal the requested one
    // exactly, and the output holds the text read from the unit.
    auto back = client.read_project_name();
    if (!back) return fail(std::move(back.error()));
    if (*back != o.name) {
      return fail(Error::VerifyFailed{0x30, fmt::format("the project name reads back {}", base::debug(*back))});
    }
    return OpOutput(OpOutput::ProjectName{std::move(*back)});
  }
  Result<OpOutput> operator()(const Op::FirEnabled& o) {
    if (auto p = ampwire::packet::check_preset(o.preset); !p) return fail(std::move(p.error()));
    // The number of FIR channels depends on the model: 4 on the Zev3_224 and 3 on the others.
    // Channels count from 1, so 0 is refused as well.
    const unsigned channels = client.model() == ampwire::model::Model::Zev3_224 ? 4 : 3;
    if (o.channel < 1 || o.channel > channels) return fail(Error::out_of_range("FIR channel", o.channel));
    return to_status(client.write_status([&](ampwire::status::StatusEdit& edit) -> Result<void> {
      if (auto ok = client.ensure_allowed(ProtectedItem::UploadFilters); !ok) return ok;
      if (!client.status()) return fail(Error::protocol("no status to edit"));
      const auto& status = *client.status();
      // Presets count from 1 and the status arrays from 0. The preset check at the top must
      // therefore come before this index.
      const auto application = status.fir_application[o.preset - 1];
      // The per-channel flags are changed only while the preset runs the channel FIR program. For
      // another program the error names it, with its code when the kind is unknown.
      if (application.kind != ampwire::status::FirApplication::Kind::Channel) {
        const auto name = application.kind == ampwire::status::FirApplication::Kind::Global
                              ? std::string("Global")
                              : fmt::format("Unknown({})", application.code);
        return fail(Error::invalid_argument(fmt::format("preset {} runs the {} FIR program, not the channel {} FIR",
                                                        o.preset, name, o.channel)));
      }
      const auto flags = status.fir_flags[o.preset - 1];
      // Only switching on needs a loaded filter. Switching off is accepted either way.
      if (o.enabled && !flags.channel_loaded(o.channel)) {
        return fail(Error::invalid_argument(
            fmt::format("the channel {} FIR of preset {} is not loaded (VL-28)", o.channel, o.preset)));
      }
      // Channel n uses bit n-1, and the other bits keep their value. With flags 0x01, enabling
      // channel 3 gives 0x01 | 0x04 = 0x05, and disabling channel 1 after that gives 0x04.
      const auto bit = static_cast<std::uint8_t>(1u << (o.channel - 1));
      const auto value = static_cast<std::uint8_t>(o.enabled ? (flags.value | bit) : (flags.value & ~bit));
      return edit.set_fir_flags(o.preset, value);
    }));
  }
  Result<OpOutput> operator()(const Op::Identify& o) {
    if (auto ok = client.ensure_allowed(ProtectedItem::VolumeMute); !ok) return fail(std::move(ok.error()));
    if (!o.on) return to_status(client.stop_noise());
    // Starting the noise yields no status to hand out, so one is read afterwards, whereas stopping
    // already returns one.
    if (auto n = client.start_noise(); !n) return fail(std::move(n.error()));
    return to_status(client.read_status());
  }
  Result<OpOutput> operator()(const Op::InstallBase& o) { return install_base(client, o, progress); }
  Result<OpOutput> operator()(const Op::Logo& o) { return send_logo(client, o.logo.get(), progress); }
};

}  // namespace detail

template <class T>
Result<OpOutput> execute(ampwire::client::Zev3<T>& client, const DeviceDescriptor& descriptor,
                         std::span<const speaker_system::DspModel> models, const Op& op,
                         const ampwire::client::ProgressFn& progress) {
  // The visitor is an aggregate, so these initialisers must stay in the order of its fields.
  return std::visit(detail::Executor<T>{client, descriptor, models, progress}, op.value);
}

}  // namespace amplink::worker
