/*
 * Takes an announced release through to the replaced program folder. install_with runs the steps
 * in a fixed order: key and announcement, leftovers, staging folder, downloads, size, digest and
 * signature, unpacking, system and version, swap. The first failure ends the attempt and its
 * message is returned. Progress carries the byte counts and the stage out, and the cancel flag in.
 * Once the staging folder exists, Cleanup removes the working folders on every return, while one
 * process-wide gate keeps swaps apart from each other and from the exit.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/fd.hpp"
#include "base/hex.hpp"
#include "text/i18n_format.hpp"
#include "update/install_texts.hpp"

namespace fs = std::filesystem;

namespace update {

using namespace install_texts;

namespace {

constexpr std::string_view WORK_NAME = "orvane-audio-velamo-update";
constexpr std::string_view ARCHIVE_NAME = "update.app.zip";

// Swaps run one at a time, and none once the process is ending.
struct SwapGate {
  std::mutex mutex;
  bool frozen = false;
};
// The one gate of the process, built on first use; C++ makes that first use thread-safe, so the
// install thread and the exit step may both arrive here first.
SwapGate& swap_gate() {
  static SwapGate gate;
  return gate;
}

std::string message_of(int error) { return std::generic_category().message(error); }

// Prepares the announced digest for the plain text comparison in check_archive: " AB12\n" becomes
// "ab12". Letters are mapped by hand for ASCII alone, so the locale has no influence.
std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
  std::string out;
  for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// SHA-256 gives 32 bytes, hence 64 digits. Upper-case digits fail, so lower_trimmed must run
// first; the empty text of a missing digest fails on its length.
bool is_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

i18n::Message unannounced() { return UNANNOUNCED; }

i18n::Message protected_folder() {
  const std::string site = website();
  return i18n::format(PROTECTED_FOLDER, site);
}

i18n::Message no_app() { return NO_APP; }

// A failed removal is logged and does not fail the caller: by then the swap has succeeded, or the
// attempt has yet to begin.
void remove_logged(const fs::path& path) {
  if (const auto ec = remove_tree(path))
    spdlog::warn("update: {} left: {}", base::escaped(path.string()), ec.message());
}

// Removes the attempt's download and staging folders however it ends.
class Cleanup {
 public:
  explicit Cleanup(const Folders& folders) : folders_(folders) {}
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;
  // The previous folder is left out on purpose: after a failed put-back it holds the old copy, to
  // which the user's message points. Errors are dropped, since a destructor has nobody to return
  // them to.
  ~Cleanup() {
    remove_tree(folders_.work);
    remove_tree(folders_.staging);
  }

 private:
  // A reference, so the Folders must outlive this object. In install_with they are declared first
  // and therefore destroyed last.
  const Folders& folders_;
};

// Leftovers of attempts that never reached their end (a crash, a killed process).
void remove_leftovers(const fs::path& folder) {
  // The prefixes match the names made by beside() for whatever process number and counter: for a
  // folder "app", both ".app.update-812-0" and ".app.previous-77-3" are found.
  const std::string name = folder.filename().string();
  const std::string update_prefix = fmt::format(".{}.update", name);
  const std::string previous_prefix = fmt::format(".{}.previous", name);
  std::error_code ec;
  fs::directory_iterator it(folder.parent_path(), fs::directory_options::skip_permission_denied, ec);
  // A parent folder that cannot be listed is no reason to stop; the attempt goes on without
  // tidying.
  if (ec) return;
  // Paths are collected first and removed afterwards, so that the listing is not changed while it
  // is being walked.
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    if (entry.starts_with(update_prefix) || entry.starts_with(previous_prefix)) found.push_back(it->path());
  }
  for (const auto& path : found) remove_logged(path);
}

// A failed download: before the response head it is the request that failed; after it, the
// body could not be read.
i18n::Message failed_download(const https::Error& error, bool head_arrived) {
  if (!head_arrived) return request_failed(error);
  spdlog::info("update: {}", base::escaped(error.text));
  return download_failed(error.text);
}

std::expected<void, i18n::Message> download(const Setup& setup, const Asset& asset, const fs::path& file,
                                            Progress& progress) {
  progress.done = 0;
  base::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(download_failed(message_of(errno)));
  bool head_arrived = false;
  // The body callback can answer only true or false, so the reason for a refusal is carried out of
  // it here.
  std::optional<std::string> failed;
  const https::Sink sink{
      .head =
          [&](std::optional<std::uint64_t> length) {
            head_arrived = true;
            progress.total = length.value_or(asset.size.value_or(0));
          },
      .body =
          [&](std::span<const char> piece) {
            // This thread is the sole writer of done, so a separate read and store lose nothing;
            // the atomic is there for the reader.
            const std::uint64_t done = progress.done;
            // Compares with the room left instead of adding, which could overflow. With a cap of
            // 100 and 90 done, a piece of 10 passes and one of 11 is refused; min keeps the room
            // from wrapping below zero.
            if (piece.size() > setup.limits.body - std::min(done, setup.limits.body)) {
              failed = fmt::format("the file is larger than {} bytes", setup.limits.body);
              return false;
            }
            if (!base::write_all(fd.get(), piece.data(), piece.size())) {
              failed = message_of(errno);
              return false;
            }
            progress.done = done + piece.size();
            return true;
          },
      .stop = [&] { return progress.cancel.load(); },
  };
  const auto got = https::exchange({.url = asset.url, .headers = {"Accept: application/octet-stream"}},
                                   setup.service.roots, agent(std::chrono::seconds(900)), sink);
  // Closed by hand before the archive is read again, because a write error may show up only at the
  // close.
  const bool closed = fd.close();
  // The most specific cause is asked first: a cancel or a refused piece may also end the exchange
  // with a general error, which would hide why it stopped.
  if (progress.cancel) return std::unexpected(stopped());
  if (failed) return std::unexpected(download_failed(*failed));
  if (!got) return std::unexpected(failed_download(got.error(), head_arrived));
  if (!closed) return std::unexpected(download_failed(message_of(errno)));
  return {};
}

// The signature is held in memory instead of a file. This sink has no stop callback, so a cancel
// made during the request takes effect once it has ended, in install_with.
std::expected<std::string, i18n::Message> download_signature(const Setup& setup, const Asset& asset) {
  std::string bytes;
  bool head_arrived = false;
  bool too_long = false;
  const https::Sink sink{.head = [&](std::optional<std::uint64_t>) { head_arrived = true; },
                         .body = https::keep_up_to(bytes, setup.limits.signature, too_long)};
  const auto got = https::exchange({.url = asset.url, .headers = {"Accept: application/octet-stream"}},
                                   setup.service.roots, agent(std::chrono::seconds(30)), sink);
  // Asked before the transport error: an answer above the cap cannot be a 64-byte signature, so it
  // is reported as an invalid one and not as a network failure.
  if (too_long) return std::unexpected(platform::invalid_signature());
  if (!got) return std::unexpected(failed_download(got.error(), head_arrived));
  return bytes;
}

}  // namespace

fs::path beside(const fs::path& path, std::string_view word, std::string_view suffix) {
  return path.parent_path() / fmt::format(".{}.{}{}", path.filename().string(), word, suffix);
}

Folders Folders::of(const fs::path& folder) {
  // Shared by all attempts of the process and atomic, so two threads calling at once still get
  // different suffixes: "-812-0", then "-812-1".
  static std::atomic<std::uint64_t> counter{0};
  const std::string suffix = fmt::format("-{}-{}", ::getpid(), counter.fetch_add(1));
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return Folders{beside(folder, "update", suffix), beside(folder, "previous", suffix),
                 temp / fmt::format("{}{}", WORK_NAME, suffix)};
}

Setup Setup::standard() { return Setup{.service = Service::standard()}; }

std::expected<void, i18n::Message> install(const Release& release, const fs::path& folder, Progress& progress) {
  return install_with(release, folder, progress, Setup::standard());
}

std::expected<void, i18n::Message> install_with(const Release& release, const fs::path& folder,
                                                Progress& progress, const Setup& setup) {
  // Which key the archive must be signed with.
  const auto identity = setup.identity();
  if (!identity) return std::unexpected(identity.error());

  // What the website announces, before anything is touched. The files must come from the
  // update website itself over https: the manifest is the only thing trusted to name them.
  const std::string digest = lower_trimmed(release.asset.sha256.value_or(""));
  if (!is_digest(digest) || !release.asset.size) return std::unexpected(unannounced());
  if (!release.signature) {
    spdlog::warn("update refused: the release has no signature file");
    return std::unexpected(platform::invalid_signature());
  }
  // Both addresses are judged before either is requested, so a foreign signature address stops the
  // attempt before the archive is fetched.
  for (const Asset* asset : {&release.asset, &*release.signature})
    if (!setup.service.hosts(asset->url)) {
      spdlog::info("update: manifest: “{}” is not on {}", base::escaped(asset->url),
                   base::escaped(setup.service.authority()));
      return std::unexpected(invalid_answer());
    }

  // Leftovers of earlier attempts.
  remove_leftovers(folder);

  // The working folders.
  const Folders folders = Folders::of(folder);
  // A plain mkdir fails if the name exists, so staging starts out empty. It also tests early
  // whether the parent folder can be written, which the renames of the swap need too, before a
  // long download is spent.
  if (::mkdir(folders.staging.c_str(), 0777) != 0) {
    const int e = errno;
    if (e == EACCES || e == EPERM) return std::unexpected(protected_folder());
    if (e == EROFS) return std::unexpected(copy_first());
    return std::unexpected(not_replaced(message_of(e)));
  }
  // Created once staging exists, so the returns above have nothing to remove and those below are
  // covered.
  const Cleanup cleanup(folders);

  // A download folder of its own, empty: nothing of an earlier attempt is taken for this one.
  remove_tree(folders.work);
  std::error_code ec;
  fs::create_directories(folders.work, ec);
  if (ec) return std::unexpected(download_failed(ec.message()));

  // The archive, then its signature.
  progress.stage = Progress::DOWNLOADING;
  const fs::path archive = folders.work / std::string(ARCHIVE_NAME);
  if (auto got = download(setup, release.asset, archive, progress); !got) return got;
  const auto signature = download_signature(setup, *release.signature);
  // The cancel comes before the signature's own error, so that a user who stopped the attempt
  // reads that it was stopped.
  if (progress.cancel) return std::unexpected(stopped());
  if (!signature) return std::unexpected(signature.error());

  // Checking: nothing is unpacked from an archive that is not exactly the maker's.
  progress.stage = Progress::CHECKING;
  if (auto checked = check_archive(archive, *release.asset.size, digest); !checked) return checked;
  // A view of the downloaded characters as bytes, without a copy; signature must stay alive until
  // the check is done.
  const std::span<const std::uint8_t> signature_bytes(reinterpret_cast<const std::uint8_t*>(signature->data()),
                                                      signature->size());
  if (auto signed_ = platform::check_signature(archive, signature_bytes, *identity); !signed_) return signed_;
  if (progress.cancel) return std::unexpected(stopped());

  // Unpacked into the staging folder, which must hold one program folder that the system accepts
  // and that is the announced version.
  if (auto out = extract(archive, folders.staging, setup.limits.unpacked); !out)
    return std::unexpected(bad_archive(out.error()));
  // Looks only for program folders, so other entries beside one are ignored. None and several give
  // the same refusal, as there is no single folder to install.
  const auto fresh = folder_in(folders.staging);
  if (!fresh) return std::unexpected(no_app());
  if (auto verified = setup.verify(*fresh); !verified) return verified;
  if (auto version = check_version(*fresh, release.version); !version) return version;
  if (progress.cancel) return std::unexpected(stopped());

  // From here the cancel flag is no longer read.
  progress.stage = Progress::PLACING;
  // The rename takes the fresh folder out of staging, so Cleanup, which runs after this call,
  // finds only what is left there.
  return swap(folder, *fresh, folders.previous);
}

std::expected<void, i18n::Message> check_archive(const fs::path& archive, std::uint64_t size,
                                                 std::string_view digest) {
  std::error_code ec;
  const auto actual = fs::file_size(archive, ec);
  if (ec) return std::unexpected(download_failed(ec.message()));
  // The cheap test comes first and also bounds the read below to the announced size. The found
  // size is the first argument of the message, the announced one the second.
  if (actual != size) return std::unexpected(i18n::format(WRONG_SIZE, actual, size));
  // Read as it was announced: a file that is not regular, or grew since, is no archive of ours.
  const auto bytes = base::read_file(archive, size);
  if (!bytes) return std::unexpected(download_failed(bytes.error().message()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(download_failed("SHA-256 is not available"));
  EVP_DigestUpdate(ctx.get(), bytes->data(), bytes->size());
  std::array<std::uint8_t, 32> sum{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), sum.data(), &length);
  const std::string computed = base::to_hex(sum);
  // Compared as text, which is why the caller must pass the digest in lower case.
  if (computed != digest) return std::unexpected(i18n::format(WRONG_DIGEST, computed, digest));
  return {};
}

std::expected<void, std::string> extract(const fs::path& archive, const fs::path& destination,
                                         std::uint64_t unpacked) {
  return platform::unpack(archive, destination, unpacked);
}

std::optional<fs::path> folder_in(const fs::path& folder) {
  std::error_code ec;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!platform::is_program_folder(it->path())) continue;
    if (found) return std::nullopt;
    found = it->path();
  }
  // A listing that broke off proves nothing about what it did not reach, so one folder found until
  // then is not accepted as the single one.
  if (ec) return std::nullopt;
  return found;
}

std::expected<void, i18n::Message> check_version(const fs::path& folder, const SemVer& version) {
  const std::string text = platform::read_release(folder);
  // An exact text comparison: "1.2" does not match "1.2.0". A missing or unreadable release file
  // has no VERSION and is refused as well.
  if (platform::field(text, "VERSION") == version.text()) return {};
  const std::string v = version.text();
  return std::unexpected(i18n::format(WRONG_VERSION, v));
}

std::expected<void, i18n::Message> swap(const fs::path& folder, const fs::path& fresh, const fs::path& previous) {
  SwapGate& gate = swap_gate();
  {
    // Held across both renames and the put-back, so freeze_swaps cannot return while the program
    // folder is missing.
    std::lock_guard lock(gate.mutex);
    if (gate.frozen) return std::unexpected(not_replaced("the app is closing"));
    // The old folder has to leave first, since a rename onto a folder with contents fails. If this
    // move fails, nothing has changed.
    if (::rename(folder.c_str(), previous.c_str()) != 0) return std::unexpected(not_replaced(message_of(errno)));
    if (::rename(fresh.c_str(), folder.c_str()) != 0) {
      // Kept before the put-back, whose own failure would overwrite errno.
      const std::string first = message_of(errno);
      if (::rename(previous.c_str(), folder.c_str()) == 0) return std::unexpected(not_replaced(first));
      const std::string second = message_of(errno);
      spdlog::error("update: {} not put back: {}", base::escaped(folder.string()), second);
      const std::string p = previous.string();
      return std::unexpected(i18n::format(NOT_RESTORED, first, second, p));
    }
  }
  // Done after the lock is released: deleting a large folder takes time, and an exit waiting in
  // freeze_swaps need not wait for it. If the process ends midway, remove_leftovers finds the rest
  // at the next attempt.
  remove_logged(previous);
  return {};
}

void freeze_swaps() {
  SwapGate& gate = swap_gate();
  std::lock_guard lock(gate.mutex);
  // Nothing sets this back, so the refusal lasts until the process ends.
  gate.frozen = true;
}

std::error_code remove_tree(const fs::path& path) {
  // std::filesystem removes a link itself and never descends through one.
  std::error_code ec;
  // A path that does not exist is no error here, so callers may remove without looking first.
  fs::remove_all(path, ec);
  return ec;
}

void relaunch(const fs::path& folder, const std::vector<std::string>& args) {
  // Call this while the process is still running: a forked child waits for its process number, and
  // this call returns at once.
  const auto started = platform::start_after(::getpid(), platform::relaunch_command(folder, args));
  if (started)
    spdlog::info("update: {} starts once this process ends", base::escaped(folder.string()));
  else
    spdlog::error("update: no relaunch: {}", base::escaped(started.error()));
}

i18n::Message stopped() { return STOPPED; }

i18n::Message download_failed(std::string_view error) { return i18n::format(DOWNLOAD_FAILED, error); }

i18n::Message bad_archive(std::string_view reason) { return i18n::format(BAD_ARCHIVE, reason); }

i18n::Message not_replaced(std::string_view error) { return i18n::format(NOT_REPLACED, error); }

i18n::Message copy_first() { return COPY_FIRST; }

}  // namespace update
