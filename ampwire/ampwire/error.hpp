// The one error type of the amplifier protocol library. Every fallible function of
// ampwire returns `Result<T>` = std::expected<T, Error>. The library shows no text to a user: the
// link turns each variant into its own four-language kind and keeps the English display text
// as detail; log lines print the display text directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ampwire/model.hpp"

namespace ampwire::status {

// What the amplifier's password lock can protect; the value is the item's bit in the status
// report's protection mask. A set bit: changeable without the password.
enum class ProtectedItem : std::uint8_t {
  InputSource = 0,
  VolumeMute = 1,
  Preset = 2,
  DeviceSettings = 3,
  SoftclipLim = 4,
  Btl = 5,
  MasterSlave = 6,
  UploadFilters = 7,
  UpdateFirmware = 8,
  DacFilter = 9,
  DigitalLeftRight = 10,
  Equalizer = 11,
  MotionFeedback = 12,
  Routing = 13,
};

// The variant name: "Preset", "Equalizer", …
std::string_view debug(ProtectedItem item);

}  // namespace ampwire::status

namespace ampwire::error {

// A protocol error: one of 19 variants, numbered by `index()` in the order declared below.
// It owns its texts and holds no reference into the client.
class Error {
 public:
  struct OutOfRange {
    std::string_view what;  // a static text naming the value
    double value;
  };
  struct InvalidArgument {
    std::string text;
  };
  struct Refused {
    std::string text;
  };
  struct Timeout {
    std::string request;  // the request's summary
    std::uint8_t expected;  // the reply code waited for
  };
  struct NotResponding {
    std::uint32_t count;  // consecutive time-outs
  };
  struct LoadTimeout {
    std::chrono::nanoseconds waited;
  };
  struct Disconnected {};
  struct Transport {
    std::string text;  // the transport's own message
  };
  struct Protocol {
    std::string text;
  };
  struct NotApplied {
    std::vector<std::size_t> bytes;  // positions that differ
  };
  struct VerifyFailed {
    std::uint32_t addr;
    std::string detail;
  };
  struct FlashWriteFailed {
    std::uint32_t addr;
  };
  struct BusFailure {
    std::uint8_t status;  // the commit status
  };
  struct Bootloader {};
  struct ModelMismatch {
    model::Model usb;           // what the USB descriptor says
    std::uint8_t device_type;  // byte 1 of the 06 01 reply
  };
  struct Unsupported {
    std::string text;
  };
  struct Locked {
    status::ProtectedItem item;
  };
  struct NotFound {
    std::string text;
  };
  struct Io {
    std::error_code code;
  };

  using Variant = std::variant<OutOfRange, InvalidArgument, Refused, Timeout, NotResponding,
                               LoadTimeout, Disconnected, Transport, Protocol, NotApplied,
                               VerifyFailed, FlashWriteFailed, BusFailure, Bootloader,
                               ModelMismatch, Unsupported, Locked, NotFound, Io>;

  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Error> && std::is_constructible_v<Variant, V &&>)
  Error(V&& v) : v_(std::forward<V>(v)) {}  // NOLINT: implicit from a variant struct

  // `Refused` with an owned copy of the text (the safety gate's refusals).
  static Error refused(std::string_view text) { return Refused{std::string(text)}; }
  // `Protocol` with an owned copy of the text (a reply with the right code but unusable content).
  static Error protocol(std::string_view text) { return Protocol{std::string(text)}; }
  static Error invalid_argument(std::string_view text) { return InvalidArgument{std::string(text)}; }
  static Error out_of_range(std::string_view what, double value) { return OutOfRange{what, value}; }
  static Error transport(std::string_view text) { return Transport{std::string(text)}; }
  static Error unsupported(std::string_view text) { return Unsupported{std::string(text)}; }

  // The variant number 0..18.
  std::size_t index() const { return v_.index(); }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(v_);
  }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&v_);
  }
  const Variant& variant() const { return v_; }

  // The English display text: each variant's own wording with its values, nothing around it.
  std::string display() const;
  // The debug form: "OutOfRange { what: \"preset\", value: 4.0 }", "NotResponding(3)",
  // "Disconnected", …
  std::string debug() const;

 private:
  Variant v_;
};

template <class T>
using Result = std::expected<T, Error>;

// The error of a Result, for `return fail(Error::...)`.
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace ampwire::error

template <>
struct fmt::formatter<ampwire::error::Error> : fmt::formatter<std::string_view> {
  auto format(const ampwire::error::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};
