// What the amplifier plays, without touching its stored filters: master volume (keeping the
// global mute), mutes, the input of a preset, and the noise generator. Included by
// ampwire/client.hpp.
#pragma once

#include <vector>

#include "ampwire/client.hpp"
#include "ampwire/log.hpp"
#include "base/bytes.hpp"

namespace ampwire::client {

// Remembers the global mute, writes the volume and, if muted, waits for the volume to take effect
// before muting again. The wait matters because the firmware drops the mute when it applies the
// volume, which can be after the SET was answered; a mute sent too early would be lost.
template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_volume_db_keep_mute(double db) {
  using error::fail;
  auto first = read_status();
  if (!first) return fail(std::move(first.error()));
  const bool muted = first->mute.global;
  auto wanted = status::hundredths(db);
  if (!wanted) return fail(std::move(wanted.error()));

  // The status the successful attempt started from (write_status may read it twice).
  packet::Bytes started{};
  auto result = write_status([&](status::StatusEdit& e) {
    started = e.before;
    return e.set_volume_db(db);
  });
  if (!result) return fail(std::move(result.error()));

  // Bytes 3 and 4 hold the stored volume as a little-endian signed number, directly comparable
  // with the converted target.
  const auto before_volume = base::le::load<std::int16_t>(std::span<const std::uint8_t>(started).subspan<3, 2>());
  if (before_volume != *wanted) {
    // Only a real change is recorded. With an equal volume there is no application to observe, and
    // a wait would run to its timeout.
    auto parsed = status::StatusReport::parse(model_, packet::Report{started});
    if (parsed) pending_volume_ = PendingVolume{now(), std::move(*parsed)};
  }
  status::StatusReport out = std::move(*result);
  // The record may also come from an earlier call whose change was not awaited. When not muted, it
  // stays for a later mute to settle.
  if (muted && pending_volume_) {
    PendingVolume pending = std::move(*pending_volume_);
    pending_volume_.reset();
    auto applied = wait_volume_applied_since(pending.before.mute.global, pending.at, pending.before.actual_volume_db);
    if (!applied) return fail(std::move(applied.error()));
    out = std::move(*applied);
  }
  if (out.mute.global == muted) return out;
  // The firmware dropped the global mute with the volume change: put it back in its own SET.
  return set_global_mute(muted);
}

// Called before a global mute is set, so that a volume change still on its way cannot clear it.
// The record is removed before waiting and is therefore used once, even if the wait fails.
template <transport::Transport T>
error::Result<void> Zev3<T>::settle_pending_volume() {
  if (!pending_volume_) return {};
  PendingVolume pending = std::move(*pending_volume_);
  pending_volume_.reset();
  // After volume_settle the change counts as applied, and no status is read.
  if (now() - pending.at >= timing_.volume_settle) return {};
  auto applied = wait_volume_applied_since(pending.before.mute.global, pending.at, pending.before.actual_volume_db);
  if (!applied) return error::fail(std::move(applied.error()));
  return {};
}

// Polls the status until the change shows. The limit runs from the time of the volume write, not
// from this call, and at least one status is read. Reaching the limit is no error: the last status
// is returned.
template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::wait_volume_applied_since(bool muted_before, TimePoint since,
                                                                       double volume_before) {
  for (;;) {
    auto s = read_status();
    if (!s) return error::fail(std::move(s.error()));
    // With the mute on before, its disappearance is the sign. Otherwise any actual volume other
    // than the old one counts, not just the target.
    const bool applied = muted_before ? !s->mute.global : s->actual_volume_db != volume_before;
    if (applied) return s;
    if (now() - since >= timing_.volume_settle) {
      log::logger()->debug("volume application not observed within the timeout");
      return s;
    }
    clock_->sleep_for(timing_.load_poll_interval);
  }
}

// Only muting waits for a pending volume; unmuting has nothing that the volume change could undo.
template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_global_mute(bool muted) {
  if (muted) {
    if (auto settled = settle_pending_volume(); !settled) return error::fail(std::move(settled.error()));
  }
  return write_status([muted](status::StatusEdit& e) -> error::Result<void> {
    // Bit 7 is the global mute. The low seven bits, with the channel mutes, pass through
    // unchanged.
    e.image[6] = static_cast<std::uint8_t>((e.image[6] & 0x7F) | (muted ? 0x80 : 0x00));
    return {};
  });
}

// Changes the global and channel mutes in one SET. Channel entries apply in order, so the last one
// wins if a channel is repeated.
template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_mutes(GlobalMute global, std::span<const ChannelMute> channels) {
  if (global == GlobalMute::Muted) {
    if (auto settled = settle_pending_volume(); !settled) return error::fail(std::move(settled.error()));
  }
  const unsigned count = model_ == model::Model::Zev3_213 ? 3 : 4;
  return write_status([&](status::StatusEdit& e) -> error::Result<void> {
    auto& b = e.image[6];
    if (global != GlobalMute::Unchanged) {
      b = static_cast<std::uint8_t>((b & 0x7F) | (global == GlobalMute::Muted ? 0x80 : 0x00));
    }
    for (const auto& c : channels) {
      if (c.channel < 1 || c.channel > count) return error::fail(error::Error::out_of_range("channel", c.channel));
      // Channels count from 1 and bits from 0: channel 3 is 1 << 2 = 0x04.
      const unsigned bit = 1u << (c.channel - 1);
      b = static_cast<std::uint8_t>((b & ~bit) | (c.muted ? bit : 0u));
    }
    return {};
  });
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_channel_mute(std::uint8_t channel, bool muted) {
  const ChannelMute one[] = {{channel, muted}};
  return set_mutes(GlobalMute::Unchanged, one);
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::set_input(std::optional<std::uint8_t> preset, status::Source source) {
  if (preset) {
    if (auto p = packet::check_preset(*preset); !p) return error::fail(std::move(p.error()));
  }
  // Without a preset, byte 2 of the image being edited names it, so the choice follows the status
  // this write starts from.
  return write_status([&](status::StatusEdit& e) { return e.set_input(preset.value_or(e.image[2]), source); });
}

template <transport::Transport T>
error::Result<void> Zev3<T>::start_noise() {
  auto reply = request(packet::noise(true));
  if (!reply) return error::fail(std::move(reply.error()));
  if (reply->bytes[1] == 1) return {};
  return error::fail(error::Error::protocol("noise generator not started (status 0: the DSP is not running)"));
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::stop_noise() {
  auto reply = request(packet::noise(false));
  if (!reply) return error::fail(std::move(reply.error()));
  // An unexpected status is only logged, since the mutes still have to be put back.
  if (reply->bytes[1] != 1) log::logger()->warn("08 1E 00 status is not 1 status={}", reply->bytes[1]);
  auto s = read_status();
  if (!s) return error::fail(std::move(s.error()));
  std::vector<ChannelMute> muted;
  for (std::size_t i = 0; i < s->mute.channels.size(); ++i) {
    if (s->mute.channels[i]) muted.push_back({static_cast<std::uint8_t>(i + 1), false});
  }
  if (muted.empty()) return s;
  // The mutes that were set are written again, cleared and then set, so that they hold once
  // the generator is off; channels that were not muted and the global mute stay untouched.
  if (auto cleared = set_mutes(GlobalMute::Unchanged, muted); !cleared) return error::fail(std::move(cleared.error()));
  for (auto& m : muted) m.muted = true;
  // This second SET must follow the clearing one: the emulator passes channel mutes on only when
  // their bits differ from the last ones it applied.
  return set_mutes(GlobalMute::Unchanged, muted);
}

}  // namespace ampwire::client
