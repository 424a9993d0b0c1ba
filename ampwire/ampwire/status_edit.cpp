/*
 * Builds the 64-byte state SET from a raw status report and later judges whether a reply or a
 * fresh status confirms it. from_raw fills `image` from `before`, the setters patch bytes of
 * `image` only, and `before` stays as the baseline that check, is_noop and mismatches compare
 * against. check belongs after the last setter, because it looks at combinations no single setter
 * sees. The model decides which positions are copied, compared and patched, so it must not change
 * once the edit exists.
 */
#include "ampwire/status_edit.hpp"

#include <array>
#include <cmath>
#include <span>

#include "base/bytes.hpp"

namespace ampwire::status {

using error::Error;
using error::fail;
using error::Result;
using model::Model;

namespace {

// Report offsets that mismatches looks at. Edits elsewhere, such as the volume offsets, startup
// volume or brightness, are not confirmed by it. The arrays have static storage, so the spans
// compared() returns stay valid.
constexpr std::array<std::size_t, 11> kCompared213 = {2, 3, 4, 6, 12, 13, 14, 28, 29, 30, 31};
constexpr std::array<std::size_t, 13> kCompared224 = {2, 3, 4, 6, 12, 13, 14, 28, 29, 30, 31, 32, 33};

std::span<const std::size_t> compared(Model m) {
  if (m == Model::Zev3_213) return kCompared213;
  return kCompared224;
}

// Positions outside these ranges go out as zero unless a setter fills them. Byte 23 is left out on
// both models; on the ZEV3-213 two setters raise bits in it.
bool copied(Model m, std::size_t i) {
  if (m == Model::Zev3_213) {
    return (i >= 2 && i <= 4) || (i >= 6 && i <= 22) || (i >= 24 && i <= 31) || i == 35 || i == 36;
  }
  return (i >= 2 && i <= 22) || (i >= 24 && i <= 33);
}

// Offset of the byte whose bit 1 mismatches reads as over-temperature.
std::size_t health_byte(Model m) { return m == Model::Zev3_213 ? 57 : 58; }

// The sources a preset may be switched to: the ZEV3-224 has no SUB input and no internal
// S/PDIF, and neither platform selects its internal I2S.
bool selectable(Model m, Source s) {
  const std::uint8_t c = s.code();
  if (m == Model::Zev3_213) return c < 8;
  return c <= 6 && c != 3;
}

// Same rule as selectable, but for a raw code taken from the low nibble of a preset byte, so c may
// be anything in 0..15.
bool code_allowed(Model m, std::uint8_t c) {
  if (m == Model::Zev3_213) return c < 8;
  return c <= 6 && c != 3;
}

// Drops the checked value and keeps only the error, which lets the setters return the result as it
// is.
Result<void> preset_ok(std::uint8_t preset) {
  if (auto p = packet::check_preset(preset); !p) return fail(std::move(p.error()));
  return {};
}

void store_i16(packet::Bytes& b, std::size_t at, std::int16_t v) {
  base::le::write<std::int16_t>(std::span<std::uint8_t>(b), at, v);
}

}  // namespace

Result<std::int16_t> hundredths(double db) {
  // The finite test follows the multiplication, so it also catches a huge dB value that overflows
  // to infinity here.
  const double x = db * 100.0;
  if (!std::isfinite(x)) return fail(Error::out_of_range("dB value", db));
  // Adding half a unit away from zero and then truncating rounds halves outward: -0.125 dB gives
  // -12.5, then -13.0, stored as -13.
  const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
  // Must precede the cast, since converting an out-of-range double to an integer is undefined
  // behaviour.
  if (r < -32768.0 || r > 32767.0) return fail(Error::out_of_range("dB value", db));
  return static_cast<std::int16_t>(r);
}

StatusEdit StatusEdit::from_raw(Model model, const packet::Bytes& before) {
  StatusEdit e;
  e.model = model;
  e.before = before;
  e.image[0] = 0x05;
  e.image[1] = 0x00;
  // Starts at 2 so that the report's own first two bytes never replace the 05 00 header.
  for (std::size_t i = 2; i < packet::REPORT_LEN; ++i) {
    if (copied(model, i)) e.image[i] = before[i];
  }
  return e;
}

StatusEdit StatusEdit::from_status(const StatusReport& status) { return from_raw(status.model, status.raw.bytes); }

Result<void> StatusEdit::set_preset(std::uint8_t preset) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  image[2] = preset;
  return {};
}

Result<std::uint8_t> StatusEdit::preset_byte(std::uint8_t preset) const {
  if (auto ok = preset_ok(preset); !ok) return fail(std::move(ok.error()));
  return image[11 + preset];
}

