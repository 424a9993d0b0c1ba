/*
 * Checks how the blocks of a preset become output channels: the order of biquads, the blocks set
 * aside with a note, the faults that refuse the project, and the values and defaults that come
 * out. A body of blocks is wrapped as preset 1 by read_project; read_preset and refusal build on
 * it for bodies that should read and bodies that should not. Notes about a preset travel with it,
 * while those about the whole project, such as the decimal comma, are seen just through
 * read_project. In the ordering tests b0 is a mere tag that identifies a biquad.
 */
#include <gtest/gtest.h>

#include "design/hfd/parse.hpp"
#include "design/notes.hpp"
#include "fixtures.hpp"

namespace {

using hfd::parse::parse_bytes;
using hfd_test::biquad;
using hfd_test::chain;
using hfd_test::preset;
using hfd_test::project_with;
using design_test::english;

// The project of one preset with the given body.
hfd::parse::Result<hfd::HfdProject> read_project(std::string_view body) {
  // The fixed index 1 is why the expected texts begin with "Preset 1".
  return parse_bytes(project_with(preset(1, body)));
}

hfd::HfdPreset read_preset(std::string_view body) {
  auto p = read_project(body);
  // EXPECT, because the ASSERT macros return without a value and do not compile in a function that
  // returns one. The error is asked for only when there is one.
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().en);
  // After a failed read the caller carries on with an empty preset that has no channels, so check
  // the size or use at() before looking at one.
  return p ? p->presets.at(0) : hfd::HfdPreset{};
}

std::string refusal(std::string_view body) {
  auto p = read_project(body);
  EXPECT_FALSE(p.has_value());
  // A body that reads after all gives an empty string, so the caller's comparison fails too and
  // prints the body concerned.
  return p ? std::string() : p.error().en;
}

// A biquad told apart by its b0, linked to `next`.
std::string linked(std::string_view id, std::string_view title, int g, double b0, std::string_view next) {
  // The zero coefficients are spelled out because a biquad that lacks one, such as <a2>, is
  // refused. An empty `next` still writes a sink, but one that leads to no block.
  return fmt::format(
      "<processobj id=\"{}\" title=\"{}\" processtype=\"ptBiquad\" groupid=\"{}\"><b0 value=\"{}\"/><b1 value=\"0\"/>"
      "<b2 value=\"0\"/><a1 value=\"0\"/><a2 value=\"0\"/><sinks><sink connectedTo=\"{}\"/></sinks></processobj>\n",
      id, title, g, b0, next);
}

std::string impulse_to(int g, std::string_view first) {
  // Writes the delay and gain along with the impulse block, since an output without them is
  // refused. The spaces around Left let a test see that the output name is trimmed.
  return fmt::format(
      "<processobj id=\"i{0}\" title=\"Out {0}\" processtype=\"ptImpulse\" groupid=\"{0}\"><outputname value=\" Left \"/>"
      "<sinks><sink connectedTo=\"{1}\"/></sinks></processobj>\n"
      "<processobj id=\"d{0}\" processtype=\"ptDelay\" groupid=\"{0}\"><delay value=\"0\"/></processobj>\n"
      "<processobj id=\"g{0}\" processtype=\"ptGain\" groupid=\"{0}\"><gain value=\"0\"/></processobj>\n",
      g, first);
}

std::vector<double> b0s(const hfd::HfdChannel& c) {
  std::vector<double> out;
  for (const auto& q : c.biquads) out.push_back(q.b0);
  return out;
}

