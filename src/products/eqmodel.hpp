// The editable nine-band input equaliser of one amplifier output, as the EQ editor, the automatic
// equaliser, product shelves, kept measurements and system records hold it; its conversion to and
// from the amplifier's 256-byte input-EQ block (through ampwire::eq, the block's one encoder), its
// responses and its JSON form. All functions are pure and may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/eq.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace eqmodel {

inline constexpr std::size_t BANDS = ampwire::eq::BANDS;
// The frequencies of the filter-design tool's default equaliser, band 1 first; also the
// frequencies given to bands that a block read back cannot show.
inline constexpr std::array<double, BANDS> DEFAULT_HZ = {50,   100,  200,   500,  1000,
                                                         2000, 5000, 10000, 16000};

// Rounds to the stored steps (scale 100 for 0.01 Hz, 1000 for 0.001): the exact binary value of
// `x` times the scale goes to the nearest integer, an exact half to the even one. A value that is
// not finite, or too large to step, comes back unchanged; −0 becomes +0.
double snap(double x, double scale);

struct Band {
  ampwire::eq::EqBandType kind = ampwire::eq::EqBandType::BoostCut;
  double freq_hz = 1000.0;
  double q = 0.7;
  double gain_db = 0.0;
  bool enabled = true;

  // Frequency to 0.01 Hz, Q and gain to 0.001: exactly what the block stores.
  Band snapped() const;
  // The section the amplifier realises for the band (snapped, designed, each coefficient put on
  // the 8.24 grid). A band the protocol refuses gives the pass-through; coefficients that do not
  // fit 8.24 stay unquantised.
  ampwire::eq::EqBiquad section() const;
  // Whether the band changes the sound: enabled with a snapped gain other than 0.
  bool acts() const;
  // The protocol library's band with the same fields.
  ampwire::eq::EqBand to_protocol() const;

  // "Band { kind: BoostCut, freq_hz: 50.0, q: 0.7, gain_db: 0.0, enabled: true }".
  std::string debug() const;

  friend bool operator==(const Band&, const Band&) = default;
};

struct EqModel {
  std::array<Band, BANDS> bands{};

  // Nine enabled 0 dB BoostCut bands of Q 0.7 at DEFAULT_HZ.
  static EqModel hfd_default();

  EqModel snapped() const;
  // The sum of the acting bands' magnitudes in dB at one frequency; 0 with none.
  double magnitude_db(double freq_hz) const;
  // True when no band acts.
  bool is_flat() const;
  // The sections of the acting bands, in band order.
  std::vector<ampwire::eq::EqBiquad> sections() const;
  // The complex response at each frequency, in the order given: the product of the acting
  // bands' sections at the DSP clock, 1 + 0j with none.
  std::vector<response::C64> responses(std::span<const double> freqs_hz) const;

  // The protocol's input equaliser for a write, with the given equaliser switch. Refuses the
  // first band (enabled or not) outside the protocol's ranges, and an equaliser whose
  // coefficients cannot be encoded.
  std::expected<ampwire::eq::InputEq, i18n::Message> to_input_eq(std::optional<bool> active) const;

  std::string debug() const;

  friend bool operator==(const EqModel&, const EqModel&) = default;
};

// Why no amplifier takes the equaliser: the protocol's text for its first band (enabled or not,
// snapped as a write snaps it) outside the protocol's ranges; nothing when all are within them.
// The one rule for an equaliser read from a file, which is then ignored whole.
std::optional<std::string> out_of_range(const EqModel& model);

// A block read back from an amplifier: what the editor shows, a note per band it cannot show as
// stored (or the single note of an erased block), and whether writing `model` back reproduces the
// stored filters.
struct ReadBack {
  EqModel model;
  std::vector<i18n::Message> notes;
  bool exact = true;
};

// Never fails; the block's CRC is not looked at here.
ReadBack from_block(const ampwire::eq::EqBlock& block);

// ---- JSON ---------------------------------------------------------------------------------
// {"bands":[{"kind":"BoostCut","freq_hz":50.0,"q":0.7,"gain_db":0.0,"enabled":true},…]} with the
// keys in that order, numbers in their shortest exact form; a value that is not finite is
// written null and read back as NaN, so that a record holding one stays readable.

nlohmann::ordered_json to_json(const Band& band);
nlohmann::ordered_json to_json(const EqModel& model);
// Compact (no white space) or indented by two blanks per level.
std::string to_json_text(const EqModel& model, bool indented);

// Unknown keys are ignored; a missing key ("missing field `q`"), a key of theirs stated twice
// (by `json_read::parse`'s mark: "duplicate field `q`"), a value of the wrong kind and a band count
// other than nine are refused.
std::expected<Band, std::string> band_from_json(const nlohmann::ordered_json& value);
std::expected<EqModel, std::string> model_from_json(const nlohmann::ordered_json& value);

}  // namespace eqmodel
