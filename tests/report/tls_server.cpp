/*
 * Makes a fresh certificate chain in memory and runs an HTTPS listener on a single background
 * thread. The constructor creates the authority and the server certificate, binds the socket and
 * starts the thread last, since the thread reads those members without a lock. For each connection
 * the thread does the handshake, reads one request, records it, calls the handler, then replies or
 * holds. The recorded requests are shared with the test through the mutex. The destructor stops
 * and joins the thread before it closes the listening socket.
 */
#include "tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace report_test {
namespace {

// The free function is part of the type, so each alias below releases its object with the matching
// OpenSSL call. BIO_free_all returns void and so fits the parameter, which BIO_free, returning
// int, would not.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Ctx = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS set-up failed: ") + what);
}

Key new_key() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "key");
  return key;
}

// The value uses OpenSSL's configuration syntax, and ctx supplies the certificates that "hash" and
// "keyid" refer to. X509_add_ext stores a copy, so the local extension is freed here; -1 appends
// it.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  check(ext != nullptr, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer gives a self-signed authority: its own subject becomes the issuer and its own key
// signs. Otherwise issuer and issuer_key must belong together, and the result is a server
// certificate.
Cert make_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the positive serial within eight bytes in DER; a first byte of 0xC3
  // becomes 0x43.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  // The public key must already be set, because "hash" is computed from it. This extension also
  // precedes the authority identifier, which in the self-signed case is taken from this same
  // certificate.
  add_extension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  add_extension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  if (!issuer) {
    add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    // Clients that connect by address match the IP entry here, not the common name.
    add_extension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers every field and extension set above.
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// The pointer refers to the BIO's own buffer, so the text is copied out while the BIO is alive.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string pem_of(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return bio_text(bio.get());
}

std::string pem_of(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio.get());
}

// The BIO reads the string in place, so pem must outlive it. Text that does not parse gives an
// empty pointer.
Cert read_cert(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key read_key(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// The pointer refers into headers and holds only while that vector is unchanged.
const std::string* Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return &v;
  return nullptr;
}

Authority make_authority(const std::string& name) {
  Key key = new_key();
  Cert cert = make_cert(key.get(), name, nullptr, nullptr);
  return {pem_of(cert.get()), pem_of(key.get())};
}

TlsServer::TlsServer(Handler handler) : handler_(std::move(handler)) {
  // This applies to the whole process: a write to a connection the client has closed then returns
  // an error instead of ending the test run.
  std::signal(SIGPIPE, SIG_IGN);
  ca_ = make_authority("Report test authority");
  Cert ca_cert = read_cert(ca_.cert_pem);
  Key ca_key = read_key(ca_.key_pem);
  Key key = new_key();
  Cert cert = make_cert(key.get(), "127.0.0.1", ca_cert.get(), ca_key.get());
  cert_pem_ = pem_of(cert.get());
  key_pem_ = pem_of(key.get());

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(listener_ >= 0, "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  addr.sin_port = 0;
  check(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  check(::listen(listener_, 16) == 0, "listen");
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

// The explicit join matters because this body runs before thread_ is destroyed, and the thread
// must not poll a closed descriptor.
TlsServer::~TlsServer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::vector<Request> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TlsServer::serve(std::stop_token stop) {
  Ctx ctx(SSL_CTX_new(TLS_server_method()));
  Cert cert = read_cert(cert_pem_);
  Key key = read_key(key_pem_);
  SSL_CTX_use_certificate(ctx.get(), cert.get());
  SSL_CTX_use_PrivateKey(ctx.get(), key.get());
  while (!stop.stop_requested()) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit bounds how long a stop request goes unnoticed while no client connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that stays silent for five seconds makes the handshake or read fail, rather than
    // blocking the thread for good.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Ssl ssl(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) == 1) {
      Request request;
      std::string data;
      char buffer[16384];
      std::size_t head_end = std::string::npos;
      std::size_t length = 0;
      bool complete = false;
      while (true) {
        // The 4 is the blank line's "\r\n\r\n". With head_end 60 and length 10, the request is
        // complete at 74 bytes. Testing before reading avoids waiting for more data once
        // everything has arrived.
        if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
          complete = true;
          break;
        }
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
          std::size_t at = data.find("\r\n");
          request.line = data.substr(0, at);
          // at stands on the line break before the next header. For "POST / HTTP/1.1\r\nHost:
          // x\r\n\r\n" it starts at 15, next is 24, and the header is the 7 characters from 17; 24
          // equals head_end, so the loop ends.
          while (at < head_end) {
            const std::size_t next = data.find("\r\n", at + 2);
            const std::string header = data.substr(at + 2, next - at - 2);
            const std::size_t colon = header.find(':');
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(header.substr(0, colon), value);
            at = next;
          }
          if (const auto* l = request.header("Content-Length")) length = std::stoul(*l);
        }
      }
      if (complete) {
        request.body = data.substr(head_end + 4, length);
        std::size_t index = 0;
        {
          // The lock is released before the handler runs, so a handler may call requests() without
          // deadlock.
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
          index = requests_.size() - 1;
        }
        const Response response = handler_(request, index);
        if (response.hold) {
          // Until the client gives up (its end closes) or the test ends.
          while (!stop.stop_requested()) {
            pollfd q{fd, POLLIN, 0};
            // Anything the client still sends is discarded; a closed or failed connection ends the
            // wait.
            if (::poll(&q, 1, 20) > 0 && SSL_read(ssl.get(), buffer, sizeof buffer) <= 0) break;
          }
        } else {
          const std::string reply = "HTTP/1.1 " + std::to_string(response.status) +
                                    " Test\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(response.body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + response.body;
          SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size()));
          SSL_shutdown(ssl.get());
        }
      }
    }
    // SSL_set_fd does not hand over ownership of the descriptor, so it is closed separately, after
    // the SSL object that uses it.
    ssl.reset();
    ERR_clear_error();
    ::close(fd);
  }
}

// The kernel picks the port at bind; the socket never listens and is closed before the number is
// returned.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace report_test