TEST(HfdPreset, BiquadOrder) {
  // Links from the impulse block win over the file order, with no note.
  {
    // The file order would give 3, 1, 2 and the titles x, y, z hold no numbers, so 1, 2, 3 can
    // come only from following i1 to a, b and c.
    auto p = read_preset(linked("c", "x", 1, 3, "") + linked("a", "y", 1, 1, "b") + impulse_to(1, "a") +
                         linked("b", "z", 1, 2, "c"));
    EXPECT_EQ(b0s(p.channels.at(0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(p.channels[0].output_name, "Left");
    EXPECT_TRUE(p.notes.empty()) << ::testing::PrintToString(english(p.notes));
  }
  struct Case {
    std::string body;
    std::vector<double> order;
    std::string note;
  };
  const std::string titles_note = "W Preset 1, output 1: biquad order taken from the \"BQ n\" titles (incomplete chain)";
  const std::string file_note =
      "W Preset 1, output 1: biquad order taken from the file order (unusable chain and titles)";
  // The chain counts only if the walk from the impulse block reaches all biquads of the output. In
  // the first case it stops after "a", one of three, and the titles sort the rest: "bq1" and " BQ
  // +3" show that case, the space and a plus sign do not matter. chain() writes no links, so the
  // next two cases depend on their titles, and one repeated or unmatched title drops the titles as
  // a whole: "Biquad 2" before "BQ 1" stays in file order.
  const Case cases[] = {
      // Links stop early: titles decide.
      {impulse_to(1, "a") + linked("a", "BQ 2", 1, 2, "none") + linked("b", "bq1", 1, 1, "") +
           linked("c", " BQ +3", 1, 3, ""),
       {1, 2, 3},
       titles_note},
      // Titles that repeat or do not follow the pattern: file order.
      {chain(1, linked("a", "BQ 2", 1, 1, "") + linked("b", "BQ 2", 1, 2, "")), {1, 2}, file_note},
      {chain(1, linked("a", "Biquad 2", 1, 1, "") + linked("b", "BQ 1", 1, 2, "")), {1, 2}, file_note},
      // A link to a biquad of another group ends the walk.
      {impulse_to(1, "a") + linked("a", "BQ 2", 1, 2, "x") + linked("b", "BQ 1", 1, 1, "") +
           impulse_to(2, "x") + linked("x", "BQ 1", 2, 9, ""),
       {1, 2},
       titles_note},
      // A link back to a biquad already in the chain ends the walk instead of looping.
      {impulse_to(1, "a") + linked("a", "BQ 2", 1, 2, "b") + linked("b", "BQ 1", 1, 1, "a") +
           linked("c", "BQ 3", 1, 3, ""),
       {1, 2, 3},
       titles_note},
  };
  for (const auto& c : cases) {
    auto p = read_preset(c.body);
    // An indexed access follows, and read_preset returns no channels when the read failed.
    ASSERT_FALSE(p.channels.empty()) << c.body;
    // In the case with two groups this also shows that the biquad tagged 9 stays with output 2 and
    // does not leak into output 1.
    EXPECT_EQ(b0s(p.channels[0]), c.order) << c.body;
    EXPECT_EQ(english(p.notes), std::vector<std::string>{c.note}) << c.body;
  }
}

TEST(HfdPreset, BlocksOutsideTheChains) {
  // Seven blocks lie outside the chains but six are reported: the ptIO block without a group is
  // dropped silently, while the one in group 1 gets a note. The complete chain at the end is there
  // so that the preset itself reads.
  const auto p = read_preset(
      "<processobj id=\"x\" title=\"Stray\" processtype=\"ptGain\" groupid=\"0\"/>"
      "<processobj id=\"y\" title=\"Far\" processtype=\"ptBiquad\" groupid=\"9\"/>"
      "<processobj id=\"z\" title=\"Loose\" processtype=\"ptBiquad\" groupid=\"-1\"/>"
      "<processobj id=\"w\" processtype=\"ptIO\"/>"
      "<processobj title=\"Mystery\" processtype=\"ptSum\" groupid=\"1\"/>"
      "<processobj title=\"Out\" processtype=\"ptIO\" groupid=\"1\"/>"
      "<processobj title=\"Side FIR\" processtype=\"ptFir\"><input value=\"false\"/></processobj>" +
      chain(1));
  // Notes about the preset come before those about an output, whatever the file order: "Side FIR"
  // is written after "Mystery" and "Out" but listed ahead of them. A block without a group shows
  // as "group ?".
  EXPECT_EQ(english(p.notes),
            (std::vector<std::string>{
                "W Preset 1: block \"Stray\" (ptGain, group 0) unknown or outside the output chains, ignored",
                "W Preset 1: block \"Far\" (ptBiquad, group 9) unknown or outside the output chains, ignored",
                "W Preset 1: block \"Loose\" (ptBiquad, group -1) unknown or outside the output chains, ignored",
                "W Preset 1: block \"Side FIR\" (ptFir, group ?) unknown or outside the output chains, ignored",
                "W Preset 1, output 1: block \"Mystery\" (ptSum, group 1) unknown or outside the output chains, ignored",
                "W Preset 1, output 1: block \"Out\" (ptIO, group 1) unknown or outside the output chains, ignored",
            }));
  EXPECT_EQ(p.notes[0].message.fr,
            "Préréglage 1\u00a0: bloc «\u00a0Stray\u00a0» (ptGain, groupe 0) inconnu ou hors chaîne de sortie, ignoré");
  // "Side FIR" has no group, which would make it the input FIR, but its <input> value of false
  // rules that out.
  EXPECT_FALSE(p.input_fir);
}

TEST(HfdPreset, Refusals) {
  // With neither a group nor an <input> element, a ptFir block is taken as the preset's input FIR.
  const std::string fir_block = "<processobj title=\"In\" processtype=\"ptFir\"/>";
  // Has no <global> element: the title alone makes this delay a global one.
  const std::string global = "<processobj title=\"GlobalDelay 1\" processtype=\"ptDelay\" groupid=\"1\"><delay value=\"5\"/></processobj>";
  struct Case {
    std::string body;
    std::string english;
  };
  // Apart from the fault under test the bodies are kept close to a complete chain, because the
  // first fault found decides the text. " i1 " repeats i1, so ids are compared without outer
  // spaces. A global delay, known by its title or by <global>, does not stand in for the channel's
  // own delay, hence "no delay block" although one is written. With <global value="maybe"> the bad
  // boolean is reported before the absent <delay>. Where substr follows find('\n'), it removes the
  // first line of chain(1), its impulse block, so that the case can supply its own.
  const Case cases[] = {
      {chain(1) + "<processobj id=\" i1 \" processtype=\"ptIO\"/>", "Preset 1: duplicate block id i1"},
      {fir_block + fir_block + chain(1), "Preset 1: two input FIR objects"},
      {"<processobj processtype=\"ptImpulse\" groupid=\"1\"/>" + chain(1),
       "Preset 1, output 1: 2 ptImpulse blocks (at most 1)"},
      {"<processobj title=\"F\" processtype=\"ptFir\" groupid=\"2\"/><processobj processtype=\"ptFir\" groupid=\"2\"/>" +
           chain(2),
       "Preset 1, output 2: 2 output FIR objects (at most 1)"},
      {"<processobj processtype=\"ptImpulse\" groupid=\"1\"/><processobj processtype=\"ptGain\" groupid=\"1\"/>" + global,
       "Preset 1, output 1: no delay block (ptDelay)"},
      {"<processobj processtype=\"ptGain\" groupid=\"1\"/><processobj title=\"D\" processtype=\"ptDelay\" "
       "groupid=\"1\"><delay value=\"1\"/><global value=\"true\"/></processobj>",
       "Preset 1, output 1: no delay block (ptDelay)"},
      {chain(1, global + global), "Preset 1, output 1: several global delays"},
      {chain(1, "<processobj processtype=\"ptDelay\" groupid=\"1\"><delay value=\"1\"/></processobj>"),
       "Preset 1, output 1: several channel delays"},
      {chain(1, "<processobj title=\"D2\" processtype=\"ptDelay\" groupid=\"1\"/>"),
       "Preset 1, output 1, \"D2\": no <delay> element"},
      {chain(1, "<processobj title=\"D2\" processtype=\"ptDelay\" groupid=\"1\"><global value=\"maybe\"/></processobj>"),
       "Preset 1, output 1, \"D2\", <global>: \"maybe\" is not a boolean (true/false)"},
      {"<processobj processtype=\"ptImpulse\" groupid=\"1\"/><processobj processtype=\"ptDelay\" "
       "groupid=\"1\"><delay value=\"0\"/></processobj>",
       "Preset 1, output 1: 0 gain blocks (ptGain), 1 expected"},
      {chain(1, "<processobj processtype=\"ptGain\" groupid=\"1\"/>"),
       "Preset 1, output 1: 2 gain blocks (ptGain), 1 expected"},
      {"<processobj processtype=\"ptImpulse\" groupid=\"1\"><applicationSelect value=\"x\"/></processobj>" +
           chain(1).substr(chain(1).find('\n') + 1),
       "Preset 1, output 1, <applicationSelect>: \"x\" is not a valid integer"},
      {chain(1, "<processobj title=\"BQ 1\" processtype=\"ptBiquad\" groupid=\"1\"><b0 value=\"1\"/><b1 value=\"0\"/>"
                "<b2 value=\"0\"/><a1 value=\"0\"/></processobj>"),
       "Preset 1, output 1, \"BQ 1\": missing coefficient <a2>"},
      {chain(1, biquad("q", "BQ 1", 1, 1, 0, 0, 0, 0, " enabled=\"on\"")),
       "Preset 1, output 1, \"BQ 1\", attribute enabled: \"on\" is not a boolean (true/false)"},
      {"<eqActive value=\"2\"/>" + chain(1), "Preset 1, <eqActive>: \"2\" is not a boolean (true/false)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.body), c.english) << c.body;

  // The same fault as in the table, read from a complete file and checked in French as well.
  auto fixture = parse_bytes(hfd_test::fixture("missing_coefficient.xml"));
  ASSERT_FALSE(fixture.has_value());
  EXPECT_EQ(fixture.error().en, "Preset 1, output 1, \"BQ 1\": missing coefficient <a2>");
  EXPECT_EQ(fixture.error().fr, "Préréglage 1, sortie 1, «\u00a0BQ 1\u00a0»\u00a0: coefficient <a2> manquant");
}

TEST(HfdPreset, DelaysGainsAndDefaults) {
  // Three outputs with different gaps. Output 1 has two delays: "  globaldelay" is the global one
  // by its title, despite the spaces and lower case, and "Delay" with <global> false is the
  // channel's own. Its gain block leaves out <gain>. Output 2 is a plain chain that shows the
  // defaults. Output 3 has its impulse block replaced by one stating applicationSelect.
  const auto p = read_preset(
      "<processobj id=\"i1\" processtype=\"ptImpulse\" groupid=\"1\"><applicationSelect value=\"1\"/><dspapp "
      "value=\"0\"/></processobj>"
      "<processobj title=\"  globaldelay\" processtype=\"ptDelay\" groupid=\"1\" enabled=\"false\"><delay "
      "value=\"100\"/></processobj>"
      "<processobj title=\"Delay\" processtype=\"ptDelay\" groupid=\"1\"><delay value=\"64\"/><global "
      "value=\"false\"/></processobj>"
      "<processobj title=\"Gain 1\" processtype=\"ptGain\" groupid=\"1\" enabled=\"0\"><additionalgain value=\"2\"/>"
      "<invert value=\"true\"/><mute value=\"1\"/></processobj>" +
      biquad("q", "BQ 1", 1, 0.5, 0, 0, 0, 0, " enabled=\"false\"") + chain(2) +
      "<processobj id=\"i3\" processtype=\"ptImpulse\" groupid=\"3\"><applicationSelect value=\"1\"/></processobj>" +
      chain(3).substr(chain(3).find('\n') + 1));
  ASSERT_EQ(p.channels.size(), 3u);
  const auto& c = p.channels[0];
  EXPECT_EQ(c.application_select, 1);
  // A stated 0 is a value of its own and must not be confused with an element that is absent.
  EXPECT_EQ(c.dsp_app, 0);
  EXPECT_EQ(c.delay_us, 64.0);
  EXPECT_TRUE(c.delay_enabled);
  ASSERT_TRUE(c.global_delay);
  // The 100 µs and the disabled state belong to the global delay; the channel's own delay keeps 64
  // and stays enabled, so the two must not be mixed up.
  EXPECT_EQ(*c.global_delay, (hfd::HfdGlobalDelay{100.0, false}));
  // An absent <gain> does not refuse the preset: it reads as 0 dB with a warning. An absent
  // <delay> in a delay block does refuse it.
  EXPECT_EQ(c.gain_db, 0.0);
  EXPECT_FALSE(c.gain_enabled);
  EXPECT_EQ(c.additional_gain_db, 2.0);
  EXPECT_TRUE(c.invert);
  EXPECT_TRUE(c.mute);
  ASSERT_EQ(c.biquads.size(), 1u);
  EXPECT_FALSE(c.biquads[0].enabled);
  // Filter type and frequency merely describe the biquad, so their absence raises no note: the
  // type stays empty and the frequency unset.
  EXPECT_EQ(c.biquads[0].filter_type, "");
  EXPECT_FALSE(c.biquads[0].f1);
  EXPECT_TRUE(p.channels[1].biquads.empty());
  // Without an enabled attribute a gain block counts as enabled.
  EXPECT_TRUE(p.channels[1].gain_enabled);
  EXPECT_EQ(p.channels[2].output, 3);
  // Chains stating 1 and 1, another stating nothing: the preset's program is 1.
  EXPECT_EQ(p.application_select, 1);
  // The impulse block links to nothing, so the single biquad's order comes from its title.
  EXPECT_EQ(english(p.notes),
            (std::vector<std::string>{
                "W Preset 1, output 1: biquad order taken from the \"BQ n\" titles (incomplete chain)",
                "W Preset 1, output 1, \"Gain 1\": no <gain> element: 0 dB"}));

  // Chains that disagree leave the program unstated.
  const auto q = read_preset(
      "<processobj processtype=\"ptImpulse\" groupid=\"1\"><applicationSelect value=\"0\"/></processobj>" +
      chain(1).substr(chain(1).find('\n') + 1) +
      "<processobj processtype=\"ptImpulse\" groupid=\"2\"><applicationSelect value=\"1\"/></processobj>" +
      chain(2).substr(chain(2).find('\n') + 1));
  // Output 1 states 0 and output 2 states 1, so neither can speak for the preset. The result is
  // empty, not 0, which would look like a stated program.
  EXPECT_FALSE(q.application_select);
}

TEST(HfdPreset, FirObjects) {
  // Group -1 without an <input> element makes "Room" the input FIR, whereas a biquad in group -1
  // is ignored with a note. Its coefficients are written in the order 1, 0, 2 to show that the
  // index decides their place. The FIR in group 1 belongs to output 1 and has no coefficients.
  const auto p = read_preset(
      "<processobj title=\"Room\" processtype=\"ptFir\" groupid=\"-1\"><filename value=\" C:\\a\\room.txt\"/>"
      "<coefficient index=\"1\" value=\"0,5\"/><coefficient index=\"0\" value=\"1\"/>"
      "<coefficient index=\"2\" value=\"-0.25\"/><loaded value=\"true\"/><firobjectused value=\"true\"/>"
      "<ntaps value=\"3\"/><maxtaps value=\"4500\"/></processobj>" +
      chain(1, "<processobj title=\"FIR 1\" processtype=\"ptFir\" groupid=\"1\" enabled=\"true\"/>"));
  ASSERT_TRUE(p.input_fir);
  const auto& in = *p.input_fir;
  EXPECT_EQ(in.coefficients, (std::vector<double>{1.0, 0.5, -0.25}));
  // The file name keeps its leading space, unlike the output name, which is trimmed.
  EXPECT_EQ(in.filename, " C:\\a\\room.txt");
  EXPECT_EQ(in.ntaps, 3u);
  EXPECT_EQ(in.maxtaps, 4500u);
  // "Room" has no enabled attribute, and for a FIR object that reads as disabled, the opposite of
  // a gain block.
  EXPECT_FALSE(in.enabled);
  EXPECT_TRUE(in.loaded);
  EXPECT_TRUE(in.fir_object_used);
  EXPECT_TRUE(in.input);
  const auto& out = p.channels.at(0).fir;
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->enabled);
  EXPECT_FALSE(out->input);
  // A FIR block without coefficients still reads; code that uses one has to expect an empty list.
  EXPECT_TRUE(out->coefficients.empty());

  // The comma in "0,5" is noted for the project.
  auto project = read_project("<processobj processtype=\"ptFir\"><coefficient index=\"0\" value=\"0,5\"/></processobj>" + chain(1));
  ASSERT_TRUE(project.has_value());
  EXPECT_EQ(english(project->notes),
            std::vector<std::string>{"W The file uses a decimal comma (regional format): values read as decimals."});

  struct Case {
    std::string coefficients;
    std::string english;
  };
  // After sorting, the coefficient at position n must have index n. With 0 and 2 the gap shows at
  // position 1, and a lone 1 fails at position 0, so a gap is never filled with zeros. A
  // coefficient without an index or value is refused too, since a guess would shift or change the
  // taps.
  const Case cases[] = {
      {"<coefficient index=\"0\" value=\"1\"/><coefficient index=\"2\" value=\"1\"/>",
       "Preset 1, \"In\": coefficient indices are not 0..N\u22121 (index 2 at position 1)"},
      {"<coefficient index=\"1\" value=\"1\"/>",
       "Preset 1, \"In\": coefficient indices are not 0..N\u22121 (index 1 at position 0)"},
      {"<coefficient value=\"1\"/>", "Preset 1, \"In\": <coefficient> without index attribute"},
      {"<coefficient index=\"0\"/>", "Preset 1, \"In\": <coefficient index=\"0\"> without value"},
      {"<coefficient index=\"a\" value=\"1\"/>", "Preset 1, \"In\": \"a\" is not a valid integer"},
      {"<coefficient index=\"0\" value=\"nan\"/>", "Preset 1, \"In\": \"nan\" is not a finite number"},
  };
  for (const auto& c : cases) {
    // The closing chain(1) gives the preset a valid output, so the FIR block is the only thing
    // left to refuse.
    EXPECT_EQ(refusal("<processobj title=\"In\" processtype=\"ptFir\">" + c.coefficients + "</processobj>" + chain(1)),
              c.english);
  }
}

}  // namespace
