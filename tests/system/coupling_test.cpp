/*
 * Checks the comparison of outputs that feed one driver, and the texts that report a difference.
 * band() makes a response on GRID, compare() names up to three of them and passes them to
 * coupling_difference(), which gives nothing when they play alike and otherwise the pair, the band
 * and the worst point. The text test starts from a Difference filled in by example(), so its
 * wording and rounding are checked without the computation.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "products/speaker_system/products.hpp"
#include "system/system.hpp"

namespace {

using namespace speaker_system;
using namespace system_test;
using response::C64;

// A response that plays from 31.5 Hz to 125 Hz on the grid below, nothing elsewhere.
const std::vector<double> GRID = {20, 31.5, 50, 80, 125, 200};
std::vector<C64> band(double db = 0, double degrees = 0) {
  // Decibels of amplitude, hence the division by 20: band(0.6) has a magnitude of about 1.072, and
  // band() exactly 1.
  const double m = std::pow(10.0, db / 20);
  const double p = degrees * std::numbers::pi / 180;
  const C64 v{m * std::cos(p), m * std::sin(p)};
  // The end points stay at 0.01 and 0.05 whatever the arguments, far below the four middle values.
  // They fall outside the band, and two responses from here differ only inside it.
  return {{0.01, 0}, v, v, v, v, {0.05, 0}};
}

const i18n::Message FIRST("FA253 gauche, sortie 1", "FA253 left, output 1", "FA253 links, Ausgang 1", "FA253 venstre, utgang 1");
const i18n::Message SECOND("FA253 droite, sortie 1", "FA253 right, output 1", "FA253 rechts, Ausgang 1", "FA253 høyre, utgang 1");
const i18n::Message THIRD("FA50x gauche, sortie 2", "FA50x left, output 2", "FA50x links, Ausgang 2", "FA50x venstre, utgang 2");

// Response i gets names[i], so a test can tell from the message which entry was reported. There
// are three names: more than three responses would read past the end of the list.
std::optional<Difference> compare(const std::vector<std::vector<C64>>& responses) {
  const std::vector<i18n::Message> names = {FIRST, SECOND, THIRD};
  std::vector<CouplingEntry> entries;
  for (std::size_t i = 0; i < responses.size(); ++i) entries.push_back({names[i], responses[i]});
  return coupling_difference(Way::Woofer, GRID, entries);
}

TEST(SystemCouplings, Differences) {
  const auto reference = band();
  // With no response or a single one there is no pair to compare, and the result is empty.
  EXPECT_FALSE(compare({}));
  EXPECT_FALSE(compare({reference}));
  EXPECT_FALSE(compare({reference, reference}));
  EXPECT_FALSE(compare({reference, band(0.4, 4)}));  // score 0.8
  // Zero at all six points: units that are silent everywhere have no band and no difference.
  EXPECT_FALSE(compare({std::vector<C64>(6), std::vector<C64>(6)}));

  // 0.6 dB louder everywhere: the band's lowest frequency is the worst point.
  auto d = compare({reference, band(0.6)});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, FIRST);
  EXPECT_EQ(d->second, SECOND);
  // The band's edges are the outermost points that play, so 20 Hz and 200 Hz are left out.
  EXPECT_EQ(d->lo_hz, 31.5);
  EXPECT_EQ(d->hi_hz, 125);
  EXPECT_EQ(d->at_hz, 31.5);
  // Compared with a tolerance, since the level has gone through a power and back through a
  // logarithm.
  EXPECT_NEAR(d->db, 0.6, 1e-12);
  EXPECT_NEAR(d->degrees, 0, 1e-12);
  EXPECT_EQ(d->way, Way::Woofer);

  // Same 0.4 dB as in the pair accepted above; only the angle rises, from 4° to 6°. The phase can
  // thus cause a difference by itself.
  d = compare({reference, band(0.4, 6)});
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->degrees, 6, 1e-9);

  // The third differs more than the second, at one point.
  auto third = band(0.6);
  // Index 3 is 80 Hz. The value has the reference's magnitude with the sign reversed, which is 0
  // dB and 180° apart, and this outweighs the second unit's 0.6 dB.
  third[3] = C64{-1, 0};
  d = compare({reference, band(0.6), third});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->second, THIRD);
  EXPECT_EQ(d->at_hz, 80);
  EXPECT_NEAR(d->degrees, 180, 1e-9);

  // A unit that plays nothing at a point of the band differs without bound there.
  auto gap = reference;
  // Index 2 is 50 Hz, inside the band, so the silent point does not shorten the band but counts as
  // a difference in it.
  gap[2] = C64{};
  d = compare({reference, band(0.6), gap});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->second, THIRD);
  EXPECT_EQ(d->at_hz, 50);
  // Plus infinity although the second unit of the pair is the silent one: the value marks silence
  // and does not tell who is louder. Silence has no phase, so the angle is given as 0.
  EXPECT_EQ(d->db, std::numeric_limits<double>::infinity());
  EXPECT_EQ(d->degrees, 0);

  // Two units both silent at a point play alike there: only the one that plays differs.
  d = compare({gap, gap, reference});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->second, THIRD);
  EXPECT_EQ(d->at_hz, 50);
}

// Only the level varies between the text tests; the band, the 80 Hz point and the angle of -12.4°
// stay fixed.
Difference example(double db) {
  return Difference{FIRST, SECOND, 31.5, 125, 80, db, -12.4, Way::Woofer};
}

TEST(SystemCouplings, Texts) {
  // 1.26 dB is shown as 1.3 and -12.4° as 12° with the typographic minus. The escapes in the
  // expected texts matter: a plain space or hyphen looks almost the same but fails the comparison.
  const auto refusal = example(1.26).refusal();
  EXPECT_EQ(refusal.fr,
            "envoi refusé\u00A0: le woofer est un seul haut-parleur, alimenté par FA253 gauche, sortie 1 et FA253 droite, "
            "sortie 1, qui doivent jouer à l'identique dans sa bande (31,5 à 125\u00a0Hz)\u00A0; avec ces réglages ils "
            "différeraient de 1,3\u00a0dB et \u221212° à 80,0\u00a0Hz. Gardez communs son niveau, sa polarité, son délai et l'égaliseur "
            "dans le grave (\u00AB\u00A0Mêmes réglages partout\u00A0\u00BB).");
  EXPECT_EQ(refusal.en,
            "sending refused: the woofer is a single driver, fed by FA253 left, output 1 and FA253 right, output 1, which "
            "must play identically in its band (31,5 to 125 Hz); with these settings they would differ by 1.3 dB and \u221212° "
            "at 80,0 Hz. Keep its level, polarity and delay and the equaliser in the bass common (\"Same settings "
            "everywhere\").");
  EXPECT_EQ(refusal.de,
            "Übertragung verweigert: der Tieftöner ist ein einziges Chassis, gespeist von FA253 links, Ausgang 1 und FA253 "
            "rechts, Ausgang 1, die in seinem Band (31,5 bis 125 Hz) identisch spielen müssen; mit diesen Einstellungen "
            "wichen sie bei 80,0 Hz um 1,3 dB und \u221212° voneinander ab. Halten Sie seinen Pegel, seine Polarität, seine "
            "Verzögerung und den Equalizer im Bass gemeinsam („Überall dieselben Einstellungen“).");
  EXPECT_EQ(refusal.nb,
            "overføring avvist: basselementet er ett enkelt element, drevet av FA253 venstre, utgang 1 og FA253 høyre, "
            "utgang 1, som må spille likt i elementets frekvensområde (31,5 til 125\u00a0Hz); med disse innstillingene ville de "
            "avvike med 1,3\u00a0dB og \u221212° ved 80,0\u00a0Hz. La nivå, polaritet og forsinkelse for elementet og equalizeren i "
            "bassen være felles («Samme innstillinger overalt»).");

  // refusal() speaks of settings about to be sent, mismatch() of what the amplifiers already play.
  // The negative level checks that it takes the typographic minus too.
  const auto mismatch = example(-0.6).mismatch();
  EXPECT_EQ(mismatch.fr,
            "le woofer n'est pas joué à l'identique par FA253 gauche, sortie 1 et FA253 droite, sortie 1 (\u22120,6\u00a0dB et \u221212° "
            "d'écart à 80,0\u00a0Hz, dans sa bande de 31,5 à 125\u00a0Hz)\u00A0: un ampli a sans doute été programmé seul.");
  EXPECT_EQ(mismatch.en,
            "the woofer is not played identically by FA253 left, output 1 and FA253 right, output 1 (\u22120.6 dB and \u221212° "
            "apart at 80,0 Hz, in its band from 31,5 to 125 Hz): one amplifier was probably programmed alone.");
  EXPECT_EQ(mismatch.de,
            "der Tieftöner wird von FA253 links, Ausgang 1 und FA253 rechts, Ausgang 1 nicht identisch gespielt (\u22120,6 dB "
            "und \u221212° Abweichung bei 80,0 Hz, in seinem Band von 31,5 bis 125 Hz): Vermutlich wurde ein Verstärker allein "
            "programmiert.");
  EXPECT_EQ(mismatch.nb,
            "basselementet spilles ikke likt av FA253 venstre, utgang 1 og FA253 høyre, utgang 1 (\u22120,6\u00a0dB og \u221212° "
            "forskjell ved 80,0\u00a0Hz, i sitt frekvensområde fra 31,5 til 125\u00a0Hz): en av forsterkerne ble trolig "
            "programmert alene.");

  // Frequencies from 100 Hz up are whole hertz, rounded half away from zero.
  Difference high = example(2);
  high.lo_hz = 100.5;
  high.hi_hz = 2000.4;
  // The choice of format looks at the value before rounding: 99.96 is below 100, so it keeps one
  // decimal and is written 100,0, while 100.5 becomes 101.
  high.at_hz = 99.96;
  // Must give 3°; rounding half to even would give 2°.
  high.degrees = 2.5;
  EXPECT_TRUE(high.mismatch().en.find("(2.0 dB and 3° apart at 100,0 Hz, in its band from 101 to 2000 Hz)") !=
              std::string::npos)
      << high.mismatch().en;

  // Where one unit plays nothing, the texts say so instead of giving a level.
  const auto silent = example(std::numeric_limits<double>::infinity());
  EXPECT_EQ(silent.mismatch().en,
            "the woofer is not played identically by FA253 left, output 1 and FA253 right, output 1 (one of them plays "
            "nothing at 80,0 Hz, in its band from 31,5 to 125 Hz): one amplifier was probably programmed alone.");
  EXPECT_TRUE(silent.refusal().en.find("; with these settings one of them would play nothing at 80,0 Hz. Keep") !=
              std::string::npos)
      << silent.refusal().en;
  // Goes through both texts in all four languages, because the silent case needs its own wording
  // in each; a formatted infinity would show up as "inf".
  for (const auto& m : {silent.refusal(), silent.mismatch()})
    for (const std::string* text : {&m.fr, &m.en, &m.de, &m.nb}) {
      EXPECT_EQ(text->find("inf"), std::string::npos) << *text;
      EXPECT_EQ(text->find(" dB"), std::string::npos) << *text;
    }

  // This text has no level or frequency: it reports that two programs are not the same, without
  // measuring how far apart they play.
  EXPECT_EQ(records_differ(Way::Sub, FIRST, SECOND),
            i18n::Message("FA253 gauche, sortie 1 et FA253 droite, sortie 1 n'ont pas le même programme pour le "
                          "sub\u00A0: un ampli a sans doute été programmé seul.",
                          "FA253 left, output 1 and FA253 right, output 1 do not hold the same program for the sub: one "
                          "amplifier was probably programmed alone.",
                          "FA253 links, Ausgang 1 und FA253 rechts, Ausgang 1 haben nicht dasselbe Programm für der Sub: "
                          "Vermutlich wurde ein Verstärker allein programmiert.",
                          "FA253 venstre, utgang 1 og FA253 høyre, utgang 1 har ikke samme program for suben: en av "
                          "forsterkerne ble trolig programmert alene."));
}

}  // namespace
