// What the installation of a release needs of this system, for a copy installed on Linux: the
// layout of the program folder that an update replaces, this copy's identity (the public key the
// maker signs release archives with) and the check of an archive's detached Ed25519 signature,
// the system's version from os-release against a release's minimum, the unpacking of an archive,
// and the start of the new version once this process has ended.
// Callers: update/install.cpp (on the "update install" thread) and the updater's exit step.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/i18n.hpp"

namespace update::platform {

// ---- the program folder -----------------------------------------------------------------------

// An installed copy is one folder: the executable in "bin", and beside it the release file, a
// text of KEY=value lines as os-release writes them: VERSION (the release's version) and,
// optionally, MINIMUM_SYSTEM_VERSION with SYSTEM_ID (the oldest version of that distribution it
// runs on).
inline constexpr std::string_view EXECUTABLE = "orvane-audio-velamo";
inline constexpr std::string_view RELEASE_FILE = "velamo-release";

std::filesystem::path executable_in(const std::filesystem::path& folder);
// The release file of a program folder as text; empty when it is missing, not a regular file or
// larger than such a file can be.
std::string read_release(const std::filesystem::path& folder);
// A directory (not a link) holding the executable and the release file as regular files.
bool is_program_folder(const std::filesystem::path& folder);

// The value of a key in KEY=value text: the last line that sets it, with its quotes ('…' or "…"
// with backslash escapes) removed; nothing when no line sets it.
std::optional<std::string> field(std::string_view text, std::string_view key);

// ---- this copy's identity and the signature ---------------------------------------------------

// The public key that release archives must be signed with.
struct Identity {
  std::array<std::uint8_t, 32> key{};
};

// The key compiled into the program (the build setting VELAMO_UPDATE_KEY). A build without a
// valid key gives the not-signed message, which sends the user to the maker's website.
std::expected<Identity, i18n::Message> ours();
// The same from 64 lower-case hexadecimal digits.
std::expected<Identity, i18n::Message> identity_of(std::string_view hex);

// Whether `signature` (64 bytes) is the Ed25519 signature of the whole archive by the identity's
// key. The archive is mapped, not read into memory. Refused: "Update refused: invalid signature.";
// an archive that cannot be read: "Cannot verify: {}".
std::expected<void, i18n::Message> check_signature(const std::filesystem::path& archive,
                                                   std::span<const std::uint8_t> signature,
                                                   const Identity& identity);
i18n::Message invalid_signature();

// ---- the system -------------------------------------------------------------------------------

struct System {
  std::string id;
  // The distributions this one derives from, separated by spaces.
  std::string id_like;
  std::string name;
  std::string version;
};

// The system as os-release describes it: `file` when given, else /etc/os-release, else
// /usr/lib/os-release. Nothing when none can be read or it has no VERSION_ID.
std::optional<System> system(const std::filesystem::path& file = {});

// "12", "22.04", "+3.1": the parts as numbers; nothing when a part is not an unsigned number.
std::optional<std::vector<std::uint64_t>> os_version(std::string_view text);

// Whether the program folder runs on `system`. Only a minimum that is readable, meant for this
// distribution (its ID or one it derives from) and higher than the system's version refuses:
// "This version needs {} {} or later." with the system's name and the minimum.
std::expected<void, i18n::Message> check_system(const std::filesystem::path& folder,
                                                const System& system);

// The checks of a new program folder once unpacked: the system check against this computer.
std::expected<void, i18n::Message> verify(const std::filesystem::path& folder);

// ---- unpacking --------------------------------------------------------------------------------

// Why an entry of an archive must not be unpacked (an absolute name, a ".." part, a link or
// another special file), or nothing. `unix_mode` is the entry's Unix mode when it has one.
std::optional<std::string> unsafe_entry(std::string_view name, std::optional<std::uint32_t> unix_mode);

// Unpacks a zip archive into the destination folder, which exists: directories, and regular files
// with their permission bits (without set-id and sticky bits). Before anything is written, the
// whole directory is read and refused when its entries add up to more than `unpacked` bytes
// ("{} bytes" with the sum) or one of them is unsafe. Never writes through a link or over an
// existing file. Refused with the reason (English).
std::expected<void, std::string> unpack(const std::filesystem::path& archive,
                                        const std::filesystem::path& destination, std::uint64_t unpacked);

// ---- relaunch ---------------------------------------------------------------------------------

// A program and its whole argument vector (the program's path first), started without a shell.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  friend bool operator==(const Command&, const Command&) = default;
};

// The new version's executable in the program folder, with the arguments after its path.
Command relaunch_command(const std::filesystem::path& folder, const std::vector<std::string>& args);

// Starts a process of its own group, with no inherited files and standard streams on /dev/null,
// that checks every 0.2 s whether process `waited` has ended and then becomes the command; when
// `waited` is still there after 600 checks (about 2 minutes) it ends with status 1 and starts
// nothing. Gives the waiting process's id, or the system's error text.
std::expected<pid_t, std::string> start_after(pid_t waited, const Command& command);

}  // namespace update::platform
