/*
 * Checks the files that a measurement leaves behind: WAV recordings, FRD response tables and the
 * JSON session record. WAV input is built byte by byte in memory and decoded, or written to a
 * temporary folder and read back, so header layout, sample scaling and refusals are each pinned.
 * The record tests go from a program, a take and an optional analysis result to a SessionRecord,
 * and from there to text and a saved file. Error texts depend on the global language byte, which
 * the record fixture resets after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/bytes.hpp"
#include "measure/export.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"
#include "text/i18n.hpp"

namespace {

using measure::MeasureError;
namespace exports = measure::exports;

// Copies by iterator, so zero bytes inside the string survive; the header-only case further down
// relies on that.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A PCM WAV file written field by field: the plain 16-byte fmt chunk, a LIST chunk of odd length
// before the data to be skipped, then the interleaved sample bytes.
std::vector<std::uint8_t> pcm_wav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                  const std::vector<std::uint8_t>& data) {
  namespace le = base::le;
  std::vector<std::uint8_t> out;
  // Appends exactly four characters and leaves out the literal's terminating zero.
  const auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size counts everything after itself: 4 for WAVE, 24 for the fmt chunk with its
  // header, 8 + 3 + 1 for LIST with its pad byte, 8 for the data header, then the samples. Four
  // sample bytes give 52.
  le::append<std::uint32_t>(out, static_cast<std::uint32_t>(4 + 24 + 8 + 3 + 1 + 8 + data.size()));
  tag("WAVE");
  tag("fmt ");
  le::append<std::uint32_t>(out, 16);
  le::append<std::uint16_t>(out, 1);
  le::append<std::uint16_t>(out, channels);
  le::append<std::uint32_t>(out, rate);
  // Bytes per second, then bytes per frame. Stereo 24-bit at 96000 Hz gives 576000 and 6.
  le::append<std::uint32_t>(out, rate * channels * bits / 8);
  le::append<std::uint16_t>(out, static_cast<std::uint16_t>(channels * bits / 8));
  le::append<std::uint16_t>(out, bits);
  tag("LIST");
  // The chunk declares 3 bytes but 4 follow, because RIFF chunks start on even offsets. A reader
  // that skipped only the declared length would land on the pad byte and miss the data chunk.
  le::append<std::uint32_t>(out, 3);
  out.insert(out.end(), {'a', 'b', 'c', 0});
  tag("data");
  le::append<std::uint32_t>(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Compares the written header with literal bytes, then reads the file back. The 2.0 sample shows
// that values beyond full scale are stored as they are.
TEST(MeasureWav, WritesTheExtensibleFloatLayoutToTheByte) {
  test_support::TempFolder folder;
  const auto path = folder / "a.wav";
  const std::vector<float> samples = {1.0F, -0.5F, 2.0F};  // unchanged and unclipped
  ASSERT_TRUE(exports::write_wav(path, samples, 48000));
  const std::string file = test_support::read_file(path);
  // The explicit length 68 is needed because the header contains zero bytes, which would end a
  // plain C string. The RIFF size 0x48 is 72, the 80-byte file less its first 8; the data size
  // 0x0c is three 4-byte floats. The literal is split before "data" because d and a are hex digits
  // and would otherwise join the escape \x71.
  const std::string expected_header(
      "RIFF\x48\x00\x00\x00WAVEfmt \x28\x00\x00\x00\xfe\xff\x01\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x20\x00"
      "\x16\x00\x20\x00\x01\x00\x00\x00\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
      "data\x0c\x00\x00\x00",
      68);
  ASSERT_EQ(file.size(), 68u + 12u);
  EXPECT_EQ(file.substr(0, 68), expected_header);
  // 1.0F is 0x3f800000, stored with its lowest byte first.
  EXPECT_EQ(file.substr(68, 4), std::string("\x00\x00\x80\x3f", 4));

  auto back = exports::read_wav(path);
  ASSERT_TRUE(back) << back.error().debug();
  EXPECT_EQ(back->samples, samples);
  EXPECT_EQ(back->rate, 48000u);

  // No samples is a valid recording: the file is written and its rate survives the round trip.
  ASSERT_TRUE(exports::write_wav(folder / "empty.wav", {}, 44100));
  EXPECT_EQ(exports::read_wav(folder / "empty.wav"), (exports::Wav{{}, 44100}));

  // A zero rate is refused on writing as well as on reading, with the path in front of the reason.
  EXPECT_EQ(exports::write_wav(folder / "zero.wav", samples, 0).error(),
            MeasureError(MeasureError::File{(folder / "zero.wav").string() + ": sample rate 0"}));
  // The parent folder does not exist, so opening fails, and the system's own reason is passed on
  // after the path.
  const auto nowhere = folder / "missing" / "a.wav";
  EXPECT_EQ(exports::write_wav(nowhere, samples, 48000).error(),
            MeasureError(MeasureError::File{nowhere.string() + ": No such file or directory"}));
}

TEST(MeasureWav, ReadsTheFirstChannelOfIntegerFiles) {
  // Stereo 24-bit: the left channel, the largest positive value just below 1.
  const auto stereo24 = pcm_wav(2, 96000, 24, {0xff, 0xff, 0x7f, 0x01, 0x00, 0x00,   // left max, right 1
                                               0x00, 0x00, 0x80, 0x00, 0x00, 0x00,   // left min
                                               0x00, 0x00, 0xc0, 0x00, 0x00, 0x00});  // left −0.5
  auto wav = exports::decode_wav(stereo24);
  ASSERT_TRUE(wav) << wav.error().en;
  EXPECT_EQ(wav->rate, 96000u);
  ASSERT_EQ(wav->samples.size(), 3u);
  EXPECT_LT(wav->samples[0], 1.0F);
  // The scale is 2^23, not the largest value: 0x7fffff gives 8388607 / 8388608, just under 1,
  // while the lowest value reaches exactly -1. A float's 24-bit significand holds this quotient
  // exactly, so EXPECT_EQ is sound.
  EXPECT_EQ(wav->samples[0], static_cast<float>(8388607.0 / 8388608.0));
  EXPECT_EQ(wav->samples[1], -1.0F);
  EXPECT_EQ(wav->samples[2], -0.5F);

  struct Case {
    std::uint16_t bits;
    std::vector<std::uint8_t> data;
    std::vector<float> samples;
  };
  // Little-endian samples divided by half their range: 0x4000 is 16384 / 32768 = 0.5, and
  // 0xc0000000 as a signed 32-bit value is -0.5. For 8 bits, 255 gives (255 - 128) / 128.
  const Case cases[] = {
      {16, {0x00, 0x40, 0x00, 0x80}, {0.5F, -1.0F}},
      {32, {0x00, 0x00, 0x00, 0xc0}, {-0.5F}},
      // 8-bit samples are unsigned around 128.
      {8, {128, 0, 255, 192}, {0.0F, -1.0F, 127.0F / 128.0F, 0.5F}},
  };
  for (const Case& c : cases) {
    auto read = exports::decode_wav(pcm_wav(1, 8000, c.bits, c.data));
    ASSERT_TRUE(read) << c.bits << ": " << read.error().en;
    EXPECT_EQ(read->samples, c.samples) << c.bits;
  }
}

TEST(MeasureWav, RefusesWhatIsNotAReadableWaveFile) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // One byte is cut from the end while the header still declares four, so the shortfall lies in
  // the data chunk and not in a header.
  auto truncated = pcm_wav(1, 8000, 16, {1, 2, 3, 4});
  truncated.resize(truncated.size() - 1);
  auto no_rate = pcm_wav(1, 0, 16, {1, 2});
  auto odd_bits = pcm_wav(1, 8000, 12, {1, 2});
  auto no_channel = pcm_wav(0, 8000, 16, {});
  // Each row passes the checks of the rows above its kind of fault and fails on one thing. The
  // explicit length 12 keeps the zero size bytes in the second row.
  const Case cases[] = {
      {bytes_of("garbage"), "no RIFF WAVE header"},
      {bytes_of(std::string("RIFF\0\0\0\0WAVE", 12)), "no fmt chunk"},
      {truncated, "unexpected end of file in the data chunk"},
      {no_rate, "sample rate 0"},
      {odd_bits, "unsupported sample format: 12 bits"},
      {no_channel, "no channel"},
  };
  // The English member is compared directly, so the result does not depend on the current
  // language.
  for (const Case& c : cases) {
    auto wav = exports::decode_wav(c.bytes);
    ASSERT_FALSE(wav) << c.error;
    EXPECT_EQ(wav.error().en, c.error);
  }
  // The reasons are said in each language, the file's path before them.
  EXPECT_EQ(exports::decode_wav(truncated).error(),
            i18n::Message("fin de fichier inattendue dans le bloc de données", "unexpected end of file in the data chunk",
                          "unerwartetes Dateiende im Datenblock", "uventet filslutt i datablokken"));
  test_support::TempFolder folder;
  test_support::write_file(folder / "x.wav", "garbage");
  const auto garbage = (folder / "x.wav").string();
  // The error carries the path and reason both as one string and as a message per language; French
  // puts a no-break space before the colon.
  EXPECT_EQ(exports::read_wav(folder / "x.wav").error(),
            MeasureError(MeasureError::File{garbage + ": no RIFF WAVE header",
                                            i18n::Message(garbage + "\u00a0: pas d'en-tête RIFF WAVE",
                                                          garbage + ": no RIFF WAVE header",
                                                          garbage + ": kein RIFF-WAVE-Kopf",
                                                          garbage + ": ingen RIFF WAVE-hode")}));
  {
    // The braces end this object's lifetime after the one German check.
    const test_support::Language german(i18n::Lang::De);
    EXPECT_EQ(exports::read_wav(folder / "x.wav").error().text(), "Datei: " + garbage + ": kein RIFF-WAVE-Kopf");
  }
  EXPECT_EQ(exports::read_wav(folder / "none.wav").error(),
            MeasureError(MeasureError::File{(folder / "none.wav").string() + ": No such file or directory"}));
}

TEST(MeasureFrd, WritesLevelAndPhasePerFrequency) {
  test_support::TempFolder folder;
  // Three frequencies but two values: the file expected below has two rows, so writing stops at
  // the shorter list.
  const std::vector<double> freqs = {20.0, 1000.0, 20000.0};
  // A zero value has no finite logarithm and is written as -200 dB. The value -2i has magnitude 2,
  // so 20·log10(2) = 6.0206 dB, and a phase of -90 degrees.
  const std::vector<response::C64> values = {{0.0, 0.0}, {0.0, -2.0}};
  ASSERT_TRUE(exports::write_frd(folder / "a.frd", freqs, values));
  EXPECT_EQ(test_support::read_file(folder / "a.frd"),
            "* Quellor System Setup: frequency (Hz), level (dB), phase (deg)\n"
            "20.0000 -200.0000 0.000\n"
            "1000.0000 6.0206 -90.000\n");
  const auto nowhere = folder / "no" / "a.frd";
  EXPECT_EQ(exports::write_frd(nowhere, freqs, values).error(),
            MeasureError(MeasureError::File{nowhere.string() + ": No such file or directory"}));
}

// Checks which fields a stored record may lack. Flags that are unknown are written as null, not
// false, and must come back as unknown.
TEST(MeasureRecords, RigStatsAndTakesReadOldAndNewForms) {
  using nlohmann::ordered_json;
  measure::runner::RigStats stats{1, 2, 3, 4000, {true, std::nullopt}, {std::nullopt, false}, 0.5, 7};
  EXPECT_EQ(measure::runner::to_json(stats).dump(),
            R"({"underruns":1,"overflows":2,"xruns":3,"last_xrun_frame":4000,"raw":[true,null],)"
            R"("exclusive":[null,false],"input_peak":0.5,"clipped":7})");
  EXPECT_EQ(measure::runner::rig_stats_from_json(measure::runner::to_json(stats)), stats);
  // An older record without last_xrun_frame, raw and exclusive still loads, with those fields
  // empty. input_peak is not optional, as the next failure shows.
  auto old = measure::runner::rig_stats_from_json(
      ordered_json::parse(R"({"underruns":0,"overflows":0,"xruns":1,"input_peak":0.25,"clipped":0})"));
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->last_xrun_frame, std::nullopt);
  EXPECT_EQ(old->raw, (std::array<std::optional<bool>, 2>{}));
  EXPECT_EQ(measure::runner::rig_stats_from_json(ordered_json::parse(R"({"underruns":0,"overflows":0,"xruns":1})")).error(),
            "missing field `input_peak`");

  measure::runner::Take take{48000, 44100, {0, 24000}, stats, {0.5F}, {}};
  auto back = measure::runner::take_from_json(measure::runner::to_json(take));
  ASSERT_TRUE(back) << back.error();
  take.mic.clear();  // the recordings are stored as sound files, not in the record
  EXPECT_EQ(*back, take);
  // The stats object is empty too, yet the missing starts is what gets reported, which fixes the
  // order of the checks.
  EXPECT_EQ(measure::runner::take_from_json(ordered_json::parse(R"({"out_rate":1,"in_rate":1,"stats":{}})")).error(),
            "missing field `starts`");
}

// The record tests set the global language by hand; this puts French back even when one of them
// stops early.
class MeasureSession : public ::testing::Test {
 protected:
  void TearDown() override { i18n::CURRENT = 0; }
};

TEST_F(MeasureSession, RecordOfAFailedAnalysis) {
  // Set before the record is made, because the analysis error ends up in the JSON as a sentence in
  // the current language.
  i18n::CURRENT = 1;
  // Nothing is added to the builder, and the program still holds one second of silence, as the
  // segment in the expected text shows.
  const auto program = measure::program::ProgramBuilder(48000, -12, -20, false, 1).build();
  measure::runner::Take take{48000, 48000, {0}, {}, {}, {}};
  take.stats.input_peak = 0.125;
  const std::expected<measure::analysis::Analysis, MeasureError> failed = std::unexpected(MeasureError::NoReference{});
  const auto record = exports::SessionRecord::of("Out", "Mic \"1\"", program, take, &failed);
  // A tenth of a second in samples: 4800 at 48000 Hz, and 4410 at 44100 Hz in the next test. It is
  // present even though the analysis failed.
  EXPECT_EQ(record.ir_t0, 4800u);
  auto text = record.to_text();
  ASSERT_TRUE(text);
  // Compared character by character, so key order, indentation and the .0 of whole doubles count.
  // Results that a failed analysis cannot supply are null or empty lists, and the keys stay in
  // place.
  EXPECT_EQ(*text, R"({
  "detector": 1,
  "output": "Out",
  "input": "Mic \"1\"",
  "out_rate": 48000,
  "in_rate": 48000,
  "program": {
    "rate": 48000,
    "peak_db": -12.0,
    "probe_db": -20.0,
    "segments": [
      {
        "signal": "Silence",
        "routing": 1,
        "len": 48000
      }
    ],
    "self_timed": false
  },
  "starts": [
    0
  ],
  "stats": {
    "underruns": 0,
    "overflows": 0,
    "xruns": 0,
    "last_xrun_frame": null,
    "raw": [
      null,
      null
    ],
    "exclusive": [
      null,
      null
    ],
    "input_peak": 0.125,
    "clipped": 0
  },
  "drift_ppm": null,
  "latency_ms": null,
  "residual_us": null,
  "detections": [],
  "warnings": [],
  "ir_t0": 4800,
  "error": "The program has fewer than two reference chirps, or no sweep usable for timing"
})");
  test_support::TempFolder folder;
  ASSERT_TRUE(record.save(folder / "session.json"));
  EXPECT_EQ(test_support::read_file(folder / "session.json"), *text);
  // save() reports failure when the folder does not exist; it does not create it.
  EXPECT_FALSE(record.save(folder / "no" / "session.json"));
}

TEST_F(MeasureSession, RecordOfAnAnalysisAndOfNeither) {
  const auto program = measure::program::ProgramBuilder(44100, -12, -20, false, 1).build();
  const measure::runner::Take take{44100, 44100, {0}, {}, {}, {}};
  measure::analysis::Analysis analysis;
  analysis.rate = 44100;
  // Latency is held in samples and recorded in milliseconds: 441 / 44100 s is 10 ms.
  analysis.latency = 441;
  analysis.drift_ppm = 260;
  // JSON has no NaN, so this must come out as null and not as a number.
  analysis.residual_us = std::numeric_limits<double>::quiet_NaN();
  analysis.warnings = {measure::Warning::Drift{260}};
  analysis.detections = {{3, measure::program::Signal::reference(), 1000, 1441.5, 50.25, 1.5}};
  const std::expected<measure::analysis::Analysis, MeasureError> ok = analysis;
  const auto record = exports::SessionRecord::of("o", "i", program, take, &ok);
  const auto j = nlohmann::ordered_json::parse(*record.to_text());
  EXPECT_EQ(j["latency_ms"], 10.0);
  EXPECT_EQ(j["drift_ppm"], 260.0);
  EXPECT_TRUE(j["residual_us"].is_null());
  EXPECT_EQ(j["ir_t0"], 4410);
  EXPECT_EQ(j["warnings"].dump(), R"([{"Drift":{"ppm":260.0}}])");
  EXPECT_EQ(j["detections"].dump(),
            R"([{"segment":3,"signal":"Reference","emission":1000,"arrival":1441.5,"pnr_db":50.25,"residual_us":1.5}])");
  EXPECT_TRUE(j["error"].is_null());

  // A null pointer means that no analysis was made, a third state beside success and failure: the
  // record then has neither results nor an error.
  const auto neither = exports::SessionRecord::of("o", "i", program, take, nullptr);
  EXPECT_EQ(neither.error, std::nullopt);
  EXPECT_EQ(neither.drift_ppm, std::nullopt);
  // A device name that is not UTF-8 cannot be written as JSON: refused, not half written.
  const auto broken = exports::SessionRecord::of("\xff", "i", program, take, nullptr);
  test_support::TempFolder folder;
  EXPECT_FALSE(broken.save(folder / "session.json"));
  // Shows that the text is completed before the file is created, so a refused record leaves
  // nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(folder / "session.json"));
}

}  // namespace
