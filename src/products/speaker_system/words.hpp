// The words the system's four-language texts put together: sides and ways, French, English,
// German and Norwegian in that order. Internal to the systems' modules
// (products/speaker_system/ and system/).
#pragma once

#include <array>

#include "text/i18n.hpp"

namespace speaker_system::words {

// Left, Right, Both.
inline constexpr std::array<i18n::Texts, 3> SIDE = {{
    {"gauche", "left", "links", "venstre"},
    {"droite", "right", "rechts", "høyre"},
    {"les deux côtés", "both sides", "beide Seiten", "begge sider"},
}};

// Sub, Woofer, Mid, Tweeter, as "the sub".
inline constexpr std::array<i18n::Texts, 4> WAY = {{
    {"le sub", "the sub", "der Sub", "suben"},
    {"le woofer", "the woofer", "der Tieftöner", "basselementet"},
    {"le médium", "the mid", "der Mitteltöner", "mellomtonen"},
    {"le tweeter", "the tweeter", "der Hochtöner", "diskanten"},
}};

// An output of a unit: its model, its place and the output's number.
inline constexpr i18n::Texts OUTPUT = {"{} {}, sortie {}", "{} {}, output {}", "{} {}, Ausgang {}", "{} {}, utgang {}"};

}  // namespace speaker_system::words
