// Outputs of several amplifiers that feed one physical driver: measuring how far the units'
// responses differ in the driver's band, and the texts the amplifier manager shows about it. The
// system finds them (System::couplings, products/speaker_system/queries.cpp).
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "products/speaker_system/words.hpp"
#include "system/system.hpp"

namespace speaker_system {

namespace {

constexpr std::string_view NBSP = "\u00A0";
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

double magnitude(response::C64 v) { return std::hypot(v.re, v.im); }

// A frequency as the texts write it: one decimal with a comma in every language below 100 Hz,
// whole hertz from there on.
std::string hz_text(double hz) {
  if (hz < 100) {
    std::string text = base::fixed(hz, 1);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  }
  return std::to_string(base::round_saturate<std::int64_t>(hz));
}

// A level with one decimal: a comma except in English.
std::string db_text(double db, bool english) {
  std::string text = base::fixed(db, 1);
  if (!english) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string degrees_text(double degrees) { return std::to_string(base::round_saturate<std::int64_t>(degrees)); }

}  // namespace

std::optional<Difference> coupling_difference(Way way, std::span<const double> freqs,
                                              std::span<const CouplingEntry> entries) {
  if (entries.empty()) return std::nullopt;
  std::vector<double> peaks;
  peaks.reserve(entries.size());
  for (const CouplingEntry& e : entries) {
    double peak = 0;
    for (response::C64 v : e.response) peak = base::max(peak, magnitude(v));
    peaks.push_back(peak);
  }

  // The driver's band: where some unit plays within 20 dB of its own peak. It may hold gaps.
  std::vector<std::size_t> band;
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (peaks[e] > 0 && k < entries[e].response.size() && magnitude(entries[e].response[k]) >= 0.1 * peaks[e]) {
        band.push_back(k);
        break;
      }
    }
  }
  if (band.empty() || entries.size() == 1) return std::nullopt;

  // The worst point: the first that reaches the highest score, when that is above 1 (0.5 dB and
  // 5° weigh the same).
  double worst_score = -std::numeric_limits<double>::infinity();
  std::optional<Difference> worst;
  const auto& first = entries.front();
  for (std::size_t e = 1; e < entries.size(); ++e) {
    const auto& other = entries[e];
    for (std::size_t k : band) {
      if (k >= first.response.size() || k >= other.response.size()) continue;
      const response::C64 a = first.response[k];
      const response::C64 b = other.response[k];
      const double ma = magnitude(a);
      const double mb = magnitude(b);
      double level = 0;
      double phase = 0;
      if (ma == 0 && mb == 0) {
        // Two units that both play nothing here play the same.
        level = 0;
      } else if (ma == 0 || mb == 0) {
        level = std::numeric_limits<double>::infinity();
      } else {
        // b / a at one point; a is not zero here.
        const double d = ma * ma;
        const double re = (b.re * a.re + b.im * a.im) / d;
        const double im = (b.im * a.re - b.re * a.im) / d;
        level = base::max(20 * std::log10(std::hypot(re, im)), -200.0);
        phase = std::atan2(im, re) * DEGREES_PER_RADIAN;
      }
      const double score = base::max(2 * std::abs(level), std::abs(phase) / 5);
      if (score > 1 && score > worst_score)
        worst = Difference{first.name, other.name, freqs[band.front()], freqs[band.back()], freqs[k], level, phase, way};
      worst_score = base::max(worst_score, score);
    }
  }
  return worst;
}

