#include "process/edition.hpp"

namespace embedded {
extern const std::span<const std::uint8_t> icon_png;
extern const std::span<const std::uint8_t> logo_light_png;
extern const std::span<const std::uint8_t> logo_dark_png;
extern const std::span<const std::uint8_t> brand_font_ttf;
extern const std::span<const std::uint8_t> symbol_font_ttf;
extern const std::span<const std::uint8_t> demo_room_1_wav;
extern const std::span<const std::uint8_t> demo_room_2_wav;
extern const std::span<const std::uint8_t> demo_room_3_wav;
extern const std::span<const std::uint8_t> demo_room_4_wav;
extern const std::span<const std::uint8_t> mic_guide_png;
}  // namespace embedded

// Firmware versions are pairs of whole numbers, so {5, 8} and {5, 82} are separate entries, and
// their order shows in refusal texts. The descriptions follow the language order of the other
// texts: French, English, German, Norwegian. The two brand palettes share their neutrals with the
// roles swapped: 0xFFFFFF is the surface in the light one and the text in the dark one.
const Edition EDITION{
    .id = "quellor",
    .title = "Quellor System Setup",
    .app_id = "OrvaneAudioVelamoQuellor",
    .firmware_allowed = {{{5, 82}, {5, 83}, {5, 81}, {5, 8}, {5, 7}, {5, 6}, {5, 5}, {1, 51}, {1, 5}}},
    .icon_png = embedded::icon_png,
    .update_url = "https://updates.orvane-audio.example/updates/quellor-system-setup/latest.json",
    .logo_light_png = embedded::logo_light_png,
    .logo_dark_png = embedded::logo_dark_png,
    .credit = "Developed in collaboration with Orvane Audio",
    .font_name = "Nunito Sans",
    .font_ttf = embedded::brand_font_ttf,
    .font_licence = "SIL Open Font License 1.1",
    .description = {"Calibration de la pièce pour les systèmes Quellor Audio.",
                    "Room calibration for Quellor Audio systems.",
                    "Raumkalibrierung für Quellor-Audio-Systeme.",
                    "Romkalibrering for Quellor Audio-systemer."},
    .demo_rooms = {embedded::demo_room_1_wav, embedded::demo_room_2_wav,
                   embedded::demo_room_3_wav, embedded::demo_room_4_wav},
    .mic_guide_png = embedded::mic_guide_png,
    .docs_url = "https://docs.quellor.example/quellor-system-setup/overview",
    .brand_light = {0xFFFFFF, 0x1A1A1A, 0xD8B274},
    .brand_dark = {0x1A1A1A, 0xFFFFFF, 0xE6BE8A},
    .flags = {.gen1_writes_validated = true},
};

// Gives a view of the embedded block; the caller neither owns nor frees it.
std::span<const std::uint8_t> symbol_font_ttf() { return embedded::symbol_font_ttf; }
