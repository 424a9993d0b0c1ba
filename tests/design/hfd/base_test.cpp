/*
 * Tests how a whole HFD preset is resolved into the base that a design builds on: channels, roles,
 * delays, FIR plan and notes. Projects come from fixture files or from project_of with a few
 * fields changed, then go through resolve with a preset number and optional roles. A refusal is
 * either one plain sentence, when the request itself cannot be met, or a heading with a bulleted
 * list of reasons, which reasons_of splits up again. A successful result carries its warnings in
 * notes, in a fixed order that several tests rely on. The roles passed in also set the number of
 * outputs expected; without them three are assumed.
 */
#include "design/hfd/base.hpp"

#include <gtest/gtest.h>

#include "design.hpp"
#include "design/notes.hpp"
#include "fixtures.hpp"

namespace {

using hfd::base::resolve;
using hfd_test::channel;
using hfd_test::hp;
using hfd_test::lp;
using hfd_test::project_of;
using model::Role;
using design_test::english;

// The span only borrows the vector, so the roles must be a named variable that outlives the call
// to resolve.
std::optional<std::span<const Role>> with(const std::vector<Role>& roles) { return std::span<const Role>(roles); }

// A parse failure is reported here, and an empty project is returned so that the calling test goes
// on to fail in its own checks instead of reading a missing value.
hfd::HfdProject fixture(std::string_view name) {
  auto p = hfd::parse::parse_bytes(hfd_test::fixture(name));
  EXPECT_TRUE(p.has_value()) << name << ": " << (p ? "" : p.error().en);
  return p ? *p : hfd::HfdProject{};
}

// The refusal's reasons, without the heading.
std::vector<std::string> reasons_of(const i18n::Message& m) {
  std::vector<std::string> out;
  // The separator is five bytes in UTF-8: the newline, three for the bullet and the space. That is
  // the 5 used below to reach the text. A plain message has no bullet and gives an empty list.
  std::size_t at = m.en.find("\n\u2022 ");
  while (at != std::string::npos) {
    const auto next = m.en.find("\n\u2022 ", at + 1);
    out.push_back(m.en.substr(at + 5, next == std::string::npos ? std::string::npos : next - at - 5));
    at = next;
  }
  return out;
}

TEST(HfdBase, MonitorFixtureWithoutRoles) {
  // Without roles they are worked out from the filters: of the two head outputs, the one with the
  // higher low cut, 2203 Hz against 30 Hz, is the tweeter.
  auto b = resolve(fixture("monitor_fa253.xml"), 1, std::nullopt);
  ASSERT_TRUE(b.has_value()) << b.error().en;
  EXPECT_EQ(b->outputs, 3u);
  EXPECT_EQ(b->preset, 1);
  EXPECT_EQ(b->eq_active, true);
  EXPECT_FALSE(b->has_fir);
  EXPECT_TRUE(b->fir.is_off());
  EXPECT_EQ(b->channels[0].delay_samples, 6u);  // 64 µs
  EXPECT_EQ(b->channels[1].delay_samples, 9u);  // 100 µs = 9.375
  EXPECT_EQ(b->channels[1].gain_db, -3.5);
  EXPECT_EQ(b->channels[1].name, "Tweeter");
  EXPECT_EQ(b->channels[0].active_sections, 3u);
  EXPECT_EQ(b->channels[0].role, Role::Sub);
  EXPECT_EQ(b->channels[1].role, Role::Tweeter);
  EXPECT_EQ(b->channels[2].role, Role::Mid);
  // subs() and heads() return indices from 0, while the texts number outputs from 1.
  EXPECT_EQ(b->subs(), std::vector<std::size_t>{0});
  EXPECT_EQ(b->heads(), (std::vector<std::size_t>{1, 2}));
  const auto notes = english(b->notes);
  // Three padding notes, one for each output, then the equaliser and the roles.
  ASSERT_EQ(notes.size(), 5u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[0], "W Output 1: only 3 sections: padded with pass-through sections");
  EXPECT_EQ(notes[1], "W Output 2: only 2 sections: padded with pass-through sections");
  EXPECT_EQ(notes[3], "I The input equaliser is on in this preset; its 9 bands are not in the file (they come from "
                      "the amplifier or the tuning file).");
  EXPECT_EQ(notes[4], "I Roles: output 1 subwoofer, output 3 mid (\u22126 dB near 30 Hz), output 2 tweeter (\u22126 dB "
                      "near 2203 Hz, \u221283 dB at 200 Hz).");

  // The same file for a two-way monitor whose woofer has two coils.
  const std::vector<Role> roles = {Role::Woofer, Role::Tweeter, Role::Woofer};
  // Given roles replace the derived ones. Woofers count among the heads, so no subwoofer is left
  // even though output 1 was taken for one above.
  auto w = resolve(fixture("monitor_fa253.xml"), 1, with(roles));
  ASSERT_TRUE(w.has_value()) << w.error().en;
  EXPECT_TRUE(w->subs().empty());
  EXPECT_EQ(w->heads(), (std::vector<std::size_t>{0, 1, 2}));
  // Told that the woofer's coil is the tweeter, the resolution refuses it as unprotected.
  const std::vector<Role> wrong = {Role::Sub, Role::Mid, Role::Tweeter};
  // Output 3 has its low cut near 30 Hz, so at 200 Hz it is hardly attenuated and fails the
  // tweeter check. Stated roles do not switch that protection off.
  auto refused = resolve(fixture("monitor_fa253.xml"), 1, with(wrong));
  ASSERT_FALSE(refused.has_value());
  ASSERT_EQ(reasons_of(refused.error()).size(), 1u);
  EXPECT_TRUE(reasons_of(refused.error())[0].starts_with("Output 3: tweeter not protected")) << refused.error().en;
}

TEST(HfdBase, PlainMessagesAndModuleChecks) {
  const auto project = fixture("sub_fa123.xml");
  // A wrong number of roles gives a plain sentence without a list, although this file would also
  // be refused for its amplifier code.
  for (std::size_t n : {1u, 4u}) {
    const std::vector<Role> roles(n, Role::Sub);
    auto r = resolve(project, 1, with(roles));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().en, fmt::format("A ZEV3-213 amplifier has 2 or 3 outputs, not {}.", n));
  }
  auto missing = resolve(project, 3, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().en, "The file has no preset 3 (presets present: 1, 2).");

