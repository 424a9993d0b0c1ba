// The emulator's core: construction, its clock and scheduled work, the queue of outgoing
// reports, the transport, faults, detaching, power cycles and the bootloader.
#include <algorithm>

#include "ampwire/emulator/emulator.hpp"

namespace ampwire::emulator {

using namespace std::chrono_literals;

namespace {

constexpr Time TICK = 1s;

// Compares a with max() - b because the sum itself could overflow, which is undefined for signed
// counts. advance_to refuses to tick at a result of max().
Time saturating_add(Time a, Time b) {
  if (b > Time::zero() && a > Time::max() - b) return Time::max();
  return a + b;
}

error::Error detached_error() { return error::Error::transport(DETACHED); }

}  // namespace

// Reads the member config, not c, which has been moved from. config must stay declared ahead of
// eeprom and dsp, since members initialise in declaration order.
Emulator::Emulator(config::EmulatorConfig c, std::shared_ptr<base::Clock> clock)
    : config(std::move(c)),
      eeprom(firmware::factory_eeprom(config)),
      dsp(firmware::DspState::new_for(config.platform())),
      clock_(std::move(clock)) {
  firmware::factory_flash(config, flash);
  temperatures_ = config.is_224() ? std::array<std::uint8_t, 4>{38, 38, 38, 38}
                                  : std::array<std::uint8_t, 4>{41, 39, 0, 0};
  reset_session();
}

// A null clock becomes the system clock. Reports queued during power_on are dropped, so the first
// read does not return one left from start-up.
Emulator Emulator::with_config(config::EmulatorConfig config, std::shared_ptr<base::Clock> clock) {
  if (!clock) clock = std::make_shared<base::SystemClock>();
  Emulator e(std::move(config), std::move(clock));
  e.started_ = e.clock_->now();
  e.power_on();
  e.outgoing_.clear();
  e.tx_ = {};
  return e;
}

// ---- clock ----------------------------------------------------------------------------------

Time Emulator::wall_elapsed() const {
  const auto d = std::chrono::duration_cast<Time>(clock_->now() - started_);
  return std::max(d, Time::zero());
}

void Emulator::catch_up() {
  if (config.realtime) advance_to(wall_elapsed());
}

// Runs ticks and scheduled work in time order up to and including t, moving now_ to each event
// before handling it. Work that a handler adds at or before t runs in the same call. On a tie,
// scheduled work precedes the tick.
void Emulator::advance_to(Time t) {
  for (;;) {
    const Scheduled* due = !scheduled_.empty() && scheduled_.front().due <= t ? &scheduled_.front() : nullptr;
    const Time next_tick = saturating_add(last_tick_, TICK);
    // Without the max() test, a saturated next tick would stay due forever when t is max().
    const bool tick_due = next_tick <= t && next_tick != Time::max();
    if (!due && !tick_due) {
      now_ = std::max(now_, t);
      return;
    }
    if (tick_due && (!due || next_tick < due->due)) {
      tick(next_tick);
      continue;
    }
    // Copied and erased before it runs, because a handler may insert into scheduled_ or, in a
    // reboot, clear it.
    const Scheduled item = scheduled_.front();
    scheduled_.erase(scheduled_.begin());
    now_ = std::max(now_, item.due);
    run_scheduled(item);
  }
}

// Keeps the list sorted by due time, then sequence number, so items due together run in the order
// they were scheduled.
void Emulator::schedule(Scheduled::Kind kind, Time due, std::uint64_t arg, bool into_bootloader) {
  Scheduled item{kind, into_bootloader, arg, ++sequence_, due};
  const auto at = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const Scheduled& s) {
    return s.due > item.due || (s.due == item.due && s.seq > item.seq);
  });
  scheduled_.insert(at, item);
}

void Emulator::run_scheduled(const Scheduled& item) {
  switch (item.kind) {
    case Scheduled::Kind::ApplyLink:
      apply_link();
      break;
    case Scheduled::Kind::FinishLoad:
      finish_load(item.arg);
      break;
    case Scheduled::Kind::Save:
      // A deferred mark_dirty, a reboot and a reconnect each raise the generation, so a save
      // scheduled before them is skipped here.
      if (item.arg == save_generation_) save_now();
      break;
    case Scheduled::Kind::Reboot:
      reboot(item.into_bootloader);
      break;
  }
}

