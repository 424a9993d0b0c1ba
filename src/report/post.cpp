// The POST of one report body and the reading of the web service's reply. Only the root
// certificates compiled into the program vouch for the server (see https.hpp), so a certificate
// the maker did not plan for is refused.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "process/https.hpp"
#include "report/built_in.hpp"
#include "report/report.hpp"
#include "text/json_read.hpp"

namespace report {
namespace {

constexpr std::string_view PATH = "/api/velamo/report.php";

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Accepted only as an object whose "ok" is true and whose "id" is a string; any other reply is
// refused with its whole text, which is what the web service had to say.
std::expected<std::string, std::string> accepted_id(const std::string& text) {
  const auto json = json_read::parse<nlohmann::json>(text);
  if (!json) return std::unexpected(json.error());
  if (json->is_object()) {
    const auto ok = json->find("ok");
    const auto id = json->find("id");
    if (ok != json->end() && ok->is_boolean() && ok->get<bool>() && id != json->end() &&
        id->is_string())
      return id->get<std::string>();
  }
  return std::unexpected(text);
}

}  // namespace

Client::Client() : authority_(built_in::HOST), roots_(https::Roots::built_in()), key_(built_in::KEY) {}

Client::Client(std::string authority, std::string roots_pem, std::string key)
    : authority_(std::move(authority)), roots_(https::Roots::pem(std::move(roots_pem))), key_(std::move(key)) {}

std::expected<std::string, std::string> Client::post_within(std::string_view boundary,
                                                            std::span<const std::uint8_t> body,
                                                            std::chrono::milliseconds limit,
                                                            std::stop_token stop) const {
  const auto total = std::max(limit, std::chrono::milliseconds(1));
  const https::Request request{
      .url = fmt::format("https://{}{}", authority_, PATH),
      .headers = {fmt::format("X-Velamo-Key: {}", trim(key_)),
                  fmt::format("Content-Type: multipart/form-data; boundary={}", boundary),
                  // Large bodies would otherwise wait for a "100 Continue" the service may never send.
                  "Expect:"},
      .post = body,
  };
  const https::Limits limits{.connect = std::min(total, CONNECT_LIMIT), .total = total};
  std::string reply;
  bool too_long = false;
  const https::Sink sink{.body = https::keep_up_to(reply, MAX_REPLY, too_long),
                         .stop = [&] { return stop.stop_requested(); }};
  const auto done = https::exchange(request, roots_, limits, sink);
  if (too_long) return std::unexpected(fmt::format("the reply is longer than {} bytes", MAX_REPLY));
  if (!done) {
    if (done.error().kind == https::Error::Kind::Stopped)
      return std::unexpected(std::string("stopped because the application is closing"));
    return std::unexpected(done.error().text);
  }
  if (!base::is_utf8(reply)) return std::unexpected(std::string("the reply is not valid UTF-8"));
  return accepted_id(reply);
}

std::expected<std::string, std::string> post_within(std::string_view boundary,
                                                    std::span<const std::uint8_t> body,
                                                    std::chrono::milliseconds limit) {
  return Client().post_within(boundary, body, limit);
}

}  // namespace report