  const std::vector<Role> subs = {Role::Sub, Role::Sub};
  // Two roles ask for a two-output amplifier, so the text names the FA50x. The next case passes no
  // roles and is measured against the FA253.
  auto fa123 = resolve(project, 1, with(subs));
  ASSERT_FALSE(fa123.has_value());
  EXPECT_EQ(fa123.error().en,
            "Preset 1 cannot be used:\n\u2022 file made for another amplifier (code 3, FA123), not for an FA50x");
  EXPECT_EQ(fa123.error().fr, "Le préréglage 1 ne peut pas être utilisé\u00a0:\n\u2022 fichier fait pour un autre "
                              "amplificateur (code 3, FA123), pas pour un FA50x");

  auto fa251 = resolve(fixture("wrong_device.xml"), 1, std::nullopt);
  ASSERT_FALSE(fa251.has_value());
  EXPECT_EQ(reasons_of(fa251.error()),
            std::vector<std::string>{"file made for another amplifier (code 4, FA251), not for an FA253"});

  // Rate, module and a missing output, in that order.
  auto odd = project_of({hfd_test::two_way()}, 4);
  odd.sampling_rate_hz = 96000;
  odd.presets[0].channels.pop_back();
  auto three = resolve(odd, 1, with(subs));
  ASSERT_FALSE(three.has_value());
  EXPECT_EQ(reasons_of(three.error()),
            (std::vector<std::string>{"filters designed for 96000 Hz, the FA50x DSP runs at 93 750 Hz",
                                      "file made for another amplifier (code 4, FA251), not for an FA50x",
                                      "output 2 is missing"}));

