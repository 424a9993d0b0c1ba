// The POST of one report body with libcurl, and the reading of the web service's reply. Only the
// root certificates compiled into the program vouch for the server: the system's store is not
// consulted, so a certificate the maker did not plan for is refused.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "report.hpp"
#include "report/built_in.hpp"
#include "report/http.hpp"
#include "update.hpp"

namespace report {
namespace {

constexpr std::string_view PATH = "/api/velamo/report.php";

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07u;
    } else {
      return false;
    }
    if (bytes.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

// The reply body, read no further than the size the web service may send.
struct Reply {
  std::string text;
  bool too_long = false;
};

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto* reply = static_cast<Reply*>(user);
  if (size > MAX_REPLY - reply->text.size()) {
    reply->too_long = true;
    return 0;  // anything but `size` ends the transfer
  }
  reply->text.append(data, size);
  return size;
}

// Called by libcurl at least once a second while a transfer runs; a non-zero answer ends it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

// Accepted only as an object whose "ok" is true and whose "id" is a string; any other reply is
// refused with its whole text, which is what the web service had to say.
std::expected<std::string, std::string> accepted_id(const std::string& text) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (json.is_object()) {
    const auto ok = json.find("ok");
    const auto id = json.find("id");
    if (ok != json.end() && ok->is_boolean() && ok->get<bool>() && id != json.end() &&
        id->is_string())
      return id->get<std::string>();
  }
  return std::unexpected(text);
}

}  // namespace

void http::init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Client::Client()
    : authority_(built_in::HOST), roots_(embedded::report_roots), key_(built_in::KEY) {}

Client::Client(std::string authority, std::string roots_pem, std::string key)
    : authority_(std::move(authority)),
      own_roots_(std::make_shared<const std::string>(std::move(roots_pem))),
      roots_(reinterpret_cast<const std::uint8_t*>(own_roots_->data()), own_roots_->size()),
      key_(std::move(key)) {}

std::expected<std::string, std::string> Client::post_within(std::string_view boundary,
                                                            std::span<const std::uint8_t> body,
                                                            std::chrono::milliseconds limit,
                                                            std::stop_token stop) const {
  http::init();
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("the HTTP client could not be made"));
  CURL* c = easy.get();

  const std::string url = fmt::format("https://{}{}", authority_, PATH);
  const std::string agent = fmt::format("Orvane-Audio-Velamo/{}", update::VERSION);
  const long total_ms = static_cast<long>(std::max<std::int64_t>(limit.count(), 1));
  const long connect_ms = std::min(total_ms, static_cast<long>(CONNECT_LIMIT.count()));

  HeaderList headers;
  for (const std::string& header :
       {fmt::format("X-Velamo-Key: {}", trim(key_)),
        fmt::format("Content-Type: multipart/form-data; boundary={}", boundary),
        // Large bodies would otherwise wait for a "100 Continue" the service may never send.
        std::string("Expect:")}) {
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (!longer) return std::unexpected(std::string("the HTTP client could not be made"));
    static_cast<void>(headers.release());
    headers.reset(longer);
  }

  curl_blob roots{const_cast<std::uint8_t*>(roots_.data()), roots_.size(), CURL_BLOB_COPY};
  char error[CURL_ERROR_SIZE] = {};
  Reply reply;

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // The key header would go wherever a redirect points; a redirect is refused below instead.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body.data()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode done = curl_easy_perform(c);
  if (reply.too_long)
    return std::unexpected(fmt::format("the reply is longer than {} bytes", MAX_REPLY));
  if (done == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested())
    return std::unexpected(std::string("stopped because the application is closing"));
  if (done != CURLE_OK)
    return std::unexpected(std::string(error[0] != '\0' ? error : curl_easy_strerror(done)));

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400)
    return std::unexpected(
        fmt::format("the web service answered with a redirect (HTTP {}), which is not followed",
                    status));
  if (!valid_utf8(reply.text)) return std::unexpected(std::string("the reply is not valid UTF-8"));
  return accepted_id(reply.text);
}

std::expected<std::string, std::string> post_within(std::string_view boundary,
                                                    std::span<const std::uint8_t> body,
                                                    std::chrono::milliseconds limit) {
  return Client().post_within(boundary, body, limit);
}

}  // namespace report
