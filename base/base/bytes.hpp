// Little-endian fields of binary formats (amplifier reports, stored sectors, WAV, journals),
// read and written one field at a time; structs are never cast onto bytes. Reads from outside
// bytes go through the checked forms, which refuse an offset or length past the end.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace base::le {

// Reads a T from exactly sizeof(T) bytes; the caller has checked the length.
template <std::integral T>
constexpr T load(std::span<const std::uint8_t, sizeof(T)> bytes) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
  return static_cast<T>(v);
}

// Writes v into exactly sizeof(T) bytes.
template <std::integral T>
constexpr void store(std::span<std::uint8_t, sizeof(T)> bytes, T v) {
  using U = std::make_unsigned_t<T>;
  const auto u = static_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Reads a T at `offset`; nothing when the field does not lie wholly inside `bytes`.
template <std::integral T>
constexpr std::optional<T> read(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  return load<T>(bytes.subspan(offset).template first<sizeof(T)>());
}

// Writes a T at `offset`; false (and nothing written) when the field does not fit.
template <std::integral T>
constexpr bool write(std::span<std::uint8_t> bytes, std::size_t offset, T v) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  store<T>(bytes.subspan(offset).template first<sizeof(T)>(), v);
  return true;
}

// Appends a T to a growing image.
template <std::integral T>
void append(std::vector<std::uint8_t>& out, T v) {
  std::uint8_t tmp[sizeof(T)];
  store<T>(std::span<std::uint8_t, sizeof(T)>(tmp), v);
  out.insert(out.end(), tmp, tmp + sizeof(T));
}

// A cursor over outside bytes: each read advances, and the first read past the end fails
// and leaves the cursor failed, so a decoder can read a whole record and check once.
class Reader {
 public:
  explicit constexpr Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <std::integral T>
  constexpr T get() {
    auto v = read<T>(bytes_, pos_);
    if (!v) {
      failed_ = true;
      pos_ = bytes_.size();
      return T{0};
    }
    pos_ += sizeof(T);
    return *v;
  }
  // The next n bytes, or an empty span (and the cursor failed) when fewer remain.
  constexpr std::span<const std::uint8_t> take(std::size_t n) {
    if (bytes_.size() - pos_ < n) {
      failed_ = true;
      pos_ = bytes_.size();
      return {};
    }
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  constexpr void skip(std::size_t n) { (void)take(n); }
  constexpr std::size_t position() const { return pos_; }
  constexpr std::size_t remaining() const { return bytes_.size() - pos_; }
  constexpr bool ok() const { return !failed_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace base::le