void Emulator::tick(Time at) {
  now_ = std::max(now_, at);
  last_tick_ = at;
  const std::uint32_t before = ticks_++;
  if (dsp.on) ++active_ticks_;
  // True only when bit 13 goes from 0 to 1: at tick 8192, then 24576, so 16384 ticks or about 4.5
  // hours apart. Both counters are stored little-endian.
  if (!(before & 0x2000) && (ticks_ & 0x2000)) {
    std::array<std::uint8_t, 8> record{};
    for (std::size_t i = 0; i < 4; ++i) {
      record[i] = static_cast<std::uint8_t>(ticks_ >> (8 * i));
      record[4 + i] = static_cast<std::uint8_t>(active_ticks_ >> (8 * i));
    }
    eeprom.write(0xC0, record);
  }
  if (!config.is_224()) {
    const std::uint8_t c = hw_id_[2] & 0x1F;
    if (c != 3 && c != 4 && c != 6 && c != 7) alternating_ = !alternating_;
  }

  const bool auto_off = settings_u16(9) & 1;
  const std::uint8_t input = selected_input_latch_ != 0 ? selected_input_latch_ : auto_input();
  if (auto_off && dsp.on) {
    if (signal_on(input)) {
      countdown_running_ = false;
    } else if (countdown_running_) {
      if (countdown_ <= 1) {
        countdown_ = 0;
        go_standby();
        wake_armed_ = true;
      } else {
        --countdown_;
      }
    } else {
      countdown_running_ = true;
      // The minus one counts the present tick. With a setting of 2, the first silent tick stores
      // 119, the next 118 bring it to 1, and the 120th goes to standby. A setting of 0 goes to
      // standby on the following tick.
      countdown_ = static_cast<std::uint16_t>(std::max(settings_[8] * 60 - 1, 0));
    }
  } else {
    countdown_running_ = false;
    // Waking follows auto_input even when an input is latched, and tests signal_on again because
    // auto_input returns a default when there is no signal. During a load, wake_armed_ stays set
    // for a later tick.
    if (!dsp.on && wake_armed_ && auto_off && load_state_ == LoadState::Idle && signal_on(auto_input())) {
      wake_armed_ = false;
      start_reload(true);
    }
  }
}

// The list order is the priority: with signal on inputs 1 and 4, input 4 wins. A result does not
// prove that a signal exists.
std::uint8_t Emulator::auto_input() const {
  for (std::uint8_t input : {5, 4, 6, 7, 1, 2, 3})
    if (signal_on(input)) return input;
  return config.default_input_alt ? 5 : 1;
}

std::uint8_t Emulator::status_input() const {
  return selected_input_latch_ != 0 ? selected_input_latch_ : auto_input();
}

// ---- outgoing reports -----------------------------------------------------------------------

void Emulator::queue(const packet::Bytes& report, Time due) {
  // Inserting before strictly later entries keeps reports with equal due times in queueing order;
  // write relies on this to place a deferred status behind its reply.
  const auto at = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& o) { return o.due > due; });
  outgoing_.insert(at, Outgoing{packet::Report{report}, due});
}

std::optional<packet::Report> Emulator::pop_due() {
  if (outgoing_.empty() || outgoing_.front().due > now_) return std::nullopt;
  packet::Report r = outgoing_.front().report;
  outgoing_.erase(outgoing_.begin());
  return r;
}

// Overlays the status image but leaves some positions as the target had them, 23 and 63 on the
// ZEV3-224, so tx_ may carry bytes from a reply there.
void Emulator::merge_status_into(packet::Bytes& target) const {
  const packet::Bytes image = status_image();
  static constexpr std::array<std::uint8_t, 12> kept213{5, 23, 32, 33, 34, 37, 38, 39, 40, 41, 42, 43};
  static constexpr std::array<std::uint8_t, 2> kept224{23, 63};
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool kept = config.is_224() ? std::ranges::find(kept224, i) != kept224.end()
                                      : std::ranges::find(kept213, i) != kept213.end();
    if (!kept) target[i] = image[i];
  }
}

