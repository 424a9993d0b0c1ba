// What the amplifier manager's parts show: where the measurement session stands, which outputs
// play, the password questions, the side of each placed unit and the slot each unit takes. The
// views read these through the manager without its parts' own headers. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace upgrade {
struct Upgrade;
}

namespace app::device {

namespace upgrade {
// What the upgrade window offers and the manager carries out: the upgrade path of subsystem 5.
// Its `resume` flag marks a completion (the base configuration of the current version installed
// into the presets that lack it), which the manager makes itself.
using Offer = ::upgrade::Upgrade;
}  // namespace upgrade

// The units upgraded together and their places in the new version, sorted by key.
using Placing = std::vector<std::pair<std::string, std::size_t>>;

enum class Session : std::uint8_t { Idle, Measuring, Ending, Stopping, SoundCut };

// Which outputs play: all, only the subwoofer outputs, or all but the subwoofer outputs.
enum class Listen : std::uint8_t { All, SubsOnly, WithoutSubs };

// A password question shown to the user.
struct Question {
  std::string key;
  bool wrong = false;  // the password last tried was refused
  friend bool operator==(const Question&, const Question&) = default;
};

// The side of each placed unit, by serial.
using Sides = std::map<std::string, speaker_system::Side, std::less<>>;

// The slot of each connected unit, or why it has none.
using Assignment = std::map<std::string, std::variant<std::size_t, i18n::Message>, std::less<>>;

}  // namespace app::device
