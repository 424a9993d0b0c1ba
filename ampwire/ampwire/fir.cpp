/*
 * Encodes FIR taps into the fixed-length blobs an amplifier stores, and works out where a blob
 * belongs and which flag bits follow from writing it. A configuration is either off, one global
 * filter or a list by channel, and most functions branch on that and on the model. In the flag
 * byte the high nibble says loaded and the low nibble enabled; channel n has bits n+3 and n-1.
 * Nothing is sent to a device here, so a whole configuration can be checked before the first
 * write.
 */
#include "ampwire/fir.hpp"

#include <algorithm>

#include "ampwire/codec.hpp"
#include "ampwire/iir.hpp"
#include "base/numbers.hpp"

namespace ampwire::fir {

using error::Error;
using error::fail;
using error::Result;
using model::Model;
using status::FirApplication;

namespace {

// Any other model takes the four-channel branch throughout, with its tap limits and flag bits.
bool is213(Model m) { return m == Model::Zev3_213; }
std::uint8_t channel_count(Model m) { return is213(m) ? 3 : 4; }
// A global FIR plays through the flag bits of one channel: channel 4 on a ZEV3-213, channel 1 on
// a ZEV3-224.
std::uint8_t global_loaded_bit(Model m) { return is213(m) ? 0x80 : 0x10; }
// Must stay the loaded bit shifted down by four: 0x80 gives 0x08, 0x10 gives 0x01.
std::uint8_t global_enabled_bit(Model m) { return is213(m) ? 0x08 : 0x01; }

// Channels count from 1. Channel 4 is refused on a ZEV3-213 although its flag bits exist there,
// since they serve the global FIR.
Result<void> check_target(Model m, FirTarget t) {
  if (t.kind == FirTarget::Kind::Channel && (t.channel < 1 || t.channel > channel_count(m))) {
    return fail(Error::out_of_range("FIR channel", t.channel));
  }
  return {};
}

}  // namespace

// ---- targets ----------------------------------------------------------------------------------

Result<std::uint32_t> FirTarget::area(Model model, std::uint8_t preset) const {
  if (kind == Kind::Global) return storage::fir_area(model, preset);
  return storage::fir_channel_area(model, preset, channel);
}

Result<std::uint16_t> FirTarget::name_addr(Model model, std::uint8_t preset) const {
  // The area is computed only for its refusals; the address itself is dropped.
  if (auto a = area(model, preset); !a) return fail(std::move(a.error()));
  // On a ZEV3-224 channel 4 uses the global filter's name slot, 0, so writing either name replaces
  // the other.
  const bool shares_global = kind == Kind::Global || (!is213(model) && channel == 4);
  return storage::fir_name_addr(preset, shares_global ? 0 : channel);
}

// Takes no model and cannot fail: the channel number is passed on unchecked.
storage::CrcSlot FirTarget::crc_slot() const {
  return kind == Kind::Global ? storage::CrcSlot::fir_global() : storage::CrcSlot::fir_channel(channel);
}

std::string FirTarget::display() const {
  return kind == Kind::Global ? std::string("global FIR") : fmt::format("channel {} FIR", channel);
}

std::size_t max_taps(Model model, FirTarget target) {
  const bool global = target.kind == FirTarget::Kind::Global;
  if (is213(model)) return global ? 4500 : 1500;
  return global ? 2048 : 1024;
}

// ---- blobs ------------------------------------------------------------------------------------

Result<FirBlob> FirBlob::encode(Model model, FirTarget target, std::span<const double> taps) {
  // The blob has the full length for its target however few taps are given: 1500 taps' room makes
  // 6000 bytes.
  if (auto ok = check_target(model, target); !ok) return fail(std::move(ok.error()));
  const std::size_t max = fir::max_taps(model, target);
  if (taps.empty()) return fail(Error::invalid_argument(fmt::format("{}: no taps", target.display())));
  if (taps.size() > max) {
    return fail(Error::invalid_argument(
        fmt::format("{}: {} taps, the {} streams at most {}", target.display(), taps.size(), model, max)));
  }
  FirBlob blob;
  blob.bytes.reserve(4 * max);
  // The DSP runs through the blob from its start, so the last tap is stored first.
  for (std::size_t k = max; k-- > 0;) {
    // Taps beyond the given ones are zero, and because of the reversed order they come first:
    // three taps in a 1024-tap blob are 1021 zero words, then taps 2, 1 and 0.
    const double value = k < taps.size() ? taps[k] : 0.0;
    const auto word = iir::to_word(value);
    if (!word) {
      return fail(Error::invalid_argument(fmt::format("{}: tap {} = {} is not encodable (|h| must be < 128)",
                                                      target.display(), k, base::plain(value))));
    }
    // Shifting the unsigned form avoids sign extension. Bytes go out lowest first, so 0x01000000
    // is stored as 00 00 00 01.
    const auto u = static_cast<std::uint32_t>(*word);
    for (unsigned shift = 0; shift < 32; shift += 8) blob.bytes.push_back(static_cast<std::uint8_t>(u >> shift));
  }
  blob.taps = taps.size();
  blob.max_taps = max;
  blob.target = target;
  // Covers the zero taps but not the 0xFF fill that `padded` adds to its own copy.
  blob.crc = codec::crc16(blob.bytes);
  return blob;
}

std::vector<std::uint8_t> FirBlob::padded() const {
  std::vector<std::uint8_t> out = bytes;
  // Rounds up to whole 512-byte units: 6000 bytes become 6144, while 4096 stay as they are.
  out.resize((out.size() + 511) / 512 * 512, 0xFF);
  return out;
}

// ---- configurations ---------------------------------------------------------------------------

namespace {

Result<PreparedFir> prepare_one(Model model, FirTarget target, const FirFilter& filter) {
  auto blob = FirBlob::encode(model, target, filter.taps);
  if (!blob) return fail(std::move(blob.error()));
  PreparedFir out;
  // A missing name becomes the empty string and is encoded like any other.
  out.name = filter.name.value_or("");
  auto field = codec::encode_ascii(out.name, 32, 31, codec::is_printable_ascii);
  if (!field) {
    // Takes the bare text, because display() would put a second "invalid argument: " inside the
    // new message.
    const auto* inner = field.error().get_if<Error::InvalidArgument>();
    return fail(Error::invalid_argument(fmt::format("{} filename: {}", target.display(),
                                                    inner ? inner->text : field.error().display())));
  }
  std::copy(field->begin(), field->end(), out.name_field.begin());
  out.blob = std::move(*blob);
  return out;
}

}  // namespace

// The first filter that fails ends the call with its error, so no partial list is returned. Off
// gives an empty list.
Result<std::vector<PreparedFir>> FirConfig::prepare(Model model) const {
  std::vector<PreparedFir> out;
  if (const auto* g = global_filter()) {
    auto one = prepare_one(model, FirTarget::global(), *g);
    if (!one) return fail(std::move(one.error()));
    out.push_back(std::move(*one));
  } else if (const auto* list = channel_filters()) {
    // The length counts, not the filters present: a fifth entry is refused even when empty.
    if (list->size() > channel_count(model)) {
      return fail(Error::invalid_argument(fmt::format("{} channel FIRs given, the {} has {} channels", list->size(),
                                                      model, channel_count(model))));
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      // A gap keeps its place, so a filter at index 2 still goes to channel 3.
      if (!(*list)[i]) continue;
      auto one = prepare_one(model, FirTarget::of_channel(static_cast<std::uint8_t>(i + 1)), *(*list)[i]);
      if (!one) return fail(std::move(one.error()));
      out.push_back(std::move(*one));
    }
    if (out.empty()) {
      return fail(Error::invalid_argument("FirConfig::Channels without any channel FIR (use FirConfig::Off)"));
    }
  }
  return out;
}

// Gives the loaded bits now set in `flags` that the coming write makes untrue.
std::uint8_t FirConfig::clobbered_loaded_bits(Model model, std::uint8_t flags, FirApplication application) const {
  if (is_off()) return 0;
  // When the present flags do not describe single channels, the bits to drop depend on that
  // application alone, not on which filters are about to be written.
  if (application.kind != FirApplication::Kind::Channel) {
    const std::uint8_t mask = application.kind == FirApplication::Kind::Global ? global_loaded_bit(model) : 0xF0;
    return flags & mask;
  }
  std::uint8_t mask = 0;
  if (global_filter()) {
    // A global blob starts where channel 1's does and runs over every channel's area.
    mask = is213(model) ? 0x70 : 0xF0;
  } else if (const auto* list = channel_filters()) {
    for (std::size_t i = 0; i < list->size() && i < channel_count(model); ++i) {
      if ((*list)[i]) mask |= static_cast<std::uint8_t>(1u << (i + 4));
    }
  }
  return flags & mask;
}

FirState FirConfig::resulting_flags(Model model, std::uint8_t flags, FirApplication application,
                                    bool disable) const {
  // Off clears both nibbles but leaves the application as it was.
  if (is_off()) return {0, application};
  if (const auto* g = global_filter()) {
    std::uint8_t f = global_loaded_bit(model);
    if (g->enabled && !disable) f |= global_enabled_bit(model);
    return {f, FirApplication::from_code(0)};
  }
  // Off and global have returned above, so the channel list is what remains.
  const auto& list = *channel_filters();
  const unsigned mask = is213(model) ? 0x7 : 0xF;
  unsigned written = 0, enabled = 0;
  for (std::size_t i = 0; i < list.size() && i < channel_count(model); ++i) {
    if (!list[i]) continue;
    written |= 1u << i;
    // `disable` holds back only the filters being written; channels kept from before retain their
    // enabled bits.
    if (list[i]->enabled && !disable) enabled |= 1u << i;
  }
  // Earlier loaded bits carry over only if they stood for channels; under another application the
  // same bits mean something else.
  const unsigned kept = application.kind == FirApplication::Kind::Channel ? (flags >> 4) & mask : 0u;
  const unsigned loaded = written | kept;
  // A written channel takes its new state, an untouched one its old. On a ZEV3-224 with flags
  // 0x33, writing channel 2 disabled and channel 3 enabled gives loaded 0b0111 and enabled 0b0101,
  // thus 0x75.
  const unsigned on = enabled | (flags & kept & ~written);
  return {static_cast<std::uint8_t>((loaded << 4) | (on & 0x0F)), FirApplication::from_code(1)};
}

}  // namespace ampwire::fir