void Emulator::write_status_into_tx() { merge_status_into(tx_); }

void Emulator::emit_unsolicited() {
  if (!attached || bootloader_) return;
  // During dispatch tx_ belongs to the reply, and a status due now would overtake it. The flag
  // holds it back, and several such calls yield a single status.
  if (in_dispatch_) {
    deferred_status_ = true;
    return;
  }
  merge_status_into(tx_);
  if (config.single_tx_buffer && !outgoing_.empty() && outgoing_.back().due > now_) {
    // One transmit buffer: the status overwrites a reply still waiting to go out.
    outgoing_.back().report.bytes = tx_;
    return;
  }
  queue(tx_, now_);
}

void Emulator::flush_deferred_report(Time due) {
  if (!deferred_status_) return;
  deferred_status_ = false;
  merge_status_into(tx_);
  queue(tx_, due);
}

// Each deferred call restarts the delay: with 2500 ms, changes at 0 and 1000 ms give one save at
// 3500 ms, and the item due at 2500 ms is ignored. Without deferred_save the save happens before
// this returns.
void Emulator::mark_dirty(std::uint32_t mask) {
  if (mask == 0) return;
  dirty_ |= mask;
  if (!config.deferred_save) {
    save_now();
    return;
  }
  ++save_generation_;
  schedule(Scheduled::Kind::Save, saturating_add(now_, config.save_delay), save_generation_);
}

// Waits for link applies and loads, not for saves, though a save due earlier runs on the way. It
// loops because finishing one step may schedule another.
void Emulator::settle() {
  for (;;) {
    const auto pending = [](const Scheduled& s) {
      return s.kind == Scheduled::Kind::ApplyLink || s.kind == Scheduled::Kind::FinishLoad;
    };
    const auto first = std::ranges::find_if(scheduled_, pending);
    if (first == scheduled_.end()) return;
    Time until = first->due;
    for (auto it = first; it != scheduled_.end(); ++it)
      if (pending(*it)) until = std::max(until, it->due);
    if (config.realtime) {
      clock_->sleep_until(started_ + until);
      advance_to(std::max(until, wall_elapsed()));
    } else {
      advance_to(until);
    }
  }
}

void Emulator::flush_saves() { save_now(); }

// ---- transport ------------------------------------------------------------------------------

error::Result<void> Emulator::write(const packet::Request& request) {
  if (!attached) return error::fail(detached_error());
  catch_up();
  received.push_back(request);
  // Bootloader requests branch off before fault::take, so they do not use up injected faults.
  if (bootloader_) {
    bootloader_write(request);
    if (!config.realtime) advance_to(saturating_add(now_, config.reply_latency));
    return {};
  }
  const auto fault = fault::take(faults, fault::Filter::Reply, request);
  using K = fault::FaultKind::Kind;
  if (fault && fault->kind == K::DropRequest) return {};
  if (config.is_224() && countdown_running_) countdown_ = static_cast<std::uint16_t>(settings_[8] * 60);

  tx_ = {};
  in_dispatch_ = true;
  const std::optional<Time> delay = dispatch(request);
  in_dispatch_ = false;

  const Time latency_due = saturating_add(now_, config.reply_latency);
  Time advance = latency_due;
  if (!delay) {
    flush_deferred_report(latency_due);
  } else {
    Time due = saturating_add(latency_due, *delay);
    advance = due;
    const K kind = fault ? fault->kind : K::DropRequest;
    // The injected delay moves due but not advance. In virtual time, with 1 ms latency, no
    // dispatch delay and a 50 ms fault, the clock stops 1 ms on while the reply is due at 51 ms.
    if (fault && kind == K::Delay) due = saturating_add(due, fault->delay);
    if (fault && kind == K::StatusInsteadOfReply) write_status_into_tx();
    if (fault && kind == K::GarbledReply) tx_ = fault::garbled_report().bytes;
    if (!fault || kind != K::DropReply) queue(tx_, due);
    if (fault && kind == K::DuplicateReply) queue(tx_, due);
    flush_deferred_report(due);
    if (apply_pending_) {
      apply_pending_ = false;
      apply_link();
    }
  }
  if (!config.realtime) advance_to(advance);
  return {};
}