Result<void> StatusEdit::set_eq_active(std::uint8_t preset, bool on) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  auto& b = image[11 + preset];
  // Touches bit 4 alone; the input code in the low nibble and the other high bits survive.
  b = static_cast<std::uint8_t>((b & ~0x10u) | (on ? 0x10u : 0u));
  return {};
}

Result<void> StatusEdit::set_fir_flags(std::uint8_t preset, std::uint8_t flags) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  image[27 + preset] = flags;
  return {};
}

Result<void> StatusEdit::set_fir_application(std::uint8_t preset, FirApplication application) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  if (application.kind == FirApplication::Kind::Unknown) {
    return fail(Error::invalid_argument(
        fmt::format("FIR application {} (only global or channel, FW-22)", application.code)));
  }
  const bool channel = application.kind == FirApplication::Kind::Channel;
  // The ZEV3-213 packs all three presets into one byte, so the other presets' bits must be kept:
  // channel mode for preset 2 turns 0x01 into 0x03. The ZEV3-224 has a whole byte per preset, 31
  // to 33.
  if (model == Model::Zev3_213) {
    const unsigned bit = 1u << (preset - 1);
    image[31] = static_cast<std::uint8_t>((image[31] & ~bit) | (channel ? bit : 0u));
  } else {
    image[30 + preset] = channel ? 1 : 0;
  }
  return {};
}

Result<void> StatusEdit::set_volume_db(double db) {
  // Written as a negated range test because NaN fails both comparisons and is thereby refused.
  // Values that pass scale to -9600..1800, well inside 16 bits.
  if (!(db >= -96.0 && db <= 18.0)) return fail(Error::out_of_range("master volume (dB)", db));
  auto h = hundredths(db);
  if (!h) return fail(std::move(h.error()));
  store_i16(image, 3, *h);
  return {};
}

Result<void> StatusEdit::set_volume_offset_db(std::uint8_t preset, double db) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  if (!(std::fabs(db) <= 24.0)) return fail(Error::out_of_range("volume offset (dB)", db));
  auto h = hundredths(db);
  if (!h) return fail(std::move(h.error()));
  // Presets 1 to 3 land at 15, 17 and 19, so the last pair ends just before the startup volume at
  // 21.
  store_i16(image, 13 + 2 * static_cast<std::size_t>(preset), *h);
  return {};
}

Result<void> StatusEdit::set_startup_volume_db(std::optional<double> db) {
  if (!db) {
    // Lies far below -9600, the lowest level accepted below, so it cannot be mistaken for a real
    // startup volume.
    store_i16(image, 21, -20000);
    return {};
  }
  if (!(*db >= -96.0 && *db <= 18.0)) return fail(Error::out_of_range("startup volume (dB)", *db));
  auto h = hundredths(*db);
  if (!h) return fail(std::move(h.error()));
  store_i16(image, 21, *h);
  return {};
}

Result<void> StatusEdit::set_detection_levels(std::uint8_t on, std::uint8_t off) {
  if (on >= 4 || off >= 4) return fail(Error::invalid_argument("detection levels must be raw 0..=3"));
  // Two bits per level, which is why values of 4 or more are refused above: on 2 and off 3 give 2
  // | 12 = 0x0E.
  image[27] = static_cast<std::uint8_t>(on | (off << 2));
  // from_raw leaves byte 23 zero, so on this model even writing the current levels again makes
  // is_noop false.
  if (model == Model::Zev3_213) image[23] |= 0x04;
  return {};
}

Result<void> StatusEdit::set_display_brightness(std::uint8_t max, std::uint8_t dim) {
  if (max > 15 || dim > 15) return fail(Error::invalid_argument("display brightness values must be 0..=15"));
  const auto value = static_cast<std::uint8_t>((max << 4) | dim);
  if (model == Model::Zev3_224) {
    image[5] = value;
  } else {
    image[35] = value;
    // OR keeps the bit set_detection_levels may have raised; after both setters byte 23 is 0x0C.
    image[23] |= 0x08;
  }
  return {};
}

Result<void> StatusEdit::set_dac(const DacConfig& dac) {
  if (model == Model::Zev3_224) return fail(Error::unsupported("the DAC byte exists only on the ZEV3-213"));
  const std::uint8_t filter = dac.filter.kind == DacFilter::Kind::Unknown
                                  ? static_cast<std::uint8_t>(dac.filter.value & 7)
                                  : static_cast<std::uint8_t>(dac.filter.kind);
  if (filter > 4) return fail(Error::out_of_range("DAC filter", filter));
  // The status byte holds qualities 1..4 (two bits plus one), and a unit's own value must be
  // writable back unchanged.
  if (dac.sound_quality < 1 || dac.sound_quality > 4) {
    return fail(Error::out_of_range("DAC sound quality", dac.sound_quality));
  }
  if (dac.fir_mode > 7) return fail(Error::out_of_range("DAC FIR mode", dac.fir_mode));
  // Filter in bits 0-2, quality minus one in bits 3-4, FIR mode in bits 5-7. Filter 2, quality 4
  // and mode 1 give 2 | 24 | 32 = 0x3A. The range checks above keep the fields from overlapping.
  image[10] = static_cast<std::uint8_t>(filter | ((dac.sound_quality - 1) << 3) | (dac.fir_mode << 5));
  return {};
}

