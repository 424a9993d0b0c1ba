// The project name a unit carries (the name of the filter-design project that configured it,
// which the application reads to recognise the product) and the unlock of a password-locked
// unit. The name travels in its own request (03 00), never through an EEPROM storage session.
// Included by ampwire/client.hpp.
#pragma once

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/log.hpp"
#include "base/numbers.hpp"

namespace ampwire::client {

namespace detail {

// Overwrites a request that carried a secret, in a way the compiler may not drop as a dead store.
inline void wipe(packet::Request& r) {
  volatile std::uint8_t* p = r.bytes.data();
  for (std::size_t i = 0; i < r.bytes.size(); ++i) p[i] = 0;
}

inline bool holds_field(const packet::Report& reply, const packet::Request& write) {
  return reply.code() == 0x03 && std::equal(write.bytes.begin() + 2, write.bytes.begin() + 34, reply.bytes.begin() + 2);
}

}  // namespace detail

template <transport::Transport T>
error::Result<std::string> Zev3<T>::read_project_name() {
  auto reply = request(packet::Request::of({0x03, 0x01}));
  if (!reply) return error::fail(std::move(reply.error()));
  return packet::parse_project_name(*reply);
}

template <transport::Transport T>
error::Result<std::string> Zev3<T>::set_project_name(std::string_view name) {
  using error::Error;
  using error::fail;
  const auto write = packet::project_name_write(name);
  if (!write) return fail(write.error());
  if (auto ok = ensure_allowed(status::ProtectedItem::DeviceSettings); !ok) return fail(std::move(ok.error()));

  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto echo = request(*write);
    // A lost echo says nothing: the read-back below decides.
    if (!echo && !echo.error().template is<Error::Timeout>()) return fail(std::move(echo.error()));
    if (echo && detail::holds_field(*echo, *write)) return std::string(name);
    auto stored = request(packet::Request::of({0x03, 0x01}));
    if (!stored) return fail(std::move(stored.error()));
    if (detail::holds_field(*stored, *write)) return std::string(name);
    log::logger()->warn("project filename not applied attempt={}", attempt);
  }
  return fail(Error::VerifyFailed{0x30, "project filename read back different"});
}

template <transport::Transport T>
error::Result<void> Zev3<T>::iir_write_project_name(std::string_view name) {
  using error::fail;
  const auto write = packet::project_name_write(name);
  if (!write) return fail(write.error());
  std::string back;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if (auto sent = request(*write); !sent) return fail(std::move(sent.error()));
    auto read = read_project_name();
    if (!read) return fail(std::move(read.error()));
    if (*read == name) return {};
    back = std::move(*read);
  }
  return fail(error::Error::VerifyFailed{
      0x30, fmt::format("project filename reads back {}, wrote {}", base::debug(std::string_view(back)),
                        base::debug(name))});
}

template <transport::Transport T>
error::Result<bool> Zev3<T>::unlock(std::string_view password) {
  using error::fail;
  // The encoder's refusals quote the text they refuse; a password must not reach an error text,
  // so the same refusals are made here in words that leave it out.
  if (password.size() > 16) return fail(error::Error::invalid_argument("password is longer than 16 characters"));
  for (const char c : password) {
    const auto b = static_cast<std::uint8_t>(c);
    if (!codec::is_printable_ascii(b)) {
      return fail(error::Error::invalid_argument(fmt::format("password contains the unsupported byte 0x{:02X}", b)));
    }
  }
  auto req = packet::unlock(password);
  if (!req) return fail(std::move(req.error()));
  auto reply = request(*req);
  detail::wipe(*req);  // the password is not kept after the request
  if (!reply) return fail(std::move(reply.error()));
  const bool accepted = reply->bytes[1] == 1;
  // The lock state the protection checks use comes from the status.
  if (auto s = read_status(); !s) return fail(std::move(s.error()));
  return accepted;
}

}  // namespace ampwire::client