  const std::vector<Role> two = {Role::Woofer, Role::Tweeter};
  struct Case {
    std::optional<std::uint8_t> code;
    bool two_outputs;
    bool accepted;
  };
  // Codes 7, 8 and 9 pass with two outputs and code 6 with three; 8 and 6 are each refused the
  // other way round. A file without a code is accepted, with a warning.
  for (auto [code, two_outputs, accepted] : {Case{8, true, true}, Case{8, false, false}, Case{6, false, true},
                                             Case{6, true, false}, Case{7, true, true}, Case{9, true, true},
                                             Case{std::nullopt, true, true}}) {
    auto p = project_of({two_outputs ? hfd_test::two_way() : hfd_test::three_way()}, code);
    auto r = two_outputs ? resolve(p, 1, with(two)) : resolve(p, 1, std::nullopt);
    EXPECT_EQ(r.has_value(), accepted) << int(code.value_or(0)) << two_outputs << (r ? "" : r.error().en);
    // The missing model is the first note, ahead of those about the channels.
    if (!code && r) {
      EXPECT_EQ(english(r->notes)[0],
                "W The file does not name the amplifier model: check that it was made for an FA50x.");
    }
  }
}

TEST(HfdBase, TwoOutputsLeaveASpareSlot) {
  const std::vector<Role> roles = {Role::Woofer, Role::Tweeter};
  auto b = resolve(project_of({hfd_test::two_way()}, 7), 1, with(roles));
  ASSERT_TRUE(b.has_value()) << b.error().en;
  EXPECT_EQ(b->outputs, 2u);
  // The channel array keeps three slots even for two outputs. The spare one is a pass-through
  // numbered 3 without a role, so it appears in neither subs() nor heads().
  EXPECT_EQ(b->channels[2], model::BaseChannel::pass_through(3));
  EXPECT_FALSE(b->channels[2].role);
  EXPECT_TRUE(b->subs().empty());
  EXPECT_EQ(b->heads(), (std::vector<std::size_t>{0, 1}));
}

