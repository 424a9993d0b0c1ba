// The amplifier manager's equaliser and subwoofer writes: once the user has let a control rest
// (the manager's `Debounced` says when), the wanted values become one equaliser block or sub
// program per unit and preset, queued all or none where they differ from what the units hold.
// The equaliser switch and the resynchronisation on the main amplifier are written here too.
// Only the manager's own sources see this header. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/device/debounce.hpp"
#include "app/device/fleet.hpp"

namespace align {
struct Program;
}
namespace models {
class Base;
}

namespace app::device {

struct Places;
struct SubRequest;
class Sessions;
class Wanted;

// The refusals the manager's checks last said, by check: a refusal is said only while it holds,
// so the next pass of its check that passes takes it back from where it shows, whether anything
// is left to write or not.
struct SaidRefusals {
  std::optional<i18n::Message> eq;     // on the manager's problem
  std::optional<i18n::Message> sub;    // on the manager's problem
  std::optional<i18n::Message> eq_on;  // the equaliser's switch, on the manager's problem
  std::optional<i18n::Message> place;  // a unit placed on a side, on the manager's problem
  // On each unit's problem, by key.
  std::map<std::string, std::optional<i18n::Message>, std::less<>> sub_units;
};

// Says `why` on `shown`, a check's verdict, and keeps it in `said`; with none, what the check said
// before goes from `shown`, unless something else took its place there since.
void say_refusal(std::optional<i18n::Message>& shown, std::optional<i18n::Message>& said, Refusal why);

// What the writes work over: the connected units, when the writes that wait go out, the
// manager's problem and choices, and the questions they ask of the manager's other parts.
struct WriteContext {
  using Base = std::optional<models::Base>;

  Fleet& fleet;
  Debounced& debounced;
  Sessions& sessions;                     // a restore asks for the tone bands once
  std::optional<i18n::Message>& problem;  // the manager's
  SaidRefusals& said;                     // what the equaliser and sub writes refused last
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

// The writes hold no state of their own: what waits is the manager's `Debounced`, what the units
// hold is their records in the fleet.
class Writes {
 public:
  using Base = std::optional<models::Base>;
  using Context = WriteContext;

  // The writes due now go out, each once no write of its kind is on its way.
  static void fire(const Context& context, Base& base, Wanted& wanted);
  static bool accept_change(const Context& context);
  // The wanted equalisers, one block per unit and preset where it differs from what the unit holds.
  static void queue_eq(const Context& context, Base& base, Wanted& wanted);
  // The wanted sub level and delay, one program per unit and preset where it differs.
  static void queue_sub(const Context& context, Base& base, Wanted& wanted);
  static void set_eq_on(const Context& context, bool on);
  static void resync(const Context& context, Wanted& wanted);
  static double volume_offset_soon(const Fleet& fleet, std::string_view key, std::uint8_t preset);
  // What a unit's preset holds once the equaliser writes on their way to it have landed, `held`
  // being what it holds now. A change is compared with this rather than with `held`: a preset
  // that holds the new values already may still have older ones on their way, which would land
  // over them.
  static std::optional<eqmodel::EqModel> eq_soon(const Fleet& fleet, std::string_view key, std::uint8_t preset,
                                                 std::optional<eqmodel::EqModel> held);
  static std::optional<double> subs_lowpass_hz(const Fleet& fleet);

 private:
  // The batch's refusal, or none once it is queued.
  static Refusal checked_refusal(const Context& context, std::vector<Pending> jobs, Base& base);
  // Queues the wanted equalisers where they differ; the refusal the check met last, if any.
  static Refusal send_eq(const Context& context, Base& base, Wanted& wanted);
  // The other presets of a unit that a write also goes to.
  static std::vector<std::uint8_t> other_presets(const Context& context, std::string_view key, const Base& base);
  // The upload a request needs, or none when the unit holds its program already.
  static std::optional<Pending> sub_job(const Fleet& fleet, const SubRequest& request, const align::Program& program,
                                        bool coupled, models::Base& base);
};

}  // namespace app::device
