// libcurl behind `https::exchange`. Only the roots given vouch for the server (CURLOPT_CAINFO_BLOB,
// with the system's file and folder switched off); the head and body limits are kept by the
// progress callback, which libcurl calls at least once a second.
#include "process/https.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "process/version.hpp"

namespace embedded {
extern const std::span<const std::uint8_t> https_roots;
}  // namespace embedded

namespace https {
namespace {

using Clock = std::chrono::steady_clock;

// Lets the unique_ptr release the handle on every return path of `exchange`.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks share during one exchange.
struct Transfer {
  CURL* easy = nullptr;
  // Limits and sink are borrowed from the caller of `exchange`, which blocks until the transfer
  // ends, so they outlive the callbacks.
  const Limits* limits = nullptr;
  const Sink* sink = nullptr;
  Clock::time_point start = Clock::now();
  // Empty until the final head is complete; `on_progress` uses it to choose between the head limit
  // and the body limit.
  std::optional<Clock::time_point> head_at;
  // The final head was a success: its body goes to the sink.
  bool passing = false;
  // These three record why a callback ended the transfer, since libcurl's own result code cannot
  // tell a stop from a passed limit.
  bool stopped = false;
  bool refused = false;
  std::optional<std::string> timed_out;

  long status() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // The answer is remembered: once the sink has said stop, it is not asked again and the exchange
  // stays stopped.
  bool stop_asked() {
    if (!stopped && sink->stop && sink->stop()) stopped = true;
    return stopped;
  }
};

// libcurl calls this once per header line. The blank line that closes a head is the moment when
// the status is known and the body has not begun, so everything is decided there.
std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size);
  if (line != "\r\n" && line != "\n") return size;
  const long code = t->status();
  if (code >= 100 && code < 200) return size;  // an interim head; the real one follows
  t->head_at = Clock::now();
  t->passing = code >= 200 && code < 300;
  if (t->passing && t->sink->head) {
    curl_off_t length = -1;
    // libcurl reports -1 when the length is unknown, which becomes nullopt; an announced length of
    // 0 is passed on as 0.
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->sink->head(length >= 0 ? std::optional(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
  return size;
}

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Claiming the whole piece as consumed lets the transfer run on to its normal end, so the status
  // can still be reported.
  if (!t->passing) return size;  // a redirect's or an error's body is nobody's
  if (t->stop_asked()) return 0;  // anything but `size` ends the transfer
  if (t->sink->body && !t->sink->body(std::span<const char>(data, size))) {
    t->refused = true;
    return 0;
  }
  return size;
}

// For the log: 1500 ms gives "1.5 s".
std::string seconds(std::chrono::milliseconds limit) {
  return fmt::format("{} s", static_cast<double>(limit.count()) / 1000.0);
}

// A return other than 0 makes libcurl abort the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stop_asked()) return 1;
  const auto now = Clock::now();
  const Limits& l = *t->limits;
  // Counted from the creation of the Transfer, so name lookup, connecting and the TLS handshake
  // use up this limit as well.
  if (!t->head_at && l.head.count() > 0 && now - t->start > l.head) {
    t->timed_out = fmt::format("no answer within {}", seconds(l.head));
    return 1;
  }
  if (t->head_at && l.body.count() > 0 && now - *t->head_at > l.body) {
    t->timed_out = fmt::format("the body did not arrive within {}", seconds(l.body));
    return 1;
  }
  return 0;
}

// Sorts libcurl's failures into the kinds callers act on. Passed time limits count as connection
// failures, as in `on_progress`; a certificate that does not verify falls to Other.
Error::Kind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
      return Error::Kind::Status;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return Error::Kind::Connection;
    default:
      return Error::Kind::Other;
  }
}

}  // namespace

