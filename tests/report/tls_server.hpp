// A small HTTPS server on 127.0.0.1 for the report tests: its own certificate authority, made
// fresh for each server, one connection at a time, each request recorded as received and
// answered as the test's handler says.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace report_test {

struct Request {
  std::string line;  // "POST /path HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;

  // The value of the first header of that name (case-insensitive), or nothing.
  const std::string* header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  // Never answers; waits until the client gives up and closes.
  bool hold = false;
};

// A certificate authority and its PEM form, made for one test.
struct Authority {
  std::string cert_pem;
  std::string key_pem;
};
Authority make_authority(const std::string& name);

class TlsServer {
 public:
  using Handler = std::function<Response(const Request&, std::size_t index)>;

  explicit TlsServer(Handler handler);
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  ~TlsServer();

  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& ca_pem() const { return ca_.cert_pem; }
  std::vector<Request> requests() const;

 private:
  void serve(std::stop_token stop);

  Handler handler_;
  Authority ca_;
  std::string cert_pem_;
  std::string key_pem_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::jthread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace report_test
