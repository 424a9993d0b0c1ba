// One HTTPS exchange with the maker's web service, as the report sender and the self-update make
// it: only the root certificates compiled into the program (or a test's own) vouch for a server,
// a redirect is an error rather than followed, and a transfer ends as soon as its owner asks.
// Callers: report (POST of a report) and update (the manifest and the archive), on their threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace https {

// The library's process-wide set-up, done once before its first use; safe from any thread. Its
// clean-up at exit is left to the process, so owners of threads that use it set it up first:
// what is set up first is torn down last.
void init();

// "Orvane-Audio-Velamo/" and the running version: the user agent of every request.
std::string user_agent();

// The root certificates a server must chain to, in PEM form. The system's store is never read.
class Roots {
 public:
  // Those compiled into the program.
  static Roots built_in();
  // Tests only: a test's own certificate authority.
  static Roots pem(std::string text);

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::shared_ptr<const std::string> own_;
  std::span<const std::uint8_t> bytes_;
};

// How long each part of an exchange may take. A zero limit is no limit of its own.
struct Limits {
  std::chrono::milliseconds connect{0};
  // From the start until the whole response head has arrived.
  std::chrono::milliseconds head{0};
  // From the response head until the end of the body.
  std::chrono::milliseconds body{0};
  // The whole exchange.
  std::chrono::milliseconds total{0};
};

struct Request {
  std::string url;
  // Whole header lines ("Accept: application/octet-stream").
  std::vector<std::string> headers = {};
  // A POST with this body when set; else a GET.
  std::optional<std::span<const std::uint8_t>> post = {};
};

// What the caller is told as the exchange goes on. Every member may be empty.
struct Sink {
  // Once, when the response head has arrived: the length it announces, if any.
  std::function<void(std::optional<std::uint64_t> length)> head = {};
  // Each piece of the body as it arrives; false ends the exchange with Error::Kind::Refused (the
  // sink knows why).
  std::function<bool(std::span<const char> piece)> body = {};
  // Asked about once a second and before each piece; true ends the exchange with
  // Error::Kind::Stopped.
  std::function<bool()> stop = {};
};

// A `Sink::body` that keeps the body in `out` up to `limit` bytes: a longer one is refused, with
// `too_long` set.
std::function<bool(std::span<const char>)> keep_up_to(std::string& out, std::size_t limit, bool& too_long);

struct Error {
  enum class Kind : std::uint8_t {
    // The server answered with a status of 400 or more (`status` holds it).
    Status,
    // No connection: a host that cannot be found, a connection that cannot be made or breaks,
    // a limit of `Limits` passed.
    Connection,
    // The sink's `stop` asked for the end.
    Stopped,
    // The sink's `body` refused a piece.
    Refused,
    // Anything else: TLS, the protocol, a redirect (`status` holds it).
    Other,
  };
  Kind kind = Kind::Other;
  long status = 0;
  // English, for the log.
  std::string text;
};

// Makes the exchange and gives the response's status (below 300). Blocks until it ends, so it is
// only called on a background thread.
std::expected<long, Error> exchange(const Request& request, const Roots& roots,
                                    const Limits& limits, const Sink& sink);

// The "host[:port]" of an "https://" URL, lower-cased; nothing for any other URL, or one with a
// user name, white space or control characters in it.
std::optional<std::string> authority_of(std::string_view url);

}  // namespace https
