// The measurement microphone's calibration file: checked, copied into the data folder's
// "calibration" folder so that the settings never depend on a file elsewhere, and named for
// display. The connection step calls `choose`, start-up `embed_existing`, a run's start `read`,
// and systems management `shown_name`.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/measure/measure.hpp"
#include "measure/cal.hpp"
#include "text/i18n.hpp"

namespace app::mic_cal {

inline constexpr std::string_view FOLDER = "calibration";
// Calibration files are a few hundred lines of text: anything longer is no such file.
inline constexpr std::uint64_t FILE_LIMIT = 4 << 20;

// The file stem as text (invalid UTF-8 replaced); the whole file name without a stem; empty
// without either.
std::string shown_name(const std::filesystem::path& path);

// The calibration in the file; "{file name}: {reason}" in each language when it cannot be read as
// UTF-8 text or parsed.
std::expected<measure::cal::MicCal, i18n::Message> read(const std::filesystem::path& path);

// Takes the file as the calibration in use: copied into `folder` under its own name (unless it is
// that very file already), or used where it is without a folder. Sets "cal", "cal_name" and
// "cal_from" on success; leaves the settings unchanged on refusal ("no file name", or
// "{file name}: {reason}").
std::expected<void, std::string> choose(measurement::MeasureSettings& settings, const std::filesystem::path& path,
                                        const std::optional<std::filesystem::path>& folder);

// At start: a calibration file in use that lies outside the data folder is copied in; a failure
// is logged and changes nothing.
void embed_existing(measurement::MeasureSettings& settings, const std::filesystem::path& folder,
                    const std::filesystem::path& data_folder);

}  // namespace app::mic_cal
