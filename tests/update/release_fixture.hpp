// What the self-update tests build for themselves: zip archives with chosen entries, a signing
// key and detached signatures, program folders, and a local HTTPS update website serving a
// manifest, an archive and its signature.
#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "report/tls_server.hpp"
#include "test_support/files.hpp"
#include "update/install.hpp"
#include "update/platform.hpp"
#include "update/update.hpp"

namespace update_test {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string content;
  // The Unix mode with its type bits (S_IFREG | 0755, S_IFLNK | 0777, ...); none: no Unix attributes.
  std::optional<std::uint32_t> mode = S_IFREG | 0644;
};

// A zip of the entries, as bytes.
inline std::string zip_of(const std::vector<Entry>& entries) {
  test_support::TempFolder folder("update-zip");
  const fs::path file = folder / "a.zip";
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  for (const Entry& e : entries) {
    zip_int64_t index = 0;
    if (e.name.ends_with('/')) {
      index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
      index = zip_file_add(z, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(z);
    if (e.mode)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, *e.mode << 16);
  }
  EXPECT_EQ(zip_close(z), 0);
  return test_support::read_file(file);
}

// The entries of a program folder "<top>/" of that version.
inline std::vector<Entry> program_entries(const std::string& top, const std::string& version,
                                          const std::string& extra_release_lines = "") {
  return {
      {top + "/", "", S_IFDIR | 0755},
      {top + "/bin/", "", S_IFDIR | 0755},
      {top + "/bin/orvane-audio-velamo", "#!/bin/sh\necho new\n", S_IFREG | 0755},
      {top + "/velamo-release", fmt::format("NAME=\"Quellor System Setup\"\nVERSION=\"{}\"\n{}", version,
                                            extra_release_lines)},
      {top + "/share/notes.txt", "new notes"},
  };
}

// An installed program folder of the running version.
inline void make_program_folder(const fs::path& folder, const std::string& version = "0.8.7") {
  test_support::write_file(update::platform::executable_in(folder), "#!/bin/sh\necho old\n");
  fs::permissions(update::platform::executable_in(folder), fs::perms::owner_all);
  test_support::write_file(folder / "velamo-release", fmt::format("VERSION={}\n", version));
  test_support::write_file(folder / "share/notes.txt", "old notes");
}

// Every file under a folder with its content, to see that nothing changed.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = test_support::read_file(e.path());
  return files;
}

// An Ed25519 key pair made for one test.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

  std::string public_hex() const {
    std::array<unsigned char, 32> raw{};
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
    return base::to_hex(raw);
  }
  update::platform::Identity identity() const { return *update::platform::identity_of(public_hex()); }

  std::string sign(const std::string& data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

inline std::string sha256_of(const std::string& data) {
  std::array<unsigned char, 32> sum{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), sum.data(), &length, EVP_sha256(), nullptr);
  return base::to_hex(sum);
}

constexpr std::string_view MANIFEST_PATH = "/updates/quellor-system-setup/latest.json";
constexpr std::string_view ARCHIVE_NAME = "quellor-system-setup-0.9.0-x86_64-unknown-linux-gnu.app.zip";

// The maker's update website on 127.0.0.1: files by path, changeable while it runs.
class Website {
 public:
  Website()
      : server_([this](const report_test::Request& request, std::size_t) {
          const auto first = request.line.find(' ');
          const std::string path = request.line.substr(first + 1, request.line.rfind(' ') - first - 1);
          std::lock_guard lock(mutex_);
          const auto it = files_.find(path);
          return it == files_.end() ? report_test::Response{404, "not here"} : it->second;
        }) {}

  void put(const std::string& path, report_test::Response response) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(response);
  }
  void put(const std::string& path, std::string body) { put(path, report_test::Response{200, std::move(body)}); }

  std::string url(std::string_view path) const { return fmt::format("https://{}{}", server_.authority(), path); }
  update::Service service() const {
    return update::Service{url(MANIFEST_PATH), https::Roots::pem(server_.ca_pem())};
  }
  // Requests for one path so far.
  std::size_t asked(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.line.find(" " + path + " ") != std::string::npos;
    return n;
  }
  std::vector<report_test::Request> requests() const { return server_.requests(); }

  // Publishes a release of `version`: the archive, its signature by `key`, and the manifest that
  // announces them with the archive's true size and digest.
  void publish(const std::string& version, const std::string& archive, const SigningKey& key,
               const std::string& notes_json = "null") {
    put("/files/a.zip", archive);
    put("/files/a.zip.sig", key.sign(archive));
    put(std::string(MANIFEST_PATH), manifest(version, archive, notes_json));
  }
  std::string manifest(const std::string& version, const std::string& archive,
                       const std::string& notes_json = "null") const {
    return fmt::format(
        R"({{"version":"{}","build":0,"notes":{},"assets":[)"
        R"({{"name":"{}","url":"{}","sha256":"{}","size":{}}},)"
        R"({{"name":"{}.sig","url":"{}"}}]}})",
        version, notes_json, ARCHIVE_NAME, url("/files/a.zip"), sha256_of(archive), archive.size(), ARCHIVE_NAME,
        url("/files/a.zip.sig"));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, report_test::Response> files_;
  report_test::TlsServer server_;
};

}  // namespace update_test