void init() {
  // Several threads may make their first exchange at the same time; call_once makes the late ones
  // wait until the set-up is complete.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string user_agent() { return fmt::format("Orvane-Audio-Velamo/{}", update::VERSION); }

Roots Roots::built_in() {
  Roots roots;
  roots.bytes_ = embedded::https_roots;
  return roots;
}

Roots Roots::pem(std::string text) {
  Roots roots;
  // The text lives behind a shared_ptr so that its address stays the same when a Roots is copied
  // or moved. With a plain string member, `bytes_` could point into the old object.
  roots.own_ = std::make_shared<const std::string>(std::move(text));
  roots.bytes_ = {reinterpret_cast<const std::uint8_t*>(roots.own_->data()), roots.own_->size()};
  return roots;
}

// Sets up a fresh handle, runs the transfer on the calling thread and turns its end into a status
// or an Error. Body bytes reach the caller through the sink alone, and pieces may already have
// been delivered when an error is returned.
std::expected<long, Error> exchange(const Request& request, const Roots& roots,
                                    const Limits& limits, const Sink& sink) {
  init();
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(Error{Error::Kind::Other, 0, "the HTTP client could not be made"});
  CURL* c = easy.get();

  HeaderList headers;
  for (const std::string& header : request.headers) {
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (!longer) return std::unexpected(Error{Error::Kind::Other, 0, "the HTTP client could not be made"});
    // The append returns the head of the same list, so the old pointer must be let go before the
    // reset; otherwise the reset would free the list just extended. When the append fails, the old
    // list is still owned and gets freed.
    static_cast<void>(headers.release());
    headers.reset(longer);
  }

  const std::string agent = user_agent();
  // The blob's pointer is not const, though libcurl only reads from it; with CURL_BLOB_COPY it
  // keeps its own copy.
  curl_blob blob{const_cast<std::uint8_t*>(roots.bytes().data()), roots.bytes().size(), CURL_BLOB_COPY};
  char error[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.easy = c;
  t.limits = &limits;
  t.sink = &sink;

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Any other scheme in the URL makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  if (limits.connect.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (limits.total.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Turns a status of 400 or more into CURLE_HTTP_RETURNED_ERROR, which `kind_of` maps to Status.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Headers and bodies meant for the maker's service would go wherever a redirect points.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy this body, so the request must stay alive through the perform. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.post->data()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post->size()));
  }
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // The progress callback is off by default; without this line the head and body limits would not
  // be kept, and a stop would go unnoticed while no data arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode done = curl_easy_perform(c);
  // The callbacks' own reasons come before libcurl's code, which would only say that a callback
  // aborted or a write failed. A stop wins over the other two.
  if (t.stopped) return std::unexpected(Error{Error::Kind::Stopped, 0, "stopped"});
  if (t.refused) return std::unexpected(Error{Error::Kind::Refused, 0, "the body was refused"});
  if (t.timed_out) return std::unexpected(Error{Error::Kind::Connection, 0, *t.timed_out});
  const long status = t.status();
  if (done != CURLE_OK)
    return std::unexpected(Error{kind_of(done), done == CURLE_HTTP_RETURNED_ERROR ? status : 0,
                                 std::string(error[0] != '\0' ? error : curl_easy_strerror(done))});
  // Statuses from 400 up have already failed above, so what arrives here is 300 to 399, for
  // example a 302.
  if (status >= 300)
    return std::unexpected(Error{
        Error::Kind::Other, status,
        fmt::format("the web service answered with a redirect (HTTP {}), which is not followed", status)});
  return status;
}

// The returned function holds references, so `out` and `too_long` must outlive it. It sets
// `too_long` but does not clear it.
std::function<bool(std::span<const char>)> keep_up_to(std::string& out, std::size_t limit, bool& too_long) {
  return [&out, limit, &too_long](std::span<const char> piece) {
    // The min keeps the unsigned subtraction from wrapping when `out` is already past the limit.
    // With a limit of 10 and 8 bytes kept there is room for 2: a piece of 3 is refused whole, and
    // the 8 bytes stay.
    if (piece.size() > limit - std::min(out.size(), limit)) {
      too_long = true;
      return false;
    }
    out.append(piece.data(), piece.size());
    return true;
  };
}

std::optional<std::string> authority_of(std::string_view url) {
  constexpr std::string_view SCHEME = "https://";
  if (url.size() < SCHEME.size()) return std::nullopt;
  for (std::size_t i = 0; i < SCHEME.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != SCHEME[i]) return std::nullopt;
  for (char ch : url) {
    const auto u = static_cast<unsigned char>(ch);
    // Refuses control characters, spaces and the backslash anywhere in the URL, since some parsers
    // read a backslash as a slash and would see another host.
    if (u <= 0x20 || u == 0x7F || ch == '\\') return std::nullopt;
  }
  std::string_view rest = url.substr(SCHEME.size());
  // The authority ends at the first slash, question mark or hash, or at the end of the URL. An "@"
  // further on, in the path, is therefore accepted, and a port stays in the result: "Host:8443"
  // gives "host:8443".
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string out(authority);
  std::ranges::transform(out, out.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}

}  // namespace https
