// Numbers as the window shows them and typed texts read back, in the current language: a decimal
// comma except in English, the typographic minus U+2212, no sign on a value that rounds to zero,
// a plus only where the caller asks for one. Also the display names of the amplifiers' inputs.
// Used by the views, the drag-value widget (formatter and parsers) and the workflow texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/status.hpp"
#include "text/i18n.hpp"

namespace app::text {

// `value` with exactly `decimals` digits after the separator (ties to even), "−" when negative,
// "+" when positive and `plus` is set; a value that rounds to zero has no sign.
std::string number(unsigned decimals, bool plus, double value);
// `number` as the given language writes it, for a text built in a language other than the
// current one.
std::string number_in(i18n::Lang lang, unsigned decimals, bool plus, double value);
// `number` as each language writes it, French first, for a four-language message.
std::array<std::string, 4> number_each(unsigned decimals, bool plus, double value);
// A short label without unit: "63", "1,5k", "20k".
std::string hz(double hz);
// A full value without unit: "31,5", "150", "12 500" (grouped from 10 000 on).
std::string hz_value(double hz);
// A number text of `number` ("12500,5") with the digits before its separator grouped by three
// in the current language's way ("12 500,5"), as `hz_value` groups from 10 000 on.
std::string grouped(std::string_view number_text);
// A whole number as each language writes it in the window, French first: grouped by three from
// 10 000 on as `hz_value` groups ("384 000", "384,000", "384.000"), for a four-language message.
std::array<std::string, 4> whole_each(std::uint64_t value);
// A change of the subwoofer delay, in samples of the 93 750 Hz DSP clock, as a sentence with
// milliseconds and the matching distance at 343 m/s.
std::string delay_sentence(std::int64_t samples);
// The display name of an input; the internal add-on inputs and unknown codes keep the
// library's English name in every language.
std::string source_name(ampwire::status::Source source);
// The inputs offered for an amplifier: Auto, XLR, RCA, then the SUB input, then the digital ones.
std::vector<ampwire::status::Source> sources(bool digital, bool sub);
// A typed number in any of the four languages ("−3,5 dB", "+2", "1.5k"); a trailing unit k, Hz,
// dB, ms or kHz is tolerated and never scales. Nothing when the text is not a finite number.
std::optional<double> parse_number(std::string_view text);
// A typed frequency: grouping marks ("12 500", "1'000", "12,500" in English, "1.500" in German),
// the "2k5" notation and a kilo suffix ("5 kHz", "1,5k") are understood.
std::optional<double> parse_hz(std::string_view text);
// The text in capitals, as titles show it: the full Unicode mapping ("é" → "É", "ß" → "SS");
// bytes that are not UTF-8 become U+FFFD.
std::string upper_case(std::string_view text);
// The text with its first character in capitals, through the same mapping ("gauche" → "Gauche").
std::string capitalised(std::string_view text);

}  // namespace app::text