TEST(HfdBase, PresetProblemsAreAllListed) {
  auto p = project_of({hfd_test::three_way()});
  // A reference into the project: the mute and the unstable section set here stay in place for the
  // second resolve below.
  auto& chains = p.presets[0].channels;
  chains[0].mute = true;
  chains[1].biquads.push_back(hp(20));
  // a2 = 1 puts the poles of this section on the unit circle. It is appended after the output's
  // own two, hence section 3 in the message.
  chains[1].biquads.back().a2 = 1.0;
  chains.push_back(channel(4, {lp(100)}));
  // An output too many is reported alone; the muted output and the unstable section come up only
  // once output 4 is gone.
  auto extra = resolve(p, 1, std::nullopt);
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(reasons_of(extra.error()), std::vector<std::string>{"output 4: an FA253 has only 3 outputs"});
  chains.pop_back();
  chains[2].biquads.clear();
  auto many = resolve(p, 1, std::nullopt);
  ASSERT_FALSE(many.has_value());
  const auto reasons = reasons_of(many.error());
  // One reason for each output, in output order, so a fault in the first does not hide the others.
  ASSERT_EQ(reasons.size(), 3u) << many.error().en;
  EXPECT_EQ(reasons[0], "Output 1: output muted in the file");
  EXPECT_TRUE(reasons[1].starts_with("Output 2: section 3 is unstable (a1 = 1.99")) << reasons[1];
  EXPECT_EQ(reasons[2], "Output 3: no filter (neither biquad nor own FIR): full-range output");

  // Only a gain and an additional gain that cancel: the preset is empty.
  auto empty = project_of({hfd_test::three_way()});
  for (auto& c : empty.presets[0].channels) {
    c.biquads.clear();
  }
  // 3 dB and -3 dB add up to 0, so the output does nothing and the preset still counts as an
  // unfilled template.
  empty.presets[0].channels[0].gain_db = 3;
  empty.presets[0].channels[0].additional_gain_db = -3;
  EXPECT_FALSE(hfd::base::is_configured(empty.presets[0]));
  auto r = resolve(empty, 1, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(reasons_of(r.error())[0],
            "it is empty (HFD template default): every output would be full range, tweeter included");
  // Inverted polarity alone is a setting that changes the output, which is enough to make the
  // preset configured.
  empty.presets[0].channels[0].invert = true;
  EXPECT_TRUE(hfd::base::is_configured(empty.presets[0]));

  hfd::HfdPreset blank;
  blank.index = 2;
  auto two = project_of({hfd_test::three_way(1), blank, hfd_test::three_way(3)});
  // The result holds preset numbers, not positions: the blank preset 2 is left out and 3 keeps its
  // number.
  EXPECT_EQ(hfd::base::configured_presets(two), (std::vector<std::uint8_t>{1, 3}));
}

TEST(HfdBase, GlobalDelays) {
  auto p = project_of({hfd_test::three_way()});
  for (auto& c : p.presets[0].channels) c.global_delay = hfd::HfdGlobalDelay{100, true};
  auto b = resolve(p, 1, std::nullopt);
  ASSERT_TRUE(b.has_value()) << b.error().en;
  // 100 µs is 9.375 samples, rounded to 9. The same value on every output is added to each
  // channel, but the note about it must appear only once.
  for (const auto& c : b->channels) EXPECT_EQ(c.delay_samples, 9u);
  const auto notes = english(b->notes);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return n.starts_with("W Global delay"); }), 1);
  EXPECT_EQ(notes[0], "W Global delay of 100 µs (9 samples) added to every output delay (the ZEV3-213 has no global "
                      "delay on firmware 5.82, and the tool writes none on 5.83); HFD may round the sum differently "
                      "by ±1 sample.");

  // One common value is needed, so different global delays are refused. The message gives them in
  // samples: 200 µs is 18.75, rounded to 19.
  auto q = project_of({hfd_test::two_way()}, 7);
  q.presets[0].channels[0].global_delay = hfd::HfdGlobalDelay{100, true};
  q.presets[0].channels[1].global_delay = hfd::HfdGlobalDelay{200, true};
  const std::vector<Role> roles = {Role::Woofer, Role::Tweeter};
  auto r = resolve(q, 1, with(roles));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(reasons_of(r.error()),
            std::vector<std::string>{"global delays (GlobalDelay) differ between outputs (samples 1: 9, 2: 19)"});
  EXPECT_NE(r.error().fr.find("(échantillons 1\u00a0: 9, 2\u00a0: 19)"), std::string::npos);

  // The longest delay depends on the output count.
  q.presets[0].channels[0].global_delay.reset();
  q.presets[0].channels[1].global_delay.reset();
  // 4000 samples are more than the 3000 allowed with three outputs but fit within the 4500 allowed
  // with two, so this resolves.
  q.presets[0].channels[1].delay_us = 4000 / 0.09375;
  EXPECT_TRUE(resolve(q, 1, with(roles)).has_value());
}

// Sets the flags that make a FIR count as in use: loaded, enabled and part of the preset's
// program. The cases below clear one of them or alter the taps to see what each changes.
hfd::HfdFir fir_of(std::vector<double> taps, bool enabled = true) {
  hfd::HfdFir f;
  f.coefficients = std::move(taps);
  f.enabled = enabled;
  f.loaded = true;
  f.fir_object_used = true;
  return f;
}

