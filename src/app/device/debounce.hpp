// The amplifier manager's equaliser and subwoofer writes: when they go and what they carry. A
// change of the subwoofer or equaliser values is written once the user has let the control rest
// for a while, so that a slider dragged across its range sends one write, not fifty; the wanted
// values then become one equaliser block or sub program per unit and preset, queued all or none.
// The equaliser switch and the resynchronisation on the main amplifier are written here too.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace amplink {
struct DeviceSnapshot;
}
namespace align {
struct Program;
}
namespace i18n {
class Message;
}
namespace models {
class Base;
}

namespace app::device {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds SUB_DEBOUNCE{1500};
inline constexpr std::chrono::milliseconds EQ_DEBOUNCE{800};

struct Fleet;
struct Pending;
struct Places;
struct SubRequest;
class Sessions;
class Wanted;

// What the writes work over: the connected units, the manager's problem and choices, and the
// questions they ask of the manager's other parts.
struct WriteContext {
  using Base = std::optional<models::Base>;
  using Refusal = std::optional<i18n::Message>;

  Fleet& fleet;
  Sessions& sessions;                     // a restore asks for the tone bands once
  std::optional<i18n::Message>& problem;  // the manager's
  bool all_presets = false;               // a write goes to the units' other presets as well
  bool dry = false;                       // the settings' calibration choice
  bool typing = false;                    // the user is typing: the writes that wait, wait on
  bool eq_only = true;                    // only the input equaliser is written
  std::function<Refusal()> refusal;       // the manager's refusal of any change
  std::function<Places()> places;
  std::function<Refusal(std::span<const std::string>)> gap_refusal;
  std::function<Refusal(std::span<const Pending>, Base&)> compare_couplings;
  std::function<Refusal(const amplink::DeviceSnapshot&, Base&)> sub_refusal;
  std::function<std::vector<std::uint8_t>(std::string_view, const Base&)> ready_presets;
};

// When the subwoofer write and the equaliser write go out, each on its own, and what they write.
class Debounced {
 public:
  using Base = std::optional<models::Base>;
  using Context = WriteContext;

  std::optional<Instant> sub_at() const { return sub_at_; }
  std::optional<Instant> eq_at() const { return eq_at_; }
  // A write of either kind waits.
  bool waiting() const { return sub_at_ || eq_at_; }

  void send_sub_at(Instant at) { sub_at_ = at; }
  void send_eq_at(Instant at) { eq_at_ = at; }
  // Forgets the writes that wait: what they carried is no longer wanted, or is written otherwise.
  void drop() {
    sub_at_.reset();
    eq_at_.reset();
  }
  void drop_sub() { sub_at_.reset(); }
  void drop_eq() { eq_at_.reset(); }
  // While the pointer holds a control down, the writes that wait start their wait again at `t`.
  void hold_off(Instant t) {
    if (sub_at_) sub_at_ = t + SUB_DEBOUNCE;
    if (eq_at_) eq_at_ = t + EQ_DEBOUNCE;
  }
  // Whether the subwoofer write is due at `t`, taking it when it is. A due write that finds one of
  // its kind still on its way, or the user typing (`busy`), waits once more.
  bool sub_due(Instant t, bool busy) { return due(sub_at_, t, busy, SUB_DEBOUNCE); }
  bool eq_due(Instant t, bool busy) { return due(eq_at_, t, busy, EQ_DEBOUNCE); }
  // Takes the write that waits whatever its time, as the program closes: whether one waited.
  bool flush_sub() { return std::exchange(sub_at_, std::nullopt).has_value(); }
  bool flush_eq() { return std::exchange(eq_at_, std::nullopt).has_value(); }

  // The writes due now go out, each once no write of its kind is on its way.
  void fire(const Context& context, Base& base, Wanted& wanted);
  // Whether a change may be sent now; a refusal shows as the manager's problem.
  static bool accept_change(const Context& context);
  // The wanted equalisers, one block per unit and preset where it differs from what the unit holds.
  static void queue_eq(const Context& context, Base& base, Wanted& wanted);
  // The wanted sub level and delay, one program per unit and preset where it differs.
  static void queue_sub(const Context& context, Base& base, Wanted& wanted);
  // Queues a batch of writes, all or none, once no coupled unit is missing or would differ.
  static void queue_checked(const Context& context, std::vector<Pending> jobs, Base& base);
  static void set_eq_on(const Context& context, bool on);
  // The main amplifier's values become the wanted ones, and every unit is written again.
  void resync(const Context& context, Wanted& wanted);
  // The volume offset a unit's preset will have once the queued offsets are sent.
  static double volume_offset_soon(const Fleet& fleet, std::string_view key, std::uint8_t preset);
  // The lowest low-pass of the subwoofers whose presets are low-pass modes.
  static std::optional<double> subs_lowpass_hz(const Fleet& fleet);

 private:
  static bool due(std::optional<Instant>& at, Instant t, bool busy, std::chrono::milliseconds wait) {
    if (!at || t < *at) return false;
    if (busy) {
      at = t + wait;
      return false;
    }
    at.reset();
    return true;
  }
  // The other presets of a unit that a write also goes to.
  static std::vector<std::uint8_t> other_presets(const Context& context, std::string_view key, const Base& base);
  // The upload a request needs, or none when the unit holds its program already.
  static std::optional<Pending> sub_job(const Fleet& fleet, const SubRequest& request, const align::Program& program,
                                        bool coupled, models::Base& base);

  std::optional<Instant> sub_at_;
  std::optional<Instant> eq_at_;
};

}  // namespace app::device
