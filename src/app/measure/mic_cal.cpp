/*
 * Reads a calibration file once, checks it as UTF-8 and as a calibration, and copies that same
 * text before the settings point at the copy. `choose` and `read` both go through text_of and
 * parse, so they accept the same files. The settings are assigned last, after every step that can
 * refuse.
 */
#include "app/measure/mic_cal.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/utf8.hpp"
#include "text/i18n_format.hpp"

namespace app::mic_cal {

namespace fs = std::filesystem;

namespace {

std::string name_of(const fs::path& path) { return base::lossy_utf8(path.filename().native()); }

// The file's text, as read once: what is checked is exactly what is copied.
std::expected<std::string, i18n::Message> text_of(const fs::path& path) {
  const auto name = name_of(path);
  auto bytes = base::read_file(path, FILE_LIMIT);
  if (!bytes) return std::unexpected(i18n::Message::same(fmt::format("{}: {}", name, bytes.error().message())));
  std::string text(bytes->begin(), bytes->end());
  if (!base::is_utf8(text)) {
    return std::unexpected(i18n::Message::same(fmt::format("{}: stream did not contain valid UTF-8", name)));
  }
  return text;
}

std::expected<measure::cal::MicCal, i18n::Message> parse(const fs::path& path, std::string_view text) {
  auto cal = measure::cal::MicCal::parse(text);
  if (!cal) {
    const auto why = cal.error().message();
    // The parser's reason differs by language, so the file name is joined to it once per language;
    // text_of has one wording for all and uses Message::same.
    return std::unexpected(
        i18n::per_language([&](i18n::Lang lang) { return fmt::format("{}: {}", name_of(path), why.in(lang)); }));
  }
  return std::move(*cal);
}

// Whether `path` lies inside `folder`, component by component.
bool inside(const fs::path& path, const fs::path& folder) {
  // Compares names only, after "." and ".." are folded; links are not followed. Whole components
  // are compared, so "/database/m.txt" is not inside "/data".
  const auto p = path.lexically_normal();
  const auto f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

}  // namespace

std::string shown_name(const fs::path& path) {
  if (path.has_stem()) return base::lossy_utf8(path.stem().native());
  return name_of(path);
}

std::expected<measure::cal::MicCal, i18n::Message> read(const fs::path& path) {
  auto text = text_of(path);
  if (!text) return std::unexpected(text.error());
  return parse(path, *text);
}

std::expected<void, std::string> choose(measurement::MeasureSettings& settings, const fs::path& path,
                                        const std::optional<fs::path>& folder) {
  auto text = text_of(path);
  if (!text) return std::unexpected(std::string(text.error().text()));
  // The parsed calibration is dropped: this step only refuses a bad file before anything is
  // created or copied.
  if (auto cal = parse(path, *text); !cal) return std::unexpected(std::string(cal.error().text()));
  fs::path in_use = path;
  if (folder) {
    if (!path.has_filename()) return std::unexpected("no file name");
    const auto name = name_of(path);
    const auto destination = *folder / path.filename();
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", name, ec.message()));
    // The same file may be reached by another name (a link, another case): copying it onto
    // itself would empty it, so files are compared by identity, not by name.
    const bool same = fs::equivalent(destination, path, ec);
    // A destination that does not exist yet makes equivalent return false, so the copy is made.
    // Another file of the same name is replaced.
    if (!same) {
      if (auto written = base::replace_file(destination, *text); !written) {
        return std::unexpected(fmt::format("{}: {}", name, written.error().message()));
      }
    }
    in_use = destination;
  }
  settings.cal = in_use;
  settings.cal_name = shown_name(path);
  settings.cal_from = path;
  return {};
}

void embed_existing(measurement::MeasureSettings& settings, const fs::path& folder, const fs::path& data_folder) {
  if (!settings.cal || inside(*settings.cal, data_folder)) return;
  std::error_code ec;
  // A path that no longer names a regular file stays in the settings without a log line; `ec`
  // keeps the test from throwing.
  if (!fs::is_regular_file(*settings.cal, ec)) return;
  // Must be a copy: `choose` assigns settings.cal before it reads its path again, so a reference
  // to settings.cal would make "cal_from" name the new file instead of the original.
  const auto outside = *settings.cal;
  if (auto chosen = choose(settings, outside, folder); !chosen) {
    spdlog::warn("microphone calibration not kept: {}", base::escaped(chosen.error()));
  }
}

}  // namespace app::mic_cal