TEST(HfdBase, FirPlans) {
  {
    auto b = resolve(fixture("fir_fa253.xml"), 1, std::nullopt);
    ASSERT_TRUE(b.has_value()) << b.error().en;
    EXPECT_TRUE(b->has_fir);
    const auto* per = b->fir.channel_filters();
    ASSERT_TRUE(per);
    ASSERT_EQ((*per).size(), 3u);
    // What an output without a FIR of its own receives in a per-output plan: a single 1 followed
    // by nine zeros, which leaves the signal unchanged, with no name and not enabled.
    const ampwire::fir::FirFilter neutral{{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, false};
    EXPECT_EQ((*per)[0], neutral);
    EXPECT_EQ((*per)[2], neutral);
    EXPECT_EQ((*per)[1]->name, "Tweeter.txt");
    EXPECT_TRUE((*per)[1]->enabled);
    EXPECT_EQ((*per)[1]->taps.size(), 8u);
  }
  {
    auto b = resolve(fixture("fir_fa253.xml"), 2, std::nullopt);
    ASSERT_TRUE(b.has_value()) << b.error().en;
    // The second preset uses the global program: one filter on the input in place of one per
    // output.
    const auto* in = b->fir.global_filter();
    ASSERT_TRUE(in);
    EXPECT_EQ(*in, (ampwire::fir::FirFilter{{1.0, 0.5, 0.25, 0.125}, "room.txt", true}));
  }

  const std::vector<Role> two = {Role::Woofer, Role::Tweeter};
  // change edits a fresh two-way project. Empty reasons mean that the preset must be accepted, and
  // only then are the warnings compared.
  struct Case {
    std::string name;
    std::function<void(hfd::HfdProject&)> change;
    std::vector<std::string> reasons;
    std::vector<std::string> warnings;  // FIR notes
  };
  const std::vector<double> big(2000, 0.001);
  std::vector<double> minus(5, 0.1);
  // The range is open, so -128 itself is already outside it. The message counts coefficients from
  // 0, as this index does.
  minus[3] = -128.0;
  // An output FIR may hold 1500 taps, or fewer when its own maxtaps says so, while 4000 on the
  // input are accepted. Data in the wrong place for the selected program, or in both places, is
  // refused, because choosing one would drop a filter the user loaded. Data that cannot take
  // effect, such as all zeros, only draws a warning.
  const Case cases[] = {
      {"output FIR too long", [&](auto& p) { p.presets[0].channels[1].fir = fir_of(big); },
       {"Output 2, \"FIR\": 2000 coefficients, at most 1500"}, {}},
      {"maxtaps", [&](auto& p) { p.presets[0].channels[1].fir = fir_of(std::vector<double>(600, 0.001)); p.presets[0].channels[1].fir->maxtaps = 512; },
       {"Output 2, \"FIR\": 600 coefficients, at most 512"}, {}},
      {"long input FIR", [&](auto& p) { p.presets[0].input_fir = fir_of(std::vector<double>(4000, 0.001)); }, {}, {}},
      {"tap out of range", [&](auto& p) { p.presets[0].channels[1].fir = fir_of(minus); },
       {"Output 2, \"FIR\": coefficient 3 = -128: outside the DSP range (|h| < 128)"}, {}},
      {"both programs", [&](auto& p) { p.presets[0].input_fir = fir_of({1.0}); p.presets[0].channels[1].fir = fir_of({1.0}); },
       {"data in both the input FIR and output FIRs: only one FIR program is possible"}, {}},
      {"input with program 1", [&](auto& p) { p.presets[0].input_fir = fir_of({1.0}); p.presets[0].channels[0].application_select = 1; },
       {"the FIR program is per output but only the input FIR holds data"}, {}},
      {"outputs with program 0", [&](auto& p) { p.presets[0].channels[1].fir = fir_of({1.0}); p.presets[0].application_select = 0; },
       {"the FIR program is global but only output FIRs hold data"}, {}},
      {"programs differ", [&](auto& p) { p.presets[0].channels[0].application_select = 0; p.presets[0].channels[1].application_select = 1; p.presets[0].channels[1].fir = fir_of({1.0}); },
       {"FIR program (applicationSelect) differs between outputs (1 \u27a1 0, 2 \u27a1 1)"}, {}},
      {"unknown program", [&](auto& p) { p.presets[0].channels[1].application_select = 2; },
       {"unknown FIR program (applicationSelect) 2 (0 global, 1 per output)"}, {}},
      {"dspapp", [&](auto& p) { p.presets[0].channels[0].application_select = 0; p.presets[0].channels[0].dsp_app = 1; p.presets[0].input_fir = fir_of({1.0}); },
       {}, {"W Output 1: dspapp (1) differs from applicationSelect (0): applicationSelect used"}},
      {"outside the program", [&](auto& p) { p.presets[0].input_fir = fir_of({1.0}); p.presets[0].input_fir->fir_object_used = false; },
       {}, {"W Input FIR: coefficients present but outside the preset's FIR program: ignored"}},
      {"all zero", [&](auto& p) { p.presets[0].channels[1].fir = fir_of({0.0, 0.0}); },
       {}, {"W Output 2, \"FIR\": marked loaded and enabled but every coefficient is zero: ignored"}},
      {"bypassed and ntaps", [&](auto& p) { p.presets[0].channels[1].fir = fir_of(std::vector<double>(500, 0.001), false); p.presets[0].channels[1].fir->ntaps = 512; },
       {}, {"W Output 2, \"FIR\": loaded but disabled (bypassed)", "W Output 2, \"FIR\": ntaps=512 but 500 coefficients: the coefficients are used"}},
      {"no FIR option", [&](auto& p) { p.fir_capable = false; p.presets[0].channels[1].fir = fir_of({1.0}); },
       {"FIR data for a unit without the FIR option (fircapable=\"false\")"}, {}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so that one change cannot leak into the next.
    auto p = project_of({hfd_test::two_way()}, 7);
    c.change(p);
    auto r = resolve(p, 1, with(two));
    if (c.reasons.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().en;
      std::vector<std::string> fir_notes;
      for (const auto& n : english(r->notes)) {
        // Notes on other subjects, such as roles, are left out so that the rest can be compared as
        // a whole list.
        if (n.find("FIR") != std::string::npos || n.find("dspapp") != std::string::npos) fir_notes.push_back(n);
      }
      EXPECT_EQ(fir_notes, c.warnings) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(reasons_of(r.error()), c.reasons) << c.name;
    }
  }

  // Data outside the program is not in use: no plan.
  auto p = project_of({hfd_test::two_way()}, 7);
  p.presets[0].input_fir = fir_of({1.0});
  p.presets[0].input_fir->fir_object_used = false;
  auto r = resolve(p, 1, with(two));
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_fir);
  EXPECT_TRUE(r->fir.is_off());

  // An output with no section of its own is full range, whatever the input FIR does.
  auto q = project_of({hfd_test::two_way()}, 7);
  // The input FIR acts on all outputs together and cannot keep low frequencies away from a single
  // driver, so output 1 still needs a filter of its own.
  q.presets[0].input_fir = fir_of({1.0, 0.5});
  q.presets[0].channels[0].biquads.clear();
  auto full = resolve(q, 1, with(two));
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(reasons_of(full.error()),
            std::vector<std::string>{"Output 1: no filter (neither biquad nor own FIR): full-range output"});
}

TEST(HfdBase, FirNames) {
  // Only the part after the last slash or backslash is kept, and spaces around it are trimmed. The
  // é is two bytes in UTF-8 but becomes a single underscore.
  EXPECT_EQ(hfd::base::fir_name("C:\\HFD\\fir\\ Tweeter \u00e9.txt "), "Tweeter _.txt");
  EXPECT_EQ(hfd::base::fir_name("/home/a/b.txt"), "b.txt");
  // Names are cut to 31 characters.
  EXPECT_EQ(hfd::base::fir_name(std::string(40, 'x')), std::string(31, 'x'));
  // A path that ends in a separator leaves nothing after it, so there is no name rather than an
  // empty one.
  EXPECT_EQ(hfd::base::fir_name("dir\\"), std::nullopt);
  EXPECT_EQ(hfd::base::fir_name(""), std::nullopt);
  EXPECT_EQ(hfd::base::fir_name("a\tb"), "a_b");
}

}  // namespace
