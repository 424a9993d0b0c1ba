/*
 * Turns the command line and two environment variables into an Args value, and back into arguments
 * for a relaunch. The environment is read first and the options after it, so both feed the same
 * switches. Parsing stops at the first help request or unknown option. Whether a base file may be
 * used is decided later by a separate check, so the order of the file and the administrator option
 * does not matter.
 */
#include "process/args.hpp"
#include "process/args_texts.hpp"
#include "text/i18n_format.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

namespace app {

using namespace args_texts;

const std::string_view USAGE =
    "orvane-audio-velamo [--demo] [--log] [--admin] [base-configuration file]\n"
    "\n"
    "  --demo        simulated amplifiers instead of the USB ones (also ORVANE_AUDIO_DEMO=1)\n"
    "  --log         debug logging on the terminal\n"
    "  --admin       administrator mode (also ORVANE_AUDIO_ADMIN=1)\n"
    "  file          a Hypex Filter Design project, the base configuration (administrator mode)\n"
    "\n"
    "The demonstration shows two speakers and two subwoofers, unless:\n"
    "  ORVANE_AUDIO_DEMO_PRODUCTS     names its units, as product ids separated by commas\n"
    "  ORVANE_AUDIO_DEMO_GEN1         names the product ids whose units are first-generation ones\n"
    "  ORVANE_AUDIO_DEMO_SUBS_SUMMED  is set: the subwoofers play both channels summed";

Args::Outcome Args::parse(const std::vector<std::string>& args, const Env& env) {
  // A variable set to an empty string, or to "00", still counts as on; only an unset one or
  // exactly "0" is off.
  auto on = [&](std::string_view var) {
    auto v = env(var);
    return v.has_value() && *v != "0";
  };
  Args out;
  out.demo = on("ORVANE_AUDIO_DEMO");
  out.admin = on("ORVANE_AUDIO_ADMIN");
  for (const auto& a : args) {
    if (a == "-h" || a == "--help") return Help{};
    if (a == "--demo") {
      out.demo = true;
    } else if (a == "--log") {
      out.log = true;
    } else if (a == "--admin" || a == "--concepteur") {
      out.admin = true;
    } else if (a.starts_with("-")) {
      // A lone "-" lands here too, and so does a file name that begins with a dash, which needs a
      // prefix such as "./".
      return Unknown{a};
    } else {
      // With several positional arguments the last one wins, without an error.
      out.base_file = a;
    }
  }
  return out;
}

std::optional<std::string> Args::process_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // copy.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> Args::argv() const {
  std::vector<std::string> out;
  if (demo) out.emplace_back("--demo");
  if (admin) out.emplace_back("--admin");
  if (base_file) {
    std::error_code ec;
    // An empty path stays empty: there is nothing to make absolute.
    auto absolute = base_file->empty() ? std::filesystem::path()
                                       : std::filesystem::absolute(*base_file, ec);
    out.push_back(ec ? *base_file : absolute.string());
  }
  return out;
}

std::expected<std::optional<std::string>, i18n::Message> Args::checked_base_file() const {
  // Having no file is a success with an empty optional, not an error.
  if (!base_file || admin) return base_file;
  const auto& f = *base_file;
  return std::unexpected(i18n::format(BASE_FILE_IGNORED, f));
}

}  // namespace app