// Yields an empty optional on timeout; a zero or negative timeout makes it a plain poll.
error::Result<std::optional<packet::Report>> Emulator::read(std::chrono::nanoseconds timeout) {
  if (!attached) return error::fail(detached_error());
  catch_up();
  if (auto r = pop_due()) return r;
  if (timeout <= Time::zero()) return std::optional<packet::Report>{};

  if (config.realtime) {
    const auto deadline = clock_->now() + timeout;
    for (;;) {
      catch_up();
      if (!attached) return error::fail(detached_error());
      if (auto r = pop_due()) return r;
      const auto now_wall = clock_->now();
      if (now_wall >= deadline) return std::optional<packet::Report>{};
      Time nap = std::min<Time>(std::chrono::duration_cast<Time>(deadline - now_wall), 5ms);
      if (!outgoing_.empty()) nap = std::min(nap, outgoing_.front().due - now_);
      if (!scheduled_.empty()) nap = std::min(nap, scheduled_.front().due - now_);
      // The nap is cut short for the next report or scheduled item, and the floor keeps the loop
      // from spinning when that moment is already reached.
      clock_->sleep_for(std::max<Time>(nap, 100us));
    }
  }

  // Virtual time jumps straight to a queued report within the timeout. Otherwise the emulated
  // clock stays put, and the short sleep slows down a caller that polls.
  if (!outgoing_.empty() && outgoing_.front().due <= saturating_add(now_, timeout)) {
    advance_to(outgoing_.front().due);
    // Work run on the way may include a reboot, which detaches the device and empties outgoing_.
    if (!attached) return error::fail(detached_error());
    return pop_due();
  }
  clock_->sleep_for(std::min<Time>(timeout, 1ms));
  return std::optional<packet::Report>{};
}

// ---- life of the device ---------------------------------------------------------------------

transport::DeviceDescriptor Emulator::descriptor() const {
  const bool is224 = config.is_224();
  std::string prefix = is224 ? "0701A:" : "0303A:";
  // Index 4 is the letter before the colon, so 0701A: becomes 0701B: and the serial differs
  // between modes.
  if (bootloader_) prefix[4] = 'B';
  transport::DeviceDescriptor d;
  d.path = is224 ? "emulator:ZEV3-224" : "emulator:ZEV3-213";
  d.model = config.platform();
  d.serial = prefix + serial_;
  d.product = bootloader_ ? (is224 ? "Bootloader" : "FusionAmp bootloader") : (is224 ? "ZEV3-224" : "ZEV3-213");
  d.manufacturer = "Hypex Electronics BV";
  d.mode = bootloader_ ? transport::DeviceMode::Bootloader : transport::DeviceMode::Application;
  return d;
}

// Clears the schedule and the dirty mask, so a change still waiting for its deferred save is lost.
// The device is detached before start-up, and reconnect attaches it again.
void Emulator::reboot(bool into_bootloader) {
  if (into_bootloader) bootloader_ = true;
  scheduled_.clear();
  load_state_ = LoadState::Idle;
  post_load_ = false;
  dirty_ = 0;
  ++save_generation_;
  attached = false;
  outgoing_.clear();
  hard_mute_ = false;
  reboot_pending_ = false;
  reset_session();
  dsp = firmware::DspState::new_for(config.platform());
  power_on();
  outgoing_.clear();
}

void Emulator::power_cycle() { reboot(false); }

void Emulator::reconnect() {
  // Comes first so that a reboot already due happens before the attach instead of undoing it
  // afterwards.
  catch_up();
  attached = true;
  outgoing_.clear();
  tx_ = {};
  dirty_ = 0;
  ++save_generation_;
  unlocked_ = false;
}

// ---- bootloader -----------------------------------------------------------------------------