i18n::Message Difference::refusal() const {
  const auto& w = words::WAY[static_cast<std::size_t>(way)];
  const auto lo = hz_text(lo_hz);
  const auto hi = hz_text(hi_hz);
  const auto at = hz_text(at_hz);
  const auto deg = degrees_text(degrees);
  // Where one unit plays nothing, a level in dB would read "inf": the texts say so in words.
  const bool silent = std::isinf(db);
  const std::string fr_gap = silent ? fmt::format("l'un d'eux ne jouerait rien à {} Hz", at)
                                    : fmt::format("ils différeraient de {} dB et {}° à {} Hz", db_text(db, false), deg, at);
  const std::string en_gap = silent ? fmt::format("one of them would play nothing at {} Hz", at)
                                    : fmt::format("they would differ by {} dB and {}° at {} Hz", db_text(db, true), deg, at);
  const std::string de_gap = silent ? fmt::format("würde einer von ihnen bei {} Hz nichts spielen", at)
                                    : fmt::format("wichen sie bei {} Hz um {} dB und {}° voneinander ab", at,
                                                  db_text(db, false), deg);
  const std::string nb_gap = silent ? fmt::format("ville en av dem ikke spille noe ved {} Hz", at)
                                    : fmt::format("ville de avvike med {} dB og {}° ved {} Hz", db_text(db, false), deg, at);
  return i18n::Message(
      fmt::format("envoi refusé{0}: {1} est un seul haut-parleur, alimenté par {2} et {3}, qui doivent jouer à "
                  "l'identique dans sa bande ({4} à {5} Hz){0}; avec ces réglages {6}. Gardez communs son niveau, sa "
                  "polarité, son délai et l'égaliseur dans le grave («{0}Mêmes réglages partout{0}»).",
                  NBSP, w[0], first.fr, second.fr, lo, hi, fr_gap),
      fmt::format("sending refused: {} is a single driver, fed by {} and {}, which must play identically in its band "
                  "({} to {} Hz); with these settings {}. Keep its level, polarity and delay and the equaliser in the "
                  "bass common (\"Same settings everywhere\").",
                  w[1], first.en, second.en, lo, hi, en_gap),
      fmt::format("Übertragung verweigert: {} ist ein einziges Chassis, gespeist von {} und {}, die in seinem Band ({} "
                  "bis {} Hz) identisch spielen müssen; mit diesen Einstellungen {}. Halten Sie seinen Pegel, seine "
                  "Polarität, seine Verzögerung und den Equalizer im Bass gemeinsam („Überall dieselben "
                  "Einstellungen“).",
                  w[2], first.de, second.de, lo, hi, de_gap),
      fmt::format("overføring avvist: {} er ett enkelt element, drevet av {} og {}, som må spille likt i elementets "
                  "frekvensområde ({} til {} Hz); med disse innstillingene {}. La nivå, polaritet og forsinkelse for "
                  "elementet og equalizeren i bassen være felles («Samme innstillinger overalt»).",
                  w[3], first.nb, second.nb, lo, hi, nb_gap));
}

i18n::Message Difference::mismatch() const {
  const auto& w = words::WAY[static_cast<std::size_t>(way)];
  const auto lo = hz_text(lo_hz);
  const auto hi = hz_text(hi_hz);
  const auto at = hz_text(at_hz);
  const auto deg = degrees_text(degrees);
  const bool silent = std::isinf(db);
  const std::string fr_gap = silent ? fmt::format("l'un d'eux ne joue rien à {} Hz", at)
                                    : fmt::format("{} dB et {}° d'écart à {} Hz", db_text(db, false), deg, at);
  const std::string en_gap = silent ? fmt::format("one of them plays nothing at {} Hz", at)
                                    : fmt::format("{} dB and {}° apart at {} Hz", db_text(db, true), deg, at);
  const std::string de_gap = silent ? fmt::format("einer von ihnen spielt bei {} Hz nichts", at)
                                    : fmt::format("{} dB und {}° Abweichung bei {} Hz", db_text(db, false), deg, at);
  const std::string nb_gap = silent ? fmt::format("en av dem spiller ingenting ved {} Hz", at)
                                    : fmt::format("{} dB og {}° forskjell ved {} Hz", db_text(db, false), deg, at);
  return i18n::Message(
      fmt::format("{} n'est pas joué à l'identique par {} et {} ({}, dans sa bande de {} à {} Hz){}: un ampli a sans "
                  "doute été programmé seul.",
                  w[0], first.fr, second.fr, fr_gap, lo, hi, NBSP),
      fmt::format("{} is not played identically by {} and {} ({}, in its band from {} to {} Hz): one amplifier was "
                  "probably programmed alone.",
                  w[1], first.en, second.en, en_gap, lo, hi),
      fmt::format("{} wird von {} und {} nicht identisch gespielt ({}, in seinem Band von {} bis {} Hz): Vermutlich "
                  "wurde ein Verstärker allein programmiert.",
                  w[2], first.de, second.de, de_gap, lo, hi),
      fmt::format("{} spilles ikke likt av {} og {} ({}, i sitt frekvensområde fra {} til {} Hz): en av forsterkerne "
                  "ble trolig programmert alene.",
                  w[3], first.nb, second.nb, nb_gap, lo, hi));
}

i18n::Message records_differ(Way way, const i18n::Message& first, const i18n::Message& second) {
  const auto& w = words::WAY[static_cast<std::size_t>(way)];
  return i18n::Message(
      fmt::format("{} et {} n'ont pas le même programme pour {}{}: un ampli a sans doute été programmé seul.", first.fr,
                  second.fr, w[0], NBSP),
      fmt::format("{} and {} do not hold the same program for {}: one amplifier was probably programmed alone.", first.en,
                  second.en, w[1]),
      fmt::format("{} und {} haben nicht dasselbe Programm für {}: Vermutlich wurde ein Verstärker allein programmiert.",
                  first.de, second.de, w[2]),
      fmt::format("{} og {} har ikke samme program for {}: en av forsterkerne ble trolig programmert alene.", first.nb,
                  second.nb, w[3]));
}

}  // namespace speaker_system