Result<void> StatusEdit::set_preset_byte(std::uint8_t preset, std::uint8_t byte) {
  if (auto ok = preset_ok(preset); !ok) return ok;
  const std::uint8_t code = byte & 0x0F;
  const std::uint8_t current = image[11 + preset] & 0x0F;
  // Keeping the current code is accepted so that other bits of the byte can change while the
  // preset sits on an input that is not selectable.
  if (!code_allowed(model, code) && code != current) {
    return fail(Error::invalid_argument(
        fmt::format("input {} not allowed on the {}", Source::from_code(code).name(), model)));
  }
  image[11 + preset] = byte;
  return {};
}

Result<void> StatusEdit::set_input(std::uint8_t preset, Source source) {
  if (!selectable(model, source)) {
    return fail(Error::invalid_argument(fmt::format("input {} is not selectable on the {}", source.name(), model)));
  }
  if (auto ok = preset_ok(preset); !ok) return ok;
  auto& b = image[11 + preset];
  b = static_cast<std::uint8_t>((b & 0xF0) | (source.code() & 0x0F));
  return {};
}

Result<void> StatusEdit::check() const {
  if (image[0] != 0x05 || image[1] != 0x00) return fail(Error::invalid_argument("not a 05 00 SET"));
  if (image[2] < 1 || image[2] > 3) return fail(Error::out_of_range("preset", image[2]));
  // All three presets are checked, not just the active one, because the SET carries every preset's
  // input byte.
  for (std::uint8_t p = 1; p <= 3; ++p) {
    const std::uint8_t c = image[11 + p] & 0x0F;
    bool ok = false;
    if (model == Model::Zev3_213) {
      ok = c < 8;
    } else {
      // Codes 3 and 7 cannot be chosen on this model, but pass when the unit already reported them
      // for the same preset; otherwise such a unit could not be edited at all.
      ok = code_allowed(model, c) || ((c == 3 || c == 7) && c == (before[11 + p] & 0x0F));
    }
    if (!ok) {
      return fail(Error::invalid_argument(
          fmt::format("input {} not allowed for preset {} on the {}", Source::from_code(c).name(), p, model)));
    }
  }
  const bool volume_changes = image[3] != before[3] || image[4] != before[4];
  const bool mute_changes = (image[6] & 0x80) != (before[6] & 0x80);
  if (volume_changes && mute_changes) {
    return fail(Error::invalid_argument("a volume change and a global-mute change must be separate writes (FW-12)"));
  }
  return {};
}

// Rebuilds the unedited image instead of comparing with `before`, which also holds positions the
// SET leaves at zero.
bool StatusEdit::is_noop() const { return image == from_raw(model, before).image; }

std::vector<std::size_t> StatusEdit::mismatches(const packet::Bytes& reply, bool applied) const {
  // The two volume bytes count as one value: if only one of them changed, both are still compared.
  const bool volume_changes = image[3] != before[3] || image[4] != before[4];
  const std::size_t h = health_byte(model);
  const bool hot = (before[h] & 0x02) || (reply[h] & 0x02);
  // 0x7F drops bit 7, the global mute, from the comparison; the rest of byte 6 still has to agree.
  const std::uint8_t mute_mask = (volume_changes || hot) ? 0x7F : 0xFF;
  std::vector<std::size_t> out;
  for (std::size_t pos : compared(model)) {
    if (pos == 6) {
      if (applied && image[6] == before[6]) continue;
      if ((image[6] & mute_mask) != (reply[6] & mute_mask)) out.push_back(pos);
      continue;
    }
    // After a SET, an active preset or volume the edit left alone may differ without being
    // reported. Positions from 12 up are compared either way.
    if (applied) {
      if (pos == 2 && image[2] == before[2]) continue;
      if ((pos == 3 || pos == 4) && !volume_changes) continue;
    }
    if (image[pos] != reply[pos]) out.push_back(pos);
  }
  return out;
}

bool StatusEdit::reply_matches(const packet::Bytes& reply) const {
  return reply[0] == 0x05 && mismatches(reply, false).empty();
}

std::vector<std::size_t> StatusEdit::applied_mismatches(const packet::Bytes& raw) const {
  if (raw[0] != 0x05) {
    // Reporting every position keeps a report of another kind from passing as confirmation, which
    // an empty list would mean.
    const auto all = compared(model);
    return {all.begin(), all.end()};
  }
  return mismatches(raw, true);
}

}  // namespace ampwire::status