std::optional<Time> Emulator::bootloader_write(const packet::Request& request) {
  const auto& b = request.bytes;
  packet::Bytes reply{};
  switch (b[0]) {
    case 0x06:
      if (b[1] != 0x01) return std::nullopt;
      reply[0] = 0x06;
      reply[1] = 0x63;
      reply[2] = 0x63;
      reply[4] = 0x01;
      break;
    case 0x40: {
      bool end_of_file = false;
      // One record in the Intel HEX layout without its colon: count, address (big-endian),
      // type, data, checksum (not checked). Returns whether it was taken.
      const auto take_record = [&](std::size_t at) {
        const std::size_t count = b[at];
        const std::uint8_t type = b[at + 3];
        // A zero-filled rest of the request would parse as an empty data record; refusing it keeps
        // padding out of the record count.
        if (count == 0 && type == 0) return false;
        const std::uint32_t address = (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
        const auto data = std::span(b).subspan(at + 4, count);
        switch (type) {
          case 0x00:
            for (std::size_t i = 0; i < count; ++i)
              boot_image_[{boot_bank_, boot_base_ + address + static_cast<std::uint32_t>(i)}] = data[i];
            break;
          case 0x01:
            end_of_file = true;
            break;
          case 0x04:
            // Sets the upper 16 address bits for later data records, including those in later
            // requests: data 08 00 followed by address 0x1234 lands at 0x08001234.
            if (count >= 2) boot_base_ = ((std::uint32_t{data[0]} << 8) | data[1]) << 16;
            break;
          case 0x81:
            if (count >= 1) boot_bank_ = data[0];
            break;
          default:
            ++boot_other_records_;
            break;
        }
        ++boot_records_;
        return true;
      };
      const std::size_t first = b[3];
      // A record takes its count plus 5 bytes from index 3, so 56 data bytes put the checksum at
      // index 63. A longer one is skipped but still answered.
      if (first <= 56 && take_record(3)) {
        const std::size_t at = 3 + first + 5;
        // After 16 data bytes in the first record, the second starts at index 24. The limit of 61
        // keeps its checksum at index 63 or below, and an end-of-file record stops parsing.
        if (!end_of_file && first <= 51 && 3 + first + 5 + std::size_t{b[at]} + 2 <= 61) take_record(at);
      }
      reply[0] = 0x40;
      reply[1] = end_of_file ? 1 : 0;
      break;
    }
    case 0x43:
      reply[0] = 0x43;
      reply[1] = 0x01;
      bootloader_ = false;
      eeprom.set(0xFF, 2);
      break;
    default:
      return std::nullopt;
  }
  queue(reply, saturating_add(now_, config.reply_latency));
  return Time::zero();
}

// ---- shared handle --------------------------------------------------------------------------

SharedEmulator::SharedEmulator(Emulator emulator) : inner_(std::make_shared<Inner>(std::move(emulator))) {}

SharedEmulator::Guard SharedEmulator::lock() const { return Guard(inner_->mutex, inner_->emulator); }

error::Result<void> SharedEmulator::write(const packet::Request& request) { return lock()->write(request); }

error::Result<std::optional<packet::Report>> SharedEmulator::read(std::chrono::nanoseconds timeout) {
  base::Clock* clock = nullptr;
  {
    auto e = lock();
    if (!e->config.realtime) return e->read(timeout);
    // The pointer is used below without the lock, so a clock shared between threads has to allow
    // concurrent calls. inner_ keeps the emulator alive meanwhile.
    clock = &e->clock();
  }
  // Slices of at most 2 ms, so enumeration and preparation get the lock in between.
  const auto deadline = clock->now() + timeout;
  for (;;) {
    // Clamping at zero lets a zero timeout still read once. A 5 ms timeout gives slices of 2, 2
    // and about 1 ms.
    const auto left = std::max<Time>(std::chrono::duration_cast<Time>(deadline - clock->now()), Time::zero());
    auto result = lock()->read(std::min<Time>(left, 2ms));
    if (!result || result->has_value()) return result;
    if (clock->now() >= deadline) return std::optional<packet::Report>{};
  }
}

}  // namespace ampwire::emulator
